#pragma once

#include "SettingsTestKit.h"

#include "services/VersionAndFolders.h"
#include "ui/settings/UpdatesPage.h"
#include "support/MessageLoop.h"

#include <cstdlib>
#include <ctime>

namespace vesperine::settings_test
{

/** The last-check texts are local time; whatever the environment, these
    tests read it as UTC.
*/
inline const bool inUtc = [] {
    ::setenv ("TZ", "UTC", 1);
    ::tzset();
    return true;
}();

/** An Updates page at width 700 on an Updater of its own (no update service
    configured), in a home folder of its own, at a fixed time: 4 March 2025,
    10:00 UTC.
*/
class UpdatesPageTest : public ::testing::Test
{
protected:
    UpdatesPageTest()
    {
        page.setLookAndFeel (&lookAndFeel);
        page.clock = [this] { return now; };
        page.onLayoutChanged = [this] { layout(); };
        page.rebuild();
        layout();
    }

    ~UpdatesPageTest() override
    {
        page.setLookAndFeel (nullptr);
    }

    static vesperine::ProductConfig config()
    {
        vesperine::ProductConfig c;
        c.name = "Vesperine";
        c.version = "0.5.0";
        c.envPrefix = "VESPERINE";
        return c;
    }

    /** Changes the Updater under its lock, then rebuilds and lays out the page
        as a change message would.
    */
    void set (const std::function<void (wendmoor::Updater&)>& change)
    {
        {
            const juce::ScopedLock sl (updater.lock);
            change (updater);
        }

        page.rebuild();
        layout();
    }

    void layout()
    {
        page.setSize (700, page.layoutRows (700));
    }

    const settings::Row& statusRow() const { return page.sections.at (0).rows.at (1); }
    const settings::Row& lastCheckedRow() const { return page.sections.at (0).rows.at (3); }

    static juce::Time utc (int year, int month, int day, int hours, int minutes)
    {
        return juce::Time (year, month - 1, day, hours, minutes, 0, 0, false);
    }

    test::TempHome home;
    wendmoor::Updater updater { config() };
    VesperineLookAndFeel lookAndFeel;
    settings::UpdatesPage page { updater };
    juce::Time now = utc (2025, 3, 4, 10, 0);
};

} // namespace vesperine::settings_test
