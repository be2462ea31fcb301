#include "engine/dsp/FftwPlanning.h"

#include <fftw3.h>

#include <mutex>

namespace vesperine
{

void makeFftwPlanningThreadSafe() noexcept
{
    static std::once_flag once;

    std::call_once (once, [] {
        fftw_make_planner_thread_safe();
        fftwf_make_planner_thread_safe();
    });
}

namespace
{
// Before anything of the program (or of the plug-in's library) can plan,
// including the framework's FFT, which plans without asking this code.
[[maybe_unused]] const bool safeFromTheStart = (makeFftwPlanningThreadSafe(), true);
} // namespace

} // namespace vesperine
