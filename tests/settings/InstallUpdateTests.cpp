/*
 * Presses the install button of an Updates page whose updater already holds a finished download,
 * with a shell script in the installer's place. The fixture writes the script and fills the
 * updater's fields to match it; a test may then spoil either before the press. The page's status
 * row tells how the press ended, and a file written by the script tells whether it ran and with
 * which arguments.
 */
#include "UpdatesPageTestKit.h"

namespace vesperine::settings_test
{

using settings::PillPainter;
using wendmoor::Updater;

namespace
{
/** An Updates page whose Updater holds a verified installer: a script that
    records its arguments and its own path.
*/
class InstallUpdateTest : public UpdatesPageTest
{
protected:
    InstallUpdateTest()
    {
        prepareInstaller();
    }

    /** Writes the installer and makes it the verified one, ready to start. */
    void prepareInstaller()
    {
        // The script prints its argument count, each argument in brackets and its own path to a
        // temporary file, then renames that file. The test waits for record.txt to exist, so it
        // must not appear half written.
        const auto script = "#!/bin/sh\n"
                            "# padding\n"
                            "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$0\"; } > '"
                          + record().getFullPathName() + ".tmp'\n"
                                                         "mv '"
                          + record().getFullPathName() + ".tmp' '" + record().getFullPathName() + "'\n";
        installer().getParentDirectory().createDirectory();
        // Plain \n endings keep the file's bytes equal to body, from which the size and hash below
        // are taken; JUCE's default is \r\n.
        installer().replaceWithText (script, false, false, "\n");

        const auto body = script.toStdString();
        set ([&] (Updater& u) {
            u.state = Updater::readyToInstall;
            u.statusMessage = {};
            u.newestVersion = "0.6.0";
            u.latest = "0.6.0";
            u.installerPath = installer().getFullPathName();
            u.sha256 = test::sha256Of (body);
            u.size = (juce::int64) body.size();
        });
    }

    juce::File installer() const { return home.dataFolder().getChildFile ("Updates/Vesperine Setup 0.6.0.sh"); }
    juce::File record() const { return home.root.getChildFile ("record.txt"); }

    /** Presses "Install update" and waits for the page to show the outcome. */
    void pressInstall()
    {
        ASSERT_EQ (page.actionButton.getButtonText(), "Install update");
        page.actionButton.triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            // A row without a pill ends the wait too, so a failure shown as plain text does not
            // run into the timeout.
            const auto* pill = statusRow().painter.target<PillPainter>();
            return pill == nullptr || pill->text != "v0.6.0 ready";
        },
                                                10000));
    }
};
} // namespace

TEST_F (InstallUpdateTest, TheInstallerStartsWithTheSilentSwitchAlone)
{
    pressInstall();

    EXPECT_EQ (updater.state, Updater::installerStarted);
    const auto* pill = statusRow().painter.target<PillPainter>();
    ASSERT_NE (pill, nullptr);
    EXPECT_EQ (pill->text, "v0.6.0 installed");
    EXPECT_FALSE (page.checkButton.isEnabled());
    ui_test::writeScreenshot (renderPage (page, 700), "updates_page_after_install.png");

    // The installer runs on its own; its record is the only sign of it.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return record().existsAsFile(); }, 30000));
    juce::StringArray lines;
    lines.addLines (record().loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.joinIntoString ("|"), "1|[/S]|" + installer().getFullPathName());
}

TEST_F (InstallUpdateTest, AMissingOrChangedInstallerNeverStarts)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "missing", [this] { installer().deleteFile(); } },
        { "changed since download", [this] {
             // One letter changes case inside a shell comment: the script would still run and its
             // size still fits, so the hash alone gives the change away.
             installer().replaceWithText (installer().loadFileAsString().replace ("# padding", "# paddinG"), false,
                                          false, "\n");
         } },
        { "no installer named", [this] { set ([] (Updater& u) { u.installerPath = {}; }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Undoes the damage and the failed state left by the case before.
        prepareInstaller();
        c.change();

        pressInstall();
        EXPECT_EQ (updater.state, Updater::failed);
        EXPECT_EQ (statusRow().value, "The installer didn't start.");
        EXPECT_EQ (statusRow().valueColour, palette::warn);
        EXPECT_TRUE (page.checkButton.isEnabled());

        // Gives a script started by mistake time to leave its record before the check.
        test::runMessageLoopFor (200);
        EXPECT_FALSE (record().exists());
    }
}

} // namespace vesperine::settings_test
