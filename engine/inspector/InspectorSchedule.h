#pragma once

#include "engine/inspector/ViewBits.h"

namespace vesperine
{

//==============================================================================
/**
    What the Inspector's thread does next. It keeps which settings generation
    each kind of measuring last finished for and decides, from the current
    generation, the time since the last setter call and the open views, among:

    - a quick pass, at once for every new generation;
    - a full pass, once the quick pass of the generation ran and the settings
      have been quiet for quietMs;
    - the extras (the long measurements the open views ask for), once the full
      pass of the generation is published and one of them is due;
    - waiting.

    The stages after a full pass (the extras first, then the audio file, the
    setting sweep, the distortion sweep and the level map) follow the full pass
    itself, in the order the Inspector lists them.

    Plain numbers in, a decision out: no thread and no clock of its own, so
    that tests drive it step by step. Used on the Inspector thread only.
*/
class InspectorSchedule final
{
public:
    enum class Step
    {
        wait,
        quickPass,
        fullPass,
        extras
    };

    /** The settings have to be left alone this long before a full pass starts. */
    static constexpr double quietMs = 150.0;

    /** What to do for the settings generation `generation`. */
    Step next (int generation, double msSinceLastChange, int viewBits, bool hammersteinLevelChanged) const noexcept;

    //==============================================================================
    /** There was nothing to measure for this generation: it counts as done. */
    void noPlugin (int generation) noexcept { quickGeneration = fullGeneration = generation; }

    /** The quick pass of this generation ran (finished or not). */
    void quickPassRan (int generation) noexcept { quickGeneration = generation; }

    /** The full pass of this generation was published. */
    void fullPassPublished (int generation) noexcept { fullGeneration = generation; }

    /** The generation whose full pass was published last. */
    int publishedFullPass() const noexcept { return fullGeneration; }

    //==============================================================================
    /** True when the quick pass is followed by a Hammerstein model (its view is open). */
    static bool hammersteinFollowsQuickPass (int viewBits) noexcept
    {
        return (viewBits & ViewBits::hammersteinModel) != 0;
    }

    /** Whether each extra is due: its view is open and it has not been measured
        since the last published full pass (the Hammerstein model also after a
        change of its level).
    */
    bool hammersteinDue (int viewBits, bool levelChanged) const noexcept;
    bool impulseResponseDue (int viewBits) const noexcept;
    bool processingTimeDue (int viewBits) const noexcept;

    /** True when any of the three is due. */
    bool extrasDue (int viewBits, bool hammersteinLevelChanged) const noexcept;

    /** The extra was measured for this generation. */
    void hammersteinMeasured (int generation) noexcept { hammersteinGeneration = generation; }
    void impulseResponseMeasured (int generation) noexcept { impulseGeneration = generation; }
    void processingTimeMeasured (int generation) noexcept { timingGeneration = generation; }

private:
    int quickGeneration = 0, fullGeneration = 0;
    int hammersteinGeneration = 0, impulseGeneration = 0, timingGeneration = 0;
};

} // namespace vesperine
