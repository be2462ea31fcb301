/*
 * Turns what the Updater holds into the rows of the updates page and passes clicks back to it.
 * rebuild() and statusRow() work on copies taken by look(), so the lock is held only while
 * copying. The handlers of the page's three controls and the change callback end in afterChange(),
 * which rebuilds the rows, has the dialog lay them out and then repaints. getExtraHeight() sizes
 * the release notes below the card, and its sums must match the bands that WhatsNew::paint()
 * draws.
 */
#include "ui/settings/UpdatesPage.h"

#include "ReleaseNotesData.h"
#include "platform/ThreadRules.h"
#include "services/VersionAndFolders.h"
#include "ui/settings/PageTexts.h"
#include "ui/settings/Pill.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine::settings
{

using wendmoor::Updater;

namespace
{
const juce::String automaticHelp = "Vesperine checks once a day and downloads a new version in the background. "
                                   "Nothing installs until you press Install update.";
const juce::String manualHelp = "Vesperine checks only when you press Check for updates.";
const juce::String readyHelp = "Runs the installer. Your DAW uses the new version the next time it loads "
                               "Vesperine; the app, the next time it opens.";
const juce::String startedHelp = "Your DAW uses it the next time it loads Vesperine; the app, the next time it "
                                 "opens.";

// DownloadBarPainter::layout() reserves 132 pixels at the right, this width plus a gap of 12, so
// the two numbers change together.
constexpr int barWidth = 120;

/** What the page reads of the Updater, taken under its lock at once. */
struct UpdaterView
{
    Updater::State state;
    juce::String newestVersion, latest, statusMessage, changelog;
    bool automatic;
    double lastCheck, lastUnanswered;
    float progress;
};

UpdaterView look (Updater& updater)
{
    UpdaterView view;

    {
        const juce::ScopedLock sl (updater.lock);
        view.state = updater.state;
        view.newestVersion = updater.newestVersion;
        view.latest = updater.latest;
        view.statusMessage = updater.statusMessage;
        view.changelog = updater.changelog;
        view.automatic = updater.automatic;
        view.lastCheck = updater.lastCheck;
        view.lastUnanswered = updater.lastUnanswered;
    }

    view.progress = updater.progress.load();
    return view;
}

// A waiting installer does not block another check. The button is disabled while checking,
// downloading or installing, and after the installer has started.
bool checkAllowed (Updater::State state)
{
    return state == Updater::idle || state == Updater::upToDate || state == Updater::readyToInstall
        || state == Updater::failed;
}
} // namespace

juce::String builtInChangelog()
{
    return juce::String::fromUTF8 (ReleaseNotesData::changelog_json, ReleaseNotesData::changelog_jsonSize);
}

//==============================================================================
UpdatesPage::UpdatesPage (Updater& u) : updater (u)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    updater.addChangeListener (this);

    setKind (actionButton, "primary");
    setKind (checkButton, "secondary");
    title = "Updates";

    for (auto* control : std::initializer_list<juce::Component*> { &automaticSwitch, &actionButton, &checkButton })
    {
        // layoutRows() shows only controls that a row lists, so each starts hidden, and must be in
        // components to be hidden again when its row drops it.
        components.push_back (control);
        addChildComponent (control);
    }

    // Kept out of components: no row lists it, so layoutRows() would hide it. getExtraHeight()
    // places it instead.
    addAndMakeVisible (whatsNew);

    {
        const juce::ScopedLock sl (updater.lock);
        automaticSwitch.setToggleState (updater.automatic, juce::dontSendNotification);
    }

    automaticSwitch.onClick = [this] { onAutomaticChanged(); };
    checkButton.onClick = [this] { onCheckClicked(); };
    actionButton.onClick = [this] { onInstallClicked(); };
    // Looks the page's callback up at the time of the call, since the dialog sets it after
    // construction. Expanding the notes leaves the rows as they are, so no rebuild is needed.
    whatsNew.onLayoutChanged = [this] {
        if (onLayoutChanged != nullptr)
            onLayoutChanged();
    };

    rebuild();
}

UpdatesPage::~UpdatesPage()
{
    updater.removeChangeListener (this);
}

