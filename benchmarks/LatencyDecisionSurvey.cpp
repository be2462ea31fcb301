// How often the latency finder reports a lag where there is none (two unrelated
// noises) and how often it finds the lag where there is one (delays, inversion,
// a hard clipper, a convolution reverb, a signal under noise 10 dB above it),
// over many seeds and two stream lengths. Prints the rates of the finder's own
// decision and, for comparison, those of other peak-height and peak-margin rules.
//
// Usage: benchmark_LatencyDecisionSurvey [seeds for unrelated noise, default 400]

#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/LatencyFinder.h"
#include "fixtures/FixtureProcessors.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vesperine;

constexpr int lengths[] = { 40000, 49152 };
constexpr int history = 20000; // noise before the streams, for delayed reads

/** White noise, or pink noise (Paul Kellet's filter), of a seed. */
std::vector<float> makeNoise (int count, int seed, bool pink)
{
    juce::Random random (seed);
    std::vector<float> noise ((size_t) count);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

    for (auto& sample : noise)
    {
        const auto white = random.nextFloat() * 2.0f - 1.0f;

        if (! pink)
        {
            sample = white;
            continue;
        }

        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 + white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        sample = 0.11f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f);
        b6 = white * 0.115926f;
    }

    return noise;
}

struct Trial
{
    bool found;
    float lag, confidence;
    double ratio;
};

Trial measure (SpectrumWorkspace& workspace, const std::vector<float>& reference, const std::vector<float>& processed)
{
    LatencyResult result;
    const auto count = (int) std::min (reference.size(), processed.size());
    workspace.findLatency (result, reference.data(), processed.data(), count, 16384);
    return { result.found, result.lagSamples, result.confidence, workspace.lastPeakRatio() };
}

/** The last `count` samples of source from `history` on, through process. */
std::vector<float> streamOf (const std::vector<float>& source, int count,
                             const std::function<float (int index)>& process)
{
    std::vector<float> out ((size_t) count);
    for (int i = 0; i < count; ++i)
        out[(size_t) i] = process (history + i);
    juce::ignoreUnused (source);
    return out;
}

/** One case with a true lag: a function that makes (reference, processed) for a
    seed and a length, and the lag to expect (negative: any lag is right).
*/
struct TrueCase
{
    std::string name;
    double expectedLag;
    std::function<std::pair<std::vector<float>, std::vector<float>> (int seed, int count, bool pink)> make;
};

