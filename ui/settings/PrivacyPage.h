#pragma once

#include "ui/settings/SettingsPage.h"
#include "ui/settings/Switch.h"

namespace vesperine::settings
{

/** The Settings page that tells what stays on this computer and what the
    product sends. In the standalone program it holds the crash-report switch,
    which takes effect at once (crashReportsConsent) and is remembered in
    "privacy.json"; inside a DAW the DAW's own crash handling applies and the
    page only says so. Message thread only.
*/
class PrivacyPage final : public Page
{
public:
    PrivacyPage();
    ~PrivacyPage() override;

    /** "Your audio" and "What Vesperine sends"; the crash-report row holds the
        switch only while a standalone shell exists.
    */
    void rebuild() override;

    /** The switch's handler: the consent changes at once, then the choice is
        written to "privacy.json" (a file that cannot be written changes
        nothing for this run and is not shown to the user).
    */
    void onCrashReportsChanged();

    Switch crashReportsSwitch;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivacyPage)
};

/** Writes the user's crash-report choice to "privacy.json" as
    {"crashReports": <allowed>}, creating its folders; false when the file
    could not be written.
*/
bool writeCrashReportChoice (bool allowed);

} // namespace vesperine::settings
