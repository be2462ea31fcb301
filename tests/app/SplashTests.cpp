#include "app/Splash.h"
#include "ui/controls/Palette.h"
#include "ui_controls/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesperine::test
{
namespace
{
constexpr double t0 = 1000.0; // the fake clock's reading when the splash begins

/** A splash on a fake clock, stepped one millisecond at a time. */
struct SplashRig
{
    explicit SplashRig (std::vector<Splash::Step> steps, const juce::String* logoSvg = nullptr)
        : splash (logoSvg != nullptr ? std::make_unique<Splash> ("0.5.0", std::move (steps), *logoSvg)
                                     : std::make_unique<Splash> ("0.5.0", std::move (steps)))
    {
        splash->setBounds (0, 0, 1340, 860);
        splash->clock = [this] { return now; };
        splash->onFinished = [this] { ++finishedCalls; };
        splash->begin();
        splash->stopTimer(); // the test ticks it
    }

    /** Ticks every millisecond until `until` ms after the start (or a condition holds). */
    void runTo (double until, const std::function<bool()>& stop = {})
    {
        while (now < t0 + until && ! (stop && stop()))
        {
            now += 1.0;
            splash->timerCallback();
        }
    }

    double elapsed() const { return now - t0; }

    juce::Image render() const { return splash->createComponentSnapshot (splash->getLocalBounds(), true, 1.0f); }

    double now = t0;
    int finishedCalls = 0;
    std::unique_ptr<Splash> splash;
};

/** A step whose start notes the clock and which is done when `done` says so. */
Splash::Step step (const char* id, bool required, std::vector<double>* starts, SplashRig** rig,
                   std::function<bool()> done = {})
{
    Splash::Step s;
    s.label = juce::String ("Doing ") + id;
    s.id = id;
    s.required = required;
    s.isDone = std::move (done);
    s.start = [starts, rig] { starts->push_back ((*rig)->elapsed()); };
    return s;
}

std::vector<Splash::Step> startUpSteps()
{
    return { { "Starting the audio engine", "Engine", {}, {}, true },
             { "Opening your audio device", "Audio", {}, {}, true },
             { "Restoring your session", "Session", {}, {}, true },
             { "Loading the interface", "Interface", {}, {}, true },
             { "Checking for updates", "Updates", {}, {}, false } };
}

/** Pixels of a rectangle that pass a test. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

bool isLight (juce::Colour c) { return c.getRed() > 0xb0 && c.getGreen() > 0xb0 && c.getBlue() > 0xb0; }
bool isAmber (juce::Colour c) { return c.getRed() > 0xc0 && c.getGreen() > 0x70 && c.getGreen() < 0xc0 && c.getBlue() < 0x60; }
bool isTrack (juce::Colour c) { return c.getBlue() >= 0x20; } // the grid's blue against the window's

/** The screen rectangle of a view-box rectangle of the built-in logo (710.05 by 200, 84 px tall). */
juce::Rectangle<int> logoArea (juce::Rectangle<float> viewBoxArea, float width, float height)
{
    const auto k = 84.0f / 200.0f;
    const auto left = width / 2.0f - 710.05f * k / 2.0f;
    return (viewBoxArea * k).translated (left, Splash::logoTop (height)).getSmallestIntegerContainer();
}
} // namespace

//==============================================================================
TEST (Splash, StepsThatFinishAtOnceEachShowForTheirMinimumTime)
{
    std::vector<double> starts;
    SplashRig* rigPointer = nullptr;
    std::vector<Splash::Step> steps;

    for (auto* id : { "A", "B", "C", "D", "E" })
        steps.push_back (step (id, true, &starts, &rigPointer));

    SplashRig rig (std::move (steps));
    rigPointer = &rig;
    rig.runTo (20000, [&] { return rig.splash->isFinished(); });

    ASSERT_EQ (rig.splash->getCurrentStep(), 5);
    ASSERT_EQ (starts.size(), 5u);
    auto previous = t0;

    for (size_t i = 0; i < 5; ++i)
    {
        const auto completed = rig.splash->getCompletionTimes()[i];
        EXPECT_GE (starts[i] + t0, previous + 16.0) << "step " << i;
        EXPECT_GE (completed, previous + 600.0) << "step " << i;
        previous = completed;
    }

    EXPECT_GE (rig.splash->getFadeStart(), t0 + 4900.0);
    EXPECT_LE (rig.splash->getFadeStart(), t0 + 4901.0);
    EXPECT_EQ (rig.finishedCalls, 1);
    EXPECT_GE (rig.elapsed(), 4900.0 + 260.0);

    // Ticks after the end change nothing.
    rig.now += 1000.0;
    rig.splash->timerCallback();
    EXPECT_EQ (rig.finishedCalls, 1);
}

TEST (Splash, TheFadeTakes260MsAndReachesHalfAfter130)
{
    SplashRig rig ({});
    rig.runTo (4900);
    ASSERT_EQ (rig.splash->getFadeStart(), t0 + 4900.0) << "no steps: the fade starts at 4900 ms";
    EXPECT_EQ (rig.splash->getAlpha(), 1.0f);

    rig.runTo (4900 + 130);
    EXPECT_NEAR (rig.splash->getAlpha(), 0.5f, 1.0f / 255.0f) << "the framework keeps alpha in eight bits";
    EXPECT_EQ (rig.finishedCalls, 0);

    rig.runTo (4900 + 259);
    EXPECT_EQ (rig.finishedCalls, 0);
    rig.runTo (4900 + 260);
    EXPECT_EQ (rig.finishedCalls, 1);
    EXPECT_TRUE (rig.splash->isFinished());
}

TEST (Splash, AnOptionalStepThatNeverFinishesCompletes4000MsAfterThePreviousCompletion)
{
    std::vector<double> starts;
    SplashRig* rigPointer = nullptr;
    SplashRig rig ({ step ("Engine", true, &starts, &rigPointer),
                     step ("Updates", false, &starts, &rigPointer, [] { return false; }) });
    rigPointer = &rig;
    rig.runTo (20000, [&] { return rig.splash->isFinished(); });

    const auto& done = rig.splash->getCompletionTimes();
    EXPECT_EQ (done[0], t0 + 600.0);
    EXPECT_EQ (done[1], done[0] + 4000.0);
    EXPECT_EQ (rig.splash->getFadeStart(), done[1] + 1200.0);
    EXPECT_EQ (rig.finishedCalls, 1);
}

TEST (Splash, AStuckRequiredStepKeepsItUpButOnlyOptionalStepsLeftFadeAt12000)
{
    std::vector<double> starts;
    SplashRig* rigPointer = nullptr;
    const auto never = [] { return false; };

    {
        SplashRig rig ({ step ("Engine", true, &starts, &rigPointer),
                         step ("Audio", true, &starts, &rigPointer, never),
                         step ("Updates", false, &starts, &rigPointer) });
        rigPointer = &rig;
        rig.runTo (30000);
        EXPECT_EQ (rig.splash->getCurrentStep(), 1);
        EXPECT_EQ (rig.splash->getFadeStart(), 0.0);
        EXPECT_EQ (rig.finishedCalls, 0);
    }

    {
        // Three stuck optional steps would run to 12600 ms.
        SplashRig rig ({ step ("Engine", true, &starts, &rigPointer),
                         step ("One", false, &starts, &rigPointer, never),
                         step ("Two", false, &starts, &rigPointer, never),
                         step ("Three", false, &starts, &rigPointer, never) });
        rigPointer = &rig;
        rig.runTo (12000);
        EXPECT_EQ (rig.splash->getFadeStart(), t0 + 12000.0);
        EXPECT_EQ (rig.splash->getCurrentStep(), 3) << "the last optional step still runs";
        rig.runTo (12260);
        EXPECT_EQ (rig.finishedCalls, 1);
    }
}

TEST (Splash, WithoutStepsItReadsReadyAndDrawsNoStepRow)
{
    SplashRig rig ({});
    EXPECT_EQ (rig.splash->getStatusText(), "Ready");
    rig.runTo (100);
    const auto top = Splash::logoTop (860.0f);
    const auto row = Splash::stepTrack (0, 5, 1340.0f, top).getUnion (Splash::stepTrack (4, 5, 1340.0f, top));
    const auto image = rig.render();
    EXPECT_EQ (countPixels (image, row.expanded (2.0f).getSmallestIntegerContainer(), isTrack), 0);

    SplashRig withSteps (startUpSteps());
    EXPECT_GT (countPixels (withSteps.render(), row.expanded (2.0f).getSmallestIntegerContainer(), isTrack), 300);
}

TEST (Splash, TheStepRowHasFiveSegments69_6PxWide8PxApart)
{
    SplashRig rig (startUpSteps());
    const auto image = rig.render(); // at the start no bar is filled yet
    const auto top = Splash::logoTop (860.0f);
    const auto y = (int) Splash::stepTrack (0, 5, 1340.0f, top).getCentreY(); // the fully covered row

    EXPECT_FLOAT_EQ (Splash::stepTrack (0, 5, 1340.0f, top).getWidth(), 69.6f);
    EXPECT_FLOAT_EQ (Splash::stepTrack (0, 5, 1340.0f, top).getX(), 670.0f - 190.0f);
    EXPECT_FLOAT_EQ (Splash::stepTrack (1, 5, 1340.0f, top).getX() - Splash::stepTrack (0, 5, 1340.0f, top).getRight(), 8.0f);

    // The drawn segments: runs of track pixels along the bar's first row.
    std::vector<std::pair<int, int>> runs; // start, length

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (! isTrack (image.getPixelAt (x, y)))
            continue;

        if (runs.empty() || runs.back().first + runs.back().second != x)
            runs.push_back ({ x, 0 });

        ++runs.back().second;
    }

    ASSERT_EQ (runs.size(), 5u);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (runs[(size_t) i].first, 480.0 + i * 77.6, 1.0) << "segment " << i;
        EXPECT_NEAR (runs[(size_t) i].second, 69.6, 1.5) << "segment " << i;
    }
}

