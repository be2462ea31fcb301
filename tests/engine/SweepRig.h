#pragma once

#include "engine/record/PublishedResults.h"
#include "StageRig.h"

#include <functional>
#include <memory>

namespace vesperine::test
{

//==============================================================================
/** A StageRig for the stages that run after a full pass: a published record
    with its lock for them to publish into, renders that stop once the pass has
    been overtaken (as the measuring thread's do), and a hook that sees every
    status text together with the published record at that moment.
*/
class SweepRig final
{
public:
    explicit SweepRig (std::unique_ptr<juce::AudioProcessor> plugin, double sampleRate = 48000.0)
        : rig (std::move (plugin), sampleRate)
    {
        auto inner = rig.context.render;
        rig.context.render = [this, inner] (const std::vector<float>& main, std::vector<float>& output,
                                            const std::vector<float>* key) {
            return rig.holds && inner (main, output, key);
        };

        auto report = rig.context.reportStatus;
        rig.context.reportStatus = [this, report] (const juce::String& text) {
            report (text);

            if (onStatus)
                onStatus (text, *record);

            if (overtakeAfter >= 0 && rig.statuses.size() >= overtakeAfter)
                rig.holds = false;
        };
    }

    PublishedResults published() { return { *record, lock }; }

    /** The rig's context with a pass's settings, publishing into record. */
    StageContext at (double latencySamples, float testLevelDbfs = -12.0f, float testFrequencyHz = 1000.0f) const
    {
        auto c = rig.at (latencySamples, testLevelDbfs, testFrequencyHz);
        c.published = &publishedRecord;
        return c;
    }
    const StageContext& context() const { return rig.context; }
    juce::AudioProcessor& plugin() { return rig.getPlugin(); }

    /** Starts over with an unread status list and a pass that holds. */
    void restart (int newOvertakeAfter = -1)
    {
        rig.statuses.clear();
        rig.holds = true;
        overtakeAfter = newOvertakeAfter;
    }

    StageRig rig;
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    juce::SpinLock lock;
    PublishedResults publishedRecord { *record, lock };

    /** The blocks the stages measure into (record holds what they published). */
    std::unique_ptr<BenchResults> working = std::make_unique<BenchResults>();

    /** The pass is overtaken as soon as this many statuses have been announced (-1: never). */
    int overtakeAfter = -1;

    std::function<void (const juce::String&, const BenchResults&)> onStatus;
};

} // namespace vesperine::test
