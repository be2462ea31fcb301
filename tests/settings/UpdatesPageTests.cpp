/*
 * Puts an Updater into chosen states and checks what the Updates page makes of them: row texts,
 * colours, help, buttons, positions and painted shapes. The tests change the Updater through the
 * fixture's set(), which holds its lock for the change and then rebuilds and lays out the page, so
 * rows are read after that call. Painting is checked by drawing the page into a FillRecorder and
 * looking shapes up by colour. The tests that click a control run the message loop instead, since
 * the page then has to react on its own. Last-check texts depend on the fixed clock and on UTC.
 */
#include "UpdatesPageTestKit.h"

#include "services/UpdateFiles.h"
#include "ui/settings/PageTexts.h"
#include "ui/settings/Pill.h"

namespace vesperine::settings_test
{

using settings::DownloadBarPainter;
using settings::PillPainter;
using wendmoor::Updater;

namespace
{
const juce::String readyHelp = "Runs the installer. Your DAW uses the new version the next time it loads "
                               "Vesperine; the app, the next time it opens.";
const juce::String startedHelp = "Your DAW uses it the next time it loads Vesperine; the app, the next time it "
                                 "opens.";
const juce::String serviceFailure = "The update service didn't answer. Vesperine will try again tomorrow.";

/** Puts every field the Status row reads back to a state never checked. */
void resetUpdater (Updater& u)
{
    u.state = Updater::idle;
    u.newestVersion = {};
    u.latest = {};
    u.statusMessage = {};
    u.lastCheck = 0;
    u.lastUnanswered = 0;
    u.progress = 0.0f;
}
} // namespace

TEST_F (UpdatesPageTest, TheRowsOfThePage)
{
    // The status cases rely on this version: against 0.5.0, a latest version of 0.6.0 is offered
    // for download and 0.5.0 itself is up to date.
    ASSERT_EQ (wendmoor::currentVersion(), "0.5.0");
    ASSERT_EQ (page.sections.size(), 1u);

    const auto& rows = page.sections[0].rows;
    // Stops the test here if a row is missing, because the rows are indexed up to 3 below.
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (page.title, "Updates");
    EXPECT_TRUE (page.sections[0].title.isEmpty());
    EXPECT_EQ (rows[0].label, "Current version");
    EXPECT_EQ (rows[0].value, "v0.5.0");
    EXPECT_EQ (rows[1].label, "Status");
    EXPECT_EQ (rows[2].label, "Automatic updates");
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas;
    // decltype gives the list the row's own vector type.
    EXPECT_EQ (rows[2].controls, (decltype (rows[2].controls) { { &page.automaticSwitch, 34 } }));
    EXPECT_EQ (rows[3].label, "Last checked");
    EXPECT_EQ (rows[3].controls, (decltype (rows[3].controls) { { &page.checkButton, 150 } }));
    // Both controls end at x = 658 (508 + 150 and 624 + 34), 42 short of the page's width of 700.
    // The button sits 44 lower than the switch, in the next row.
    EXPECT_EQ (page.checkButton.getBounds(), juce::Rectangle<int> (508, 206, 150, 28));
    EXPECT_EQ (page.automaticSwitch.getBounds(), juce::Rectangle<int> (624, 162, 34, 28));
}

// Runs one table through the Status row, the check button and the Last checked note. Each case
// gives only the fields that differ from a freshly reset Updater, so the order of the cases
// doesn't matter.
TEST_F (UpdatesPageTest, TheStatusRowInEachState)
{
    struct Case
    {
        const char* name;
        std::function<void (Updater&)> setUp;
        // When this is empty the row must have no value text, and valueColour is then not
        // compared.
        juce::String value;
        juce::Colour valueColour;
        juce::String help;
        // An empty pill text means that the row must not be painted by a PillPainter; another
        // painter, such as the download bar, is still allowed.
        juce::String pill;
        juce::Colour pillColour, pillFill;
        juce::String action; // empty: no action button
        int actionWidth;
        bool checkEnabled;
    };

    // Only ten hours and a minute before the fixture's clock, but on the previous calendar day, so
    // the note has to read "Yesterday, 23:59".
    const auto yesterday = (double) utc (2025, 3, 3, 23, 59).toMilliseconds();
    const auto good = palette::good, goodTint = palette::goodTint;

    // The latest version counts for more than the state in two places: 0.6.0 is offered even in
    // the upToDate state, and an idle Updater with an earlier check and a latest of 0.5.0 reads
    // "Up to date". The second failed case sets lastCheck one day (86400000 ms) before
    // lastUnanswered, so that the two times would give different notes.
    const Case cases[] = {
        { "never_checked", [] (Updater&) {}, "Not checked yet", palette::textDim, {}, {}, {}, {}, {}, 0, true },
        { "checking", [] (Updater& u) { u.state = Updater::checking; }, juce::String::fromUTF8 ("Checking\xe2\x80\xa6"), palette::textMuted, {}, {}, {}, {}, {}, 0, false },
        { "available", [=] (Updater& u) { u.latest = "0.6.0"; u.lastCheck = yesterday; }, {}, {}, {}, "v0.6.0 available", palette::accentHover, palette::accentTint, "Download", 100, true },
        { "newer_in_up_to_date_state", [=] (Updater& u) { u.state = Updater::upToDate; u.latest = "0.6.0"; }, {}, {}, {}, "v0.6.0 available", palette::accentHover, palette::accentTint, "Download", 100, true },
        { "up_to_date", [=] (Updater& u) { u.state = Updater::upToDate; u.latest = "0.5.0"; u.lastCheck = yesterday; }, {}, {}, {}, "Up to date", good, goodTint, {}, 0, true },
        { "checked_in_an_earlier_run", [=] (Updater& u) { u.latest = "0.5.0"; u.lastCheck = yesterday; }, {}, {}, {}, "Up to date", good, goodTint, {}, 0, true },
        { "downloading", [] (Updater& u) { u.state = Updater::downloading; u.newestVersion = "0.6.0"; u.progress = 0.43f; }, {}, {}, {}, {}, {}, {}, {}, 0, false },
        { "ready", [] (Updater& u) { u.state = Updater::readyToInstall; u.newestVersion = "0.6.0"; u.latest = "0.6.0"; }, {}, {}, readyHelp, "v0.6.0 ready", good, goodTint, "Install update", 120, true },
        { "installer_started", [] (Updater& u) { u.state = Updater::installerStarted; u.newestVersion = "0.6.0"; }, {}, {}, startedHelp, "v0.6.0 installed", good, goodTint, {}, 0, false },
        { "failed", [=] (Updater& u) { u.state = Updater::failed; u.statusMessage = serviceFailure; u.lastUnanswered = yesterday; }, "The update service didn't answer.", palette::warn, serviceFailure, {}, {}, {}, {}, 0, true },
        { "failed_after_an_answered_check", [=] (Updater& u) { u.state = Updater::failed; u.statusMessage = serviceFailure; u.lastCheck = yesterday - 86400000.0; u.lastUnanswered = yesterday; }, "The update service didn't answer.", palette::warn, serviceFailure, {}, {}, {}, {}, 0, true },
        { "installing", [] (Updater& u) { u.state = Updater::installing; }, {}, {}, {}, {}, {}, {}, {}, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resets and sets up under one hold of the lock, so the page is rebuilt once, from the
        // finished state, and nothing is left over from the previous case.
        set ([&] (Updater& u) { resetUpdater (u); c.setUp (u); });
        // Fetched anew in each pass and after set(), because the reference points into
        // page.sections, which a rebuild may refill.
        const auto& row = statusRow();

        EXPECT_EQ (row.value, c.value);
        if (c.value.isNotEmpty())
        {
            EXPECT_EQ (row.valueColour, c.valueColour);
        }
        EXPECT_EQ (row.help, c.help);

        // target() gives a null pointer unless the stored painter is exactly a PillPainter, so
        // this tells a pill from a download bar and from no painter at all.
        const auto* pill = row.painter.target<PillPainter>();
        EXPECT_EQ (pill != nullptr, c.pill.isNotEmpty());

        if (pill != nullptr)
        {
            EXPECT_EQ (pill->text, c.pill);
            EXPECT_EQ (pill->textColour, c.pillColour);
            EXPECT_EQ (pill->fill, c.pillFill);
        }

        if (c.action.isNotEmpty())
        {
            // Has to hold before controls[0] is read.
            ASSERT_EQ (row.controls.size(), 1u);
            EXPECT_EQ (row.controls[0].first, &page.actionButton);
            EXPECT_EQ (row.controls[0].second, c.actionWidth);
            EXPECT_EQ (page.actionButton.getButtonText(), c.action);
            EXPECT_TRUE (page.actionButton.isVisible());
            EXPECT_TRUE (page.actionButton.isEnabled());
        }
        else
        {
            EXPECT_TRUE (row.controls.empty());
            EXPECT_FALSE (page.actionButton.isVisible());
        }

        EXPECT_EQ (page.checkButton.isEnabled(), c.checkEnabled);
        // The note never says "not yet" beside a check that went unanswered.
        const auto [checkedBefore, unanswered] = [&] {
            // The two times are copied out under the lock, which is released when the lambda
            // returns, before the comparisons run.
            const juce::ScopedLock sl (updater.lock);
            return std::pair { updater.lastCheck > 0, updater.lastUnanswered > 0 };
        }();
        // An unanswered check takes precedence over an answered one. In
        // failed_after_an_answered_check the answered check was on 2 March and the unanswered one
        // on 3 March, and the note must show the later one, with "no answer".
        EXPECT_EQ (lastCheckedRow().note, unanswered ? "Yesterday, 23:59, no answer" : checkedBefore ? "Yesterday, 23:59"
                                                                                                     : "Not yet");

        // Writes a picture of the page for viewing; nothing is compared with it. The case name in
        // the file name keeps the pictures apart.
        ui_test::writeScreenshot (renderPage (page, 700), "updates_page_" + juce::String (c.name) + ".png");
    }
}

TEST_F (UpdatesPageTest, ThePillEndsAtTheValueAreaLeftOfTheButton)
{
    set ([] (Updater& u) { u.latest = "0.6.0"; });

    const auto area = settings::Page::valueArea (statusRow());
    // The button starts at 558, so 8 pixels stay free between the value area and the button.
    EXPECT_EQ (area.getRight(), 550);
    EXPECT_EQ (page.actionButton.getBounds(), juce::Rectangle<int> (558, statusRow().bounds.getY() + 8, 100, 28));

    juce::Image image (juce::Image::ARGB, 700, page.getHeight(), true);
    FillRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        // Calls paint() directly, which draws the page without its child components, so the
        // buttons' own fills don't reach the recorder.
        page.paint (g);
    }

    const auto pills = recorder.fillsOf (palette::accentTint);
    ASSERT_EQ (pills.size(), 1u);
    EXPECT_NEAR (pills[0].getRight(), 550.0f, 0.01f);
    EXPECT_NEAR (pills[0].getCentreY(), (float) statusRow().bounds.getCentreY(), 0.01f);
    EXPECT_NEAR (pills[0].getHeight(), 22.0f, 0.01f);
    // The pill is as wide as its text in the given font plus 16, so it grows with the version
    // number while its right edge stays in place.
    EXPECT_NEAR (pills[0].getWidth(),
                 textWidth (page.fonts->font (11.5f, 500), "v0.6.0 available") + 16.0f, 0.01f);
}

TEST_F (UpdatesPageTest, TheDownloadBar)
{
    // Zero is a case of its own: the text then has no percentage and the bar no visible fill.
    for (const auto progress : { 0.0f, 0.43f })
    {
        SCOPED_TRACE (progress);
        set ([&] (Updater& u) { u.state = Updater::downloading; u.newestVersion = "0.6.0"; u.progress = progress; });

        const auto* bar = statusRow().painter.target<DownloadBarPainter>();
        // Without this check a row painted by anything else would lead to a null pointer being
        // used below.
        ASSERT_NE (bar, nullptr);

        const auto area = settings::Page::valueArea (statusRow());
        EXPECT_EQ (area.getWidth(), 280) << "no controls in the row";
        const auto parts = bar->layout (area);
        // The track is 120 wide and 4 high, starting 2 above the area's centre line. Together with
        // the text's 148 it leaves 12 of the area's 280.
        EXPECT_EQ (parts.track, juce::Rectangle<float> (538.0f, (float) area.getCentreY() - 2.0f, 120.0f, 4.0f));
        EXPECT_EQ (parts.textArea, area.withWidth (148));

        // The painted fill, as the page draws it.
        juce::Image image (juce::Image::ARGB, 700, page.getHeight(), true);
        FillRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            page.paint (g);
        }

        const auto accentFills = recorder.fillsOf (palette::accent);

        if (progress == 0.0f)
        {
            // No fill at all passes as well as a fill of zero width, since the loop then has
            // nothing to compare.
            EXPECT_EQ (parts.text, juce::String::fromUTF8 ("Downloading v0.6.0\xe2\x80\xa6"));
            for (const auto& fill : accentFills)
                EXPECT_LT (fill.getWidth(), 0.001f);
        }
        else
        {
            EXPECT_EQ (parts.text, juce::String::fromUTF8 ("Downloading v0.6.0\xe2\x80\xa6 43%"));
            ASSERT_EQ (accentFills.size(), 1u);
            // 43% of the 120 wide track is 51.6, measured from the track's left edge at 538.
            EXPECT_NEAR (accentFills[0].getWidth(), 51.6f, 0.001f);
            EXPECT_NEAR (accentFills[0].getX(), 538.0f, 0.001f);
        }
    }

