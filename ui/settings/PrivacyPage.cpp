/*
 * Fills the privacy page's rows and turns a click on the crash-report switch into a changed
 * consent and a saved file. The constructor wires the switch and calls rebuild; a click runs
 * onCrashReportsChanged, which sets the consent, writes the file, rebuilds the rows and asks for a
 * new layout. Whether appShell is set decides if the crash row holds the switch or a plain text.
 * The switch is a member and the rows only point to it, so it outlives each rebuild.
 */
#include "ui/settings/PrivacyPage.h"

#include "platform/ThreadRules.h"
#include "ui/shell/AppShell.h"
#include "services/CrashConsent.h"
#include "services/VersionAndFolders.h"

namespace vesperine::settings
{

namespace
{
const juce::String audioHelp = juce::String::fromUTF8 (
    "Everything Vesperine measures, plays and loads stays on this computer: the plugins you test, their "
    "settings and your audio files.");
const juce::String standaloneCrashHelp = juce::String::fromUTF8 (
    "If Vesperine itself fails, a report is sent so it can be fixed: where in Vesperine it failed, its version "
    "and your operating system. Your home folder\u2019s path, audio files\u2019 names and anything labelled as "
    "a key or token are taken out, and no audio, memory or plugin settings are ever included. A plugin "
    "you\u2019re testing crashing the test bench is never reported. Switching it takes effect at once.");
const juce::String dawCrashHelp = juce::String::fromUTF8 (
    "Inside a DAW, the DAW\u2019s own crash handling applies: Vesperine never takes it over. The standalone app "
    "sends crash reports, and has this switch.");
const juce::String feedbackHelp = juce::String::fromUTF8 (
    "Send feedback (the speech bubble in the header) sends what you type, with Vesperine\u2019s version and "
    "your operating system. It sends whether or not crash reports are on: that switch is about what "
    "Vesperine sends on its own.");

// Makes a row of text only. Without help, the row gets neither a "?" mark nor a tooltip.
Row valueRow (const juce::String& label, const juce::String& value, const juce::String& help = {})
{
    Row row;
    row.label = label;
    row.value = value;
    row.help = help;
    return row;
}
} // namespace

bool writeCrashReportChoice (bool allowed)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("crashReports", allowed);
    // The var takes a counted reference to the object, which is freed with it, so nothing here
    // deletes the object.
    const juce::var choice (object);

    const auto file = wendmoor::privacyFile();

    // createDirectory also succeeds when the folder is already there.
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // The text goes to a temporary file that then replaces the old one, so a failed write leaves
    // the earlier choice in place. The two false arguments mean UTF-8 without a byte order mark.
    return file.replaceWithText (juce::JSON::toString (choice), false, false, "\r\n");
}

//==============================================================================
PrivacyPage::PrivacyPage()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    title = "Privacy";
    components.push_back (&crashReportsSwitch);
    // Added hidden: layoutRows goes through components and shows the switch only when a row holds
    // it.
    addChildComponent (crashReportsSwitch);

    crashReportsSwitch.setToggleState (crashReportsAllowed(), juce::dontSendNotification);
    crashReportsSwitch.onClick = [this] { onCrashReportsChanged(); };

    rebuild();
}

PrivacyPage::~PrivacyPage() = default;

void PrivacyPage::rebuild()
{
    // The new rows have no bounds until layoutRows runs again, so a rebuild of a visible page must
    // be followed by a layout.
    sections.clear();

    Section audio;
    audio.title = "Your audio";
    audio.rows.push_back (valueRow ("Audio processing", "On this computer", audioHelp));
    audio.rows.push_back (valueRow ("Audio in reports", "Never sent"));
    sections.push_back (std::move (audio));

    Section sends;
    sends.title = "What Vesperine sends";
    sends.rows.push_back (valueRow ("Usage statistics", "None collected"));

    Row crash;
    crash.label = "Send crash reports";

    // Only the standalone program reports its own crashes; inside a DAW there
    // is nothing to switch.
    if (appShell != nullptr)
    {
        // Without dontSendNotification, setting the state would count as a click, and the handler
        // would write the file and rebuild again.
        crashReportsSwitch.setToggleState (crashReportsAllowed(), juce::dontSendNotification);
        // 34 is the width the switch gets in the value column.
        crash.controls.push_back ({ &crashReportsSwitch, 34 });
        crash.help = standaloneCrashHelp;
    }
    else
    {
        crash.value = "Not inside a DAW";
        crash.valueColour = palette::textDim;
        crash.help = dawCrashHelp;
    }

    sends.rows.push_back (std::move (crash));
    sends.rows.push_back (valueRow ("Feedback", "Only what you send", feedbackHelp));
    sections.push_back (std::move (sends));
}

void PrivacyPage::onCrashReportsChanged()
{
    const auto allowed = crashReportsSwitch.getToggleState();

    // The choice holds for this run at once, whatever happens to the file.
    crashReportsConsent.exchange (allowed ? 1 : 0);

    // A failed write is only logged, in debug builds; the consent set above still holds for this
    // run.
    if (! writeCrashReportChoice (allowed))
    {
        DBG ("The crash-report choice could not be written to " << wendmoor::privacyFile().getFullPathName());
    }

    rebuild();

    // The dialog sets this to its layoutPage, which gives the rebuilt rows their bounds. It is
    // null while no dialog has set it.
    if (onLayoutChanged != nullptr)
        onLayoutChanged();

    repaint();
}

} // namespace vesperine::settings
