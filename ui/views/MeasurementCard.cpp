/*
 * Builds the card from the outside in: a frame with title and subtitle, then a content rectangle
 * trimmed for the mode, then one view painted into it through a CardPaint that lives for that
 * paint only. Title, subtitle and painter are each picked separately from the same ViewState
 * fields, so a change to the views has to be carried through several of these functions. The
 * recorded plot areas are cleared before anything is drawn, filled in again during the paint, and
 * looked up afterwards by plotAreaAt. The summary functions condense bench results into one line
 * of text, and an empty string means there is nothing to show.
 */
#include "MeasurementCard.h"

#include "ViewPainters.h"

#include "engine/dsp/LevelRamp.h"
#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
const juce::String& ellipsisSuffix()
{
    // Built on the first call and shared after that. fitStatusLine measures and appends this same
    // string, so the width it tests is the width it adds.
    static const juce::String suffix = " " + palette::ellipsis;
    return suffix;
}

juce::String withEllipsis (const char* text) { return juce::String (text) + palette::ellipsis; }

juce::Font titleFont (const VesperineFonts& fonts) { return fonts.font (12.5f, 600); }
juce::Font subtitleFont (const VesperineFonts& fonts) { return fonts.font (11.0f, 500); }

juce::String toneText (const AnalysisSnapshot& snapshot)
{
    if (snapshot.probeOn != 0)
    {
        // probeHz wins when it is positive; otherwise the snapshot's fundamental stands in, so the
        // sentence does not name 0 Hz merely because probeHz is unset.
        const auto f = snapshot.probeHz > 0.0f ? snapshot.probeHz : snapshot.fundamentalHz;
        return "Test sine at " + juce::String (juce::roundToInt (f)) + " Hz, harmonics marked";
    }

    const auto f = snapshot.fundamentalHz;
    // One decimal below 1000 Hz, none from 1000 Hz up.
    return "Tone at " + formatNumber (f, f < 1000.0f ? 1 : 0, false) + " Hz, harmonics marked";
}

juce::String rampSummary (const BenchResults& r)
{
    // Both conditions are needed: the main pass must be done and its snapshot must hold a valid
    // slope. This is the bench's own snapshot in r, not the live one in ViewState.
    if (! mainPassDone (r) || r.snapshot.levelSlopeValid == 0)
        return {};

    // Read above the knee where the ramp has one: below it the gain holds,
    // and a slope over both would be a ratio the plug-in has nowhere.
    const auto& s = r.snapshot;
    // levelCount is clamped to the array size because it tells rampSlope how many entries to read.
    // Without a knee the text falls back to the snapshot's own levelSlope and the fixed "-40".
    const auto ramp = rampSlope (s.levelInDb, s.levelOutDb, juce::jlimit (0, AnalysisSnapshot::numLevelEntries, (int) s.levelCount));
    const auto slope = ramp.aboveKnee ? ramp.slope : s.levelSlope;
    auto text = "Slope " + formatNumber (slope, 2, false) + " above "
              + (ramp.aboveKnee ? formatNumber (juce::roundToInt (ramp.fromDbfs), 0, false) : juce::String ("-40")) + " dBFS";
    // The ratio is the inverse of the slope: 0.25 gives 4.0:1. At 0.05 or less it is left out,
    // which keeps the printed ratio from passing 20:1 and avoids dividing by zero when the output
    // is flat.
    if (slope > 0.05f)
        text << ", a ratio of " << formatNumber (1.0 / slope, 1, false) << ":1";
    return text;
}

juce::String hammersteinSummary (const HammersteinResult& model)
{
    if (model.valid == 0)
        return {};

    // An index into the frequency points of curveDb and curveValid. It is tied to the spacing of
    // those points and must change with them, as the texts below say 1 kHz.
    constexpr int pointNear1kHz = 135;
    juce::StringArray items;
    const auto highest = juce::jmin ((int) model.order, HammersteinResult::maxOrder);

    // Takes the first three harmonics that qualify, in rising order, not the three strongest.
    // Harmonic k lies in row k - 1, so H2 is read from row 1; the fundamental in row 0 is skipped
    // because the levels are quoted against it.
    for (int k = 2; k <= highest && items.size() < 3; ++k)
    {
        const auto level = model.curveDb[k - 1][pointNear1kHz];
        if (model.curveValid[k - 1][pointNear1kHz] != 0 && level > -130.0f)
            items.add ("H" + juce::String (k) + " " + formatNumber (level, 0, false) + " dB");
    }

    if (items.isEmpty())
        return "No harmonics above -130 dB at 1 kHz";

    return "At 1 kHz: " + items.joinIntoString (", ") + " against the fundamental";
}

