/*
 * Scans plug-in folders one format at a time and keeps the results in the data folder. A scan
 * opens a scanner for the first format with folders to search and starts a timer; ticks load files
 * until their time is spent and move on to the next format when one runs out. After the last
 * format the list is pruned, saved and announced. A non-null scanner marks a scan as running. The
 * recent list lives apart from this, read from its own file and written back on each change.
 */
#include "hosting/PluginCatalogue.h"

#include "hosting/OutsideText.h"
#include "hosting/vst2/Vst2Format.h"
#include "platform/ThreadRules.h"
#include "platform/UserDataFolder.h"

namespace vesperine
{

PluginCatalogue::PluginCatalogue (const juce::File& folder, SearchPathChooser chooser)
    : dataFolder (folder), searchPathFor (std::move (chooser))
{
    formats.add (new juce::VST3PluginFormat());
    formats.add (new Vst2Format());

    // A list file that is absent or refused leaves the list empty until a scan fills it.
    if (auto xml = parseOutsideXmlFile (getListFile()))
        knownList.recreateFromXml (*xml);
}

PluginCatalogue::~PluginCatalogue()
{
    // A running scan is dropped: the list of the last finished scan stays on disk.
    stopTimer();
    scanner.reset();
}

std::shared_ptr<PluginCatalogue> PluginCatalogue::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<PluginCatalogue> living;

    // Held until the new catalogue is stored, so a second thread waits and gets the same one
    // instead of making another over the same files.
    const juce::SpinLock::ScopedLockType held (lock);

    if (auto catalogue = living.lock())
        return catalogue;

    auto catalogue = std::make_shared<PluginCatalogue> (platform::getUserDataFolder());
    living = catalogue;
    return catalogue;
}

//==============================================================================
void PluginCatalogue::rescan (bool all)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (scanner != nullptr)
        return;

    dataFolder.createDirectory();
    rescanAll = all;

    if (rescanAll && ! knownList.getBlacklistedFiles().isEmpty())
        knownList.clearBlacklistedFiles();

    // One before the first format, because startNextFormat increments before it looks.
    formatIndex = -1;

    // When no format has folders to search, finishScan has already run here and the timer stays
    // off.
    if (startNextFormat())
        startTimer (20);
}

bool PluginCatalogue::startNextFormat()
{
    scanner.reset();

    for (;;)
    {
        if (++formatIndex >= formats.size())
        {
            finishScan();
            return false;
        }

        auto& format = *formats[formatIndex];

        if (! format.canScanForPlugins())
            continue;

        const auto path = searchPathFor != nullptr ? searchPathFor (format) : format.getDefaultLocationsToSearch();

        if (path.getNumPaths() == 0)
            continue;

        scanner = std::make_unique<juce::PluginDirectoryScanner> (knownList, format, path, true, getPedalFile(), false);
        return true;
    }
}

void PluginCatalogue::finishScan()
{
    stopTimer();
    scanner.reset();
    nameBeingScanned.clear();

    // getTypes returns a copy, so removing from the list inside the loop does not disturb the
    // iteration. Entries whose format is not among ours are kept.
    for (const auto& type : knownList.getTypes())
    {
        for (auto* format : formats)
        {
            if (format->getName() == type.pluginFormatName)
            {
                if (! format->doesPluginStillExist (type))
                    knownList.removeType (type);
                break;
            }
        }
    }

    saveList();
    sendChangeMessage();
}

void PluginCatalogue::saveList()
{
    if (auto xml = knownList.createXml())
        writeXmlFile (*xml, getListFile());
}

void PluginCatalogue::timerCallback()
{
    const auto tickStart = juce::Time::getMillisecondCounterHiRes();

    // The clock is read only between files, so one slow plug-in can stretch a tick far beyond the
    // limit.
    while (scanner != nullptr && juce::Time::getMillisecondCounterHiRes() - tickStart < 15.0)
    {
        // False means this format has no more files. If no format follows, finishScan has already
        // told the listeners, hence the return without a second message.
        if (! scanner->scanNextFile (! rescanAll, nameBeingScanned))
            if (! startNextFormat())
                return;
    }

    sendChangeMessage();
}

float PluginCatalogue::getProgress() const
{
    if (scanner == nullptr || formats.isEmpty())
        return 0.0f;

    // Formats already passed count as whole ones: with two formats, the second (index 1) half done
    // gives (1 + 0.5) / 2 = 0.75.
    return ((float) formatIndex + scanner->getProgress()) / (float) formats.size();
}

//==============================================================================
juce::StringArray PluginCatalogue::getRecent() const
{
    // Read as bytes: a line that is not UTF-8, or longer than any identifier
    // could be, names no plug-in and is dropped before it becomes a string.
    juce::MemoryBlock bytes;

    if (! getRecentFile().loadFileAsData (bytes))
        return {};

    auto lines = splitOutsideList (static_cast<const char*> (bytes.getData()), bytes.getSize(), '\n', maxRecentLineBytes);

    // Runs backwards so that a removal does not shift the lines still to be checked.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);

    return lines;
}

void PluginCatalogue::addRecent (const juce::PluginDescription& description)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto lines = getRecent();
    const auto identifier = description.createIdentifierString();

    // Removing before inserting moves a known plug-in to the top instead of listing it twice;
    // letter case must match.
    lines.removeString (identifier, false);
    lines.insert (0, identifier);

    while (lines.size() > 8)
        lines.remove (lines.size() - 1);

    dataFolder.createDirectory();
    getRecentFile().replaceWithText (lines.joinIntoString ("\r\n"), false, false, nullptr);
}

} // namespace vesperine
