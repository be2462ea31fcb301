#pragma once

namespace vesperine::brand
{

/** The small product mark: two arcs and the amber wave, in a 200 by 200 box. */
extern const char* const markSvg;

/** The product name "Vesperine" set as outlines, 496.1 by 94 units. */
extern const char* const wordmarkSvg;

} // namespace vesperine::brand