juce::String reverbSummary (const ReverbResult& reverb)
{
    // Two cases share valid == 0: a measurement that ran and found no decay gets a sentence, while
    // one that has not run gives an empty line.
    if (reverb.valid == 0)
        return reverb.measured != 0 ? juce::String ("No decay found: the output stayed silent") : juce::String();

    if (reverb.hasTail == 0)
        return "No reverb tail: the response is over within 50 ms";

    juce::String text;
    // The mid-band part is optional, and pre-delay and C80 follow with or without it. Within it,
    // an EDT that does not hold is shown as a dash, written as UTF-8 bytes so that the source
    // file's encoding does not matter.
    if (reverb.midValid != 0)
        text << "RT60 " << formatNumber (reverb.rt60MidSeconds, 2, false) << " s, EDT "
             << (reverb.edtMidHolds() ? formatNumber (reverb.edtMidSeconds, 2, false) + " s" : juce::String::fromUTF8 ("\xe2\x80\x94"))
             << " at 500 Hz to 1 kHz, ";

    return text + "pre-delay " + formatNumber (reverb.preDelayMs, 0, false) + " ms, C80 "
         + formatNumber (reverb.c80Db, 1, false) + " dB";
}

juce::String performanceSummary (const PerformanceResult& timing)
{
    // The stored count is clamped so that the search stays inside the arrays. The line appears
    // only if a block of 512 samples was timed; no neighbouring size stands in. shareOfBlock is a
    // fraction, so 0.034 prints as 3.4%.
    const auto count = juce::jlimit (0, PerformanceResult::maxSizes, (int) timing.count);
    for (int i = 0; i < count; ++i)
        if (timing.blockSize[i] == 512)
            return "At 512 samples: " + formatNumber (timing.medianMs[i], 3, false) + " ms a block, "
                 + formatNumber (timing.shareOfBlock[i] * 100.0, 1, false) + "% of its time";
    return {};
}

juce::String waveshapeSummary (const BenchResults& r)
{
    if (! mainPassDone (r))
        return {};

    // A measured fundamental is preferred; the configured test frequency fills in when the
    // snapshot has none.
    const auto frequency = r.snapshot.fundamentalHz > 0.0f ? r.snapshot.fundamentalHz : r.testFrequencyHz;
    // The division takes out the factor by which waveScale exceeds the amplitude: a waveScale of
    // 1.15 gives amplitude 1.0 and so 0.0 dBFS.
    const auto amplitude = r.snapshot.waveScale / 1.15;
    // The logarithm is taken only of a positive amplitude. Zero, a negative value or NaN goes
    // straight to -100 dB, and the check below lifts tiny amplitudes to the same floor.
    auto peak = amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -100.0;
    if (! (peak >= -100.0))
        peak = -100.0;

    return "The test sine at " + formatNumber (frequency, 0, false) + " Hz, peaking at "
         + formatNumber (peak, 1, false) + " dBFS";
}

/** The title-row room the view's own controls take. */
int titleReserve (const ViewState& state)
{
    // Rounded up to whole pixels with a 12 px gap, so that the subtitle box in drawCard starts
    // clear of the controls. The widths are read from the state and have to be set before the
    // paint.
    if (! state.onBench)
        return 0;
    if (state.view == MeasurementView::hammerstein)
        return (int) std::ceil (state.hammersteinBoxesWidth) + 12;
    if (state.view == MeasurementView::dynamics)
        return (int) std::ceil (state.dynamicsModeWidth) + 12;
    return 0;
}

void drawFrequencyLabelRow (CardPaint& card)
{
    auto& canvas = card.canvas;
    canvas.setFont (card.axisFont());
    canvas.setColour (palette::textDim);

    // The labels stand in the bottom 12 px of the content, inside the 14 px that splitPlotRows
    // keeps free. Each box is 40 px wide and starts 20 px left of its grid line, which centres the
    // text on it.
    const auto top = card.content.getBottom() - 12.0f;
    for (auto f : frequencyGridLines (card.mapping, 40.0f))
        canvas.drawText (frequencyLabel (f), { card.xOfFrequency (f) - 20.0f, top, 40.0f, 12.0f },
                         juce::Justification::centred);
}

