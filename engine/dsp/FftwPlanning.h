#pragma once

namespace vesperine
{

/** Makes FFTW's planners (double and single precision) safe to use from
    several threads at once. Runs once per process, before the first plan.

    Making a plan is not thread-safe in FFTW, and the locks that this code and
    the framework's FFT plan under belong to each module: our VST3 and CLAP in
    one host, or another plug-in using the same shared FFTW, would plan at the
    same time. FFTW's own planner lock (from its threads library) serves them
    all. Called while the library loads and by every code that plans, so it is
    in place whatever runs first. Any thread; cheap after the first call.
*/
void makeFftwPlanningThreadSafe() noexcept;

} // namespace vesperine
