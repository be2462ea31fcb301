#pragma once

// Records of the bench's deeper measurements as typical plug-ins produce them:
// a soft clipper's Hammerstein model, a plate reverb and a dry plug-in's
// impulse response, a buffer-size timing, and the test sine through a clean
// and a clipping path. Each returns the state of the card on its bench view.

#include "ViewTestKit.h"

#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine::view_test
{

/** A card on the bench showing view, with the record taken in as the editor takes it. */
inline std::unique_ptr<ViewState> benchState (MeasurementView view, const BenchResults& record)
{
    auto state = makeViewState();
    state->onBench = true;
    state->hasData = true;
    state->view = view;
    state->sampleRate = 48000.0;
    takeBenchResults (*state, record);
    return state;
}

/** A soft clipper's model of order 7: odd harmonics stronger than even ones,
    each valid up to where it lands just under 24 kHz, and filters falling
    with their order.
*/
inline std::unique_ptr<BenchResults> softClipperModel()
{
    auto r = measuredRecord();
    auto& m = r->hammerstein;
    m.valid = 1;
    m.order = 7;
    m.sweepLevelDbfs = -6.0f;

    for (int k = 1; k <= HammersteinResult::maxOrder; ++k)
    {
        for (int i = 0; i < HammersteinResult::numPoints; ++i)
        {
            const auto f = curveFrequency (i);
            const auto octaves = std::log2 (f / 1000.0);
            m.curveDb[k - 1][i] = k == 1 ? 0.0f
                                         : (float) ((k % 2 != 0 ? -30.0 : -62.0) - 9.0 * (k - 2)
                                                    - 1.5 * octaves * octaves * 0.3 + 2.0 * std::sin (i * 0.07));
            m.curveValid[k - 1][i] = k * f < 23500.0 ? 1 : 0;
        }

        for (int n = k; n <= HammersteinResult::maxOrder; ++n)
            for (int i = 0; i < HammersteinResult::numPoints; ++i)
            {
                const auto f = curveFrequency (i);
                const auto rolloff = 10.0 * std::log10 (1.0 + std::pow (f / (18000.0 / k), 4.0));
                m.kernelDb[n - 1][k - 1][i] = (float) ((k == 1 ? -0.5 : (k % 2 != 0 ? -24.0 : -58.0) - 8.0 * (k - 2))
                                                       - rolloff);
                m.kernelValid[n - 1][k - 1][i] = k * f < 23500.0 ? 1 : 0;
            }
    }

    return r;
}

/** The standard octave centres of the reverb analysis. */
inline void fillOctaveCentres (ReverbResult& reverb)
{
    static constexpr float centres[] = { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1008.0f, 2016.0f, 4032.0f, 8064.0f,
                                         16128.0f };
    for (int b = 0; b < ReverbResult::numBands; ++b)
        reverb.octaveHz[b] = centres[b];
}

/** A plate of about 1.9 s at mid frequencies over a 2.5 s window, a 12 ms pre-delay. */
inline std::unique_ptr<BenchResults> plateReverb()
{
    auto r = measuredRecord();
    auto& v = r->reverb;
    v.valid = 1;
    v.hasTail = 1;
    v.spanSeconds = 2.5f;
    fillOctaveCentres (v);

    for (int i = 0; i < ReverbResult::numTimePoints; ++i)
    {
        const auto t = (i + 0.5) * v.spanSeconds / ReverbResult::numTimePoints;
        const auto decay = -60.0 * std::max (0.0, t - 0.012) / 1.9;
        const auto grain = 4.0 * std::sin (i * 1.7) + 3.0 * std::sin (i * 0.53);
        v.energyDb[i] = t < 0.012 ? -120.0f : (float) (decay - 8.0 + grain);
        v.decayDb[i] = (float) (-60.0 * (double) i * v.spanSeconds / ReverbResult::numTimePoints / 1.95);
    }
    v.energyDb[2] = 0.0f;

    static constexpr float rt60[] = { 2.6f, 2.4f, 2.2f, 2.0f, 1.9f, 1.9f, 1.7f, 1.4f, 1.0f, 0.7f };
    for (int b = 0; b < ReverbResult::numBands; ++b)
    {
        v.rt60Seconds[b] = rt60[b];
        v.edtSeconds[b] = rt60[b] * 0.85f;
        v.rt60Valid[b] = 1;
        v.edtValid[b] = b > 0 ? 1 : 0;
    }
    v.rt60MidSeconds = 1.9f;
    v.edtMidSeconds = 1.6f;
    v.midValid = 1;
    v.preDelayMs = 12.0f;
    v.c80Db = -2.4f;
    return r;
}

/** An EQ: its response is over within a few milliseconds. */
inline std::unique_ptr<BenchResults> dryImpulse()
{
    auto r = measuredRecord();
    auto& v = r->reverb;
    v.valid = 1;
    v.hasTail = 0;
    v.spanSeconds = 0.1f;
    fillOctaveCentres (v);

    for (int i = 0; i < ReverbResult::numTimePoints; ++i)
    {
        v.energyDb[i] = i < 3 ? -3.0f * (float) i : -150.0f;
        v.decayDb[i] = i < 3 ? -20.0f * (float) i : -200.0f;
    }
    v.preDelayMs = 0.0f;
    return r;
}

/** The sixteen standard buffer sizes of a plug-in that costs 4 µs plus 0.9 µs a sample. */
inline std::unique_ptr<BenchResults> timedPlugin()
{
    static constexpr int sizes[] = { 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 4096, 8192, 16384 };

    auto r = measuredRecord();
    auto& p = r->performance;
    p.valid = 1;
    p.count = PerformanceResult::maxSizes;

    for (int i = 0; i < PerformanceResult::maxSizes; ++i)
    {
        p.blockSize[i] = sizes[i];
        p.medianMs[i] = (float) ((0.004 + 0.0009 * sizes[i]) * (1.0 + 0.03 * std::sin (i * 2.1)));
        p.slowestMs[i] = p.medianMs[i] * (i == 3 ? 4.5f : 1.6f);
        p.shareOfBlock[i] = (float) (p.medianMs[i] / (sizes[i] * 1000.0 / 48000.0));
    }
    return r;
}

/** The 1 kHz test sine at −12 dBFS through a path that gives gain (drive) and
    clips at clip: 2048 pairs at 48 kHz and the transfer averaged in 64 bins.
*/
inline std::unique_ptr<BenchResults> testSineThrough (double drive, double clip)
{
    auto r = measuredRecord();
    auto& s = r->snapshot;
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);
    const auto shape = [&] (double x) { return clip * std::tanh (drive * x / clip); };

    s.waveCount = AnalysisSnapshot::numWaveSamples;
    s.waveScale = (float) (amplitude * 1.15);
    s.fundamentalHz = 1000.0f;

    for (int i = 0; i < s.waveCount; ++i)
    {
        const auto x = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0 + 0.3);
        s.waveIn[i] = (float) x;
        s.waveOut[i] = (float) shape (x);
    }

    for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
    {
        const auto x = s.waveScale * (-1.0 + (b + 0.5) * 2.0 / AnalysisSnapshot::numShapeBins);
        s.shapeValid[b] = std::abs (x) <= amplitude ? 1 : 0;
        s.shapeIn[b] = (float) x;
        s.shapeOut[b] = (float) shape (x);
    }
    return r;
}

