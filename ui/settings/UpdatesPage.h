#pragma once

#include "services/Updater.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/Switch.h"
#include "ui/settings/WhatsNew.h"

namespace vesperine::settings
{

/** The Settings page that shows the running version, what the update checker
    is doing, the automatic-update switch, when the last check ran, the button
    that checks, downloads or installs, and the release notes below.

    It listens to the process-wide Updater and rebuilds its rows on every
    change message. It reads the Updater's members (under its lock, all but
    progress) and writes only automatic; checking, downloading and starting the
    installer are the Updater's. Message thread only.
*/
class UpdatesPage final : public Page,
                          private juce::ChangeListener
{
public:
    explicit UpdatesPage (wendmoor::Updater& updater);
    ~UpdatesPage() override;

    /** One untitled section: "Current version", "Status", "Automatic updates"
        and "Last checked"; then the release notes, parsed again only when
        their text changed.
    */
    void rebuild() override;

    /** Places the release notes in the free area below the card and returns
        their height.
    */
    int getExtraHeight (juce::Rectangle<int> freeArea) override;

    //==============================================================================
    /** The switch's handler: stores the choice and writes "updates.json". */
    void onAutomaticChanged();

    /** The check button's handler: asks for a check now. */
    void onCheckClicked();

    /** The action button's handler: with an installer ready, has the Updater
        start it (it checks the file once more and ends in installerStarted or
        failed); in any other state the button reads "Download" and asks for a
        check, which downloads the new version.
    */
    void onInstallClicked();

    //==============================================================================
    wendmoor::Updater& updater;
    Switch automaticSwitch;
    juce::TextButton actionButton;
    juce::TextButton checkButton { "Check for updates" };
    WhatsNew whatsNew;

    /** The time the last-check text is measured against; the current time
        unless a test sets another clock.
    */
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void afterChange();
    Row statusRow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesPage)
};

/** The release notes shipped with the build: a changelog document of the same
    format the update service sends.
*/
juce::String builtInChangelog();

//==============================================================================
/** The painters of the Status row. Each is a plain callable holding copies of
    what it draws, so a row can be inspected through its painter's target.
*/

/** A pill ending at the right edge of the area, centred vertically. */
struct PillPainter
{
    std::shared_ptr<VesperineFonts> fonts;
    juce::String text;
    juce::Colour textColour, fill;

    void operator() (juce::Graphics&, juce::Rectangle<int> area) const;
};

/** The download bar: a 120-pixel track at the right of the area, filled to
    the progress, and "Downloading v0.6.0… 43%" right-aligned before it.
*/
struct DownloadBarPainter
{
    std::shared_ptr<VesperineFonts> fonts;
    juce::String newestVersion;
    float progress = 0.0f;

    struct Layout
    {
        juce::Rectangle<float> track, fill;
        juce::Rectangle<int> textArea;
        juce::String text;
    };

    Layout layout (juce::Rectangle<int> area) const;
    void operator() (juce::Graphics&, juce::Rectangle<int> area) const;
};

} // namespace vesperine::settings
