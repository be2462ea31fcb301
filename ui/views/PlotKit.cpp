/*
 * Turns measured values into plot geometry and draws the frames, grids, axes, legends and
 * read-outs around them. A view first gets an inner rectangle from one of the two frame functions,
 * then places grid lines, paths and labels against it, using small mapping structs to convert
 * frequency and level to pixels. The functions keep no drawing state of their own, but they change
 * the canvas's current font and colour, and some helpers rely on what their caller has just set.
 * Loops over computed axes are capped, and degenerate ranges or steps return early, so odd data
 * costs a missing grid and not a hang.
 */
#include "PlotKit.h"

#include "ui/controls/LookAndFeelDrawing.h"
#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesperine
{

namespace
{
/** No axis draws more lines than this, whatever range and step it is given. */
constexpr int maxGridLines = 1000;

// Sets the font and reads it back from the canvas, so that text measured with the result matches
// the text drawn next.
const juce::Font& selectFont (ViewCanvas& canvas, float height, unsigned int weight)
{
    canvas.setFont (canvas.fonts().font (height, weight));
    return canvas.getFont();
}

// Margins subtracted from a tiny panel can give negative sizes; those become zero while the origin
// stays put.
juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

/** A 1 px line across the plot at a value, with its label at the left. */
void drawGridLine (ViewCanvas& canvas, float left, float width, float y, juce::Colour lineColour,
                   const juce::String& label)
{
    // The label uses whatever font the canvas holds, so the calling grid function sets it first.
    // With no width the line is skipped but the label is still drawn, its right edge 4 px left of
    // the plot.
    canvas.setColour (lineColour);
    if (width > 0.0f)
        canvas.fillRect ({ left, std::round (y), width, 1.0f });

    canvas.setColour (palette::textDim);
    canvas.drawText (label, { left - 38.0f, y - 6.0f, 34.0f, 12.0f }, juce::Justification::centredRight);
}

void drawCaption (ViewCanvas& canvas, juce::Rectangle<float> inner, const juce::String& caption)
{
    // Leaves the caption font and colour selected on the canvas, so code that draws afterwards
    // must set its own.
    selectFont (canvas, 10.5f, 500);
    canvas.setColour (palette::textDim);
    canvas.drawText (caption, { inner.getX() + 4.0f, inner.getY() + 2.0f, inner.getWidth(), 14.0f },
                     juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
double curveFrequency (int point) noexcept
{
    // Neighbouring points differ by a constant ratio, 1000^(1/239) or about 2.9 %, which makes
    // them evenly spaced on a log axis. Point 0 gives 20 Hz and the last point 20 kHz. The casts
    // prevent an integer division that would yield 0 for every point but the last.
    return 20.0 * std::pow (1000.0, (double) point / (double) (numCurvePoints - 1));
}

const float* emptyCurve() noexcept
{
    // The array is static, so the returned pointer stays valid after the call and callers share
    // one read-only curve.
    static const auto curve = [] {
        std::array<float, numCurvePoints> values;
        values.fill (-300.0f);
        return values;
    }();
    return curve.data();
}

bool isZoomed (double fLow, double fHigh, float dbSpan, float dbOffset) noexcept
{
    // The frequency limits have some slack, so a range of 20.3 Hz to 19950 Hz still counts as the
    // default. A dbSpan of 0 stands for the automatic span.
    return fLow > 20.5 || fHigh < 19900.0 || dbSpan > 0.0f || dbOffset != 0.0f;
}

float FrequencyMapping::xOf (double frequency) const noexcept
{
    // lnRange must equal the logarithm of the highest over the lowest frequency. With the defaults
    // and a 300 px plot, 200 Hz gives ln 10 / ln 1000, a third, and so lies 100 px from the left.
    // The frequency must be above 0 for the logarithm to be finite.
    return plotLeft + (float) (std::log (frequency / fLow) / lnRange) * plotWidth;
}

float LevelMapping::operator() (float value) const noexcept
{
    // Larger values go up, hence the subtraction. With yMid 100, height 200, half 24 and centre 0,
    // a value of 12 gives 100 − 0.5 × 100 = 50, and 40 is held at 24 and gives 0. Half must be
    // positive, as it is both a limit and the divisor.
    return yMid - juce::jlimit (-half, half, value - centre) / half * height / 2.0f;
}

float SpectrumMapping::operator() (float value) const noexcept
{
    // Both value and bottomDb are normally negative, so their ratio grows downwards: with top 10,
    // height 200 and bottomDb −120, a level of −30 gives 10 + 0.25 × 200 = 60. A level above 0 dB
    // has a negative ratio and is held at the top.
    return top + juce::jlimit (0.0f, 1.0f, value / bottomDb) * height;
}

LevelMapping buildCurvePath (float yMid, float height, float half, float centre) noexcept
{
    // Builds no path; it only bundles the numbers into a mapping that drawing code can call for
    // each value.
    return { yMid, height, half, centre };
}

SpectrumMapping buildSpectrumPath (float top, float height, float bottomDb) noexcept
{
    return { top, height, bottomDb };
}

//==============================================================================
std::vector<double> frequencyGridLines (const FrequencyMapping& mapping, float minSpacing)
{
    // Offered first, so these values win the space and the fine ones only fill what is left.
    static constexpr double coarse[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    static constexpr double fine[] = { 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200,
                                       300, 400, 500, 600, 700, 800, 900, 1000, 1500, 2000, 3000,
                                       4000, 5000, 6000, 7000, 8000, 9000, 10000, 15000, 20000 };

    std::vector<double> accepted;
    std::vector<float> acceptedX;

    // Tests a candidate against every line accepted so far, because the fine pass revisits the
    // range out of order. In a 720 px plot from 20 Hz to 20 kHz with 24 px spacing, 30 Hz is
    // taken, 42 px from 20 Hz and 53 px from 50 Hz, while 40 Hz is dropped, 23 px from 50 Hz.
    // Values present in both tables are refused the second time, their distance being zero.
    const auto consider = [&] (double f) {
        const auto x = mapping.xOf (f);
        if (x < mapping.plotLeft - 1.0f || x > mapping.plotLeft + mapping.plotWidth + 1.0f)
            return;

        for (auto other : acceptedX)
            if (std::abs (x - other) < minSpacing)
                return;

        accepted.push_back (f);
        acceptedX.push_back (x);
    };

    for (auto f : coarse)
        consider (f);
    for (auto f : fine)
        consider (f);

    // The two passes leave the list interleaved, and the promised order is ascending.
    std::sort (accepted.begin(), accepted.end());
    return accepted;
}

juce::String frequencyLabel (double frequency)
{
    if (frequency < 1000.0)
        return juce::String (juce::roundToInt (frequency));

    const auto k = frequency / 1000.0;
    // Only exact thousands go without a decimal: 2000 reads "2k" and 1500 reads "1.5k".
    const auto whole = std::fmod (frequency, 1000.0) == 0.0;
    return juce::String (k, whole ? 0 : 1) + "k";
}

const juce::String& zoomNote()
{
    // The separator dot is not ASCII, so the bytes go through fromUTF8 and not the plain char
    // constructor.
    static const juce::String note = juce::String::fromUTF8 ("  \xc2\xb7  zoomed, double-click to reset");
    return note;
}

juce::Rectangle<float> drawFrequencyPlotFrame (ViewCanvas& canvas, const FrequencyMapping& mapping,
                                               juce::Rectangle<float> outer, const juce::String& caption,
                                               bool frequencyGrid, bool zoomed, bool& zoomNoteShown)
{
    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (outer, 6.0f);

    // Leaves 42 px at the left for level labels and 8 px at the right: an outer width of 300 gives
    // 300 − 34 − 16 = 250. A width under 50 would turn negative and is held at 0.
    const auto inner = nonNegative (outer.getX() + 42.0f, outer.getY() + 6.0f,
                                    juce::jmax (0.0f, outer.getWidth() - 34.0f) - 16.0f, outer.getHeight() - 12.0f);

    if (frequencyGrid && inner.getHeight() > 0.0f)
    {
        canvas.setColour (palette::grid);
        for (auto f : frequencyGridLines (mapping, 24.0f))
        {
            // Positions come from the mapping but are tested against the inner rectangle, so the
            // mapping must have been made for this same plot. Lines within a pixel of either side
            // are left out, which covers 20 Hz and 20 kHz at the default zoom.
            const auto x = mapping.xOf (f);
            if (x > inner.getX() + 1.0f && x < inner.getRight() - 1.0f)
                canvas.fillRect ({ std::round (x), inner.getY(), 1.0f, inner.getHeight() });
        }
    }

    auto text = caption;
    // The first zoomed plot with a frequency grid takes the note and raises the flag. A caller
    // must pass the same flag to all plots of one paint and start it at false for the next.
    if (frequencyGrid && zoomed && ! zoomNoteShown)
    {
        text << zoomNote();
        zoomNoteShown = true;
    }

    drawCaption (canvas, inner, text);
    return inner;
}

void drawMagnitudeGrid (ViewCanvas& canvas, const juce::Font& font, float left, float width, float topValue,
                        float bottomValue, float step, const LevelMapping& mapping)
{
    canvas.setFont (font);
    // A step of zero or less would never reach the bottom value, so nothing is drawn.
    if (topValue < bottomValue - 0.01f || step <= 0.0f)
        return;

    for (int k = 0; k < maxGridLines; ++k)
    {
        // Each value is computed from the top and not by repeated subtraction, so rounding errors
        // don't build up. From 24 to −24 in steps of 12 this gives five lines; the 0.01 tolerance
        // keeps the last one when rounding puts it slightly below the bottom.
        const auto v = topValue - step * (float) k;
        if (v < bottomValue - 0.01f)
            break;
        drawGridLine (canvas, left, width, mapping (v),
                      std::abs (v) < 0.01f ? palette::outlineHover : palette::grid,
                      formatNumber (v, 0, v > 0.0f));
    }
}

void drawSpectrumGrid (ViewCanvas& canvas, const juce::Font& font, float left, float width, float bottomDb,
                       float step, juce::Rectangle<float> inner)
{
    canvas.setFont (font);
    // A bottom at or above 0 dB would make the mapping divide by zero or turn the scale over.
    if (step <= 0.0f || bottomDb >= 0.0f)
        return;

    // The line heights come from the inner rectangle, while left and width only set how far each
    // line reaches. A bottom of −120 with a step of 30 gives five lines, at 0, −30, −60, −90 and
    // −120.
    const auto mapping = buildSpectrumPath (inner.getY(), inner.getHeight(), bottomDb);
    for (int k = 0; k < maxGridLines; ++k)
    {
        const auto v = -step * (float) k;
        if (v < bottomDb - 0.01f)
            break;
        drawGridLine (canvas, left, width, mapping (v), palette::grid, formatNumber (v, 0, false));
    }
}

void drawLogCurve (juce::Path& path, const float* values, bool closed, const FrequencyMapping& mapping,
                   const ValueToY& yOf, juce::Rectangle<float> inner)
{
    // The values array must hold numCurvePoints entries and yOf must be callable, since an empty
    // std::function throws.
    const auto x0 = mapping.xOf (curveFrequency (0));

    if (closed)
    {
        // A closed curve starts on the baseline and rises to the first value, so that the fill has
        // an upright left edge.
        path.startNewSubPath (x0, inner.getBottom());
        path.lineTo (x0, yOf (values[0]));
    }
    else
    {
        path.startNewSubPath (x0, yOf (values[0]));
    }

    for (int i = 1; i < numCurvePoints; ++i)
        path.lineTo (mapping.xOf (curveFrequency (i)), yOf (values[i]));

    if (closed)
    {
        // Returns to the baseline under the last point before closing; otherwise the fill's lower
        // edge would slant from that point to the start.
        path.lineTo (mapping.xOf (curveFrequency (numCurvePoints - 1)), inner.getBottom());
        path.closeSubPath();
    }
}

void drawBinSpectrum (juce::Path& path, const FineSpectrum& spectrum, bool closed, const FrequencyMapping& mapping,
                      const ValueToY& yOf, juce::Rectangle<float> inner)
{
    // Holds the stored count to the array's capacity, so a bad record can't cause a read past the
    // end.
    const auto count = juce::jlimit (0, FineSpectrum::maxBins, (int) spectrum.binCount);
    bool started = false;
    // Needed beside column because 0 is also a real pixel column: without it, a first bin falling
    // in column 0 would be compared with a maximum that no bin had set.
    bool haveColumn = false;
    int column = 0;
    float largest = 0.0f;
    float lastX = 0.0f;

    // Writes the finished column as one point at the pixel's centre. Bins at x 100.2, 100.7 and
    // 101.3 with levels −60, −40 and −50 give a point at 100.5 for −40 and one at 101.5 for −50,
    // so a narrow peak survives the reduction.
    const auto emit = [&] {
        const auto x = (float) column + 0.5f;
        const auto y = yOf (largest);

        if (! started)
        {
            if (closed)
            {
                path.startNewSubPath (x, inner.getBottom());
                path.lineTo (x, y);
            }
            else
            {
                path.startNewSubPath (x, y);
            }
            started = true;
        }
        else
        {
            path.lineTo (x, y);
        }
        lastX = x;
    };

    // Starts at bin 1 because bin 0 is 0 Hz, which has no place on a log axis.
    for (int i = 1; i < count; ++i)
    {
        // With a positive bin width x rises with i, so bins left of the plot are skipped and the
        // first one beyond the right edge ends the loop. The 1 px margin lets the curve reach both
        // edges.
        const auto x = mapping.xOf ((double) i * spectrum.binWidthHz);
        if (x < inner.getX() - 1.0f)
            continue;
        if (x > inner.getRight() + 1.0f)
            break;

        const auto c = (int) std::floor (x);
        if (haveColumn && c == column)
        {
            largest = juce::jmax (largest, spectrum.powerDb[i]);
            continue;
        }

        // A new column has begun, so the previous one has its final maximum and can be written.
        if (haveColumn)
            emit();

        column = c;
        largest = spectrum.powerDb[i];
        haveColumn = true;
    }

    // The loop writes a column only when the next one starts, so the last is still pending here.
    if (haveColumn)
        emit();

    if (closed && started)
    {
        // Drops from the last point written and not from the plot's right edge, because the bins
        // may end before it.
        path.lineTo (lastX, inner.getBottom());
        path.closeSubPath();
    }
}

void drawMarkerDot (ViewCanvas& canvas, float x, float y, juce::Colour colour)
{
    // The larger background disc goes first and leaves a 1.5 px ring that separates the dot from a
    // curve beneath it.
    canvas.setColour (palette::plot);
    canvas.fillEllipse ({ x - 4.5f, y - 4.5f, 9.0f, 9.0f });
    canvas.setColour (colour);
    canvas.fillEllipse ({ x - 3.0f, y - 3.0f, 6.0f, 6.0f });
}

void drawDashedLine (ViewCanvas& canvas, float x1, float y1, float x2, float y2)
{
    // Any line whose x values differ is taken as horizontal at y1, and y2 is then ignored.
    const auto vertical = x1 == x2;
    const auto length = vertical ? y2 - y1 : x2 - x1;
    // Written as a negated comparison so that a NaN length also returns.
    if (! (std::abs (length) >= 0.1f))
        return;

    const auto direction = length > 0.0f ? 1.0f : -1.0f;
    const auto total = std::abs (length);

    // A length of 20 gives dashes at 0, 6, 12 and 18, the last cut to 2 px so that it doesn't
    // overrun the end. The count limit ends the loop for an infinite length.
    for (int k = 0; k < 100000 && 6.0f * (float) k < total; ++k)
    {
        const auto start = 6.0f * (float) k;
        const auto dash = juce::jmin (3.0f, total - start);
        const auto from = (vertical ? y1 : x1) + direction * start;
        // A rectangle is given by its lower coordinate, so a dash running left or up starts at its
        // far end: from 50 backwards, a 3 px dash covers 47 to 50.
        const auto lowEnd = direction > 0.0f ? from : from - dash;

        if (vertical)
            canvas.fillRect ({ std::round (x1), lowEnd, 1.0f, dash });
        else
            canvas.fillRect ({ lowEnd, std::round (y1), dash, 1.0f });
    }
}

void addLinePoint (juce::Path& path, juce::Point<float> point, bool& started)
{
    // The flag belongs to the caller, who can set it back to false to leave a gap and begin a new
    // stretch in the same path.
    if (started)
        path.lineTo (point);
    else
        path.startNewSubPath (point);
    started = true;
}

const juce::String& captionNoteSeparator()
{
    static const juce::String text = juce::String::fromUTF8 ("  \xc2\xb7  ");
    return text;
}

float axisValue (float value, float floor) noexcept
{
    // Tested before the clamp, so positive infinity becomes the floor and not 300, whereas a
    // finite 500 is held at 300.
    if (! std::isfinite (value))
        value = floor;
    return juce::jlimit (-300.0f, 300.0f, value);
}

//==============================================================================
void addLegendEntry (ViewCanvas& canvas, juce::Rectangle<float>& row, juce::Colour colour, const juce::String& name)
{
    const auto& font = selectFont (canvas, 10.5f, 500);
    // The 18 px cover the 10 px colour bar, the 4 px space after it and 4 px of slack for the
    // text. An entry wider than the remaining row is cut to fit.
    const auto w = juce::jmin (row.getWidth(), textWidth (font, name) + 18.0f);
    const auto left = row.getRight() - w;
    row.setWidth (row.getWidth() - w);

    canvas.setColour (colour);
    canvas.fillRoundedRectangle ({ left, row.getY() + row.getHeight() / 2.0f - 1.5f, 10.0f, 3.0f }, 1.5f);
    canvas.setColour (palette::textMuted);
    canvas.drawText (name, nonNegative (left + 14.0f, row.getY(), w - 14.0f, row.getHeight()),
                     juce::Justification::centredLeft);

    // Leaves 10 px before the next entry. A row of 200 px and a 42 px name use 60 for the entry
    // and 10 for the space, and 130 remain; the inner minimum keeps the width from going below 0.
    row.setWidth (row.getWidth() - juce::jmin (row.getWidth(), 10.0f));
}

void drawLegendRow (ViewCanvas& canvas, juce::Rectangle<float> area, const std::vector<LegendEntry>& entries)
{
    juce::Rectangle<float> row { area.getX(), area.getY() + 2.0f, area.getWidth(), 14.0f };
    // Each entry takes the right end of what is left, so walking backwards makes the list read in
    // its own order from left to right.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        addLegendEntry (canvas, row, it->colour, it->name);
}

juce::Rectangle<float> unionOfBounds (juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    const auto empty = [] (juce::Rectangle<float> r) { return r.getWidth() <= 0.0f || r.getHeight() <= 0.0f; };

    // When both are empty, a is returned as it stands.
    if (empty (b))
        return a;
    if (empty (a))
        return b;
    return a.getUnion (b);
}

//==============================================================================
juce::Rectangle<float> drawPlotPanel (ViewCanvas& canvas, juce::Rectangle<float> outer, const juce::String& caption)
{
    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (outer, 6.0f);

    // The left margin is 48 px, 6 more than in the frequency frame, and the right one is 8: an
    // outer width of 300 leaves 244 inside.
    const auto inner = nonNegative (outer.getX() + 48.0f, outer.getY() + 6.0f,
                                    juce::jmax (0.0f, outer.getWidth() - 40.0f) - 16.0f, outer.getHeight() - 12.0f);
    drawCaption (canvas, inner, caption);
    return inner;
}

void drawValueAxis (ViewCanvas& canvas, juce::Rectangle<float> inner, float min, float max, float step, int decimals)
{
    selectFont (canvas, 10.0f, 400);
    // The negated comparison refuses an empty or reversed range and also a NaN limit, before the
    // division by max − min.
    if (step <= 0.0f || ! (max > min))
        return;

    // The first multiple of step at or above min: with min −7 and step 5, the ceiling of −1.4 is
    // −1, so lines start at −5. The small subtraction keeps a min that is itself a multiple from
    // being rounded past.
    const auto first = std::ceil (min / step - 0.0001f) * step;
    for (int k = 0; k < maxGridLines; ++k)
    {
        const auto v = first + step * (float) k;
        if (v > max + 0.0001f)
            break;

        // The loop accepts a value slightly above max; the clamp puts its line exactly on the
        // edge.
        const auto t = juce::jlimit (0.0f, 1.0f, (v - min) / (max - min));
        const auto y = inner.getBottom() - t * inner.getHeight();
        canvas.setColour (palette::grid);
        canvas.fillRect ({ inner.getX(), std::round (y), inner.getWidth(), 1.0f });
        canvas.setColour (palette::textDim);
        canvas.drawText (formatNumber (v, decimals, false), { inner.getX() - 46.0f, y - 7.0f, 40.0f, 14.0f },
                         juce::Justification::centredRight);
    }
}

std::vector<std::pair<double, juce::String>> frequencyAxisLabels()
{
    // Kept in ascending order, on which the label spacing in drawFrequencyAxis depends.
    return { { 20, "20" }, { 50, "50" }, { 100, "100" }, { 200, "200" }, { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" }, { 20000, "20k" } };
}

void drawFrequencyAxis (ViewCanvas& canvas, juce::Rectangle<float> inner, double low, double high,
                        const std::vector<std::pair<double, juce::String>>& pairs, juce::Rectangle<float> labelArea)
{
    const auto& font = selectFont (canvas, 10.0f, 400);
    // The logarithms need a positive low and a higher high. A performance result with a single
    // buffer size stops here, so its plot gets no vertical lines or size labels.
    if (! (low > 0.0 && high > low))
        return;

    // Far to the left, so that the first label passes the spacing test.
    auto lastRight = -1.0e9f;
    for (const auto& [value, text] : pairs)
    {
        // Only the ratio matters, so the same axis serves frequencies and buffer sizes.
        const auto x = inner.getX() + (float) (std::log (value / low) / std::log (high / low)) * inner.getWidth();
        if (x < inner.getX() - 1.0f || x > inner.getRight() + 1.0f)
            continue;

        canvas.setColour (palette::grid);
        canvas.fillRect ({ std::round (x), inner.getY(), 1.0f, inner.getHeight() });

        if (labelArea.isEmpty())
            continue;

        const auto tw = textWidth (font, text);
        const auto left = x - tw / 2.0f;
        // Labels need 6 px between them. After one that ends at x 110, a label starting at 110 is
        // dropped; lastRight stays as it was, so the next is measured against the last label
        // drawn. This works only if pairs run in ascending order.
        if (left < lastRight + 6.0f)
            continue;

        canvas.setColour (palette::textDim);
        canvas.drawText (text, { left - 2.0f, labelArea.getY(), tw + 4.0f, labelArea.getHeight() },
                         juce::Justification::centred);
        lastRight = left + tw;
    }
}

//==============================================================================
juce::Rectangle<float> drawReadoutBox (ViewCanvas& canvas, float pointerX, float pointerY, juce::Rectangle<float> area,
                                       const juce::String& title, const std::vector<ReadoutRow>& rows)
{
    if (rows.empty())
        return {};

    const auto& fonts = canvas.fonts();
    // Held as copies, because the canvas font is switched several times while these are still
    // needed.
    const auto titleFont = fonts.font (12.0f, 600);
    const auto nameFont = fonts.font (11.5f, 400);
    const auto valueFont = fonts.font (11.5f, 500);

    auto nameW = 0.0f, valueW = 0.0f;
    for (const auto& row : rows)
    {
        nameW = juce::jmax (nameW, textWidth (nameFont, row.name));
        valueW = juce::jmax (valueW, textWidth (valueFont, row.value));
    }
    // A long name may not widen the box without limit; its text is then drawn into 150 px.
    nameW = juce::jmin (150.0f, nameW);

    // Beside the two text columns, 14 px go to the dot, 16 to the space between name and value,
    // and 24 to the side padding. With a name of 80, a value of 60 and a title of 100 the width is
    // 170 + 24 = 194.
    const auto width = juce::jmax (valueW + 14.0f + nameW + 16.0f, textWidth (titleFont, title)) + 24.0f;
    // The 38 px are 9 above the title, 18 for it, 4 below it and 7 under the last row, so three
    // rows give 92.
    const auto height = (float) rows.size() * 18.0f + 38.0f;

    auto x = pointerX + 16.0f;
    // With the area ending at 500, a pointer at 400 and a width of 194, the box would reach 610,
    // so it flips and starts at 400 − 16 − 194 = 190.
    if (x + width > area.getRight())
        x = pointerX - 16.0f - width;

    // Centred on the pointer, inside the area; a box taller than the area sits at its top.
    auto y = pointerY - height / 2.0f;
    if (area.getHeight() >= height)
        y = juce::jmin (y, area.getBottom() - height);
    else
        y = area.getY();
    y = juce::jmax (y, area.getY());

    const juce::Rectangle<float> box { x, y, width, height };
    canvas.setColour (palette::tipFill);
    canvas.fillRoundedRectangle (box, 8.0f);
    canvas.setColour (palette::tipOutline);
    canvas.drawRoundedRectangle (insetHalfPixel (box), 8.0f, 1.0f);

    canvas.setFont (titleFont);
    canvas.setColour (palette::tipText);
    canvas.drawText (title, nonNegative (x + 12.0f, y + 9.0f, width - 24.0f, 18.0f), juce::Justification::centredLeft);

    auto rowY = y + 9.0f + 18.0f + 4.0f;
    for (const auto& row : rows)
    {
        canvas.setColour (row.colour);
        canvas.fillEllipse ({ x + 12.0f, rowY + 9.0f - 3.5f, 7.0f, 7.0f });

        canvas.setFont (valueFont);
        canvas.setColour (palette::text);
        canvas.drawText (row.value, nonNegative (x + 26.0f, rowY, width - 26.0f - 12.0f, 18.0f),
                         juce::Justification::centredRight);

        canvas.setFont (nameFont);
        canvas.setColour (palette::tipTextSoft);
        canvas.drawText (row.name, { x + 26.0f, rowY, nameW, 18.0f }, juce::Justification::centredLeft);
        rowY += 18.0f;
    }

    return box;
}

void drawPlaceholder (ViewCanvas& canvas, juce::Rectangle<float> content, const juce::String& text)
{
    // Font and colour are chosen here because drawMessageOnPlate takes both from the canvas.
    selectFont (canvas, 12.0f, 400);
    canvas.setColour (palette::textMuted);
    drawMessageOnPlate (canvas, text, content.reduced (24.0f).toNearestInt(), 3);
}

void drawMessageOnPlate (ViewCanvas& canvas, const juce::String& text, juce::Rectangle<int> box, int maxLines,
                         float minimumHorizontalScale)
{
    if (text.isEmpty() || box.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // Lays the text out with the same font, box, line limit and scale as the final drawing call,
    // only to learn where the lines will fall. Changing one call without the other would shift the
    // plate away from the words.
    glyphs.addFittedText (canvas.getFont(), text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), juce::Justification::centred, maxLines,
                          minimumHorizontalScale);
    const auto lines = glyphs.getBoundingBox (0, -1, true);

    if (! lines.isEmpty())
    {
        // The plate needs the canvas colour for itself, so the caller's text colour is saved and
        // put back before the text is drawn.
        const auto textColour = canvas.getColour();
        canvas.setColour (palette::card);
        // The plate reaches 10 px beyond the lines at the sides and 5 above and below. The
        // intersection holds it to the same margins around the box, even if the laid-out text is
        // larger.
        canvas.fillRoundedRectangle (lines.expanded (10.0f, 5.0f).getIntersection (box.toFloat().expanded (10.0f, 5.0f)),
                                     6.0f);
        canvas.setColour (textColour);
    }

    canvas.drawFittedText (text, box, juce::Justification::centred, maxLines, minimumHorizontalScale);
}

} // namespace vesperine