void paintSharedPlots (CardPaint& card)
{
    const auto content = card.content;

    // In spectrum mode the upper row comes back empty and the spectrum gets the full height. The
    // harmonics and levels views ask for equal halves.
    const auto [upper, lower] = splitPlotRows (content, card.spectrumMode(),
                                               card.benchView (MeasurementView::harmonics)
                                                   || card.benchView (MeasurementView::levels));

    card.canvas.setFont (card.axisFont());

    const auto settingSweep = card.benchView (MeasurementView::settingSweep);
    const auto dynamics = card.benchView (MeasurementView::dynamics);
    const auto levels = card.benchView (MeasurementView::levels);

    juce::Rectangle<float> responseArea, spectrumArea;

    // These three views paint both rows themselves and are tested before spectrum mode. What is
    // left has a plot of its own in the upper row, unless the spectrum stands alone. The upper
    // plot is painted before the spectrum, so it is first in line for the zoom note that the
    // CardPaint allows once.
    if (settingSweep)
        paintSettingSweepView (card, upper, lower);
    else if (levels)
        paintLevelsView (card, upper, lower);
    else if (dynamics)
        paintDynamicsView (card, upper, lower, content.getBottom() - 14.0f);
    else if (! card.spectrumMode())
    {
        if (card.benchView (MeasurementView::harmonics))
            paintDistortionSweepPlot (card, upper);
        else
            responseArea = paintResponsePlot (card, upper);
    }

    if (! (settingSweep || dynamics || levels))
        spectrumArea = paintSpectrumPlot (card, lower);

    // The levels view still needs the shared frequency labels. The dynamics view does not: it was
    // handed the top of that label strip instead.
    if (! (settingSweep || dynamics))
        drawFrequencyLabelRow (card);

    // Stored before the hover read-out is painted. A plot that was not drawn leaves an empty
    // rectangle, so no area from an earlier paint remains to be hit.
    card.state.responsePlotArea = responseArea;
    card.state.spectrumPlotArea = spectrumArea;

    paintHoverReadout (card);
}
} // namespace

//==============================================================================
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> splitPlotRows (juce::Rectangle<float> content,
                                                                         bool singlePlot, bool halves)
{
    const auto h = juce::jmax (0.0f, content.getHeight() - 14.0f);

    if (singlePlot)
        return { {}, { content.getX(), content.getY(), content.getWidth(), h } };

    // The gap comes out of the lower row. With content 414 px high, h is 400: the 42% split gives
    // 168, 8 and 224, and halves give 200, 8 and 192. When space runs out the gap shrinks first,
    // so the lower height does not go negative.
    const auto u = juce::jmin (h, (float) juce::roundToInt ((halves ? 0.5f : 0.42f) * h));
    const auto gap = juce::jmin (h - u, 8.0f);
    return { { content.getX(), content.getY(), content.getWidth(), u },
             { content.getX(), content.getY() + u + gap, content.getWidth(), h - u - gap } };
}

//==============================================================================
CardPaint::CardPaint (ViewCanvas& canvasToUse, ViewState& stateToUse, juce::Rectangle<float> contentArea)
    : canvas (canvasToUse), state (stateToUse), results (*stateToUse.results), snapshot (stateToUse.snapshot),
      content (contentArea)
{
    // Leaves 42 px to the left of the plot and 8 px to the right. The mapping is logarithmic, so
    // fLow must be positive and fHigh above it. state.results is dereferenced in the initialiser
    // list and must not be null; results and snapshot are references, so this object must not
    // outlive them.
    mapping.plotLeft = content.getX() + 42.0f;
    mapping.plotWidth = juce::jmax (0.0f, content.getWidth() - 50.0f);
    mapping.fLow = state.fLow;
    mapping.lnRange = std::log (state.fHigh / state.fLow);
}

bool CardPaint::spectrumMode() const noexcept
{
    return state.soloWithoutPlugin || snapshot.probeOn != 0;
}

juce::Rectangle<float> CardPaint::plotFrame (juce::Rectangle<float> outer, const juce::String& caption,
                                             bool frequencyGrid)
{
    return drawFrequencyPlotFrame (canvas, mapping, outer, caption, frequencyGrid,
                                   isZoomed (state.fLow, state.fHigh, state.dbSpan, state.dbOffset), zoomNoteShown);
}

juce::Font CardPaint::axisFont() const
{
    return canvas.fonts().font (10.0f, 400);
}

//==============================================================================
juce::String cardTitle (const ViewState& state)
{
    if (state.onBench)
    {
        // Indexed by the value of MeasurementView, so the order here must match the enumerators. A
        // value outside the table gives an empty title instead of a read past its end.
        static const char* const titles[] = { "Frequency response", "Phase response", "Harmonics", "Sweep",
                                              "Dynamics", "Response by level", "Hammerstein model", "Reverb",
                                              "Performance", "Waveshape" };
        const auto index = (int) state.view;
        return juce::isPositiveAndBelow (index, (int) std::size (titles)) ? titles[index] : "";
    }

    if (state.soloWithoutPlugin)
        return "Spectrum";

    return state.snapshot.probeOn != 0 ? "Output spectrum" : "Transfer function";
}

