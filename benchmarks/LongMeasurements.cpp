// Prints the wall time of the Hammerstein model and of the impulse response
// measured through the gain fixture at 48 kHz, and how many times faster than
// real time each ran: the length of the audio it rendered through the plug-in
// over its wall time (the aim is 20 or more). The first Hammerstein run
// includes building its calibration; the second reuses it. One order-20
// deconvolution is timed on its own too. On a busy machine the wall time
// includes waiting for a core, so the processor time is printed beside it.

#include "engine/dsp/SweptSine.h"
#include "engine/measurements/HammersteinModel.h"
#include "engine/measurements/ImpulseResponse.h"
#include "fixtures/FixtureProcessors.h"
#include "support/OfflineRenderer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace vesperine;

namespace
{
struct Timing
{
    double wallMs, cpuMs;
};

template <typename Function>
Timing millisecondsOf (Function&& function)
{
    const auto cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    function();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return { elapsed.count(), 1000.0 * (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC };
}

void print (const char* what, Timing t, double renderedSeconds)
{
    std::printf ("%s: %.1f ms for %.2f s of audio rendered, %.1f x faster than real time (aim: 20); "
                 "processor time %.1f ms, %.1f x\n",
                 what, t.wallMs, renderedSeconds, renderedSeconds * 1000.0 / t.wallMs,
                 t.cpuMs, renderedSeconds * 1000.0 / t.cpuMs);
}
} // namespace

int main()
{
    constexpr double rate = 48000.0;
    fixtures::GainFixture gain (0.5f);
    auto plainRender = offline::renderer (gain, rate);
    size_t renderedSamples = 0;
    SweepRenderer render = [&] (const std::vector<float>& stimulus, std::vector<float>& output) {
        renderedSamples += stimulus.size();
        return plainRender (stimulus, output);
    };

    const auto measureRendered = [&] (const char* what, auto&& call) {
        renderedSamples = 0;
        const auto ms = millisecondsOf (call);
        print (what, ms, (double) renderedSamples / rate);
    };

    HammersteinModel model;
    auto hammerstein = std::make_unique<HammersteinResult>();
    bool ok = true;

    measureRendered ("Hammerstein model, first run (with calibration)",
                     [&] { ok &= model.measure (rate, -12.0f, 0.0, render, *hammerstein); });
    measureRendered ("Hammerstein model, calibrated",
                     [&] { ok &= model.measure (rate, -12.0f, 0.0, render, *hammerstein); });

    ImpulseResponse impulse;
    ReverbResult reverb;
    measureRendered ("Impulse response and reverb figures",
                     [&] { ok &= impulse.measure (rate, -12.0f, 0, render, reverb); });

    const auto sweep = makeSyncSweep (rate, 15.0, 0.49 * rate, 2.7, 0.25f);
    std::vector<float> recorded (1 << 20, 0.0f);
    std::copy (sweep.samples.begin(), sweep.samples.end(), recorded.begin());
    std::vector<float> response;
    const auto deconvolution = millisecondsOf ([&] { response = deconvolveSweep (sweep, recorded, 20); });
    std::printf ("One order-20 deconvolution: %.1f ms (processor time %.1f ms)\n", deconvolution.wallMs, deconvolution.cpuMs);

    return ok && hammerstein->valid == 1 && reverb.valid == 1 && ! response.empty() ? 0 : 1;
}
