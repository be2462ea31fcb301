/*
 * Holds SVG markup as constant strings built into the program, so it needs no file on disk.
 */
#include "ui/editor/EditorBrand.h"

namespace vesperine::brand
{

// The literals join into one string; the space that ends a piece separates two attributes and must
// stay.
const char* const markSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200" fill="none">)"
    R"(<path d="M44.8 56.9A70 70 0 0 1 155.2 56.9M44.8 143.1A70 70 0 0 0 155.2 143.1" stroke="#E8EAE6" )"
    R"(stroke-width="15" stroke-linecap="round"/>)"
    R"(<path d="M8 100C19 38 35 38 46 100C55 146 71 146 82 100L192 100" stroke="#FFB020" stroke-width="15" )"
    R"(stroke-linecap="round" stroke-linejoin="round"/></svg>)";

const char* const wordmarkSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 496.1 94"></svg>)";

} // namespace vesperine::brand
