#include "engine/Inspector.h"

namespace vesperine
{

// Stages that run after a full pass or when a view asks for them, not measured
// yet. Each finishes at once and leaves its block in the published record as it
// is, so that the stages after it still run. Replace each with its measurement.

bool Inspector::measureHammerstein()      { return true; }
bool Inspector::measureImpulseResponse()  { return true; }
bool Inspector::measureProcessingTime()   { return true; }

} // namespace vesperine
