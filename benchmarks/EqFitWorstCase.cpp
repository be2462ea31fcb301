// Prints how long the editor's EQ fit of one shown curve takes, for curves that
// make the search work hardest (every greedy round taken, every band pruned
// against the others), at the sample rates a host commonly runs. The fit runs
// inside one 33 ms timer tick on the message thread; we aim for 10 ms at worst.

#include "BestTime.h"
#include "ui/editor/EqFitSearch.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vesperine;

namespace
{
std::unique_ptr<AnalysisSnapshot> snapshotOf (const std::vector<EqBand>& bands, float noiseDb, int seed)
{
    EqFit truth;
    truth.bands = bands;

    juce::Random random (seed);
    auto snapshot = std::make_unique<AnalysisSnapshot>();

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        snapshot->magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i)) + noiseDb * (random.nextFloat() * 2.0f - 1.0f);
        snapshot->pointValid[i] = 1;
    }

    return snapshot;
}

struct Case
{
    const char* name;
    std::vector<EqBand> bands;
    float noiseDb;
};
} // namespace

int main()
{
    std::vector<EqBand> bumpy { { EqBand::highPass, 40.0f, 0.0f, 0.9f }, { EqBand::lowPass, 14000.0f, 0.0f, 0.9f } };

    for (int i = 0; i < 10; ++i)
        bumpy.push_back ({ EqBand::bell, (float) (60.0 * std::pow (2.0, i * 0.85)), (i % 2 == 0 ? 5.0f : -4.0f), 3.0f });

    const Case cases[] = {
        { "flat", {}, 0.0f },
        { "one bell", { { EqBand::bell, 1000.0f, 6.0f, 1.0f } }, 0.0f },
        { "three bands", { { EqBand::highPass, 40.0f, 0.0f, 0.707f }, { EqBand::bell, 300.0f, -3.0f, 2.0f }, { EqBand::highShelf, 6000.0f, 2.0f, 0.707f } }, 0.0f },
        { "ten bells over two passes", bumpy, 0.0f },
        { "noise of 3 dB", {}, 3.0f },
        { "three bands under 1 dB of noise", { { EqBand::lowShelf, 120.0f, 4.0f, 0.707f }, { EqBand::bell, 2500.0f, -5.0f, 1.5f }, { EqBand::lowPass, 12000.0f, 0.0f, 0.707f } }, 1.0f },
    };

    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    double worstMs = 0.0;
    size_t bandsSeen = 0;

    std::printf ("EQ fit of one shown curve (best of 5 runs each):\n");

    for (auto& c : cases)
    {
        auto snapshot = snapshotOf (c.bands, c.noiseDb, 2718);

        for (auto rate : rates)
        {
            size_t bands = 0;
            auto ms = benchmark::bestMilliseconds (5, [&] { bands = fitEqBands (*snapshot, rate).bands.size(); });
            bandsSeen += bands;
            worstMs = std::max (worstMs, ms);
            std::printf ("  %-34s %6.0f Hz  %zu bands  %7.2f ms\n", c.name, rate, bands, ms);
        }
    }

    std::printf ("worst fit: %.2f ms (target under 10 ms; the timer tick is 33 ms)\n", worstMs);
    return bandsSeen > 0 ? 0 : 1;
}
