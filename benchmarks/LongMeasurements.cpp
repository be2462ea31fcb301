// Prints the wall time of the Hammerstein model and of the impulse response
// measured through the gain fixture at 48 kHz, and each time's ratio to the
// real-time length of the measurement's sweep (6.5 s and 2.7 s). The first
// Hammerstein run includes building its calibration; the second reuses it.

#include "engine/measurements/HammersteinModel.h"
#include "engine/measurements/ImpulseResponse.h"
#include "fixtures/FixtureProcessors.h"
#include "support/OfflineRenderer.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace vesperine;

namespace
{
template <typename Function>
double millisecondsOf (Function&& function)
{
    auto start = std::chrono::steady_clock::now();
    function();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void print (const char* what, double ms, double sweepSeconds)
{
    std::printf ("%s: %.1f ms, %.3f x the %.1f s sweep\n", what, ms, ms / (1000.0 * sweepSeconds), sweepSeconds);
}
} // namespace

int main()
{
    constexpr double rate = 48000.0;
    fixtures::GainFixture gain (0.5f);
    auto render = offline::renderer (gain, rate);

    HammersteinModel model;
    auto hammerstein = std::make_unique<HammersteinResult>();
    bool ok = true;

    print ("Hammerstein model, first run (with calibration)",
           millisecondsOf ([&] { ok &= model.measure (rate, -12.0f, 0.0, render, *hammerstein); }), 6.5);
    print ("Hammerstein model, calibrated",
           millisecondsOf ([&] { ok &= model.measure (rate, -12.0f, 0.0, render, *hammerstein); }), 6.5);

    ImpulseResponse impulse;
    ReverbResult reverb;
    print ("Impulse response and reverb figures",
           millisecondsOf ([&] { ok &= impulse.measure (rate, -12.0f, 0, render, reverb); }), 2.7);

    return ok && hammerstein->valid == 1 && reverb.valid == 1 ? 0 : 1;
}