juce::String viewSummary (const ViewState& state)
{
    const auto& r = *state.results;

    switch (state.view)
    {
        // Dynamics mode 1 is the ramp, the one dynamics mode with a summary of its own. In the
        // others subtitleShowsStatus lets the status line through.
        case MeasurementView::dynamics: return state.dynamicsMode == 1 ? rampSummary (r) : juce::String();
        case MeasurementView::hammerstein: return hammersteinSummary (r.hammerstein);
        case MeasurementView::reverb: return reverbSummary (r.reverb);
        case MeasurementView::performance: return performanceSummary (r.performance);
        case MeasurementView::waveshape: return waveshapeSummary (r);
        default: return {};
    }
}

juce::String fitStatusLine (const juce::String& status, float availableWidth, const juce::Font& font)
{
    juce::StringArray sentences;
    // A sentence ends at a full stop followed by a space, so the point in "1.5 dB" does not split.
    // The stop stays with its sentence, and the space is put back when sentences are joined.
    sentences.addTokens (status.replace (". ", ".\n"), "\n", {});

    juce::String subtitle;
    for (int k = 0; k < sentences.size(); ++k)
    {
        const auto candidate = subtitle + (subtitle.isEmpty() ? "" : " ") + sentences[k];
        const auto last = k == sentences.size() - 1;

        // Every sentence but the last is measured with the ellipsis added, so whatever has been
        // accepted still fits once the ellipsis is appended. For "A. B. C.", if the whole is too
        // wide but "A. B. …" fits, the latter is returned.
        if (textWidth (font, last ? candidate : candidate + ellipsisSuffix()) <= availableWidth)
        {
            subtitle = candidate;
            continue;
        }

        if (subtitle.isNotEmpty())
            subtitle << ellipsisSuffix();
        else
            subtitle = candidate;
        break;
    }

    return subtitle;
}

bool subtitleShowsStatus (const ViewState& state)
{
    // Solo comes first because cardSubtitle gives that mode its own text, so even a reported
    // problem does not bring up the status line here.
    if (state.soloWithoutPlugin)
        return false;

    // A silenced plug-in or a stopped bench is news in every view: its
    // sentence stands in for the view's own summary.
    if (! state.onBench || state.pluginProblem || state.benchProblem)
        return true;

    switch (state.view)
    {
        case MeasurementView::dynamics: return state.dynamicsMode != 1;
        case MeasurementView::settingSweep:
        case MeasurementView::hammerstein:
        case MeasurementView::reverb:
        case MeasurementView::performance:
        case MeasurementView::waveshape: return false;
        default: return true;
    }
}

juce::Rectangle<int> cardTitleRow (juce::Rectangle<int> card, bool onBench)
{
    // The same inset and 36 px height as the title row in drawCard; the two must change together.
    // This one spans the full card width, without the side margins.
    return { card.getX(), card.getY() + (onBench ? benchTitleInset : 0), card.getWidth(), 36 };
}

juce::String cardSubtitle (const ViewState& state, float cardWidth)
{
    if (state.soloWithoutPlugin)
        return state.snapshot.harmonicsValid != 0 ? toneText (state.snapshot) : juce::String ("The incoming signal");

    if (! subtitleShowsStatus (state))
        return state.view == MeasurementView::settingSweep ? juce::String() : viewSummary (state);

    const auto& fonts = *state.fonts;
    // The 28 px are the two 14 px side margins and the 12 px the gap after the title, as drawCard
    // lays them out. The title must be measured in the font that draws it.
    const auto available = cardWidth - 28.0f - 12.0f - textWidth (titleFont (fonts), cardTitle (state));
    return fitStatusLine (state.status, available, subtitleFont (fonts));
}

