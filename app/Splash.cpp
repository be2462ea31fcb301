/*
 * Drives the start-up steps from a timer and draws their progress under an animated logo. Each
 * tick reads the clock once, lets the current step start or complete, then decides whether the
 * fade begins or goes on. Painting changes no state: it works out shapes and opacities from the
 * clock and the times the ticks recorded, so a late tick skips ahead instead of slowing the
 * animation. begin() has to run first, because the step delays, the deadline and the logo timeline
 * count from the time it stores.
 */
#include "app/Splash.h"

#include "SplashArt.h"
#include "platform/ThreadRules.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VesperineFonts.h"

#include <cmath>

namespace vesperine
{

namespace
{
const juce::Colour logoLight { 0xffe8eae6 };
const juce::Colour logoWave { 0xffffb020 };
const juce::Colour completionGreen { 0xff39e67a };

constexpr float logoHeight = 84.0f;
constexpr float logoStroke = 7.0f; // view-box units: 7 x scale pixels on screen

double clamp01 (double x) noexcept { return juce::jlimit (0.0, 1.0, x); }

juce::String builtInLogo()
{
    return juce::String::fromUTF8 (SplashArt::vesperinelockupintroondark_svg,
                                   SplashArt::vesperinelockupintroondark_svgSize);
}

/** The first `length` path units of a path, walked flattened. */
juce::Path leadingPart (const juce::Path& path, float length)
{
    // With segments of 3 and 4 units and a length of 5, the first is copied whole and the second
    // is cut at (5 - 3) / 4, half its way. Gaps between subpaths do not count.
    juce::Path part;
    float walked = 0.0f;
    int subPath = -1;

    for (juce::PathFlatteningIterator it (path, {}, 0.05f); it.next();)
    {
        // Each subpath has to be opened at its own start point, or lineTo would draw a stroke
        // across the gap.
        if (it.subPathIndex != subPath)
        {
            part.startNewSubPath (it.x1, it.y1);
            subPath = it.subPathIndex;
        }

        const auto segment = juce::Point<float> (it.x1, it.y1).getDistanceFrom ({ it.x2, it.y2 });

        if (walked + segment >= length)
        {
            const auto f = (length - walked) / juce::jmax (segment, 1.0e-6f);
            part.lineTo (it.x1 + (it.x2 - it.x1) * f, it.y1 + (it.y2 - it.y1) * f);
            break;
        }

        part.lineTo (it.x2, it.y2);
        walked += segment;
    }

    return part;
}

juce::Path polylinePath (const SplashLogo::Polyline& points)
{
    juce::Path path;

    for (size_t i = 0; i < points.size(); ++i)
        i == 0 ? path.startNewSubPath (points[i]) : path.lineTo (points[i]);

    return path;
}
} // namespace

//==============================================================================
Splash::Splash (const juce::String& versionText, std::vector<Step> stepList)
    : Splash (versionText, std::move (stepList), builtInLogo())
{
}

Splash::Splash (const juce::String& versionText, std::vector<Step> stepList, const juce::String& logoSvg)
    : steps (std::move (stepList)),
      version (versionText),
      fonts (VesperineFonts::shared())
{
    completionTimes.assign (steps.size(), 0.0);
    setOpaque (true);
    logo = SplashLogo::parse (logoSvg);
    makerLogo = juce::Drawable::createFromImageData (SplashArt::wendmoorcompactred_svg,
                                                     (size_t) SplashArt::wendmoorcompactred_svgSize);
}

Splash::~Splash()
{
    stopTimer();
}

void Splash::begin()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    startTime = lastCompletion = clock();
    startTimer (16);
}

//==============================================================================
void Splash::advanceSteps (double now, bool& startedOne)
{
    while (currentStep < (int) steps.size())
    {
        auto& step = steps[(size_t) currentStep];
        const auto sinceCompletion = now - lastCompletion;

        if (! stepStarted)
        {
            // After a completion the loop comes round with a difference of 0 and returns here, so
            // at most one step completes per tick and the new label can be shown before a start
            // that blocks.
            if (sinceCompletion < startDelayMs)
                return;

            stepStarted = true;

            if (step.start)
                step.start();

            // The start may have taken a while: no completion or fade on this tick.
            startedOne = true;
            // The time in now was read before the start ran and may be stale, so isDone is first
            // asked on the next tick, with a fresh time.
            return;
        }

        // Asked on each tick even before the minimum time is over, so isDone can be called again
        // after it has answered true.
        const auto done = step.isDone ? step.isDone() : true;
        const auto timedOut = ! step.required && sinceCompletion >= optionalTimeoutMs;

        if (! ((done || timedOut) && sinceCompletion >= minimumStepMs))
            return;

        // Stored before the index moves on; the finished bar's colour change counts from this
        // time.
        completionTimes[(size_t) currentStep] = now;
        ++currentStep;
        lastCompletion = now;
        stepStarted = false;
    }
}

