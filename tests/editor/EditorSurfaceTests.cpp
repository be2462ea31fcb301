/*
 * Checks what the editor paints on its own surface: header badge, activity indicator, setup panel,
 * measurement cards, and the stereo and loudness cards. Drawing goes through a ViewCanvas that
 * also fills a DrawingLog, so a test can ask for texts, fills and strokes by content and position
 * and turn to pixels where the log is not enough. Painted records a whole editor opened by
 * EditorRig, while Recorder serves the free drawing functions. Editor and link state is set
 * directly through inside(), and no timer tick is run, so what is painted follows from the values
 * a test has just written.
 */
#include "EditorRig.h"
#include "ui_views/DynamicsFixtures.h"

#include "ui/controls/Palette.h"
#include "ui/editor/EditorSurface.h"
#include "support/ProcessorTestAccess.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{

/** One paint of the editor's surface, recorded, with its pixels. */
struct Painted
{
    // Recording happens in the constructor body, when both image and log exist. The Graphics and
    // the canvas end with it, so a finished Painted holds plain results and can outlive later
    // changes to the editor.
    explicit Painted (VesperineEditor& editor)
        : image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true)
    {
        juce::Graphics g (image);
        ViewCanvas canvas (g, inside (editor).fonts, &log);
        editor.paintSurface (canvas);
    }

    void save (const juce::String& fileName) const
    {
        const juce::File folder (VESPERINE_SCREENSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // Without this a shorter or longer new PNG would be written behind the old one, because
        // the stream starts at the end of an existing file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::Image image;
    DrawingLog log;
};

/** A canvas over a scratch image that records what is drawn. */
struct Recorder
{
    // The order of these members matters: g draws into image, and canvas takes both g and the
    // address of log, so each must be built before the one that uses it.
    juce::Image image { juce::Image::ARGB, 1200, 800, true };
    juce::Graphics g { image };
    DrawingLog log;
    ViewCanvas canvas { g, VesperineFonts::shared(), &log };
};

// Everything not named keeps its default, so the wrapper stays VST3 even when a shell is asked
// for, and the editor opens at once.
EditorRig::Options roleOptions (Role role, bool withShell = false)
{
    EditorRig::Options options;
    options.role = role;
    options.withShell = withShell;
    return options;
}

// The bytes are the UTF-8 form of an ellipsis. They go through fromUTF8() because juce::String's
// plain char constructor expects ASCII.
const juce::String measuring = juce::String::fromUTF8 ("Measuring\xe2\x80\xa6");

//==============================================================================
TEST (EditorSurface, HeaderBadgeSaysWhatTheLinkOrTheInputIsDoing)
{
    struct Row
    {
        const char* name;
        HeaderBadgeInputs in;
        const char* text;
        juce::Colour accent;
    };

    // Starts from default inputs and lets each row change just what it is about. The change is a
    // generic lambda, so the rows need not spell out the type.
    const auto with = [] (Role role, auto change) {
        HeaderBadgeInputs in;
        in.role = role;
        change (in);
        return in;
    };
    const auto nothing = [] (HeaderBadgeInputs&) {};

    // The rows also fix which state wins. Two A instances are a conflict even when B is in sync or
    // listening. An inSync flag means nothing while countA is 0, and a B that is counted but not
    // listening still reads as no B.
    const Row rows[] = {
        { "B with two A", with (Role::b, [] (auto& in) { in.countA = 2; in.referenceArriving = in.inSync = true; }),
          "Conflict: 2 A instances on this link", palette::bad },
        { "A with two A", with (Role::a, [] (auto& in) { in.countA = 2; in.countB = 1; in.bListening = true; }),
          "Conflict: 2 A instances on this link", palette::bad },
        { "B in sync", with (Role::b, [] (auto& in) { in.countA = 1; in.referenceArriving = in.inSync = true; }),
          "Linked to A", palette::good },
        { "B still arriving", with (Role::b, [] (auto& in) { in.countA = 1; in.referenceArriving = true; }),
          "Linked, resyncing", palette::warn },
        { "B without A", with (Role::b, [] (auto& in) { in.inSync = true; }), "Waiting for A", palette::warn },
        { "A heard", with (Role::a, [] (auto& in) { in.countA = 1; in.countB = 1; in.bListening = true; }),
          "B is listening", palette::good },
        { "A, B not reading", with (Role::a, [] (auto& in) { in.countA = in.countB = 1; }), "No B on this link",
          palette::warn },
        { "Solo in a DAW", with (Role::solo, nothing), "Reading the input", palette::accent },
        { "Solo, device open", with (Role::solo, [] (auto& in) { in.hasShell = true; in.inputDevice = "USB Audio"; }),
          "Reading USB Audio", palette::accent },
        { "Solo, no input", with (Role::solo, [] (auto& in) { in.hasShell = true; }), "No input: choose one under Audio",
          palette::warn },
    };

    for (const auto& row : rows)
    {
        const auto badge = headerBadge (row.in);
        EXPECT_EQ (badge.text, row.text) << row.name;
        EXPECT_EQ (badge.accent, row.accent) << row.name;
    }
}

TEST (EditorSurface, LongBadgeTextIsCutInsideTheWidestPill)
{
    for (const auto& [text, widest] : { std::pair { "Reading the input", false },
                                        std::pair { "Reading Some Very Long Multichannel Interface Name (Line In 3+4)",
                                                    true } })
    {
        Recorder r;
        // The last argument is the pill's right edge: the pill grows to the left from x = 1000 as
        // its text gets longer.
        drawHeaderBadge (r.canvas, { text, palette::accent, palette::accentTint }, 1000);

        ASSERT_FALSE (r.log.fills.empty());
        // The pill is the first fill, as it has to lie beneath the text.
        const auto pill = r.log.fills.front().bounds;
        EXPECT_FLOAT_EQ (pill.getRight(), 1000.0f) << text;
        // The log keeps the whole string even if the pixels are cut, so the long text is found by
        // its full wording and the cut shows in the box's width.
        const auto* drawn = r.log.findText (text);
        ASSERT_NE (drawn, nullptr);

        if (widest)
        {
            // 260 is the widest pill. The text gets 226 of it, which leaves 34 for the margins,
            // and the short text below shows that 10 of these are on the right.
            EXPECT_FLOAT_EQ (pill.getWidth(), 260.0f);
            EXPECT_FLOAT_EQ (drawn->box.getWidth(), 226.0f);
        }
        else
        {
            EXPECT_LT (pill.getWidth(), 260.0f);
            EXPECT_FLOAT_EQ (drawn->box.getRight(), pill.getRight() - 10.0f);
        }
    }

    // The text box of the widest pill is too narrow for the long text: the
    // drawn pixels stop short of the pill's end.
    Recorder r;
    // The accent is palette::text and the tint is palette::window, so a letter reaching into the
    // last nine columns would show up there in exactly palette::text.
    drawHeaderBadge (r.canvas, { "Reading Some Very Long Multichannel Interface Name", palette::text, palette::window },
                     1000);
    for (int x = 991; x < 1000; ++x)
        EXPECT_NE (r.image.getPixelAt (x, 26).getARGB(), palette::text.getARGB()) << x;
}

TEST (EditorSurface, EditorBadgeFollowsTheLinkAndTheShell)
{
    {
        EditorRig rig (roleOptions (Role::b));
        // The fields of the link endpoint are written directly, so no second instance has to run.
        // No tick comes between the changes, so each paint must read the link afresh.
        auto& link = inside (*rig.processor).linkEndpoint();
        link.linkCountA = 2;
        // The temporary Painted lives until the end of this statement, which is long enough for
        // the pointer into its log. Don't keep that pointer beyond it.
        EXPECT_NE (Painted (*rig.editor).log.findText ("Conflict: 2 A instances on this link"), nullptr);

        link.linkCountA = 1;
        link.linkFresh = true;
        link.linkInSync = true;
        EXPECT_NE (Painted (*rig.editor).log.findText ("Linked to A"), nullptr);
        link.linkInSync = false;
        EXPECT_NE (Painted (*rig.editor).log.findText ("Linked, resyncing"), nullptr);
        link.linkFresh = false;
        EXPECT_NE (Painted (*rig.editor).log.findText ("Waiting for A"), nullptr);
    }

    {
        EditorRig rig (roleOptions (Role::solo));
        // No plug-in is hosted, and in the solo role this makes the editor show the input alone.
        ASSERT_TRUE (inside (*rig.editor).inputOnly);
        EXPECT_NE (Painted (*rig.editor).log.findText ("Reading the input"), nullptr);
    }

    {
        // The fake shell's device manager is never opened, so there is no device name to show and
        // the badge asks for an input.
        EditorRig rig (roleOptions (Role::solo, true));
        const Painted painted (*rig.editor);
        EXPECT_NE (painted.log.findText ("No input: choose one under Audio"), nullptr);
        painted.save ("editor-solo-input.png");
    }
}

TEST (EditorSurface, HeaderLineAndRetryDot)
{
    EditorRig rig (roleOptions (Role::solo));
    auto& e = *rig.editor;
    inside (e).inputOnly = false;
    inside (e).fromBench = true;
    inside (e).retryShown = true;
    // The flags were changed behind the editor's back, so it has to lay itself out again before
    // the retry button's bounds mean anything.
    e.resized();

    const Painted painted (e);
    // Row 51 is the line closing the header. Samples at both edges, at x = 300 and in the middle
    // show that it spans the full width.
    for (const int x : { 0, 300, e.getWidth() / 2, e.getWidth() - 1 })
        EXPECT_EQ (painted.image.getPixelAt (x, 51).getARGB(), 0xff1d2128u) << x;

    // Setting the bench flag does not by itself mean that a measurement is running, so the
    // activity text must stay away.
    EXPECT_EQ (painted.log.findText (measuring), nullptr);
    const auto retry = inside (e).retryButton.getBounds();
    // The dot is looked up by shape and colour rather than by its place in the log, so other fills
    // may come before it.
    const auto dot = std::find_if (painted.log.fills.begin(), painted.log.fills.end(), [] (const auto& f) {
        return f.shape == DrawingLog::Fill::Shape::ellipse && f.colour == palette::bad;
    });
    ASSERT_NE (dot, painted.log.fills.end());
    EXPECT_EQ (dot->bounds.getX(), (float) retry.getX() - 12.0f);
}

TEST (EditorSurface, ActivityIndicatorPulsesLeftOfTheSource)
{
    Recorder r;
    const juce::Rectangle<int> source { 700, 12, 222, 28 };
    // At time 0 the sine is 0, so the dot has the middle opacity, 0.7.
    drawActivityIndicator (r.canvas, source, 0);

    const auto* text = r.log.findText (measuring);
    ASSERT_NE (text, nullptr);
    // With the source at x = 700 the text ends at 686, and the dot starts 12 to the left of the
    // text box.
    EXPECT_FLOAT_EQ (text->box.getRight(), (float) source.getX() - 14.0f);
    EXPECT_FLOAT_EQ (r.log.fills.front().bounds.getX(), text->box.getX() - 12.0f);
    EXPECT_NEAR (r.log.fills.front().colour.getFloatAlpha(), 0.7f, 0.01f);

    // sin(t x 0.008) runs through a whole period in about 785 ms.
    EXPECT_NEAR (activityPulse (196), 1.0f, 1e-3f);
    // The pulse is 0.7 plus or minus 0.3. The sine peaks at (pi / 2) / 0.008, about 196 ms, giving
    // 1.0, and is lowest at about 589 ms, giving 0.4.
    EXPECT_NEAR (activityPulse (589), 0.4f, 1e-3f);
}

TEST (EditorSurface, BenchPaintsNothingBesideOrBelowTheMainCard)
{
    EditorRig rig (roleOptions (Role::solo));
    auto& e = *rig.editor;
    inside (e).inputOnly = false;
    inside (e).fromBench = true;
    e.resized();
    // An empty card would make the exclusion in the loop below meaningless.
    ASSERT_FALSE (inside (e).graphArea.isEmpty());

    const Painted painted (e);
    painted.save ("editor-bench-empty.png");

    const auto card = inside (e).graphArea;
    const auto strip = inside (e).controlStripArea;
    // Starts just under the header line in row 51. Looking at every third pixel in both directions
    // keeps the scan short, though a one-pixel line could slip through it.
    for (int y = 52; y < e.getHeight(); y += 3)
        for (int x = 0; x < e.getWidth(); x += 3)
        {
            // Skips the whole region up to the card's right and bottom edges, margins included, as
            // well as the control strip. What remains is the area to the right of the card and
            // below it.
            if ((x < card.getRight() && y < card.getBottom()) || strip.contains (x, y))
                continue;

            ASSERT_EQ (painted.image.getPixelAt (x, y).getARGB(), palette::window.getARGB()) << x << ", " << y;
        }
}

TEST (EditorSurface, SetupPanelOfTheTapInstance)
{
    EditorRig rig (roleOptions (Role::a));
    auto& e = *rig.editor;
    ASSERT_FALSE (inside (e).showsMeasurements);
    // -18.04 is shown rounded to one decimal and with a true minus sign (U+2212), so a search for
    // an ASCII "-18.0" would find nothing.
    inside (*rig.processor).inputLevelDb() = -18.04f;

    {
        const Painted painted (e);
        painted.save ("editor-role-a.png");
        EXPECT_NE (painted.log.findText (juce::String::fromUTF8 ("Instance A  \xe2\x80\x94  reference tap")), nullptr);
        EXPECT_NE (painted.log.findText ("Capturing the pre-chain signal on link 1."), nullptr);
        EXPECT_NE (painted.log.findText (juce::String::fromUTF8 ("\xe2\x88\x92") + "18.0"), nullptr);
    }

    // Below the minimum width (set directly, as no user can) the column is
    // narrower than 490 px: the 360 px track moves left over the label.
    e.setSize (560, e.getHeight());
    const Painted narrow (e);
    narrow.save ("editor-role-a-narrow.png");
    const auto* label = narrow.log.findText ("Input");
    ASSERT_NE (label, nullptr);
    // The track is recognised by its colour and its size of 360 by 8, because its position is what
    // this test is about.
    const auto track = std::find_if (narrow.log.fills.begin(), narrow.log.fills.end(), [] (const auto& f) {
        return f.colour == palette::window && f.bounds.getWidth() == 360.0f && f.bounds.getHeight() == 8.0f;
    });
    ASSERT_NE (track, narrow.log.fills.end());
    // Confirms that the narrow case is really reached. Without it the overlap check below could be
    // testing the ordinary layout.
    EXPECT_LT ((float) inside (e).setupArea.getWidth() - 48.0f, 490.0f);
    EXPECT_LT (track->bounds.getX(), label->box.getRight());
}

TEST (EditorSurface, LiveComparisonDrawsTheCardAndThreeLiveCards)
{
    EditorRig rig (roleOptions (Role::b));
    auto& e = *rig.editor;
    // The snapshot and hasData are filled in directly, in place of the timer that would otherwise
    // copy them from the analyser.
    view_test::fillMusic (inside (e).shownSnapshot);
    view_test::fillLiveDynamics (inside (e).shownSnapshot);
    inside (e).hasData = true;

    const Painted painted (e);
    painted.save ("editor-live-b.png");

    std::vector<juce::String> titles;
    // The titles are gathered in the order they were drawn, so the comparison below fails on a
    // missing card, on a wrong order and on a title drawn twice.
    for (const auto& text : painted.log.texts)
        for (const auto* title : { "Transfer function", "Static curve", "Dynamic curve", "Harmonics" })
            if (text.text == title)
                titles.push_back (title);

    EXPECT_EQ (titles, (std::vector<juce::String> { "Transfer function", "Static curve", "Dynamic curve", "Harmonics" }));
}

//==============================================================================
TEST (EditorSurface, StereoFieldHoldsItsPeakAndCentresWithoutInput)
{
    std::vector<float> left (StereoScope::size, 0.0f), right (StereoScope::size, 0.0f);
    // The scope is given pointers to the two vectors, not copies, so the sample written further
    // down is seen through this same object. The vectors must outlive it.
    const StereoScope scope { left.data(), right.data(), 17 };
    const juce::Rectangle<int> card { 0, 0, 200, 200 };

    float hold = 0.1f;
    {
        Recorder r;
        paintStereoFieldCard (r.canvas, card, scope, hold, -120.0f);
        // One paint of silence takes 3 percent off the held peak: 0.1 x 0.97 = 0.097. The value is
        // passed by reference and carries over from paint to paint.
        EXPECT_FLOAT_EQ (hold, 0.097f);
        EXPECT_EQ (r.log.findTextStarting (juce::String::fromUTF8 ("\xe2\x88\x92")), nullptr); // no subtitle

        const auto trace = std::find_if (r.log.strokes.begin(), r.log.strokes.end(), [] (const auto& s) {
            return s.colour == palette::accent.withAlpha ((juce::uint8) 0x59);
        });
        ASSERT_NE (trace, r.log.strokes.end());
        // Silent samples fall on a single point, so the path has no extent, and that point has to
        // lie on the axis under the "M" label.
        const auto bounds = trace->path.getBounds();
        EXPECT_EQ (bounds.getWidth(), 0.0f);
        EXPECT_EQ (bounds.getHeight(), 0.0f);
        const auto* m = r.log.findText ("M");
        ASSERT_NE (m, nullptr);
        EXPECT_FLOAT_EQ (bounds.getX(), m->box.getCentreX());
    }

    // At 3 percent a paint, 0.1 would reach 0.0001 after about 227 paints. 400 go well past that
    // and show that the hold stops at this floor and never gets to zero.
    for (int i = 0; i < 400; ++i)
    {
        Recorder r;
        paintStereoFieldCard (r.canvas, card, scope, hold, -120.0f);
    }
    EXPECT_FLOAT_EQ (hold, 0.0001f);

    // A mono sine at half scale: all mid, the hold jumps to its peak.
    left[5] = right[5] = 0.5f;
    Recorder r;
    paintStereoFieldCard (r.canvas, card, scope, hold, -20.0f);
    // Mid is (0.5 + 0.5) / sqrt (2), about 0.7071, or -3 dB. A louder peak is taken over at once,
    // without any smoothing.
    EXPECT_NEAR (hold, 0.70710678f, 1e-6f);
    EXPECT_NE (r.log.findText (juce::String::fromUTF8 ("\xe2\x88\x92"
                                                       "3 dBFS")),
               nullptr);
}

TEST (EditorSurface, LoudnessCardDrawsPeakThenLoudness)
{
    std::array<std::atomic<float>, InputMeter::historySize> peak {}, loudness {};
    // The values vary so that neither line is flat, and they stay apart: peaks run from -6 to -12,
    // loudness from -18 to -22.
    for (size_t i = 0; i < peak.size(); ++i)
    {
        peak[i] = -6.0f - (float) (i % 7);
        loudness[i] = -18.0f - (float) (i % 5);
    }

    Recorder r;
    paintLoudnessCard (r.canvas, { 0, 0, 200, 200 }, 120, 40, peak.data(), loudness.data());

    EXPECT_NE (r.log.findText ("last 12 s"), nullptr);
    std::vector<juce::Colour> lines;
    // Keeps strokes that are thick enough and more than half the card wide, which drops thin grid
    // lines and short marks.
    for (const auto& s : r.log.strokes)
        if (s.thickness > 0.9f && ! s.path.isEmpty() && s.path.getBounds().getWidth() > 100.0f)
            lines.push_back (s.colour);

    // Other wide strokes may come first, so the last two are what counts: loudness is drawn after
    // the peak line and lies on top of it.
    ASSERT_GE (lines.size(), 2u);
    EXPECT_EQ (lines[lines.size() - 2], palette::textSubtle.withAlpha ((juce::uint8) 0x99));
    EXPECT_EQ (lines.back(), palette::accent);
    for (const auto* label : { "0", "LUFS-M", "peak" })
        EXPECT_NE (r.log.findText (juce::String::fromUTF8 (label)), nullptr) << label;
}

} // namespace
} // namespace vesperine::test
