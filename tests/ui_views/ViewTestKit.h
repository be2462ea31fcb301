#pragma once

// The kit every view test uses: fixture records (a fresh record and builders
// of typical snapshots), rendering the measurement card into an image with its
// drawing recorded, and writing that image as a PNG under the build tree.

#include "ui/views/MeasurementCard.h"
#include "ui_controls/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vesperine::view_test
{

//==============================================================================
/** A record as the bench starts one: every count and flag 0, the test sine at
    1000 Hz and −12 dBFS.
*/
inline std::unique_ptr<BenchResults> freshRecord()
{
    return std::make_unique<BenchResults>();
}

/** A record whose main pass is done. */
inline std::unique_ptr<BenchResults> measuredRecord()
{
    auto r = freshRecord();
    r->measured = 1;
    r->preliminary = 0;
    return r;
}

/** A view state with nothing in it yet: live role B, no data, default zoom. */
inline std::unique_ptr<ViewState> makeViewState()
{
    return std::make_unique<ViewState>();
}

/** Music through a gentle EQ: a falling output spectrum with some shape, the
    added part 40 to 50 dB below it, every point valid.
*/
inline void fillMusic (AnalysisSnapshot& s)
{
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        const auto octaves = std::log2 (curveFrequency (i) / 100.0);
        const auto ripple = (float) (4.0 * std::sin (i * 0.21) + 2.0 * std::sin (i * 0.67));
        s.outputDb[i] = (float) (-28.0 - 3.5 * octaves - (i > 200 ? (i - 200) * 0.8 : 0.0)) + ripple;
        s.residualDb[i] = s.outputDb[i] - 42.0f - (float) (4.0 * std::sin (i * 0.13));
        s.magnitudeDb[i] = (float) (3.0 * std::exp (-std::pow ((i - 170) / 25.0, 2.0)));
        s.pointValid[i] = 1;
    }
}

/** A steady tone at f Hz with falling harmonics on a floor near −130 dBFS;
    with probe set it is the processor's test sine.
*/
inline void fillTone (AnalysisSnapshot& s, float f, bool probe)
{
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        const auto x = std::log (curveFrequency (i));
        auto level = -130.0 + 4.0 * std::sin (i * 0.9);

        for (int n = 1; n <= 10; ++n)
        {
            const auto peak = n == 1 ? -12.0 : -60.0 - 6.0 * n;
            const auto d = (x - std::log ((double) f * n)) / 0.02;
            level = std::max (level, peak - d * d * 3.0);
        }

        s.outputDb[i] = (float) level;
        s.residualDb[i] = (float) level - 30.0f;
    }

    s.harmonicsValid = 1;
    s.fundamentalHz = f;
    s.probeOn = probe ? 1 : 0;
    s.probeHz = probe ? f : 0.0f;
}

//==============================================================================
/** The card drawn into an image, with what it drew. */
struct RenderedCard
{
    juce::Image image;
    DrawingLog log;
};

/** Paints the measurement card with the state into an image of the card's
    size plus a 12 px margin, at a scale (2 for screenshots a person reads).
*/
inline RenderedCard renderCard (ViewState& state, juce::Rectangle<int> card = { 12, 12, 900, 520 },
                                float scale = 1.0f)
{
    RenderedCard rendered;
    rendered.image = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) (card.getRight() + 12) * scale),
                                  juce::roundToInt ((float) (card.getBottom() + 12) * scale), true);
    juce::Graphics g (rendered.image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colour (0xff0e1012));
    g.fillAll();

    ViewCanvas canvas (g, state.fonts, &rendered.log);
    paintMeasurementCard (canvas, state, card);
    return rendered;
}

using ui_test::expectScreenshot;
using ui_test::writeScreenshot;

/** The texts of a log that are grid labels left of a plot (centred right). */
inline juce::StringArray labelsJustified (const DrawingLog& log, juce::Justification justification, float height)
{
    juce::StringArray labels;
    for (const auto& t : log.texts)
        if (t.justification == justification && t.box.getHeight() == height)
            labels.add (t.text);
    return labels;
}

/** The minus sign the views write. */
inline juce::String minus (const char* rest)
{
    return juce::String::fromUTF8 ("\xe2\x88\x92") + rest;
}

} // namespace vesperine::view_test