bool Splash::shouldFade (double now) const
{
    if (currentStep >= (int) steps.size())
    {
        // Steps that end 2000 ms after the start fade at 3700 + 1200 = 4900 ms, those that end at
        // 5000 ms fade at 6200 ms. With no steps it is 4900 ms too.
        const auto lastDone = steps.empty() ? startTime : completionTimes.back();

        if (now >= juce::jmax (lastDone, startTime + timelineMs) + holdMs)
            return true;
    }

    // Stays -1 when no step is required, so the deadline alone is then enough. If steps 0 and 2
    // are required, currentStep has to reach 3.
    int lastRequired = -1;

    for (int i = 0; i < (int) steps.size(); ++i)
        if (steps[(size_t) i].required)
            lastRequired = i;

    return now - startTime >= deadlineMs && currentStep > lastRequired;
}

void Splash::timerCallback()
{
    const auto now = clock();
    bool startedOne = false;
    advanceSteps (now, startedOne);

    if (! startedOne)
    {
        // Decided once: from then on fadeStart keeps its value. Optional steps left at the
        // deadline go on advancing during the fade.
        if (fadeStart == 0.0 && shouldFade (now))
            fadeStart = now;

        if (fadeStart != 0.0)
        {
            const auto f = (now - fadeStart) / fadeMs;
            setAlpha ((float) clamp01 (1.0 - f));

            if (f >= 1.0 && ! finished)
            {
                // The timer is stopped before the owner hears of the end. The callback runs from a
                // local copy, because deleting the splash destroys onFinished while it would still
                // be executing.
                finished = true;
                stopTimer();
                repaint();

                // Last: the owner may delete the splash from here.
                if (auto callback = onFinished)
                    callback();

                // The splash may no longer exist, so the repaint at the end must be skipped.
                return;
            }
        }
    }

    repaint();
}

//==============================================================================
juce::String Splash::getStatusText() const
{
    return currentStep < (int) steps.size() ? steps[(size_t) currentStep].label : juce::String ("Ready");
}

juce::Rectangle<float> Splash::stepTrack (int index, int count, float width, float top) noexcept
{
    // The row is 76 px per step, gaps of 8 px included, so count must be at least 1. Four steps
    // take 304 px: segments of (304 - 24) / 4 = 70 px, starting at 248, 326, 404 and 482 in a
    // width of 800.
    const auto n = (float) count;
    const auto segment = (76.0f * n - 8.0f * (n - 1.0f)) / n;
    return { width / 2.0f - 38.0f * n + (float) index * (segment + 8.0f), top + 148.0f, segment, 2.0f };
}

void Splash::paint (juce::Graphics& g)
{
    const auto now = clock();
    const auto t = now - startTime;
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (palette::window);

    // The logo, 84 px tall, centred just above the middle.
    const auto k = logoHeight / logo.viewBox.getHeight();
    const auto left = w / 2.0f - logo.viewBox.getWidth() * k / 2.0f;
    const auto top = logoTop (h);
    const auto toScreen = juce::AffineTransform::translation (-logo.viewBox.getX(), -logo.viewBox.getY())
                              .scaled (k)
                              .translated (left, top);

    // A faint amber glow, an ellipse 560 by 260 px behind the logo.
    {
        const juce::Point<float> centre (w / 2.0f, top + 42.0f);
        juce::Graphics::ScopedSaveState saved (g);
        // Squashes only the height, 560 x 13 / 28 = 260, and the round gradient with it. The saved
        // state undoes this before the logo is drawn.
        g.addTransform (juce::AffineTransform::scale (1.0f, 13.0f / 28.0f, centre.x, centre.y));
        g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha ((juce::uint8) 0x1a), centre,
                                                 palette::accent.withAlpha ((juce::uint8) 0), centre.translated (280.0f, 0.0f),
                                                 true));
        g.fillRect (juce::Rectangle<float> (560.0f, 560.0f).withCentre (centre));
    }

    paintLogo (g, t, toScreen);

    g.setFont (fonts->font (12.0f, 400));
    g.setColour (palette::textDim);
    g.drawText (getStatusText(), juce::Rectangle<float> (w / 2.0f - 240.0f, top + 118.0f, 480.0f, 16.0f), juce::Justification::centred, false);

    if (! steps.empty())
        paintStepRow (g, now, top);

    if (makerLogo != nullptr)
    {
        if (const auto opacity = (float) clamp01 ((t - 700.0) / 900.0); opacity > 0.0f)
        {
            const auto bounds = makerLogo->getDrawableBounds();
            // Keeps the aspect ratio, so 120 by 30 becomes 72 by 18; bounds without height give no
            // width instead of a division by zero.
            const auto boxWidth = bounds.getHeight() > 0.0f ? bounds.getWidth() * 18.0f / bounds.getHeight() : 0.0f;
            makerLogo->drawWithin (g, { 24.0f, h - 40.0f, boxWidth, 18.0f }, juce::RectanglePlacement::centred, opacity);
        }
    }

    const auto bottom = juce::jmax (h - 24.0f, 0.0f);
    // In a very low window the band shrinks instead of starting above the top edge: a height of 30
    // leaves 6 px.
    const auto band = juce::jmin (bottom, 14.0f);
    g.setFont (fonts->font (11.0f, 400));
    g.setColour (palette::textFaint);
    g.drawText ("v" + version, juce::Rectangle<float> (0.0f, bottom - band, w, band), juce::Justification::centred, false);
}