TEST (Splash, TheIntroDrawsTheArcsThenTheWaveThenTheWordMark)
{
    SplashRig rig (startUpSteps());
    ASSERT_TRUE (rig.splash->hasMakerLogo());
    ASSERT_EQ (rig.splash->getLogo().arcs.size(), 2u);
    ASSERT_FALSE (rig.splash->getLogo().waveFrames.empty());

    const auto emblem = logoArea ({ 0.0f, 20.0f, 155.0f, 160.0f }, 1340.0f, 860.0f);
    const auto wordmark = logoArea ({ 170.0f, 20.0f, 540.0f, 160.0f }, 1340.0f, 860.0f);
    struct Frame
    {
        double at;
        const char* file;
        juce::Image image;
    };
    Frame frames[] = { { 300.0, "splash-0.3s.png", {} }, { 2000.0, "splash-2s.png", {} }, { 4500.0, "splash-4.5s.png", {} } };

    for (auto& frame : frames)
    {
        rig.runTo (frame.at);
        frame.image = rig.render();
        ui_test::writeScreenshot (frame.image, frame.file);
    }

    const auto lightArcs = [&] (const juce::Image& image) { return countPixels (image, emblem, isLight); };
    EXPECT_GT (lightArcs (frames[0].image), 20) << "the arcs are drawing on";
    EXPECT_GT (lightArcs (frames[1].image), lightArcs (frames[0].image) + 20);
    EXPECT_GT (countPixels (frames[1].image, emblem, isAmber), 40) << "the wave";
    EXPECT_EQ (countPixels (frames[1].image, wordmark, isLight), 0) << "no word mark yet";
    EXPECT_GT (countPixels (frames[2].image, wordmark, isLight), 1000) << "the word mark";
}

