// Prints the time of one EQ fit of a three-band curve (it runs inside the
// editor's 33 ms timer tick) and of one impulse-response deconvolution at
// 48 kHz (a 2^20-point transform pair).

#include "engine/dsp/EqFit.h"
#include "engine/dsp/SweptSine.h"

#include <chrono>
#include <cstdio>

using namespace vesperine;

namespace
{
template <typename Function>
double millisecondsOf (Function&& function, int runs)
{
    auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < runs; ++i)
        function();

    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / runs;
}
} // namespace

int main()
{
    EqFit truth;
    truth.bands = { { EqBand::highPass, 40.0f, 0.0f, 0.707f },
                    { EqBand::bell, 300.0f, -3.0f, 2.0f },
                    { EqBand::highShelf, 6000.0f, 2.0f, 0.707f } };

    float magnitudeDb[logGridPoints];
    std::uint8_t pointValid[logGridPoints];

    for (int i = 0; i < logGridPoints; ++i)
    {
        magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i));
        pointValid[i] = 1;
    }

    size_t bands = 0;
    auto fitMs = millisecondsOf ([&] { bands += fitEq (magnitudeDb, pointValid, 48000.0).bands.size(); }, 10);
    std::printf ("fitEq, three-band curve: %.2f ms\n", fitMs);

    auto sweep = makeSyncSweep (48000.0, 15.0, 0.49 * 48000.0, 2.7, 0.5f);
    float checksum = 0.0f;
    auto deconvolveMs = millisecondsOf ([&] { checksum += deconvolveSweep (sweep, sweep.samples, 20)[0]; }, 5);
    std::printf ("deconvolveSweep, order 20: %.2f ms\n", deconvolveMs);

    return bands > 0 && checksum > 0.0f ? 0 : 1;
}
