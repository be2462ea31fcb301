#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesperine
{

class PluginCatalogue;

/** What the plug-in browser reads of a plug-in catalogue, and the one thing it
    asks of it (a rescan). The editor's browser sees the process-wide
    PluginCatalogue through catalogueForBrowser(); tests give the browser a
    catalogue of their own making.

    Message thread only.
*/
class BrowserCatalogue
{
public:
    virtual ~BrowserCatalogue() = default;

    /** The known plug-ins and the files that failed to scan. Its look-up of a
        description by identifier string holds the list's own lock.
    */
    virtual juce::KnownPluginList& getKnownList() = 0;

    /** True while a scan runs. */
    virtual bool isScanning() const = 0;

    /** Where a running scan stands. */
    struct ScanState
    {
        bool hasScanner = false;      ///< a directory scanner is at work
        int formatIndex = 0;          ///< the plug-in format being scanned, from 0
        int numFormats = 0;           ///< the formats scanned in turn (VST3, VST2)
        float scannerProgress = 0.0f; ///< the scanner's progress within its format, 0 to 1
        juce::String itemName;        ///< the file or name being scanned; empty when none
    };

    virtual ScanState getScanState() const = 0;

    /** The per-user data folder that holds "recent.txt". */
    virtual juce::File getDataFolder() const = 0;

    /** Starts a scan unless one runs; with forget, files that failed before are
        tried again.
    */
    virtual void rescan (bool forget) = 0;

    /** Sends a change message on every step of a running scan and at its end. */
    virtual juce::ChangeBroadcaster& getChangeBroadcaster() = 0;
};

/** The browser's view of the process-wide catalogue, which must outlive it. */
std::unique_ptr<BrowserCatalogue> catalogueForBrowser (PluginCatalogue& catalogue);

} // namespace vesperine
