#pragma once

namespace vesperine
{

/** Dismisses every open modal component, the topmost first, each leaving its
    modal state with the result 0. Returns whether there was any: then the
    caller asks to quit again a little later, once they have gone.
*/
bool dismissModalComponents();

/** How long a quit request waits for dismissed modal components. */
constexpr int quitRetryDelayMs = 100;

} // namespace vesperine