//==============================================================================
// Reading the recorded drawing.

/** The value-axis labels drawn after a plot's caption and before the next
    caption-like text that is not a label: the labels of that plot's axis.
*/
inline juce::StringArray axisLabelsAfter (const DrawingLog& log, const juce::String& caption)
{
    juce::StringArray labels;
    bool after = false;
    for (const auto& t : log.texts)
    {
        if (t.text == caption)
        {
            after = true;
            continue;
        }
        if (! after)
            continue;
        if (t.justification == juce::Justification::centredRight && t.box.getWidth() == 40.0f
            && t.box.getHeight() == 14.0f)
            labels.add (t.text);
        else if (! labels.isEmpty())
            break;
    }
    return labels;
}

/** The fills of a colour (alpha included). */
inline std::vector<const DrawingLog::Fill*> fillsIn (const DrawingLog& log, juce::Colour colour)
{
    std::vector<const DrawingLog::Fill*> fills;
    for (const auto& f : log.fills)
        if (f.colour == colour)
            fills.push_back (&f);
    return fills;
}

/** The strokes of a colour and thickness. */
inline std::vector<const DrawingLog::Stroke*> strokesIn (const DrawingLog& log, juce::Colour colour, float thickness)
{
    std::vector<const DrawingLog::Stroke*> strokes;
    for (const auto& s : log.strokes)
        if (s.colour == colour && s.thickness == thickness)
            strokes.push_back (&s);
    return strokes;
}

/** The points a path passes through (starts and line ends). */
inline std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

/** The hover line every fixed-axis view draws: 1 px, muted text at alpha 0x59. */
inline const DrawingLog::Fill* hoverLine (const DrawingLog& log)
{
    const auto lines = fillsIn (log, palette::textMuted.withAlpha ((juce::uint8) 0x59));
    return lines.empty() ? nullptr : lines.front();
}

/** Whether a read-out box was drawn (its fill in the tip colour). */
inline bool readoutBoxDrawn (const DrawingLog& log)
{
    return ! fillsIn (log, palette::tipFill).empty();
}

/** The inner rectangles of the plot panels, in drawing order (a panel's
    value labels take 48 px at its left, and 6 px stay free above and below).
*/
inline std::vector<juce::Rectangle<float>> panelInners (const DrawingLog& log)
{
    std::vector<juce::Rectangle<float>> inners;
    for (const auto* f : fillsIn (log, palette::plot))
        if (f->shape == DrawingLog::Fill::Shape::roundedRectangle)
            inners.push_back ({ f->bounds.getX() + 48.0f, f->bounds.getY() + 6.0f, f->bounds.getWidth() - 56.0f,
                                f->bounds.getHeight() - 12.0f });
    return inners;
}

/** Renders the card with the pointer over the editor at pointer. */
inline RenderedCard renderWithPointer (ViewState& state, juce::Point<float> pointer)
{
    state.pointer = pointer;
    state.pointerOverEditor = true;
    return renderCard (state);
}

} // namespace vesperine::view_test