//==============================================================================
juce::Rectangle<float> drawCard (ViewCanvas& canvas, juce::Rectangle<int> bounds, const juce::String& title,
                                 const juce::String& subtitle, int topInset, int titleReserve)
{
    const auto x = (float) bounds.getX(), y = (float) bounds.getY();
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    const auto inset = (float) topInset, reserve = (float) titleReserve;

    canvas.setColour (palette::card);
    canvas.fillRoundedRectangle (bounds.toFloat(), 10.0f);
    canvas.setColour (palette::grid);
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the bounds.
    canvas.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) },
                                 10.0f, 1.0f);

    const juce::Rectangle<float> row { x + 14.0f, y + inset, juce::jmax (0.0f, w - 28.0f),
                                       juce::jmin (36.0f, juce::jmax (0.0f, h - inset)) };
    const auto tFont = titleFont (canvas.fonts());
    canvas.setFont (tFont);
    canvas.setColour (palette::text);
    canvas.drawText (title, row, juce::Justification::centredLeft);

    if (subtitle.isNotEmpty())
    {
        const auto tw = std::ceil (textWidth (tFont, title));
        canvas.setFont (subtitleFont (canvas.fonts()));
        canvas.setColour (palette::textDim);
        // The box starts after the title, the reserved room and a 12 px gap, and ends 14 px from
        // the card's right edge. If those use up the row its width is 0, not negative.
        canvas.drawText (subtitle, { x + 14.0f + tw + reserve + 12.0f, row.getY(), juce::jmax (0.0f, w - 28.0f - tw - reserve - 12.0f), row.getHeight() },
                         juce::Justification::centredRight);
    }

    // The content starts where the title row ends, 36 px below the inset, and stops 10 px above
    // the card's bottom. A card 400 px high with an inset of 46 gives a top at 82 and a height of
    // 308.
    return { x + 10.0f, y + 10.0f + inset + 26.0f, juce::jmax (0.0f, w - 20.0f),
             juce::jmax (0.0f, juce::jmax (0.0f, h - 20.0f) - inset - 26.0f) };
}

void paintMeasurementCard (ViewCanvas& canvas, ViewState& state, juce::Rectangle<int> card)
{
    // Must come before any painting: a view that records no area would otherwise leave the
    // previous view's rectangles for plotAreaAt to find.
    state.clearPaintAreas();

    const auto topInset = state.onBench ? benchTitleInset : 0;
    auto content = drawCard (canvas, card, cardTitle (state), cardSubtitle (state, (float) card.getWidth()), topInset,
                             titleReserve (state));

    if (state.onBench)
    {
        // The tab frame spans 10 to 38 px below the card's top, which leaves 8 px before the title
        // row at benchTitleInset.
        const juce::Rectangle<float> tabs { (float) card.getX() + 10.0f, (float) card.getY() + 10.0f,
                                            juce::jmax (0.0f, (float) card.getWidth() - 20.0f), 28.0f };
        const juce::Rectangle<float> frame { tabs.getX() + 0.5f, tabs.getY() + 0.5f,
                                             juce::jmax (0.0f, tabs.getWidth() - 1.0f), tabs.getHeight() - 1.0f };
        canvas.setColour (palette::window);
        canvas.fillRoundedRectangle (frame, 6.0f);
        canvas.setColour (palette::outline);
        canvas.drawRoundedRectangle (frame, 6.0f, 1.0f);
    }

    // Outside solo a strip of up to 34 px at the bottom is kept out of the content, so the plots
    // do not reach it.
    if (! state.soloWithoutPlugin)
        content.removeFromBottom (juce::jmin (content.getHeight(), 34.0f));

    // Created after the trimming because it copies the content rectangle; a later change to
    // content would not reach the painters.
    CardPaint paint (canvas, state, content);
    const auto& r = *state.results;

    if (paint.benchView (MeasurementView::hammerstein))
        paintHammersteinView (paint);
    else if (paint.benchView (MeasurementView::reverb))
        paintReverbView (paint);
    else if (paint.benchView (MeasurementView::performance))
        paintPerformanceView (paint);
    else if (paint.benchView (MeasurementView::waveshape))
        paintWaveshapeView (paint);
    else if (paint.benchView (MeasurementView::dynamics) && state.dynamicsMode == 1)
    {
        // A line needs at least two ramp points, so until the main pass is done and has them a
        // note takes the plot's place. The count comes from the bench results, not from the live
        // snapshot.
        if (! mainPassDone (r) || r.snapshot.levelCount < 2)
            drawPlaceholder (canvas, content, measuringNote (state, withEllipsis ("Measuring the level ramp")));
        else
            paintDynamicsRampView (paint);
    }
    else
        paintSharedPlots (paint);
}

juce::Rectangle<float> plotAreaAt (const ViewState& state, juce::Point<float> point)
{
    // The order decides if areas overlap: the first hit wins. A cleared area has no size and
    // contains no point, so plots that were not drawn drop out by themselves.
    for (const auto* area : { &state.responsePlotArea, &state.spectrumPlotArea, &state.distortionSweepPlotArea,
                              &state.settingSweepPlotArea })
        if (area->contains (point))
            return *area;

    return {};
}

} // namespace vesperine
