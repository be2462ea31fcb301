/*
 * Checks how a changelog in JSON becomes the release notes on the Updates page. The first tests
 * take the helpers one at a time: splitting a body into blocks, wording dates, choosing tags, and
 * grouping versions into dated entries. The next ones measure and paint a WhatsNew view by itself.
 * The last two set the updater's changelog and check what the page shows, its heights, and how the
 * older entries unfold.
 */
#include "UpdatesPageTestKit.h"

#include "ui/settings/PageTexts.h"
#include "ui/settings/WhatsNew.h"

namespace vesperine::settings_test
{

using settings::WhatsNew;
using wendmoor::Updater;

namespace
{
// The text goes through fromUTF8 because juce::String's plain char constructor expects ASCII.
const juce::String bullet = juce::String::fromUTF8 ("\xe2\x80\xa2  ");

/** A changelog of one version for each (version, date) pair, each with
    one note titled after its version.
*/
juce::String changelog (std::initializer_list<std::pair<const char*, const char*>> versions)
{
    juce::Array<juce::var> list;

    for (const auto& [version, date] : versions)
    {
        // The objects made with new here are reference-counted, and the juce::var wrapped around
        // each one takes it over, so nothing is deleted by hand.
        auto* note = new juce::DynamicObject();
        note->setProperty ("type", "feature");
        note->setProperty ("title", juce::String ("Changes of ") + version);
        note->setProperty ("body", "- first\n- second");

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("version", version);
        entry->setProperty ("date", date);
        entry->setProperty ("notes", juce::Array<juce::var> { juce::var (note) });
        list.add (juce::var (entry));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("versions", list);
    return juce::JSON::toString (juce::var (document));
}
} // namespace

TEST (SplitBody, ParagraphsAndLists)
{
    struct Case
    {
        const char* body;
        juce::StringArray blocks;
    };
    // A block turns into bullets when each of its lines starts with a dash or a star; one plain
    // line among them makes it running text, with the dash kept. Single line breaks become spaces,
    // while blank lines separate blocks and leave none behind, however many there are.
    const Case cases[] = {
        { "- one\n- two", { bullet + "one", bullet + "two" } },
        { "* one\r\n*   two  ", { bullet + "one", bullet + "two" } },
        { "first line\n second line\n\nthird", { "first line second line", "third" } },
        { "- an item\nnot an item", { "- an item not an item" } },
        { "\n\n  \n\nonly\n\n\n", { "only" } },
        { "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (settings::splitBody (c.body), c.blocks) << c.body;
}

TEST (ReleaseDateText, DayMonthNameYear)
{
    struct Case
    {
        const char* date;
        const char* text;
    };
    // In the case of 30 February, the calendar rolls over to 2 March and gives the month's name,
    // while the day stays as written, hence 30 March. A month outside 1 to 12, a missing part or a
    // plain word returns the text unchanged.
    const Case cases[] = {
        { "2026-10-14", "14 October 2026" },
        { "2026-01-05", "5 January 2026" },
        { "2026-02-30", "30 March 2026" }, // past the month's end: the calendar's month
        { "2026-13-01", "2026-13-01" },
        { "2026-00-01", "2026-00-01" },
        { "2026-10", "2026-10" },
        { "Autumn", "Autumn" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (settings::releaseDateText (c.date), c.text) << c.date;
}

TEST (ReleaseNotes, TagsAndVersionLabels)
{
    struct Tag
    {
        const char* type;
        const char* text;
        juce::Colour colour, fill;
    };
    const Tag tags[] = {
        { "breaking", "Heads up", palette::warn, palette::warnTint },
        { "feature", "New", palette::accentHover, palette::accentTint },
        { "fix", "Fixed", palette::good, palette::goodTint },
        { "improvement", "Improved", palette::textMuted, palette::hover },
        { "performance", "Improved", palette::textMuted, palette::hover },
    };

    for (const auto& t : tags)
    {
        const auto tag = settings::noteTagFor (t.type);
        EXPECT_EQ (tag.text, t.text) << t.type;
        EXPECT_EQ (tag.textColour, t.colour) << t.type;
        EXPECT_EQ (tag.fill, t.fill) << t.type;
    }

    EXPECT_EQ (settings::installedText ("0.5.0"), "Your version");
    // The running version is 0.5.0, and a missing last part counts as zero, so 0.5 is the same
    // version. A newer one is marked as not installed, an older one gets no text.
    EXPECT_EQ (settings::installedText ("0.5"), "Your version");
    EXPECT_EQ (settings::installedText ("0.6.0"), "Not installed yet");
    EXPECT_EQ (settings::installedText ("0.4.2"), "");
}

TEST (ReleaseNotes, ReadingTheChangelog)
{
    // Text that is no JSON, versions that are not a list and a document that is not an object all
    // give an empty result instead of an error.
    EXPECT_TRUE (WhatsNew::readChangelog ("{ not json").empty());
    EXPECT_TRUE (WhatsNew::readChangelog ("{\"versions\": {\"version\": \"1\"}}").empty());
    EXPECT_TRUE (WhatsNew::readChangelog ("[1, 2]").empty());

    const auto entries = WhatsNew::readChangelog (R"({"versions": [
        {"version": "0.6.1", "date": "2026-11-02", "notes": [{"type": "fix", "title": "A", "body": "a"}]},
        {"version": "0.6.0", "date": "2026-11-02", "notes": [{"type": "feature", "title": "B"}]},
        {"version": "0.5.9", "date": "2026-10-30", "notes": []},
        {"version": "0.5.8", "date": "2026-10-30"},
        {"version": "0.5.0", "date": "2026-10-14", "notes": [{"title": "C"}, {"type": "fix", "title": "D"}]},
        {"version": "0.4.0", "date": "2026-11-02", "notes": [{"title": "E"}]}
    ]})");

    // Six versions make three entries. 0.6.1 and 0.6.0 share a date and merge; 0.5.9 and 0.5.8
    // have no notes and drop out; 0.5.0 stands alone. 0.4.0 repeats the first date but does not
    // follow it directly, so it starts an entry of its own.
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].date, "2026-11-02");
    ASSERT_EQ (entries[0].notes.size(), 2u);
    EXPECT_EQ (entries[0].notes[0].version, "0.6.1");
    EXPECT_EQ (entries[0].notes[0].type, "fix");
    EXPECT_EQ (entries[0].notes[0].body, "a");
    EXPECT_EQ (entries[0].notes[1].version, "0.6.0");
    EXPECT_EQ (entries[0].notes[1].body, "");
    EXPECT_EQ (entries[1].date, "2026-10-14");
    EXPECT_EQ (entries[1].notes.size(), 2u);
    EXPECT_EQ (entries[2].date, "2026-11-02") << "only neighbours of one date share a group";
}

TEST (ReleaseNotes, NoteHeights)
{
    WhatsNew view;
    // Without title and body the height is 22, the base that the next checks build on.
    EXPECT_EQ (view.noteHeight ({ "fix", "", "", "" }, 400), 22);

    const auto titleOnly = view.noteHeight ({ "fix", "A title", "", "0.5.0" }, 400);
    EXPECT_GT (titleOnly, 22 + 10);

    // Each paragraph adds a gap of 6 and its own height; narrower text wraps
    // onto more lines.
    const WhatsNew::Note note { "fix", "A title", "- one\n- two", "0.5.0" };
    // Two list items make two paragraphs, so at least 2 * 6 of gaps and more than 2 * 10 of text
    // come on top. The text's exact height depends on the font, so the check is a lower bound.
    EXPECT_GT (view.noteHeight (note, 400), titleOnly + 2 * 6 + 2 * 10);
    const WhatsNew::Note longNote { "fix", "A title", "A body long enough to wrap onto a second line at a width of "
                                                      "two hundred pixels, and further onto a third.",
                                    "0.5.0" };
    EXPECT_GT (view.noteHeight (longNote, 200), view.noteHeight (longNote, 600));
}

TEST (ReleaseNotes, NothingIsDrawnBelowAShortView)
{
    WhatsNew view;
    view.entries = WhatsNew::readChangelog (settings::builtInChangelog());
    ASSERT_FALSE (view.entries.empty());

    // The heights cut the content at different points, starting with no room at all. The image is
    // 500 high and paint is called directly, with no clip to the view's bounds, so anything drawn
    // too low leaves a visible pixel.
    for (const auto height : { 0, 10, 60, 130 })
    {
        view.setSize (600, height);
        juce::Image image (juce::Image::ARGB, 600, 500, true);
        {
            juce::Graphics g (image);
            view.paint (g);
        }

        for (int y = height; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "height " << height << " at " << x << ", " << y;
    }
}

TEST (ReleaseNotes, TheEmptyTextOnlyWithoutEntries)
{
    WhatsNew view;
    view.setSize (600, 100);

    // Counts the glyphs drawn in the empty text's colour and size, which tells that text from the
    // rest without reading words back. It has 18 characters besides spaces, so the bound of 17
    // leaves one to spare.
    const auto dimTextRuns = [&] {
        std::vector<ui_test::RecordingRenderer::Run> runs;
        ui_test::renderComponent (view, &runs);
        int glyphs = 0;

        for (const auto& run : runs)
            if (run.colour == palette::textDim && std::abs (run.height - 12.5f) < 0.01f)
                glyphs += run.glyphs;

        return glyphs;
    };

    EXPECT_GE (dimTextRuns(), 17) << "No release notes yet.";
    view.entries = WhatsNew::readChangelog (changelog ({ { "0.4.0", "2026-01-01" } }));
    EXPECT_EQ (dimTextRuns(), 0);
}

//==============================================================================
TEST_F (UpdatesPageTest, ReleaseNotesComeFromTheUpdaterOrTheBuild)
{
    // The updater has no changelog yet, so the page shows the one built into the program.
    const auto builtIn = WhatsNew::readChangelog (settings::builtInChangelog());
    ASSERT_FALSE (builtIn.empty());
    EXPECT_EQ (page.whatsNew.entries.size(), builtIn.size());
    EXPECT_EQ (page.whatsNew.entries[0].notes[0].version, "0.5.0") << "the running version comes with its notes";

    set ([] (Updater& u) { u.changelog = changelog ({ { "0.6.0", "2027-01-02" } }); });
    ASSERT_EQ (page.whatsNew.entries.size(), 1u);
    EXPECT_EQ (page.whatsNew.entries[0].date, "2027-01-02");

    // A changelog that cannot be read still takes the place of the built-in one: the list becomes
    // empty rather than falling back.
    set ([] (Updater& u) { u.changelog = "not json"; });
    EXPECT_TRUE (page.whatsNew.entries.empty());
    EXPECT_EQ (page.whatsNew.getHeight(), 36 + 24 + 18);
    ui_test::writeScreenshot (renderPage (page, 700), "updates_page_no_release_notes.png");
}

TEST_F (UpdatesPageTest, ShowEarlierChanges)
{
    // Three dates, of which the view shows two until it is expanded.
    set ([] (Updater& u) {
        u.changelog = changelog ({ { "0.6.0", "2027-01-02" }, { "0.5.0", "2026-12-10" }, { "0.4.0", "2026-09-22" } });
    });

    auto& view = page.whatsNew;
    auto& button = view.showEarlierButton;
    const auto cardsBottom = page.sections[0].cardBounds.getBottom();
    EXPECT_EQ (view.getBounds().getTopLeft(), juce::Point<int> (24, cardsBottom + 22));
    EXPECT_EQ (view.getWidth(), 650);

    // The notes differ only in the version within their titles, so one height serves for all of
    // them. The text is 136 narrower than the view.
    const auto noteHeight = view.noteHeight (view.entries[0].notes[0], 650 - 136);
    // Each entry takes 70 besides its note. The 50 is the button's share: a gap of 22 and its
    // height of 28.
    EXPECT_EQ (view.getHeight(), 36 + 2 * (70 + noteHeight) + 50 + 18);
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (18, 36 + 2 * (70 + noteHeight) + 22, 170, 28));
    EXPECT_EQ (page.getHeight(), view.getBottom() + 24);
    ui_test::writeScreenshot (renderPage (page, 700), "updates_page_release_notes.png");

    button.triggerClick();
    // triggerClick is delivered through the message loop, so the view is not expanded until the
    // loop has run.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return view.expanded; }, 2000));
    EXPECT_FALSE (button.isVisible());
    // The third entry comes in and the button's 50 goes away; the page must grow with the view, as
    // the next line checks.
    EXPECT_EQ (view.getHeight(), 36 + 3 * (70 + noteHeight) + 18);
    EXPECT_EQ (page.getHeight(), view.getBottom() + 24);

    // A rebuild with the same notes keeps them expanded.
    page.rebuild();
    layout();
    EXPECT_TRUE (view.expanded);
    ui_test::writeScreenshot (renderPage (page, 700), "updates_page_release_notes_expanded.png");
}

} // namespace vesperine::settings_test
