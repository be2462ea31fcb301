/*
 * Picks and paints the parts of the editor's surface that need no editor object: plain values go
 * in and drawing calls on a ViewCanvas come out. The badge takes two steps, first a choice of text
 * and colours from the link and input state, then the drawing. The cards and the panel lay
 * themselves out from the rectangle they are given and clamp sizes that would turn negative.
 * Nothing is kept between paints except the stereo card's held peak, which the caller owns and
 * must pass back each time.
 */
#include "ui/editor/EditorSurface.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"
#include "ui/views/LiveCards.h"
#include "ui/views/MeasurementCard.h"

#include <cmath>

namespace vesperine
{

namespace
{
// Negative sizes become zero while the corner stays put: a plot 30 px wide less 40 px of margins
// comes out empty, not inverted.
juce::Rectangle<float> box (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Strokes in the colour the canvas has at the moment, so the caller sets it first.
void line (ViewCanvas& canvas, juce::Point<float> from, juce::Point<float> to)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    canvas.strokePath (path, juce::PathStrokeType (1.0f));
}
} // namespace

//==============================================================================
HeaderBadge headerBadge (const HeaderBadgeInputs& in)
{
    using namespace palette;

    // Tested before the roles because a second A overrides what either end would otherwise report.
    // One A is the normal case; two give "Conflict: 2 A instances on this link".
    if (usesLink (in.role) && in.countA > 1)
        return { "Conflict: " + juce::String (in.countA) + " A instances on this link", bad, badTint };

    if (in.role == Role::b)
    {
        // Arrival comes before sync: without a signal from A, inSync is not looked at.
        if (! in.referenceArriving)
            return { "Waiting for A", warn, warnTint };
        if (in.inSync)
            return { "Linked to A", good, goodTint };
        return { "Linked, resyncing", warn, warnTint };
    }

    if (in.role == Role::a)
    {
        // Both conditions are needed: a B that is counted but has not read the link still gives
        // the "No B" text.
        if (in.countB >= 1 && in.bListening)
            return { "B is listening", good, goodTint };
        return { "No B on this link", warn, warnTint };
    }

    // What is left is Solo. Without the standalone shell there is no device name to show, so the
    // text stays general.
    if (! in.hasShell)
        return { "Reading the input", accent, accentTint };

    if (in.inputDevice.isNotEmpty())
        return { "Reading " + in.inputDevice, accent, accentTint };

    return { "No input: choose one under Audio", warn, warnTint };
}

void drawHeaderBadge (ViewCanvas& canvas, const HeaderBadge& badge, int headerToolsX)
{
    const auto font = canvas.fonts().font (11.5f, 600);
    // The 34 px are 24 before the text, for the dot, and 10 after it. A text of 100 px gives a
    // pill of 134 px; at the limit of 260 px there is room for 226 px of text.
    const auto k = juce::jmin (textWidth (font, badge.text) + 34.0f, 260.0f);
    const auto x = (float) headerToolsX - k;

    canvas.setColour (badge.tint);
    canvas.fillRoundedRectangle ({ x, 14.0f, k, 24.0f }, 12.0f);
    canvas.setColour (badge.accent);
    // The dot's centre is at 23 + 3 = 26, the middle of a pill that runs from 14 to 38.
    canvas.fillEllipse ({ x + 11.0f, 23.0f, 6.0f, 6.0f });
    canvas.setFont (font);
    canvas.drawText (badge.text, box (x + 24.0f, 14.0f, juce::jmax (k - 24.0f, 0.0f) - 10.0f, 24.0f),
                     juce::Justification::centredLeft);
}

float activityPulse (juce::uint32 nowMs) noexcept
{
    // The sine is moved from -1..1 to 0..1, then to 0.4..1, so the dot never vanishes; at nowMs =
    // 0 it gives 0.7. One turn takes 2π / 0.008, about 785 ms. The product is taken in double
    // because a float no longer holds every whole millisecond after about 4.7 hours.
    return ((float) std::sin ((double) nowMs * 0.008) * 0.5f + 0.5f) * 0.6f + 0.4f;
}

void drawActivityIndicator (ViewCanvas& canvas, juce::Rectangle<int> sourceArea, juce::uint32 nowMs)
{
    const auto text = "Measuring" + palette::ellipsis;
    const auto font = canvas.fonts().font (11.5f, 500);
    const auto w = textWidth (font, text);
    // Laid out from the right: with the source area at x = 400 and a text of 60 px, the dot is at
    // 312 and the text runs from 324 to 386, 14 px short of the area.
    const juce::Rectangle<float> dot { (float) sourceArea.getX() - 14.0f - w - 14.0f,
                                       (float) sourceArea.getY() + (float) sourceArea.getHeight() / 2.0f - 3.0f, 6.0f,
                                       6.0f };

    canvas.setColour (palette::good.withAlpha (activityPulse (nowMs)));
    canvas.fillEllipse (dot);
    canvas.setColour (palette::textMuted);
    canvas.setFont (font);
    canvas.drawText (text, { dot.getX() + 12.0f, (float) sourceArea.getY(), w + 2.0f, (float) sourceArea.getHeight() },
                     juce::Justification::centredLeft);
}

//==============================================================================
void paintStereoFieldCard (ViewCanvas& canvas, juce::Rectangle<int> card, const StereoScope& scope, float& peakHold,
                           float inputRmsDb)
{
    // One over the square root of two, which turns left and right by 45 degrees into side and mid
    // without changing the signal's energy.
    constexpr auto half = 0.70710678f;
    // Reads the ring in order of age: the slot to be written next holds the oldest sample, so k =
    // 0 starts there. With writePosition 2000, k = 48 wraps to index 0.
    const auto at = [&scope] (const float* channel, int k) {
        return channel[(scope.writePosition + k) % StereoScope::size];
    };
    const auto start = scope.writePosition % StereoScope::size;
    // The remainder of a negative position is negative in C++ and would index before the buffer.
    // In that case, or with a channel missing, the card is still drawn but has no trace.
    const auto valid = scope.left != nullptr && scope.right != nullptr && start >= 0;

    float peak = 0.0f;
    if (valid)
        for (int k = 0; k < StereoScope::size; ++k)
        {
            const auto l = at (scope.left, k), r = at (scope.right, k);
            // One peak covers both axes, so mid and side keep a common scale. Left and right both
            // at 1 give a mid of about 1.41 and a side of 0.
            peak = juce::jmax (peak, std::abs ((l - r) * half), std::abs ((l + r) * half));
        }

    // A louder peak takes over at once, a quieter one lets the hold fall by 3% a paint: 0.5
    // becomes 0.485. The fall thus follows the paint rate, not the clock. The floor keeps the
    // division in the trace and the logarithm below defined in silence.
    peakHold = juce::jmax (peakHold * 0.97f, peak, 0.0001f);

    const auto subtitle = inputRmsDb > -100.0f
                            ? formatNumber (juce::jmax (-100.0f, 20.0f * std::log10 (peakHold)), 0, false) + " dBFS"
                            : juce::String();
    const auto c = drawCard (canvas, card, "Stereo field", subtitle);

    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (c, 6.0f);

    // The largest centred square gives both axes the same length, so angles are true. A plot of
    // 300 by 200 gives s = 200 and, with the 6 px margin, r = 94.
    const auto s = juce::jmin (c.getWidth(), c.getHeight());
    const juce::Rectangle<float> square { c.getX() + (c.getWidth() - s) / 2.0f, c.getY() + (c.getHeight() - s) / 2.0f,
                                          s, s };
    const auto cx = square.getCentreX(), cy = square.getCentreY();
    const auto r = s / 2.0f - 6.0f;

    canvas.setColour (palette::grid);
    // The diagonals are where a signal in one channel alone lies; the factor half ends them at
    // distance r from the centre.
    line (canvas, { cx - half * r, cy - half * r }, { cx + half * r, cy + half * r });
    line (canvas, { cx + half * r, cy - half * r }, { cx - half * r, cy + half * r });
    line (canvas, { c.getX(), cy }, { c.getRight(), cy });
    canvas.setColour (palette::outlineHover);
    line (canvas, { cx, square.getY() + 4.0f }, { cx, square.getBottom() - 4.0f });

    if (valid)
    {
        juce::Path trace;
        for (int k = 0; k < StereoScope::size; ++k)
        {
            const auto l = at (scope.left, k), rr = at (scope.right, k);
            // Mid is subtracted because y grows downwards. As peakHold is at least the current
            // peak, neither axis goes beyond r. With peakHold 1 and both channels at 0.5, the
            // point is 0.707 r straight above the centre.
            const juce::Point<float> p { cx + (l - rr) * half / peakHold * r, cy - (l + rr) * half / peakHold * r };
            if (k == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }

        // The clip holds for the trace alone; without the matching restore it would also cut
        // whatever is drawn later on this canvas.
        canvas.saveState();
        canvas.reduceClipRegion (c);
        canvas.setColour (palette::accent.withAlpha ((juce::uint8) 0x59));
        canvas.strokePath (trace, juce::PathStrokeType (1.0f));
        canvas.restoreState();
    }

    canvas.setFont (canvas.fonts().font (10.5f, 500));
    canvas.setColour (palette::textDim);
    canvas.drawText ("M", { cx - 8.0f, square.getY() + 3.0f, 16.0f, 12.0f }, juce::Justification::centred);
    canvas.drawText ("L", { square.getX() + 6.0f, square.getY() + 4.0f, 12.0f, 12.0f }, juce::Justification::centred);
    canvas.drawText ("R", { square.getX() + s - 18.0f, square.getY() + 4.0f, 12.0f, 12.0f },
                     juce::Justification::centred);
}

void paintLoudnessCard (ViewCanvas& canvas, juce::Rectangle<int> card, int historyCount, int historyIndex,
                        const std::atomic<float>* peakHistory, const std::atomic<float>* loudnessHistory)
{
    const auto c = drawCard (canvas, card, "Loudness", "last 12 s");
    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (c, 6.0f);

    // The margins are 32 px left for the scale's numbers, 8 right, 8 above and 20 below.
    const auto plot = box (c.getX() + 32.0f, c.getY() + 8.0f, c.getWidth() - 40.0f, c.getHeight() - 28.0f);

    canvas.setFont (canvas.fonts().font (10.0f, 400));
    for (const auto db : { 0, -12, -24, -36, -48, -60 })
    {
        // 0 dB is the top edge and -60 dB the bottom one: in a plot 200 px high, -24 dB lies 80 px
        // down. The cast makes this a float division; with integers every line above -60 would
        // fall on the top edge.
        const auto y = plot.getY() + (float) -db / 60.0f * plot.getHeight();
        canvas.setColour (db == 0 ? palette::outlineHover : palette::grid);
        canvas.fillRect ({ plot.getX(), y, plot.getWidth(), 1.0f });
        canvas.setColour (palette::textDim);
        canvas.drawText (formatNumber (db, 0, false), { plot.getX() - 28.0f, y - 6.0f, 24.0f, 12.0f },
                         juce::Justification::centredRight);
    }

    // Both calls use the same count, index and plot, so the two curves line up in time. This one
    // goes first, leaving the loudness curve on top where they cross.
    drawLevelHistory (historyCount, historyIndex, plot, canvas, peakHistory,
                      palette::textSubtle.withAlpha ((juce::uint8) 0x99), 1.0f);
    drawLevelHistory (historyCount, historyIndex, plot, canvas, loudnessHistory, palette::accent, 1.8f);

    canvas.setFont (canvas.fonts().font (10.5f, 500));
    canvas.setColour (palette::textDim);
    canvas.drawText ("LUFS-M", { plot.getX() + 4.0f, plot.getY() + 2.0f, plot.getWidth(), 14.0f },
                     juce::Justification::centredLeft);
    canvas.drawText ("peak", { plot.getX(), plot.getY() + 2.0f, plot.getWidth(), 14.0f },
                     juce::Justification::centredRight);
}

//==============================================================================
void paintSetupPanel (ViewCanvas& canvas, juce::Rectangle<int> area, int linkNumber, float inputLevelDb)
{
    const auto a = area.toFloat();
    canvas.setColour (palette::card);
    canvas.fillRoundedRectangle (a, 10.0f);
    canvas.setColour (palette::grid);
    // Half a pixel inwards keeps the whole 1 px stroke within the panel's fill.
    canvas.drawRoundedRectangle (a.reduced (0.5f), 10.0f, 1.0f);

    const auto left = a.getX() + 24.0f, width = juce::jmax (0.0f, a.getWidth() - 48.0f);
    auto y = a.getY() + 24.0f;
    // Never above the first row, so a panel less than 24 px high gives rows of zero height, not
    // negative ones.
    const auto bottom = juce::jmax (y, a.getBottom());

    // Each row takes its height, or what is left of the panel.
    const auto row = [&] (float height) {
        // Each call moves y on, so the order of the calls below is the layout from top to bottom.
        // With all rows and gaps the content ends 268 px below the panel's top; in a lower panel
        // the last rows shrink first.
        const juce::Rectangle<float> r { left, y, width, juce::jmin (height, bottom - y) };
        y = r.getBottom();
        return r;
    };
    const auto gap = [&] (float height) { y = juce::jmin (bottom, y + height); };

    canvas.setFont (canvas.fonts().font (18.0f, 600));
    canvas.setColour (palette::text);
    canvas.drawText ("Instance A  " + juce::String::fromUTF8 ("\xe2\x80\x94") + "  reference tap", row (26.0f),
                     juce::Justification::centredLeft);

    canvas.setFont (canvas.fonts().font (13.0f, 400));
    canvas.setColour (palette::textMuted);
    canvas.drawText ("Capturing the pre-chain signal on link " + juce::String (linkNumber) + ".", row (22.0f),
                     juce::Justification::centredLeft);

    gap (16.0f);
    const char* const steps[] = { "Keep this instance first in the FX chain.",
                                  "Insert the plugins you want to judge after it.",
                                  "Insert another Vesperine after them. It pairs itself as B on this link.",
                                  "Open B to hear Processed, Reference or Delta, level- and latency-matched." };
    // The count must match the entries in steps.
    for (int i = 0; i < 4; ++i)
    {
        const auto r = row (28.0f);
        // The circle keeps its 20 px and is centred on the row, 4 px down in a full row of 28. The
        // sentence starts 30 px in, which leaves 10 px after it.
        const juce::Rectangle<float> circle { left, r.getY() + (r.getHeight() - 20.0f) / 2.0f, 20.0f, 20.0f };
        canvas.setColour (palette::raised);
        canvas.fillEllipse (circle);
        canvas.setFont (canvas.fonts().font (11.0f, 500));
        canvas.setColour (palette::textMuted);
        canvas.drawText (juce::String (i + 1), circle, juce::Justification::centred);
        canvas.setFont (canvas.fonts().font (13.0f, 400));
        canvas.setColour (palette::textSoft);
        canvas.drawText (steps[i], r.withTrimmedLeft (30.0f), juce::Justification::centredLeft);
    }

    gap (18.0f);
    const auto input = row (20.0f);
    // The label gives way first: a column under 130 px leaves nothing for remaining, which
    // therefore never falls below zero.
    const auto labelWidth = juce::jmin (width, 130.0f);
    const auto labelEnd = left + labelWidth;
    const auto remaining = width - labelWidth;

    canvas.setFont (canvas.fonts().font (12.5f, 400));
    canvas.setColour (palette::textSoft);
    canvas.drawText ("Input", input.withWidth (labelWidth), juce::Justification::centredLeft);

    // A narrow column moves the track left over the label rather than shrink it.
    const juce::Rectangle<float> track { labelEnd - juce::jmax (0.0f, 360.0f - remaining) / 2.0f,
                                         input.getCentreY() - 4.0f, 360.0f, 8.0f };
    canvas.setColour (palette::window);
    canvas.fillRoundedRectangle (track, 4.0f);

    // -60 dB and below draw no bar, -30 dB fills 180 px, and anything over 0 dB stops at the full
    // track. The minimum of 8 px leaves room for both rounded ends: -59 dB would otherwise be 6 px
    // wide.
    if (const auto t = juce::jmin ((inputLevelDb + 60.0f) / 60.0f, 1.0f); t > 0.0f)
    {
        canvas.setColour (palette::green);
        canvas.fillRoundedRectangle (track.withWidth (juce::jmax (t * 360.0f, 8.0f)), 4.0f);
    }

    const auto value = formatNumber (inputLevelDb, 1, false);
    const auto valueFont = canvas.fonts().font (12.5f, 500);
    // 14 px after the track when it fits in full; in a narrower column the value is placed from
    // the column's end instead.
    const auto valueX = labelEnd + juce::jmin (remaining, 360.0f) + 14.0f;
    const auto valueWidth = textWidth (valueFont, value);
    canvas.setFont (valueFont);
    canvas.setColour (palette::text);
    canvas.drawText (value, { valueX, input.getY(), valueWidth + 2.0f, input.getHeight() },
                     juce::Justification::centredLeft);
    canvas.setFont (canvas.fonts().font (11.0f, 400));
    canvas.setColour (palette::textDim);
    // Placed after the measured width of the number, so the unit moves along as the number gains
    // or loses digits.
    canvas.drawText ("dBFS RMS", { valueX + valueWidth + 19.0f, input.getY(), 80.0f, input.getHeight() },
                     juce::Justification::centredLeft);

    gap (14.0f);
    canvas.setFont (canvas.fonts().font (11.5f, 400));
    canvas.setColour (palette::textDim);
    canvas.drawText ("The test signal below replaces the input: pink noise for response and latency, a sine for exact "
                     "harmonics.",
                     row (16.0f), juce::Justification::centredLeft);
}

} // namespace vesperine
