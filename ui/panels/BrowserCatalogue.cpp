/*
 * Adapts the process-wide plug-in catalogue to the interface the browser reads. Calls pass
 * straight through to the catalogue, which is held by reference and not owned; only the scan state
 * is worked out here, afresh on each call.
 */
#include "ui/panels/BrowserCatalogue.h"

#include "hosting/PluginCatalogue.h"

namespace vesperine
{

namespace
{
class SharedCatalogue final : public BrowserCatalogue
{
public:
    explicit SharedCatalogue (PluginCatalogue& c) : catalogue (c) {}

    juce::KnownPluginList& getKnownList() override { return catalogue.knownList; }
    bool isScanning() const override { return catalogue.isScanning(); }
    juce::File getDataFolder() const override { return catalogue.dataFolder; }
    void rescan (bool forget) override { catalogue.rescan (forget); }
    juce::ChangeBroadcaster& getChangeBroadcaster() override { return catalogue; }

    ScanState getScanState() const override
    {
        // With two formats, the second (index 1) being scanned and 0.75 done overall, the
        // scanner's share is 0.75 * 2 - 1 = 0.5. The limits catch an index and a progress that
        // disagree for a moment.
        ScanState state;
        state.hasScanner = catalogue.isScanning();
        // A negative index is reported as 0, since the browser counts formats from 0.
        state.formatIndex = juce::jmax (0, catalogue.getFormatIndex());
        state.numFormats = catalogue.getNumFormats();
        state.itemName = catalogue.getNameBeingScanned();

        // The catalogue reports its progress over all formats; the
        // scanner's own share within the current format is what is left.
        if (state.hasScanner && state.numFormats > 0)
            state.scannerProgress = juce::jlimit (0.0f, 1.0f,
                                                  catalogue.getProgress() * (float) state.numFormats
                                                      - (float) state.formatIndex);

        return state;
    }

private:
    PluginCatalogue& catalogue;
};
} // namespace

std::unique_ptr<BrowserCatalogue> catalogueForBrowser (PluginCatalogue& catalogue)
{
    return std::make_unique<SharedCatalogue> (catalogue);
}

} // namespace vesperine