std::vector<TrueCase> trueCases()
{
    std::vector<TrueCase> cases;

    const auto delayed = [] (double delay, float gain) {
        return [delay, gain] (int seed, int count, bool pink) {
            const auto noise = makeNoise (count + history + 8, seed, pink);
            FractionalDelay design;
            designFractionalDelay (design, delay);
            auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
            auto processed = streamOf (noise, count, [&] (int n) { return gain * readFractionalDelay (design, noise.data(), n); });
            return std::make_pair (std::move (reference), std::move (processed));
        };
    };

    for (double delay : { 0.0, 1.0, 100.0, 1000.0, 4096.0, 10000.0, 16384.0 })
        cases.push_back ({ "delay " + std::to_string ((int) delay), delay, delayed (delay, 1.0f) });

    cases.push_back ({ "delay 100.3", 100.3, delayed (100.3, 1.0f) });
    cases.push_back ({ "delay 100, inverted", 100.0, delayed (100.0, -1.0f) });
    cases.push_back ({ "delay 2345.7, inverted", 2345.7, delayed (2345.7, -1.0f) });

    cases.push_back ({ "delay 300 through tanh, drive 20", 300.0, [] (int seed, int count, bool pink) {
                          const auto noise = makeNoise (count + history, seed, pink);
                          auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
                          auto processed = streamOf (noise, count, [&] (int n) { return std::tanh (20.0f * noise[(size_t) (n - 300)]); });
                          return std::make_pair (std::move (reference), std::move (processed));
                      } });

    cases.push_back ({ "delay 500 under noise 10 dB above", 500.0, [] (int seed, int count, bool pink) {
                          const auto noise = makeNoise (count + history, seed, pink);
                          const auto other = makeNoise (count + history, seed + 100000, pink);
                          const auto noiseGain = (float) std::pow (10.0, 10.0 / 20.0);
                          auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
                          auto processed = streamOf (noise, count, [&] (int n) { return noise[(size_t) (n - 500)] + noiseGain * other[(size_t) n]; });
                          return std::make_pair (std::move (reference), std::move (processed));
                      } });

    // A room with its direct sound: the response of the VST3 fixture's reverb
    // (a unit impulse, then every 16th tap of noise at 0.1 under a 0.5 s decay).
    cases.push_back ({ "reverb with direct sound, 0.5 s", 0.0, [] (int seed, int count, bool pink) {
                          const auto noise = makeNoise (count + history, seed, pink);
                          const int length = 24000;
                          juce::Random random (2024);
                          std::vector<std::pair<int, float>> taps { { 0, 1.0f } };
                          for (int k = 16; k < length; k += 16)
                              taps.push_back ({ k, (random.nextFloat() * 2.0f - 1.0f) * 0.1f * (float) std::exp (-std::log (1000.0) * k / length) });

                          auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
                          auto processed = streamOf (noise, count, [&] (int n) {
                              double sum = 0.0;
                              for (const auto& [k, h] : taps)
                                  if (n - k >= 0)
                                      sum += h * noise[(size_t) (n - k)];
                              return (float) sum;
                          });
                          return std::make_pair (std::move (reference), std::move (processed));
                      } });

    cases.push_back ({ "dry plus an echo at 0.7 after 2000", 0.0, [] (int seed, int count, bool pink) {
                          const auto noise = makeNoise (count + history, seed, pink);
                          auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
                          auto processed = streamOf (noise, count, [&] (int n) { return noise[(size_t) n] + 0.7f * noise[(size_t) (n - 2000)]; });
                          return std::make_pair (std::move (reference), std::move (processed));
                      } });

    // The reverb reports its 1024-sample partition as latency; its response is
    // noise under a 2 s decay, so the strongest correlation lies somewhere in
    // its first part. With no direct sound it correlates with its input no
    // better than unrelated noise does, so it is listed for its rates only.
    cases.push_back ({ "wet convolution reverb, 2 s", -1.0, [] (int seed, int count, bool pink) {
                          const auto noise = makeNoise (count + history, seed, pink);
                          fixtures::ConvolutionReverbFixture reverb (2.0, 3.0, seed);
                          reverb.prepareToPlay (48000.0, 512);
                          juce::AudioBuffer<float> buffer (2, count + history);
                          buffer.clear();
                          buffer.copyFrom (0, 0, noise.data(), count + history);
                          juce::MidiBuffer midi;

                          for (int start = 0; start < count + history; start += 512)
                          {
                              const auto n = std::min (512, count + history - start);
                              juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
                              reverb.processBlock (block, midi);
                          }

                          auto reference = streamOf (noise, count, [&] (int n) { return noise[(size_t) n]; });
                          auto processed = streamOf (noise, count, [&] (int n) { return buffer.getSample (0, n); });
                          return std::make_pair (std::move (reference), std::move (processed));
                      } });

    return cases;
}

struct Rule
{
    double threshold, ratio;
    bool accepts (const Trial& t) const { return t.confidence >= threshold && t.ratio >= ratio; }
};
} // namespace

