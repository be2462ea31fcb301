#pragma once

#include "ui/panels/BrowserCatalogue.h"

#include <cstdlib>
#include "support/TempFolder.h"

namespace vesperine::ui_test
{

/** A plug-in description with a file of its own, so that its identifier
    string is unique.
*/
inline juce::PluginDescription pluginDescription (const juce::String& name, const juce::String& maker,
                                                  const juce::String& category = "Fx",
                                                  const juce::String& format = "VST3", bool instrument = false)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.manufacturerName = maker;
    d.category = category;
    d.pluginFormatName = format;
    d.isInstrument = instrument;
    d.fileOrIdentifier = "/usr/lib/vst3/" + maker + " " + name + "." + format.toLowerCase();
    d.uniqueId = 1;
    return d;
}

/** A catalogue that holds what a test gives it, in a data folder below a
    temporary HOME (the per-user folder, ~/.config/Wendmoor/Vesperine), and
    counts the rescans asked of it.
*/
class FakeCatalogue final : public BrowserCatalogue
{
public:
    FakeCatalogue()
    {
        if (const auto* home = std::getenv ("HOME"))
            previousHome = home;

        home = vesperine::test::uniqueTempFolder ("browser-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        dataFolder = home.getChildFile (".config/Wendmoor/Vesperine");
        dataFolder.createDirectory();
    }

    ~FakeCatalogue() override
    {
        home.deleteRecursively();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    juce::KnownPluginList& getKnownList() override { return knownList; }
    bool isScanning() const override { return scanning; }
    ScanState getScanState() const override { return scan; }
    juce::File getDataFolder() const override { return dataFolder; }
    juce::ChangeBroadcaster& getChangeBroadcaster() override { return broadcaster; }

    void rescan (bool forget) override { (forget ? forgettingRescans : rescans)++; }

    void add (const juce::PluginDescription& d) { knownList.addType (d); }

    /** Writes "recent.txt", newest first. */
    void setRecent (const juce::StringArray& identifiers)
    {
        dataFolder.getChildFile ("recent.txt").replaceWithText (identifiers.joinIntoString ("\n"));
    }

    /** A scan of the format at index, the scanner that far through it. */
    void startScan (int formatIndex, float progress, const juce::String& item = {})
    {
        scanning = true;
        scan = { true, formatIndex, 2, progress, item };
    }

    /** Sends a change message now, as the catalogue does on each scan step. */
    void change() { broadcaster.sendSynchronousChangeMessage(); }

    juce::KnownPluginList knownList;
    bool scanning = false;
    ScanState scan;
    juce::File home, dataFolder;
    int rescans = 0, forgettingRescans = 0;

private:
    juce::ChangeBroadcaster broadcaster;
    juce::String previousHome;
};

} // namespace vesperine::ui_test