//==============================================================================
TEST (SplashLogo, TheEaseMatchesTheReferenceCurve)
{
    // cubic-bezier(0.2, 0.7, 0.2, 1) by bisection on x, to far below the tolerance.
    const auto reference = [] (double p) {
        const auto bezier = [] (double a, double b, double s) { return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s; };
        double lo = 0.0, hi = 1.0;

        for (int i = 0; i < 60; ++i)
            (bezier (0.2, 0.2, (lo + hi) / 2) < p ? lo : hi) = (lo + hi) / 2;

        return bezier (0.7, 1.0, (lo + hi) / 2);
    };

    for (const auto time : { -50.0, 0.0, 7.0, 35.0, 70.0, 140.0, 210.0, 350.0, 455.0, 560.0, 630.0, 693.0, 700.0, 900.0 })
    {
        const auto p = juce::jlimit (0.0, 1.0, time / 700.0);
        EXPECT_NEAR (splashEase (time, 0.0, 700.0), reference (p), 1.0e-4) << "t=" << time;
        EXPECT_NEAR (splashEase (time + 3100.0, 3100.0, 700.0), reference (p), 1.0e-4) << "t=" << time << " shifted";
    }
}

TEST (SplashLogo, ASyntheticLogoGivesItsParts)
{
    const juce::String svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="10 20  300 100">
        <path d="M0 0 L40 0" stroke="#FFFFFF" stroke-dasharray="50 20" stroke-dashoffset="60"/>
        <path d="M0 0 L0 30" stroke="#FFB020" stroke-dasharray="12"/>
        <path d="M2 5 L7 5" stroke="#E8EAE6"/>
        <path d="M1,2 L3,4" stroke="#FFB020">
          <animate attributeName="opacity" values="M0 0 L1 1" dur="9s"/>
          <animate attributeName="d" dur="2.5s" values="M1,2 L3,4 L5,6;m7 8 l9 10 11"/>
        </path>
        <g fill="#E8EAE6"><rect width="5" height="5"/><path d="M0 0 L4 0 L4 2 Z"/></g>
        <circle r="4"/>
      </svg>)";

    const auto logo = SplashLogo::parse (svg);
    EXPECT_EQ (logo.viewBox, juce::Rectangle<float> (10.0f, 20.0f, 300.0f, 100.0f));
    ASSERT_EQ (logo.arcs.size(), 2u) << "a dashed path is an arc whatever its colour";
    EXPECT_EQ (logo.dashLength, 12.0f) << "the last arc's dash";
    EXPECT_EQ (logo.dashOffset, 60.0f) << "kept from the arc that had one";
    EXPECT_EQ (logo.ticksPath.getBounds(), juce::Rectangle<float> (2.0f, 5.0f, 5.0f, 0.0f));
    EXPECT_EQ (logo.wordmarkPath.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 4.0f, 2.0f));
    EXPECT_EQ (logo.waveDurationMs, 2500.0);

    using P = juce::Point<float>;
    ASSERT_EQ (logo.waveFrames.size(), 2u);
    EXPECT_EQ (logo.waveFrames[0], (SplashLogo::Polyline { P (1, 2), P (3, 4), P (5, 6) }));
    EXPECT_EQ (logo.waveFrames[1], (SplashLogo::Polyline { P (7, 8), P (9, 10) })) << "an odd last number is ignored";

    // Frames of unequal length meet over the shorter one.
    EXPECT_EQ (logo.waveAt (1250.0), (SplashLogo::Polyline { P (4, 5), P (6, 7) }));
    EXPECT_EQ (logo.waveAt (5000.0), logo.waveFrames[1]);

    // Without a "d" animation the wave's own "d" is its one frame; a view box
    // of other than four numbers is not taken.
    const auto still = SplashLogo::parse (R"(<svg viewBox="0 0 50"><path stroke="#FFB020" d="M1 2 L3 4 5"/></svg>)");
    EXPECT_EQ (still.waveFrames, (std::vector<SplashLogo::Polyline> { { P (1, 2), P (3, 4) } }));
    EXPECT_EQ (still.viewBox, juce::Rectangle<float> (0.0f, 0.0f, 710.05f, 200.0f));
}