    // Halves go to the even neighbour.
    EXPECT_TRUE ((DownloadBarPainter { page.fonts, "1", 0.125f }.layout ({ 0, 0, 280, 44 }).text.endsWith (" 12%")));
    // Both fractions are exact in binary, so these are true halves: 12.5 goes down to 12 and 37.5
    // goes up to 38.
    EXPECT_TRUE ((DownloadBarPainter { page.fonts, "1", 0.375f }.layout ({ 0, 0, 280, 44 }).text.endsWith (" 38%")));
}

TEST (LastCheckText, TodayYesterdayOrTheDate)
{
    // The times below are built as UTC but written out as local time, so the expected hours hold
    // only once the time zone has been set.
    ASSERT_TRUE (inUtc);
    // juce::Time counts months from 0, hence the subtraction; the table can then use calendar
    // months.
    const auto at = [] (int y, int mo, int d, int h, int mi) { return juce::Time (y, mo - 1, d, h, mi, 0, 0, false); };

    struct Case
    {
        juce::Time when, now;
        const char* text;
    };
    // The calendar day decides, not the hours passed: midnight on 31 December is still "Yesterday"
    // 24 and a half hours later, across the change of year. Hours and minutes have two digits, the
    // day of the month has no leading zero.
    const Case cases[] = {
        { at (2025, 3, 4, 9, 5), at (2025, 3, 4, 10, 0), "Today, 09:05" },
        { at (2025, 3, 3, 23, 59), at (2025, 3, 4, 10, 0), "Yesterday, 23:59" },
        { at (2025, 3, 2, 23, 59), at (2025, 3, 4, 10, 0), "2 Mar 2025, 23:59" },
        { at (2024, 12, 31, 0, 0), at (2025, 1, 1, 0, 30), "Yesterday, 00:00" },
        { at (2024, 1, 1, 8, 5), at (2025, 6, 1, 12, 0), "1 Jan 2024, 08:05" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (settings::lastCheckText ((double) c.when.toMilliseconds(), c.now), c.text) << c.text;
}

TEST_F (UpdatesPageTest, TheLastCheckedRowUsesThePagesClock)
{
    set ([this] (Updater& u) { u.lastCheck = (double) utc (2024, 1, 1, 8, 5).toMilliseconds(); });
    EXPECT_EQ (lastCheckedRow().note, "1 Jan 2024, 08:05");

    // Only the clock moves and the Updater stays as it was. The note changes with the rebuild,
    // since the page asks its clock again there.
    now = utc (2024, 1, 2, 7, 0);
    page.rebuild();
    EXPECT_EQ (lastCheckedRow().note, "Yesterday, 08:05");
}

//==============================================================================
TEST_F (UpdatesPageTest, TheAutomaticSwitchIsKeptInTheStateFile)
{
    ASSERT_TRUE (page.automaticSwitch.getToggleState());
    EXPECT_TRUE (page.sections[0].rows[2].help.startsWith ("Vesperine checks once a day"));

    page.automaticSwitch.triggerClick();
    // triggerClick() only posts the click, so the switch changes once the message loop runs; the
    // wait gives up after two seconds.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! page.automaticSwitch.getToggleState(); }, 2000));

    {
        const juce::ScopedLock sl (updater.lock);
        EXPECT_FALSE (updater.automatic);
    }

    // The file lies in the fixture's temporary home folder, so no real settings are touched.
    const auto file = home.dataFolder().getChildFile (wendmoor::updateFiles::stateFileName);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (wendmoor::loadUpdateState (file).automatic);
    // The test calls no rebuild after the click, so the new help text shows that the page renewed
    // its rows itself.
    EXPECT_EQ (page.sections[0].rows[2].help, "Vesperine checks only when you press Check for updates.");
}

TEST_F (UpdatesPageTest, DownloadAndCheckForUpdatesStartACheck)
{
    // No update service is configured, so every check ends at once in the
    // service failure, which the page learns of through a change message.
    for (auto* button : { &page.actionButton, &page.checkButton })
    {
        SCOPED_TRACE (button->getButtonText());
        // Brings the Download button back for the second pass, after the first has ended in a
        // failure. The status value is empty in this state, which the wait below depends on.
        set ([] (Updater& u) { resetUpdater (u); u.latest = "0.6.0"; });
        ASSERT_EQ (page.actionButton.getButtonText(), "Download");

        button->triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return statusRow().value.isNotEmpty(); }, 10000));
        EXPECT_EQ (statusRow().value, "The update service didn't answer.");
        EXPECT_EQ (statusRow().valueColour, palette::warn);
        // A failed check must leave the way open for another one.
        EXPECT_TRUE (page.checkButton.isEnabled());
        EXPECT_FALSE (page.actionButton.isVisible());
    }
}

} // namespace vesperine::settings_test
