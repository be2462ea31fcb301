/*
 * Checks the live harmonics and curves cards and the level history line by what they draw. A test
 * builds a fresh view state, changes a few snapshot fields, renders into a DrawingLog, then looks
 * up the recorded texts, fills and strokes instead of comparing pixels. The history tests skip the
 * view state and pass a ring buffer straight to drawLevelHistory. Expected positions and colours
 * are written as exact numbers, so a change to a card's layout shows up here.
 */
#include "DynamicsFixtures.h"

#include "ui/controls/Palette.h"

#include <array>
#include <atomic>
#include <limits>

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
RenderedCard renderHarmonics (const ViewState& state, int width, int height)
{
    return renderLiveCards (state, CardColumn::harmonics, { 0, 0, width, height });
}

/** The bars' fills: paths (rounded tops) in a bar colour. */
std::vector<const DrawingLog::Fill*> barBodies (const DrawingLog& log)
{
    // The pointers refer into log.fills, so the log has to outlive the returned list and must not
    // be added to meanwhile.
    std::vector<const DrawingLog::Fill*> bodies;
    for (const auto& f : log.fills)
        if (f.shape == DrawingLog::Fill::Shape::path)
            bodies.push_back (&f);
    return bodies;
}
} // namespace

TEST (LiveCards, HarmonicsSubtitles)
{
    struct Case
    {
        const char* what;
        std::function<void (ViewState&)> set;
        juce::String subtitle;
    };

    // The inner lambda captures thd by value because it is stored in the case table and runs long
    // after the outer call has returned.
    const auto tone = [] (float thd) {
        return [thd] (ViewState& s) {
            fillLiveTone (s.snapshot);
            s.snapshot.thdPercent = thd;
        };
    };

    // 1 % is a ratio of 0.01, and 20 · log10 (0.01) = −40 dB. Zero has no logarithm, so the text
    // is expected to stop at −160 dB instead of showing minus infinity.
    const Case cases[] = {
        { "THD 1 %", tone (1.0f), "THD " + minus ("40.0 dB") },
        { "THD 0", tone (0.0f), "THD " + minus ("160.0 dB") },
        { "below the floor",
          [] (ViewState& s) {
        // A complete tone is in place here, so it is the flag that must replace the measured
        // figure with an upper bound.
        fillLiveTone (s.snapshot);
        s.harmonicsBelowFloor = true;
         },
          "THD <" + minus ("120 dB") },
        { "solo", [] (ViewState& s) { s.soloWithoutPlugin = true; }, "needs a steady tone" },
        { "linear",
          [] (ViewState& s) {
        // evenOddValid alone gives "from your music", as a later case shows; setting it here
        // proves that the linear result takes precedence. The text states a bound of −60 dB, not
        // the −75 dB in the snapshot.
        s.snapshot.latencyFound = 1;
        s.snapshot.nonlinearDb = -75.0f;
        s.snapshot.evenOddValid = 1;
         },
          "Linear, <" + minus ("60 dB") },
               { "music", [] (ViewState& s) { s.snapshot.evenOddValid = 1; }, "from your music" }, { "nothing", [] (ViewState&) {}, "waiting for music" },
               };

    for (const auto& c : cases)
    {
        // Each case gets a new state, so flags set by one setter cannot leak into the next.
        auto state = makeViewState();
        c.set (*state);
        EXPECT_EQ (harmonicsCardSubtitle (*state), c.subtitle) << c.what;
        EXPECT_NE (renderHarmonics (*state, 200, 200).log.findText (c.subtitle), nullptr) << c.what;
    }
}

// One pixel of card height separates the two layouts: 155 − 46 = 109 px of content is still short,
// 156 − 46 = 110 px is tall. With the content starting at 48, the "0" label's box is expected at y
// = 54 in the first and y = 66 in the second.
TEST (LiveCards, ShortAndTallLayouts)
{
    // The card's content is its height less 46 px; the 0 dB label sits 6 px above the bars.
    for (const auto& [cardHeight, barsBelowContentTop] : { std::pair { 155, 12.0f }, std::pair { 156, 24.0f } })
    {
        auto state = makeViewState();
        const auto rendered = renderHarmonics (*state, 200, cardHeight);
        const auto contentTop = 12.0f + 36.0f;
        const auto* zero = rendered.log.findText ("0");
        ASSERT_NE (zero, nullptr);
        EXPECT_FLOAT_EQ (zero->box.getY() + 6.0f, contentTop + barsBelowContentTop) << cardHeight;
    }
}

