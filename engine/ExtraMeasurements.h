#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vesperine
{

//==============================================================================
/**
    The bookkeeping of the three long measurements (the Hammerstein model, the
    impulse response and the processing time): which views ask for them, the
    Hammerstein sweep level, and for which generation of the settings each was
    last measured, so that each runs at most once per generation and only
    while its view is open.

    setViews() may be called on any thread; everything else belongs to the
    measuring thread.
*/
class ExtraMeasurements final
{
public:
    enum ViewBits
    {
        hammersteinView = 1,
        impulseResponseView = 2,
        processingTimeView = 4
    };

    /** Measures the Hammerstein model at a sweep level in dBFS. */
    using HammersteinStage = std::function<bool (float hammersteinLevelDbfs)>;

    /** The measuring thread's three stages; each returns false when it was
        interrupted or the settings moved on while it ran.
    */
    struct Stages
    {
        HammersteinStage hammerstein;
        std::function<bool()> impulseResponse, processingTime;
    };

    ExtraMeasurements() = default;

    //==============================================================================
    /** Stores what the open views need. Returns true when the measuring thread
        should be woken: the Hammerstein level moved by more than 0.001 dB
        (which also marks the model for measuring again) or the bits changed.
        [any thread]
    */
    bool setViews (int viewBits, float hammersteinLevelDbfs);

    int getViewBits() const noexcept { return views.load(); }
    float getHammersteinLevelDbfs() const noexcept { return hammersteinLevel.load(); }

    //==============================================================================
    /** True when an open view's measurement has not been made for the
        generation of the last full pass, or the Hammerstein level moved.
        [measuring thread]
    */
    bool isDue (int fullGeneration) const noexcept;

    /** Runs every due measurement in the fixed order Hammerstein, impulse
        response, processing time (the Hammerstein stage gets the level, and the
        mark that the level moved is cleared as it starts), marking each done for fullGeneration when it
        succeeds. Stops at the first that returns false (its mark stays, so it
        runs again after the next full pass) and returns false; true when
        everything due is done. [measuring thread]
    */
    bool measure (int fullGeneration, const Stages& stages);

    /** After a quick pass with the Hammerstein view open: runs the model (the
        caller makes it uninterruptible) and marks it done for the quick pass's
        generation whatever it returns, so that the full pass of the same
        generation does not repeat it. Does nothing while the view is closed.
        [measuring thread]
    */
    void measureAfterQuickPass (int quickGeneration, const HammersteinStage& hammerstein);

    //==============================================================================
    /** The generation each measurement was last made for. [measuring thread] */
    int hammersteinGeneration = 0, impulseGeneration = 0, timingGeneration = 0;

private:
    bool runHammerstein (const HammersteinStage& hammerstein);

    std::atomic<int> views { 0 };
    std::atomic<float> hammersteinLevel { 0.0f };
    std::atomic<bool> hammersteinLevelChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtraMeasurements)
};

} // namespace vesperine
