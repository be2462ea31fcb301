#pragma once

#include "app/SplashLogo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

class VesperineFonts;

//==============================================================================
/**
    The standalone program's start-up splash: it covers the window while the
    start-up steps run, one after another, shows their progress under the
    animated product logo, then fades out and calls onFinished.

    Timing rules:
    - each step shows for at least 600 ms from the previous completion, and its
      start runs at least 16 ms after that completion;
    - a step is done once its isDone says so (an empty one: as soon as its start
      has returned); an optional step also completes 4000 ms after the previous
      completion, a required one never times out;
    - the fade (260 ms) begins 1200 ms after the later of the last completion
      and the end of the logo timeline (3700 ms), or at 12000 ms when only
      optional steps are left.

    Message thread only: the timer calls the steps directly, so a long start
    holds the animation for as long as it runs.

    @code
    auto splash = std::make_unique<Splash> ("0.5.0", std::move (steps));
    splash->onFinished = [this] { removeSplashLater(); };
    splash->begin();
    @endcode
*/
class Splash final : public juce::Component,
                     public juce::Timer
{
public:
    /** One start-up step. */
    struct Step
    {
        juce::String label;           ///< shown while the step runs, e.g. "Starting the audio engine"
        juce::String id;              ///< shown under its progress bar, e.g. "Engine"
        std::function<void()> start;  ///< begins the step; may be empty
        std::function<bool()> isDone; ///< asked on later ticks; empty counts as done
        bool required = true;         ///< a required step never times out
    };

    /** A splash with the built-in logo and maker's logo. */
    Splash (const juce::String& version, std::vector<Step> steps);

    /** A splash that reads its logo from the given SVG text. */
    Splash (const juce::String& version, std::vector<Step> steps, const juce::String& logoSvg);

    ~Splash() override;

    /** Takes the clock's now as the start and starts the 16 ms timer. */
    void begin();

    /** Called once, after the fade-out. It may delete the splash. */
    std::function<void()> onFinished;

    /** Milliseconds of a monotonic clock; the high-resolution counter unless
        replaced (before begin()).
    */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    //==============================================================================
    /** Runs the steps, starts and runs the fade, and repaints. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    //==============================================================================
    int getCurrentStep() const noexcept { return currentStep; }
    double getFadeStart() const noexcept { return fadeStart; }
    bool isFinished() const noexcept { return finished; }
    const std::vector<double>& getCompletionTimes() const noexcept { return completionTimes; }
    const SplashLogo& getLogo() const noexcept { return logo; }
    /** The status line: the running step's label, or "Ready" once all are done. */
    juce::String getStatusText() const;

    bool hasMakerLogo() const noexcept { return makerLogo != nullptr; }

    /** The logo's top edge for a splash of the given height: the status line
        and the step row are placed from it.
    */
    static float logoTop (float height) noexcept { return height / 2.0f - 84.5f; }

    /** The track of step `index` of `count` (the bar is 2 px tall), for a
        splash of the given width and logo top.
    */
    static juce::Rectangle<float> stepTrack (int index, int count, float width, float top) noexcept;

    static constexpr double minimumStepMs = 600.0;
    static constexpr double startDelayMs = 16.0;
    static constexpr double optionalTimeoutMs = 4000.0;
    static constexpr double timelineMs = 3700.0;
    static constexpr double holdMs = 1200.0;
    static constexpr double deadlineMs = 12000.0;
    static constexpr double fadeMs = 260.0;

private:
    void advanceSteps (double now, bool& startedOne);
    bool shouldFade (double now) const;

    void paintLogo (juce::Graphics&, double t, juce::AffineTransform toScreen) const;
    void paintStepRow (juce::Graphics&, double now, float top) const;

    SplashLogo logo;
    std::unique_ptr<juce::Drawable> makerLogo;
    std::vector<Step> steps;
    juce::String version;
    std::shared_ptr<VesperineFonts> fonts;

    double startTime = 0.0;
    double lastCompletion = 0.0;
    double fadeStart = 0.0;              ///< 0 = not fading
    std::vector<double> completionTimes; ///< 0 until completed
    int currentStep = 0;
    bool stepStarted = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Splash)
};

} // namespace vesperine