TEST (LiveCards, BarNamesAndValuesByWidth)
{
    // Bars are (card width − 64) / 9 wide: 197 / 9 is just under 22, 198 / 9 is 22.
    for (const auto& [width, named] : { std::pair { 261, false }, std::pair { 262, true } })
    {
        auto state = makeViewState();
        fillLiveTone (state->snapshot);
        const auto rendered = renderHarmonics (*state, width, 220);

        // Wide bars are named "H2" to "H10", narrow ones just "2" to "10". This relies on findText
        // matching a whole text: a substring match would find "2" inside "H2".
        for (int i = 2; i <= 10; ++i)
        {
            EXPECT_EQ (rendered.log.findText ("H" + juce::String (i)) != nullptr, named) << width;
            EXPECT_EQ (rendered.log.findText (juce::String (i)) != nullptr, ! named) << width;
        }
        EXPECT_EQ (rendered.log.findText (minus ("52")) != nullptr, named) << width; // H2's value
    }
}

TEST (LiveCards, AHarmonicSixDbOverTheFloorStaysAtTheFloor)
{
    // Harmonic n lives at index n − 1, while the drawn bars start at H2. So harmonicDb[1] is
    // bodies[0], and harmonicDb[2] is bodies[1]. The remaining harmonics are pushed far below the
    // floor to serve as a reference for a bar at rest.
    auto state = makeViewState();
    fillLiveTone (state->snapshot);
    for (int i = 2; i <= 10; ++i)
        state->snapshot.harmonicDb[i - 1] = -200.0f;
    state->snapshot.harmonicDb[1] = state->snapshot.noiseFloorDb + 6.0f; // H2, exactly at the line
    state->snapshot.harmonicDb[2] = state->snapshot.noiseFloorDb + 6.5f; // H3, above it

    // 262 px is the narrowest card that still prints values, which the last check needs.
    const auto rendered = renderHarmonics (*state, 262, 220);
    const auto bodies = barBodies (rendered.log);
    ASSERT_EQ (bodies.size(), 9u);
    EXPECT_EQ (bodies[0]->colour, palette::violet.withAlpha ((juce::uint8) 18));
    EXPECT_EQ (bodies[1]->colour, palette::pink.withAlpha ((juce::uint8) 61));
    EXPECT_FLOAT_EQ (bodies[0]->bounds.getY(), bodies[2]->bounds.getY()); // at the floor
    // y grows downwards, so the smaller y is the taller bar.
    EXPECT_LT (bodies[1]->bounds.getY(), bodies[0]->bounds.getY());

    // Only H3 gets a cap and a value.
    int caps = 0;
    // A cap is recognised by its shape and its exact height of 2 px.
    for (const auto& f : rendered.log.fills)
        caps += f.shape == DrawingLog::Fill::Shape::roundedRectangle && f.bounds.getHeight() == 2.0f ? 1 : 0;
    EXPECT_EQ (caps, 1);
    EXPECT_EQ (rendered.log.textsEqualTo (minus ("104")).size(), 1u);
}

// Dots are drawn oldest first, so the front of the list is the most faded. With 400 dots the alpha
// runs from 20 up to 173; a single dot is both newest and oldest and must get the full 173.
TEST (LiveCards, DynamicCurveDotsFadeWithAge)
{
    for (const auto& [count, newest, oldest] : { std::tuple { 1, 173, 173 }, std::tuple { 400, 173, 20 } })
    {
        auto state = makeViewState();
        fillLiveDynamics (state->snapshot);
        state->snapshot.levelCount = count;
        const auto rendered = renderLiveCards (*state, CardColumn::curves);

        std::vector<const DrawingLog::Fill*> dots;
        for (const auto& f : rendered.log.fills)
            if (f.shape == DrawingLog::Fill::Shape::ellipse && f.bounds.getWidth() == 3.5f)
                dots.push_back (&f);

        ASSERT_EQ ((int) dots.size(), count);
        EXPECT_EQ (dots.back()->colour, palette::blue.withAlpha ((juce::uint8) newest));
        EXPECT_EQ (dots.front()->colour, palette::blue.withAlpha ((juce::uint8) oldest));
    }

    // The curve data is present, yet switching the probe on must still bring up the hint.
    auto state = makeViewState();
    fillLiveDynamics (state->snapshot);
    state->snapshot.probeOn = 1;
    EXPECT_NE (renderLiveCards (*state, CardColumn::curves).log.findText ("needs music"), nullptr);
}

