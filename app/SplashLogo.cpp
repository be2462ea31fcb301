/*
 * Turns an SVG text into the separate pieces the splash animates, and gives their shape and
 * progress at a given time. parse() sorts the root's direct children by tag and attributes into
 * arcs, wave frames, ticks and wordmark; waveAt() then blends the stored frames, and splashEase()
 * supplies the curve for timed movement. Text that is not valid XML yields a default logo, not an
 * error.
 */
#include "app/SplashLogo.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

// A cubic curve with control points (0.2, 0.7) and (0.2, 1), fast at first and slow at the end: at
// half the time it returns about 0.93. The length must not be 0.
double splashEase (double time, double begin, double length) noexcept
{
    const auto p = juce::jlimit (0.0, 1.0, (time - begin) / length);

    // Solve x(s) = p for the curve parameter, then return y(s).
    // x(s) = 3(1-s)^2 s 0.2 + 3(1-s) s^2 0.2 + s^3 = 0.6 s - 0.6 s^2 + s^3.
    const auto x = [] (double s) { return 0.6 * s - 0.6 * s * s + s * s * s; };
    const auto dx = [] (double s) { return 0.6 - 1.2 * s + 3.0 * s * s; };
    // Newton's method starts from s = p, which is already exact at both ends, since x(0) = 0 and
    // x(1) = 1.
    auto s = p;

    for (int i = 0; i < 8; ++i)
    {
        const auto slope = dx (s);

        if (std::abs (slope) < 1.0e-6)
            break;

        s = juce::jlimit (0.0, 1.0, s - (x (s) - p) / slope);
    }

    return 3.0 * (1.0 - s) * (1.0 - s) * s * 0.7 + 3.0 * (1.0 - s) * s * s + s * s * s;
}

//==============================================================================
namespace
{
/** Whitespace-separated parts of a text, empty parts dropped. */
juce::StringArray words (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, " \t\r\n", "");
    parts.removeEmptyStrings();
    return parts;
}

bool isNumber (const juce::String& text)
{
    // The character test turns away units such as "10px", of which getDoubleValue would silently
    // read the leading number.
    return text.isNotEmpty() && text.containsOnly ("0123456789.+-eE")
        && std::isfinite (text.getDoubleValue());
}
} // namespace

SplashLogo::Polyline SplashLogo::readPolyline (const juce::String& pathData)
{
    // "M0,0L10,5" becomes 0 0 10 5 and so two points; a number left without a partner is dropped.
    const auto parts = words (pathData.replaceCharacters ("MLml,", "     "));
    Polyline points;

    for (int i = 0; i + 1 < parts.size(); i += 2)
        points.push_back ({ parts[i].getFloatValue(), parts[i + 1].getFloatValue() });

    return points;
}

SplashLogo::Polyline SplashLogo::waveAt (double timeMs) const
{
    if (waveFrames.empty())
        return {};

    const auto last = (int) waveFrames.size() - 1;
    // With 5 frames over 1000 ms, 300 ms gives position 1.2: frame 1 moved 0.2 of the way to frame
    // 2. Once the duration is over, i and j are both the last frame, which stays.
    const auto position = (double) last * juce::jlimit (0.0, 1.0, timeMs / waveDurationMs);
    const auto i = juce::jmin ((int) std::floor (position), last);
    const auto j = juce::jmin (i + 1, last);
    const auto fraction = (float) (position - i);
    const auto& from = waveFrames[(size_t) i];
    const auto& to = waveFrames[(size_t) j];
    // Frames may differ in length; surplus points of the longer one are left out.
    Polyline points (juce::jmin (from.size(), to.size()));

    for (size_t p = 0; p < points.size(); ++p)
        points[p] = from[p] + (to[p] - from[p]) * fraction;

    return points;
}

SplashLogo SplashLogo::parse (const juce::String& svgText)
{
    SplashLogo logo;
    const auto root = juce::parseXML (svgText);

    if (root == nullptr)
        return logo;

    if (const auto box = words (root->getStringAttribute ("viewBox"));
        box.size() == 4 && std::all_of (box.begin(), box.end(), isNumber))
        logo.viewBox = { box[0].getFloatValue(), box[1].getFloatValue(), box[2].getFloatValue(), box[3].getFloatValue() };

    for (auto* child : root->getChildIterator())
    {
        if (child->hasTagName ("g"))
        {
            if (auto* path = child->getChildByName ("path"))
                logo.wordmarkPath = juce::Drawable::parseSVGPath (path->getStringAttribute ("d"));
        }
        else if (! child->hasTagName ("path"))
        {
            continue;
        }
        else if (child->hasAttribute ("stroke-dasharray"))
        {
            logo.arcs.push_back (juce::Drawable::parseSVGPath (child->getStringAttribute ("d")));
            logo.dashLength = child->getStringAttribute ("stroke-dasharray").getFloatValue();

            if (child->hasAttribute ("stroke-dashoffset"))
                logo.dashOffset = child->getStringAttribute ("stroke-dashoffset").getFloatValue();
        }
        else if (child->getStringAttribute ("stroke") == "#FFB020")
        {
            for (auto* animation : child->getChildWithTagNameIterator ("animate"))
            {
                if (animation->getStringAttribute ("attributeName") != "d")
                    continue;

                for (const auto& frame : juce::StringArray::fromTokens (animation->getStringAttribute ("values"), ";", ""))
                    if (auto points = readPolyline (frame); ! points.empty())
                        logo.waveFrames.push_back (std::move (points));

                // A duration of nothing would stop the wave on its last frame at once.
                if (const auto seconds = animation->getStringAttribute ("dur").getDoubleValue(); seconds > 0.0 && std::isfinite (seconds))
                    logo.waveDurationMs = seconds * 1000.0;
            }

            // Without usable frames the path's own outline becomes the single frame, so waveAt()
            // returns the same shape at any time.
            if (logo.waveFrames.empty())
                if (auto points = readPolyline (child->getStringAttribute ("d")); ! points.empty())
                    logo.waveFrames.push_back (std::move (points));
        }
        else
        {
            // Any path left over counts as ticks, and a later one replaces an earlier.
            logo.ticksPath = juce::Drawable::parseSVGPath (child->getStringAttribute ("d"));
        }
    }

    return logo;
}

} // namespace vesperine
