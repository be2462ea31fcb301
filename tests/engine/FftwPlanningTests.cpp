#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{

/** Holds FFTW's planner inside a plan: its first parallel loop (run while a
    multi-threaded plan is measured) waits until the test lets it go.
*/
struct PlannerGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, released = false;

    static void parallelLoop (void* (*work) (char*), char* jobs, size_t jobSize, int numJobs, void* data)
    {
        auto& gate = *static_cast<PlannerGate*> (data);

        {
            std::unique_lock<std::mutex> lock (gate.mutex);
            gate.inside = true;
            gate.changed.notify_all();
            gate.changed.wait (lock, [&] { return gate.released; });
        }

        for (int i = 0; i < numJobs; ++i)
            work (jobs + jobSize * (size_t) i);
    }

    bool waitUntilInside()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (30), [&] { return inside; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }
};

struct Precision
{
    const char* name;
    void (*useThreads) (PlannerGate&);
    void (*planLarge)(); // measured on two threads: runs the gate's loop
    void (*planSmall)();
};

template <typename Complex, typename Plan>
struct Fftw
{
    static void plan (Plan (*make) (int, Complex*, Complex*, int, unsigned), void (*destroy) (Plan), void* (*allocate) (size_t),
                      void (*release) (void*), int size, unsigned flags)
    {
        auto* data = static_cast<Complex*> (allocate (sizeof (Complex) * (size_t) size));
        destroy (make (size, data, data, FFTW_FORWARD, flags));
        release (data);
    }
};

using Double = Fftw<fftw_complex, fftw_plan>;
using Single = Fftw<fftwf_complex, fftwf_plan>;

const Precision precisions[] = {
    { "double",
      [] (PlannerGate& gate) {
    fftw_init_threads();
    fftw_plan_with_nthreads (2);
    fftw_threads_set_callback (PlannerGate::parallelLoop, &gate);
     },
      [] { Double::plan (fftw_plan_dft_1d, fftw_destroy_plan, fftw_malloc, fftw_free, 1 << 12, FFTW_MEASURE); },
      [] { Double::plan (fftw_plan_dft_1d, fftw_destroy_plan, fftw_malloc, fftw_free, 64, FFTW_ESTIMATE); } },
    { "single",
      [] (PlannerGate& gate) {
    fftwf_init_threads();
    fftwf_plan_with_nthreads (2);
    fftwf_threads_set_callback (PlannerGate::parallelLoop, &gate);
     },
      [] { Single::plan (fftwf_plan_dft_1d, fftwf_destroy_plan, fftwf_malloc, fftwf_free, 1 << 12, FFTW_MEASURE); },
      [] { Single::plan (fftwf_plan_dft_1d, fftwf_destroy_plan, fftwf_malloc, fftwf_free, 64, FFTW_ESTIMATE); } },
                };

} // namespace

TEST (FftwPlanning, PlansOnTwoThreadsTakeTurnsOnceTheEngineIsLoaded)
{
    // The engine's library makes FFTW's planners thread-safe as it loads, for
    // every module in the process (the framework's FFT and another plug-in's
    // plans included): a plan asked for while another is being made waits.
    // FFTW keeps the gates for the rest of the process.
    static PlannerGate gates[std::size (precisions)];

    for (size_t i = 0; i < std::size (precisions); ++i)
    {
        const auto& precision = precisions[i];
        auto& gate = gates[i];
        precision.useThreads (gate);

        std::thread large (precision.planLarge);
        ASSERT_TRUE (gate.waitUntilInside()) << precision.name << ": the planner ran no parallel loop";

        std::atomic<bool> smallMade { false };
        std::thread small ([&] {
            precision.planSmall();
            smallMade = true;
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        EXPECT_FALSE (smallMade.load()) << precision.name << ": planned while another plan was being made";

        gate.release();
        large.join();
        small.join();
        EXPECT_TRUE (smallMade.load()) << precision.name;
    }
}