int main (int argc, char** argv)
{
    const int falseSeeds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 400;
    constexpr int trueSeeds = 25;
    auto workspace = std::make_unique<SpectrumWorkspace>();

    // Unrelated noises.
    std::vector<Trial> unrelated;

    for (const auto count : lengths)
        for (const bool pink : { false, true })
            for (int seed = 1; seed <= falseSeeds; ++seed)
            {
                const auto a = makeNoise (count, 2 * seed, pink), b = makeNoise (count, 2 * seed + 1, pink);
                unrelated.push_back (measure (*workspace, a, b));
            }

    // Cases with a lag, each with the lag it should find.
    struct TrueTrial
    {
        size_t caseIndex;
        Trial trial;
        bool lagRight;
    };

    const auto cases = trueCases();
    std::vector<TrueTrial> related;
    std::vector<float> lowestConfidence (cases.size(), 1.0e30f);
    std::vector<double> lowestRatio (cases.size(), 1.0e30);

    for (size_t c = 0; c < cases.size(); ++c)
        for (const auto count : lengths)
            for (const bool pink : { false, true })
                for (int seed = 1; seed <= trueSeeds; ++seed)
                {
                    const auto [reference, processed] = cases[c].make (seed, count, pink);
                    const auto trial = measure (*workspace, reference, processed);
                    const auto expected = cases[c].expectedLag;
                    const bool lagRight = expected < 0.0 ? trial.lag >= 1024.0f
                                                         : std::abs (trial.lag - expected) <= 0.05;
                    related.push_back ({ c, trial, lagRight });
                    lowestConfidence[c] = std::min (lowestConfidence[c], trial.confidence);
                    lowestRatio[c] = std::min (lowestRatio[c], trial.ratio);
                }

    std::printf ("Unrelated noises: %zu trials (%d seeds x 2 lengths x white and pink)\n", unrelated.size(), falseSeeds);
    std::printf ("Cases with a lag: %d seeds x 2 lengths x white and pink each\n\n", trueSeeds);

    std::printf ("%-36s %12s %12s\n", "case", "least z", "least ratio");
    for (size_t c = 0; c < cases.size(); ++c)
        std::printf ("%-36s %12.1f %12.2f\n", cases[c].name.c_str(), lowestConfidence[c], lowestRatio[c]);

    const auto rates = [&] (const std::function<bool (const Trial&)>& decide, const char* name) {
        int falseFinds = 0;
        for (const auto& t : unrelated)
            falseFinds += decide (t) ? 1 : 0;

        // Cases with a lag to find count towards the true finds; the wet
        // reverb, which has none, is shown on its own.
        int trueFinds = 0, trueTrials = 0, wetFinds = 0;
        std::vector<int> perCase (cases.size(), 0);
        for (const auto& t : related)
        {
            const bool accepted = decide (t.trial) && t.lagRight;

            if (cases[t.caseIndex].expectedLag < 0.0)
            {
                wetFinds += accepted ? 1 : 0;
                continue;
            }

            ++trueTrials;
            if (accepted)
            {
                ++trueFinds;
                ++perCase[t.caseIndex];
            }
        }

        int worst = 4 * trueSeeds;
        for (size_t c = 0; c < cases.size(); ++c)
            if (cases[c].expectedLag >= 0.0)
                worst = std::min (worst, perCase[c]);

        std::printf ("%-16s false finds %6.2f %%  true finds %6.2f %% (worst case %5.1f %%)  wet reverb %5.1f %%\n", name,
                     100.0 * falseFinds / (double) unrelated.size(), 100.0 * trueFinds / (double) std::max (1, trueTrials),
                     100.0 * worst / (4.0 * trueSeeds), 100.0 * wetFinds / (4.0 * trueSeeds));
    };

    std::printf ("\nThe finder's own decision:\n");
    rates ([] (const Trial& t) { return t.found; }, "findLatency");

    std::printf ("\nOther rules (z-score at least T, peak over the next peak outside +-%d lags at least R):\n",
                 SpectrumWorkspace::peakNeighbourhood);
    for (const double threshold : { 6.0, 7.0, 7.5, 8.0, 8.5, 9.0 })
        for (const double ratio : { 0.0, 1.2, 1.5, 2.0 })
        {
            char name[64];
            std::snprintf (name, sizeof (name), "T %.1f, R %.1f", threshold, ratio);
            const Rule rule { threshold, ratio };
            rates ([rule] (const Trial& t) { return rule.accepts (t); }, name);
        }

    return 0;
}
