#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesperine
{

/** The easing of the splash's logo timeline: the curve
    cubic-bezier(0.2, 0.7, 0.2, 1) at the progress of time through
    [begin, begin + length], clamped to 0 .. 1.
*/
double splashEase (double time, double begin, double length) noexcept;

//==============================================================================
/**
    What the start-up splash draws of the product's animated logo, read once
    from its SVG text.

    Only the elements of the logo's own structure are read, each direct child
    of the root in document order:
    - a "g": the "d" of its first "path" is the filled word mark;
    - a "path" with a "stroke-dasharray": an arc drawn on with a dash (the
      last one gives the dash length and offset);
    - a "path" stroked exactly "#FFB020": the wave, whose "d" animation
      ("values", "dur") gives the key frames, or else its own "d" the one frame;
    - any other "path": the marks (a later one replaces an earlier one).

    The SVG's other animation attributes are not read: the splash plays a fixed
    timeline that matches the logo. Text that does not parse leaves every
    default (no arcs, marks, wave or word mark; the 710.05 by 200 view box).
*/
struct SplashLogo
{
    using Polyline = std::vector<juce::Point<float>>;

    /** Reads the logo from SVG text. */
    static SplashLogo parse (const juce::String& svgText);

    /** Reads move-and-line path data ("M1,2 L3,4 ...") as a polyline: the
        numbers in (x, y) pairs, an odd last number ignored.
    */
    static Polyline readPolyline (const juce::String& pathData);

    /** The wave at a time (ms) of the timeline: its key frames run through
        over waveDurationMs, each point moving towards the next frame's; frames
        of unequal length meet over the shorter one. Empty without frames.
    */
    Polyline waveAt (double timeMs) const;

    std::vector<juce::Path> arcs;
    float dashLength = 141.7f;
    float dashOffset = 151.7f;
    juce::Path ticksPath;
    juce::Path wordmarkPath;
    std::vector<Polyline> waveFrames;
    double waveDurationMs = 3400.0;
    juce::Rectangle<float> viewBox { 0.0f, 0.0f, 710.05f, 200.0f };
};

} // namespace vesperine