//==============================================================================
void UpdatesPage::rebuild()
{
    const auto view = look (updater);
    sections.clear();

    Section section;

    Row version;
    version.label = "Current version";
    version.value = "v" + wendmoor::currentVersion();
    section.rows.push_back (version);

    section.rows.push_back (statusRow());

    Row automatic;
    automatic.label = "Automatic updates";
    automatic.help = view.automatic ? automaticHelp : manualHelp;
    // No notification, since a click message here would run onAutomaticChanged(), which saves the
    // state and rebuilds again.
    automaticSwitch.setToggleState (view.automatic, juce::dontSendNotification);
    automatic.controls.push_back ({ &automaticSwitch, 34 });
    section.rows.push_back (automatic);

    Row lastChecked;
    lastChecked.label = "Last checked";
    lastChecked.note = lastCheckedNote (view.lastCheck, view.lastUnanswered, clock());
    checkButton.setEnabled (checkAllowed (view.state));
    lastChecked.controls.push_back ({ &checkButton, 150 });
    section.rows.push_back (lastChecked);

    sections.push_back (std::move (section));

    // Parsed again only when the text changes, so that a rebuild keeps the
    // reader's "Show earlier changes".
    const auto notes = view.changelog.isNotEmpty() ? view.changelog : builtInChangelog();

    if (notes != whatsNew.source)
    {
        whatsNew.source = notes;
        whatsNew.entries = WhatsNew::readChangelog (notes);
    }
}

Row UpdatesPage::statusRow()
{
    const auto view = look (updater);
    auto& button = actionButton;

    Row row;
    row.label = "Status";

    // The painter gets its own copies and a share of the fonts, so it stays valid when the row is
    // copied or moved.
    const auto pill = [this] (juce::String text, juce::Colour textColour, juce::Colour fill) {
        return PillPainter { fonts, std::move (text), textColour, fill };
    };

    switch (view.state)
    {
        case Updater::checking:
            row.value = "Checking" + palette::ellipsis;
            row.valueColour = palette::textMuted;
            break;

        case Updater::downloading:
            row.painter = DownloadBarPainter { fonts, view.newestVersion, view.progress };
            break;

        case Updater::readyToInstall:
            button.setButtonText ("Install update");
            button.setEnabled (true);
            row.controls.push_back ({ &button, 120 });
            row.help = readyHelp;
            row.painter = pill ("v" + view.newestVersion + " ready", palette::good, palette::goodTint);
            break;

        case Updater::installerStarted:
            row.help = startedHelp;
            row.painter = pill ("v" + view.newestVersion + " installed", palette::good, palette::goodTint);
            break;

        case Updater::failed:
            // Shows the first sentence and leaves the whole message to the tooltip: "Download
            // failed. Try again later." reads "Download failed." A message without ". " is shown
            // in full.
            row.value = view.statusMessage.upToFirstOccurrenceOf (". ", true, false).trim();
            row.valueColour = palette::warn;
            row.help = view.statusMessage;
            break;

        case Updater::idle:
        case Updater::upToDate:
            // A known newer version comes first in both states, so one found earlier is still
            // offered. Otherwise idle with an earlier check counts as up to date, and only idle
            // without one reads "Not checked yet".
            if (view.latest.isNotEmpty() && wendmoor::compareVersions (view.latest, wendmoor::currentVersion()) > 0)
            {
                button.setButtonText ("Download");
                button.setEnabled (true);
                row.controls.push_back ({ &button, 100 });
                row.painter = pill ("v" + view.latest + " available", palette::accentHover, palette::accentTint);
            }
            else if (view.state == Updater::upToDate || view.lastCheck > 0)
            {
                row.painter = pill ("Up to date", palette::good, palette::goodTint);
            }
            else
            {
                row.value = "Not checked yet";
                row.valueColour = palette::textDim;
            }
            break;

        // Leaves the row with its label alone; no row lists the action button then, so
        // layoutRows() hides it.
        case Updater::installing:
        default:
            break;
    }

    return row;
}

