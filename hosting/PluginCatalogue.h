#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vesperine
{

/** The process-wide list of the plug-ins found on the machine (VST3, then VST2),
    with the files that could not be scanned and the plug-ins used recently.

    A scan runs on the message thread in slices of about 15 ms every 20 ms, loading
    each plug-in into this process. The list is kept in "plugins.xml" in the data
    folder; "scanning.txt" (the scanner's dead-man's pedal) remembers a plug-in
    whose scan crashed the process, so that the next scan blocks it; "recent.txt"
    holds the recently loaded plug-ins, newest first.

    Listeners hear of every tick of a running scan and of the end of each scan.
    Everything but shared() runs on the message thread.
*/
class PluginCatalogue final : public juce::ChangeBroadcaster,
                              private juce::Timer
{
public:
    /** Gives each format the folders to scan; by default its own default folders. */
    using SearchPathChooser = std::function<juce::FileSearchPath (juce::AudioPluginFormat&)>;

    /** A catalogue kept in the given folder, loaded from its "plugins.xml". Only
        shared() and tests make one.
    */
    explicit PluginCatalogue (const juce::File& dataFolder, SearchPathChooser = {});
    ~PluginCatalogue() override;

    /** The living catalogue of the process, or a new one loaded from the user's data
        folder. Any thread.
    */
    static std::shared_ptr<PluginCatalogue> shared();

    /** Starts a scan unless one runs. With rescanAll, every file is loaded again even
        when it is listed and unchanged, and the blocked files are forgiven.
    */
    void rescan (bool rescanAll);

    /** Puts the plug-in at the top of "recent.txt" (at most 8, no duplicates). */
    void addRecent (const juce::PluginDescription&);

    /** The recent list as "recent.txt" holds it, newest first; lines that are
        not UTF-8 or longer than maxRecentLineBytes are left out.
    */
    juce::StringArray getRecent() const;

    static constexpr size_t maxRecentLineBytes = 4096;

    //==============================================================================
    juce::KnownPluginList knownList;
    const juce::File dataFolder;

    bool isScanning() const noexcept { return scanner != nullptr; }
    int getNumFormats() const noexcept { return formats.size(); }
    int getFormatIndex() const noexcept { return formatIndex; }
    juce::String getNameBeingScanned() const { return nameBeingScanned; }

    /** The progress of the running scan from 0 to 1 over all formats. */
    float getProgress() const;

    juce::File getListFile() const { return dataFolder.getChildFile ("plugins.xml"); }
    juce::File getPedalFile() const { return dataFolder.getChildFile ("scanning.txt"); }
    juce::File getRecentFile() const { return dataFolder.getChildFile ("recent.txt"); }

private:
    void timerCallback() override;
    bool startNextFormat();
    void finishScan();
    void saveList();

    juce::OwnedArray<juce::AudioPluginFormat> formats;
    SearchPathChooser searchPathFor;
    std::unique_ptr<juce::PluginDirectoryScanner> scanner;
    int formatIndex = -1;
    bool rescanAll = false;
    juce::String nameBeingScanned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCatalogue)
};

} // namespace vesperine
