#pragma once

#include "ViewCanvas.h"

#include "engine/record/BenchResultBlocks.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace vesperine
{

/** The drawing kit that every measurement view shares: plot frames with
    captions, the log-frequency axis and its grids, value axes, legends, the
    hover read-out box, curve paths and the value-to-pixel mappings.

    Every function draws through a ViewCanvas and keeps nothing; widths of
    text are measured with textWidth(). Message thread.
*/

//==============================================================================
/** Points of every log-frequency curve. */
constexpr int numCurvePoints = AnalysisSnapshot::numCurvePoints;

/** The frequency of curve point i: 20 × 1000^(i / 239) Hz. */
double curveFrequency (int point) noexcept;

/** 240 values of −300 dB: a curve that may not be shown, below every grid. */
const float* emptyCurve() noexcept;

/** The zoom is not the default one (20 Hz to 20 kHz, automatic dB, no offset). */
bool isZoomed (double fLow, double fHigh, float dbSpan, float dbOffset) noexcept;

//==============================================================================
/** Frequency to x over a plot's inner width, logarithmic, unclamped. */
struct FrequencyMapping
{
    float plotLeft = 0.0f;
    double fLow = 20.0;
    double lnRange = std::log (1000.0);
    float plotWidth = 0.0f;

    float xOf (double frequency) const noexcept;
};

/** Level (magnitude or phase) to y: centre at yMid, ±half at the edges, clamped. */
struct LevelMapping
{
    float yMid = 0.0f, height = 0.0f, half = 1.0f, centre = 0.0f;
    float operator() (float value) const noexcept;
};

/** Spectrum level to y: 0 dB at top, bottomDb (below 0) and lower at the bottom. */
struct SpectrumMapping
{
    float top = 0.0f, height = 0.0f, bottomDb = -120.0f;
    float operator() (float value) const noexcept;
};

LevelMapping buildCurvePath (float yMid, float height, float half, float centre) noexcept;
SpectrumMapping buildSpectrumPath (float top, float height, float bottomDb) noexcept;

//==============================================================================
/** The grid frequencies whose x lies within the plot (±1 px), ascending: the
    coarse decades first, then fine steps wherever they stand at least
    minSpacing px from every frequency already taken.
*/
std::vector<double> frequencyGridLines (const FrequencyMapping& mapping, float minSpacing);

/** A frequency label: "20", "500", "1k", "1.5k", "20k". */
juce::String frequencyLabel (double frequency);

/** The note a zoomed plot's caption carries once per paint. */
const juce::String& zoomNote();

/** Fills a frequency plot, draws its caption and, when asked, its frequency
    grid, and returns the inner rectangle. zoomNoteShown carries the once-per-
    paint rule for the zoom note.
*/
juce::Rectangle<float> drawFrequencyPlotFrame (ViewCanvas& canvas, const FrequencyMapping& mapping,
                                               juce::Rectangle<float> outer, const juce::String& caption,
                                               bool frequencyGrid, bool zoomed, bool& zoomNoteShown);

/** Horizontal magnitude lines from topValue down to bottomValue with labels
    at the left; the 0 line stands out.
*/
void drawMagnitudeGrid (ViewCanvas& canvas, const juce::Font& font, float left, float width, float topValue,
                        float bottomValue, float step, const LevelMapping& mapping);

/** Horizontal spectrum lines from 0 dB down to bottomDb with labels at the left. */
void drawSpectrumGrid (ViewCanvas& canvas, const juce::Font& font, float left, float width, float bottomDb,
                       float step, juce::Rectangle<float> inner);

using ValueToY = std::function<float (float)>;

/** Builds the path of a 240-point curve; closed, it runs down to the inner
    rectangle's bottom at both ends.
*/
void drawLogCurve (juce::Path& path, const float* values, bool closed, const FrequencyMapping& mapping,
                   const ValueToY& yOf, juce::Rectangle<float> inner);

/** Builds the path of a fine spectrum, one point per pixel column holding the
    largest bin of that column.
*/
void drawBinSpectrum (juce::Path& path, const FineSpectrum& spectrum, bool closed, const FrequencyMapping& mapping,
                      const ValueToY& yOf, juce::Rectangle<float> inner);

/** A 6 px dot in the colour on a 9 px disc of the plot's background. */
void drawMarkerDot (ViewCanvas& canvas, float x, float y, juce::Colour colour);

/** A dashed reference line, 1 px: dashes of 3 px with gaps of 3 px, starting
    with a dash at (x1, y1); horizontal or vertical only. Nothing when shorter
    than 0.1 px.
*/
void drawDashedLine (ViewCanvas& canvas, float x1, float y1, float x2, float y2);

/** Adds a point to a line: the first point (started false) starts it, every
    later one continues it; started is true afterwards.
*/
void addLinePoint (juce::Path& path, juce::Point<float> point, bool& started);

/** "  ·  ": what joins a caption to the note after it. */
const juce::String& captionNoteSeparator();

//==============================================================================
/** A value that an axis computed from data may take: a non-finite one becomes
    floor, then every value is held to ±300 dB, so no record can make a grid
    loop run for ever.
*/
float axisValue (float value, float floor = -300.0f) noexcept;

//==============================================================================
struct LegendEntry
{
    juce::Colour colour;
    juce::String name;
};

/** Lays one entry out from the right edge of row leftwards; row shrinks. */
void addLegendEntry (ViewCanvas& canvas, juce::Rectangle<float>& row, juce::Colour colour, const juce::String& name);

/** A legend against the right edge of area, reading left to right in list order. */
void drawLegendRow (ViewCanvas& canvas, juce::Rectangle<float> area, const std::vector<LegendEntry>& entries);

/** The smallest rectangle holding both; an empty one is ignored. */
juce::Rectangle<float> unionOfBounds (juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept;

//==============================================================================
/** A plot with explicit axes: background, caption, and the inner rectangle
    (40 px for value labels at the left).
*/
juce::Rectangle<float> drawPlotPanel (ViewCanvas& canvas, juce::Rectangle<float> outer, const juce::String& caption);

/** Horizontal lines with labels from min to max in steps. */
void drawValueAxis (ViewCanvas& canvas, juce::Rectangle<float> inner, float min, float max, float step, int decimals);

/** (20, "20") … (20000, "20k"): the ten labelled frequencies. */
std::vector<std::pair<double, juce::String>> frequencyAxisLabels();

/** Vertical lines at the given frequencies between low and high and, when
    labelArea is not empty, their labels, dropping one that would crowd the
    previous label (its line stays).
*/
void drawFrequencyAxis (ViewCanvas& canvas, juce::Rectangle<float> inner, double low, double high,
                        const std::vector<std::pair<double, juce::String>>& pairs, juce::Rectangle<float> labelArea);

//==============================================================================
struct ReadoutRow
{
    juce::Colour colour;
    juce::String name;
    juce::String value;
};

/** The box of a hover read-out beside the pointer, kept inside area, flipped
    to the pointer's left near the right edge. Returns the box, empty when
    there is no row.
*/
juce::Rectangle<float> drawReadoutBox (ViewCanvas& canvas, float pointerX, float pointerY, juce::Rectangle<float> area,
                                       const juce::String& title, const std::vector<ReadoutRow>& rows);

/** The sentence an empty view shows, centred in its content area. */
void drawPlaceholder (ViewCanvas& canvas, juce::Rectangle<float> content, const juce::String& text);

/** A view's centred message in the canvas's font and colour, fitted into box
    as drawFittedText does, on a plate of the card's fill just around the
    lines: drawn last, it hides the grid and curves under it, so no line runs
    through the words.
*/
void drawMessageOnPlate (ViewCanvas& canvas, const juce::String& text, juce::Rectangle<int> box, int maxLines,
                         float minimumHorizontalScale = 0.0f);

} // namespace vesperine
