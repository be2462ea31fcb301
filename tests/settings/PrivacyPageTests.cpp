// The Privacy page: the crash-report row inside a DAW and in the standalone
// program, the privacy file it writes and the consent that holds at once.

#include "OverlayTestKit.h"

#include "services/VersionAndFolders.h"
#include "ui/settings/PrivacyPage.h"

namespace vesperine::settings_test
{
namespace
{
class PrivacyPageTest : public ::testing::Test
{
protected:
    PrivacyPageTest() { crashReportsConsent = -1; }
    ~PrivacyPageTest() override { crashReportsConsent = -1; }

    static const settings::Row& crashRow (const settings::Page& page) { return page.sections.at (1).rows.at (1); }

    /** Flips the switch as a click does, and lets the click arrive. */
    static void click (settings::PrivacyPage& page)
    {
        const auto before = page.crashReportsSwitch.getToggleState();
        page.crashReportsSwitch.triggerClick();
        test::runMessageLoopUntil ([&] { return page.crashReportsSwitch.getToggleState() != before; }, 2000);
    }

    static juce::String privacyText() { return wendmoor::privacyFile().loadFileAsString(); }

    test::TempHome home;
};
} // namespace

TEST_F (PrivacyPageTest, InsideADawThereIsNoSwitchAndNoFile)
{
    ASSERT_EQ (appShell, nullptr);
    settings::PrivacyPage page;
    page.setSize (700, page.layoutRows (700));

    ASSERT_EQ (page.sections.size(), 2u);
    EXPECT_EQ (page.sections[0].title, "Your audio");
    EXPECT_EQ (page.sections[1].title, "What Vesperine sends");
    EXPECT_EQ (crashRow (page).label, "Send crash reports");
    EXPECT_EQ (crashRow (page).value, "Not inside a DAW");
    EXPECT_EQ (crashRow (page).valueColour, palette::textDim);
    EXPECT_TRUE (crashRow (page).controls.empty());
    EXPECT_FALSE (page.crashReportsSwitch.isVisible());
    EXPECT_TRUE (crashRow (page).help.startsWith (juce::String::fromUTF8 ("Inside a DAW, the DAW\u2019s own")));
    EXPECT_FALSE (wendmoor::privacyFile().exists());
}

TEST_F (PrivacyPageTest, TheSwitchWritesTheChoiceAndTheConsentHoldsAtOnce)
{
    FakeShell shell;
    settings::PrivacyPage page;
    auto layouts = 0;
    page.onLayoutChanged = [&] { ++layouts; };
    page.setSize (700, page.layoutRows (700));

    // No file: consent given, the switch on and shown.
    EXPECT_TRUE (page.crashReportsSwitch.getToggleState());
    EXPECT_TRUE (page.crashReportsSwitch.isVisible());
    EXPECT_EQ (crashReportsConsent.load(), 1);

    click (page);
    EXPECT_EQ (crashReportsConsent.load(), 0);
    EXPECT_FALSE (crashReportsAllowed());
    EXPECT_EQ (privacyText(), "{\r\n  \"crashReports\": false\r\n}");
    EXPECT_EQ (layouts, 1);

    click (page);
    EXPECT_EQ (crashReportsConsent.load(), 1);
    EXPECT_EQ (privacyText(), "{\r\n  \"crashReports\": true\r\n}");

    // A new page (a later run) reads the file back.
    click (page);
    crashReportsConsent = -1;
    settings::PrivacyPage later;
    EXPECT_FALSE (later.crashReportsSwitch.getToggleState());
}

TEST_F (PrivacyPageTest, TheLabelsTooltipIsTheVariantsHelp)
{
    for (const auto standalone : { false, true })
    {
        std::unique_ptr<FakeShell> shell (standalone ? new FakeShell() : nullptr);
        settings::PrivacyPage page;
        page.setSize (700, page.layoutRows (700));
        const auto& row = crashRow (page);
        const auto expectedStart = standalone ? "If Vesperine itself fails" : "Inside a DAW";

        const auto tip = page.tooltipAt (row.labelBounds.getCentre());
        EXPECT_TRUE (tip.startsWith (juce::String ("Send crash reports\n") + expectedStart)) << tip;
        EXPECT_EQ (tip, "Send crash reports\n" + row.help);
        EXPECT_TRUE (row.help.containsChar (0x2019)) << "typographic apostrophe";
        EXPECT_TRUE (page.tooltipAt (row.bounds.getTopRight().translated (-20, 10)).isEmpty());
    }
}

TEST_F (PrivacyPageTest, AFileThatCannotBeWrittenKeepsTheChoiceForThisRun)
{
    // The product folder's place is taken by a file, so no folder can be made
    // there (a permission bit would not stop a test running as root).
    const auto blocked = home.dataFolder();
    ASSERT_TRUE (blocked.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));

    FakeShell shell;
    settings::PrivacyPage page;
    page.setSize (700, page.layoutRows (700));
    const auto rowsBefore = page.sections[1].rows.size();

    click (page);
    EXPECT_EQ (crashReportsConsent.load(), 0);
    EXPECT_FALSE (crashReportsAllowed());
    EXPECT_FALSE (wendmoor::privacyFile().exists());
    EXPECT_EQ (page.sections[1].rows.size(), rowsBefore) << "nothing is shown to the user";
    EXPECT_FALSE (page.crashReportsSwitch.getToggleState());
}

} // namespace vesperine::settings_test
