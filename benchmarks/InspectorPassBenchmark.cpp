// Prints the wall time of one quick pass and one full pass of the Inspector on
// the unity-gain fixture at 48 kHz, and how many stimulus samples they rendered.

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

std::unique_ptr<vesperine::BenchResults> resultsOf (const vesperine::Inspector& inspector)
{
    auto r = std::make_unique<vesperine::BenchResults>();
    inspector.copyResults (*r);
    return r;
}
} // namespace

int main()
{
    using namespace vesperine;

    Inspector inspector;
    std::mutex mutex;
    std::vector<double> passStarts;

    inspector.setStatusCallback ([&] (const juce::String& text) {
        if (text == "pink noise")
        {
            const std::lock_guard<std::mutex> lock (mutex);
            passStarts.push_back (nowMs());
        }
    });

    inspector.setProcessor (std::make_unique<fixtures::GainFixture> (1.0f), 48000.0, 512);

    // The quick pass publishes first; its end is seen by polling, to within a millisecond.
    double quickEnd = 0.0;
    std::int64_t quickSamples = 0;
    const auto giveUp = nowMs() + 60000.0;

    while (nowMs() < giveUp)
    {
        const auto r = resultsOf (inspector);

        if (quickEnd == 0.0 && r->publication >= 1)
        {
            quickEnd = nowMs();
            quickSamples = inspector.getRenderedSamples();
        }

        if (r->publication >= 2 && r->preliminary == 0 && ! inspector.isBusy())
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (passStarts.size() < 2 || quickEnd == 0.0)
                break;

            const auto totalSamples = inspector.getRenderedSamples();
            std::printf ("quick pass: %.1f ms\n", quickEnd - passStarts[0]);
            std::printf ("full pass: %.1f ms\n", r->fullPassMs);
            std::printf ("stimulus samples rendered: %lld (quick %lld, full %lld)\n",
                         (long long) totalSamples, (long long) quickSamples,
                         (long long) (totalSamples - quickSamples));
            return 0;
        }

        juce::Thread::sleep (1);
    }

    std::printf ("the passes did not finish\n");
    return 1;
}
