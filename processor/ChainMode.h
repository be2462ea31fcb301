#pragma once

namespace vesperine
{

/** How the processor measures its chains; saved as the chains' "mode" attribute. */
enum class ChainMode
{
    parallel = 0,  // every chain measured on its own, drawn together
    difference = 1 // the played chain minus the against chain, as one curve
};

} // namespace vesperine