//==============================================================================
namespace
{
// Atomics cannot be copied, so the ring is filled slot by slot and a History is passed by
// reference.
struct History
{
    std::array<std::atomic<float>, levelHistorySize> ring;

    explicit History (float value)
    {
        for (auto& v : ring)
            v.store (value);
    }
};

/** Draws a history into a 240 × 120 plot at (10, 10) and returns what it stroked. */
std::vector<DrawingLog::Stroke> drawHistory (const History& history, int count, int writeIndex)
{
    // The plot covers x 10 to 248 and y 10 to 130. The strokes are returned by value, as the log,
    // canvas and image end with this call.
    juce::Image image (juce::Image::ARGB, 260, 140, true);
    juce::Graphics g (image);
    DrawingLog log;
    ViewCanvas canvas (g, VesperineFonts::shared(), &log);
    drawLevelHistory (count, writeIndex, { 10.0f, 10.0f, 238.0f, 120.0f }, canvas, history.ring.data(),
                      palette::accent, 1.8f);
    return log.strokes;
}

/** The points of a path's pieces, each piece a list. */
std::vector<std::vector<juce::Point<float>>> pieces (const juce::Path& path)
{
    // Curve and close elements are skipped. A path must open with a sub-path start, because a line
    // is appended to the last piece.
    std::vector<std::vector<juce::Point<float>>> result;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.push_back ({ { it.x1, it.y1 } });
        else if (it.elementType == juce::Path::Iterator::lineTo)
            result.back().push_back ({ it.x1, it.y1 });
    }
    return result;
}
} // namespace

// 120 slots span 119 gaps, so 238 px gives 2 px per slot. Vertically 0 dB is the top and 60 dB
// fill the 120 px: −6 dB lies at 10 + 12 = 22, and +3 dB is clamped to 10.
TEST (LevelHistory, RingOrderGapsAndEdges)
{
    History history (-30.0f);
    EXPECT_TRUE (drawHistory (history, 0, 5).empty());
    EXPECT_TRUE (drawHistory (history, 1, 5).empty()); // one point: nothing to see

    // Write index 0 with a full ring: slot 0 is the oldest, at the left edge.
    history.ring[0].store (-6.0f);
    history.ring[119].store (3.0f);
    auto strokes = drawHistory (history, 120, 0);
    ASSERT_EQ (strokes.size(), 1u);
    auto parts = pieces (strokes[0].path);
    ASSERT_EQ (parts.size(), 1u);
    ASSERT_EQ (parts[0].size(), 120u);
    EXPECT_FLOAT_EQ (parts[0].front().x, 10.0f);
    EXPECT_FLOAT_EQ (parts[0].front().y, 10.0f + 0.1f * 120.0f);
    EXPECT_FLOAT_EQ (parts[0].back().x, 248.0f);
    EXPECT_FLOAT_EQ (parts[0].back().y, 10.0f); // +3 dB on the top edge
    EXPECT_FLOAT_EQ (strokes[0].thickness, 1.8f);
    EXPECT_EQ (strokes[0].joint, juce::PathStrokeType::curved);

    // A run below −100 dB splits the line.
    for (int slot = 40; slot < 50; ++slot)
        history.ring[(size_t) slot].store (-120.0f);
    // NaN breaks the line as well. The pieces are slots 0–39, 50–59 and 61–119, all within one
    // stroke.
    history.ring[60].store (std::numeric_limits<float>::quiet_NaN());
    strokes = drawHistory (history, 120, 0);
    ASSERT_EQ (strokes.size(), 1u);
    parts = pieces (strokes[0].path);
    ASSERT_EQ (parts.size(), 3u);
    EXPECT_EQ (parts[0].size(), 40u);

    // A partly filled ring ends at the right edge with the newest value.
    History partial (-60.0f);
    partial.ring[6].store (-12.0f);
    // Seven values written to slots 0–6 leave the write index at 7. The newest sits at 248 and the
    // oldest six steps of 2 px before it, at 236.
    strokes = drawHistory (partial, 7, 7);
    ASSERT_EQ (strokes.size(), 1u);
    parts = pieces (strokes[0].path);
    EXPECT_FLOAT_EQ (parts[0].back().x, 248.0f);
    EXPECT_FLOAT_EQ (parts[0].back().y, 10.0f + 0.2f * 120.0f);
    EXPECT_FLOAT_EQ (parts[0].front().x, 248.0f - 6.0f / 119.0f * 238.0f);
}