int UpdatesPage::getExtraHeight (juce::Rectangle<int> area)
{
    const auto& entries = whatsNew.entries;
    // The heights mirror WhatsNew::paint(): 36 is the top inset of 16 plus the title's 20, and the
    // 70 per entry is 28 above the date, 26 for its band and 16 below. One entry with notes of 60
    // and 80 pixels gives 36 + 70 + 60 + 22 + 80 = 268, and 286 with the bottom margin of 18.
    auto h = 36;

    for (size_t e = 0; e < whatsNew.shownEntries(); ++e)
    {
        h += 70;

        // The 136 is two margins of 18 plus 100 for the tag column and its gap. paint() must wrap
        // at the same width, or the notes would be cut off or leave blank space.
        for (size_t n = 0; n < entries[e].notes.size(); ++n)
            h += whatsNew.noteHeight (entries[e].notes[n], area.getWidth() - 136) + (n > 0 ? 22 : 0);
    }

    const auto buttonShown = ! whatsNew.expanded && entries.size() > 2;
    whatsNew.showEarlierButton.setVisible (buttonShown);

    if (entries.empty())
        h += 24;

    if (buttonShown)
    {
        // In the coordinates of whatsNew: 22 pixels of space and the button's 28 make the 50 added
        // to the height.
        whatsNew.showEarlierButton.setBounds (18, h + 22, 170, 28);
        h += 50;
    }

    whatsNew.setBounds (area.getX(), area.getY(), area.getWidth(), h + 18);
    return h + 18;
}

//==============================================================================
void UpdatesPage::onAutomaticChanged()
{
    {
        const juce::ScopedLock sl (updater.lock);
        updater.automatic = automaticSwitch.getToggleState();
    }

    updater.saveState();
    afterChange();
}

void UpdatesPage::onCheckClicked()
{
    updater.checkNow();
    afterChange();
}

void UpdatesPage::onInstallClicked()
{
    bool ready;

    {
        const juce::ScopedLock sl (updater.lock);
        // Asks the Updater rather than going by the button's text, as the state may have moved on
        // since the button was set up.
        ready = updater.state == Updater::readyToInstall;
    }

    // The Updater checks the installer's size and digest once more and starts
    // it on its own thread (hashing a large file would stall the interface);
    // its change message brings the result here.
    if (ready)
        updater.startInstaller();
    else
        updater.checkNow();

    afterChange();
}

void UpdatesPage::changeListenerCallback (juce::ChangeBroadcaster*)
{
    afterChange();
}

void UpdatesPage::afterChange()
{
    // New rows have empty bounds until they are laid out, so the layout must follow the rebuild,
    // and the repaint comes last.
    rebuild();

    if (onLayoutChanged != nullptr)
        onLayoutChanged();

    repaint();
}

//==============================================================================
void PillPainter::operator() (juce::Graphics& g, juce::Rectangle<int> area) const
{
    drawPill (g, *fonts, text, textColour, fill, (float) area.getRight(),
              (float) area.getY() + (float) area.getHeight() * 0.5f, true);
}

DownloadBarPainter::Layout DownloadBarPainter::layout (juce::Rectangle<int> area) const
{
    Layout result;
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();

    // In an area 280 wide starting at x 0, the track begins at 160 and the text gets 148 pixels; a
    // progress of 0.25 fills 30. An area of 132 or less leaves the text no width.
    result.track = { x + w - (float) barWidth, y + h * 0.5f - 2.0f, (float) barWidth, 4.0f };
    result.fill = result.track.withWidth (std::max (progress * (float) barWidth, 0.0f));
    result.textArea = area.withWidth (std::max (area.getWidth(), 132) - 132);
    result.text = "Downloading v" + newestVersion + palette::ellipsis;

    // The percentage is rounded half to even.
    if (progress > 0.0f)
        result.text << " " << (int) std::nearbyint (progress * 100.0f) << "%";

    return result;
}

void DownloadBarPainter::operator() (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto parts = layout (area);

    g.setColour (palette::hover);
    g.fillRoundedRectangle (parts.track, 2.0f);
    g.setColour (palette::accent);
    g.fillRoundedRectangle (parts.fill, 2.0f);

    g.setColour (palette::textMuted);
    g.setFont (fonts->font (12.5f, 400));
    g.drawText (parts.text, parts.textArea, juce::Justification::centredRight, false);
}

} // namespace vesperine::settings