void Splash::paintLogo (juce::Graphics& g, double t, juce::AffineTransform toScreen) const
{
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (toScreen);

    // The arcs draw on over 700 ms.
    const auto visible = logo.dashLength - (float) (1.0 - splashEase (t, 0.0, 700.0)) * logo.dashOffset;

    // With dash length and offset both 100 and the ease at 0.93, 100 - 0.07 x 100 = 93 units are
    // drawn. A near-empty stroke is skipped, as its round caps would still mark a dot.
    if (visible > 0.05f)
    {
        g.setColour (logoLight);

        for (const auto& arc : logo.arcs)
            g.strokePath (leadingPart (arc, visible),
                          juce::PathStrokeType (logoStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (const auto alpha = (float) clamp01 ((t - 400.0) / 400.0); alpha > 0.0f)
    {
        g.setColour (logoLight.withAlpha (alpha));
        g.strokePath (logo.ticksPath, juce::PathStrokeType (logoStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    }

    if (const auto wave = logo.waveAt (t); wave.size() > 1)
    {
        g.setColour (logoWave.withAlpha ((float) clamp01 (t / 300.0)));
        g.strokePath (polylinePath (wave), juce::PathStrokeType (logoStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (const auto alpha = (float) clamp01 ((t - 3100.0) / 600.0); alpha > 0.0f)
    {
        // The shift is in view-box units. It reaches 0 at 3100 + 600 = 3700 ms, the timeline
        // length the fade waits for.
        const auto shift = 24.0f * (float) (1.0 - splashEase (t, 3100.0, 600.0));
        g.setColour (logoLight.withAlpha (alpha));
        g.fillPath (logo.wordmarkPath, juce::AffineTransform::translation (shift, 0.0f));
    }
}

void Splash::paintStepRow (juce::Graphics& g, double now, float top) const
{
    const auto count = (int) steps.size();
    const auto width = (float) getWidth();
    g.setFont (fonts->font (10.0f, 400));

    for (int i = 0; i < count; ++i)
    {
        const auto track = stepTrack (i, count, width, top);
        const auto x = track.getX(), y = track.getY();
        g.setColour (palette::grid);
        g.fillRoundedRectangle (track, 1.0f);

        double fill = 0.0, glow = 0.0, pulse = 1.0;

        if (i < currentStep)
        {
            // Completed: the bar tops up to full, then turns green and glows.
            const auto e = now - completionTimes[(size_t) i];
            // The top-up starts at the 0.92 where the running bar stopped, so nothing jumps: after
            // 90 ms, j is 0.5 and the fill 0.92 + 0.08 x 0.75 = 0.98. The glow follows from 180 to
            // 580 ms.
            const auto j = 1.0 - clamp01 (e / 180.0);
            fill = 0.92 + 0.08 * (1.0 - j * j);
            glow = clamp01 ((e - 180.0) / 400.0);
        }
        else if (i == currentStep)
        {
            // Running: fills to 92 % over the minimum time, then pulses every 2 s.
            const auto d = now - lastCompletion;
            fill = 0.92 * clamp01 (d / minimumStepMs);

            // The cosine starts at its peak, so the pulse sets in at full strength without a jump;
            // it is lowest, at 0.5, 1000 ms later.
            if (d > minimumStepMs)
                pulse = 0.75 + 0.25 * std::cos (juce::MathConstants<double>::twoPi * (d - minimumStepMs) / 2000.0);
        }

        if (fill > 0.0)
        {
            const auto f = (float) fill * track.getWidth();
            const auto I = (float) glow;

            if (I > 0.0f)
            {
                // Each layer is the 2 px bar plus grow on both sides; the layers overlap, so the
                // light gathers towards the bar.
                const auto halo = [&] (float grow, float height, float corner, float alpha) {
                    g.setColour (completionGreen.withAlpha (I * alpha));
                    g.fillRoundedRectangle (x - grow, y - grow, juce::jmax (0.0f, f + 2.0f * grow), height, corner);
                };

                halo (5.0f, 12.0f, 6.0f, 0.1f);
                halo (3.0f, 8.0f, 4.0f, 0.16f);
                halo (1.5f, 5.0f, 2.5f, 0.3f);
            }

            const auto bar = palette::accent.interpolatedWith (completionGreen, I);
            g.setColour (bar.withMultipliedAlpha ((float) pulse));
            g.fillRoundedRectangle (x, y, f, 2.0f, 1.0f);
        }

        g.setColour (i > currentStep ? palette::textGhost : palette::textDim);
        g.drawText (steps[(size_t) i].id, juce::Rectangle<float> (x - 8.0f, y + 9.0f, track.getWidth() + 16.0f, 12.0f),
                    juce::Justification::centred, false);
    }
}

} // namespace vesperine