TEST (SplashLogo, AnUnparseableLogoKeepsTheDefaultsAndTheSplashStillWorks)
{
    const juce::String broken = "<svg viewBox=\"0 0 10 10\"><path d=";
    std::vector<double> starts;
    SplashRig* rigPointer = nullptr;
    SplashRig rig ({ step ("Engine", true, &starts, &rigPointer) }, &broken);
    rigPointer = &rig;

    const auto& logo = rig.splash->getLogo();
    EXPECT_TRUE (logo.arcs.empty());
    EXPECT_TRUE (logo.waveFrames.empty());
    EXPECT_TRUE (logo.ticksPath.isEmpty());
    EXPECT_TRUE (logo.wordmarkPath.isEmpty());
    EXPECT_EQ (logo.viewBox, juce::Rectangle<float> (0.0f, 0.0f, 710.05f, 200.0f));
    EXPECT_EQ (logo.dashLength, 141.7f);
    EXPECT_EQ (logo.dashOffset, 151.7f);

    rig.runTo (2000);
    const auto top = Splash::logoTop (860.0f);
    const auto image = rig.render();
    const auto track = Splash::stepTrack (0, 1, 1340.0f, top);
    EXPECT_GT (countPixels (image, track.getSmallestIntegerContainer(), [] (juce::Colour c) { return c.getRed() > 0x28; }), 20)
        << "the completed step's bar";
    EXPECT_GT (countPixels (image, { 400, (int) top + 118, 540, 16 }, [] (juce::Colour c) { return c.getBlue() > 0x40; }), 10)
        << "the status line";

    rig.runTo (20000, [&] { return rig.splash->isFinished(); });
    EXPECT_EQ (rig.finishedCalls, 1);
}

} // namespace vesperine::test
