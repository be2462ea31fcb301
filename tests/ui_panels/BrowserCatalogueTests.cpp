#include "hosting/PluginCatalogue.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "ui/panels/BrowserCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesperine::ui_test
{
using test::runMessageLoopUntil;
using test::runPostedMessages;

namespace
{

/** Every scan state the browser would be told of, read when it is told. */
struct StatesSeen final : juce::ChangeListener
{
    explicit StatesSeen (BrowserCatalogue& c) : catalogue (c) { catalogue.getChangeBroadcaster().addChangeListener (this); }
    ~StatesSeen() override { catalogue.getChangeBroadcaster().removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { states.push_back (catalogue.getScanState()); }

    BrowserCatalogue& catalogue;
    std::vector<BrowserCatalogue::ScanState> states;
};

/** The progress the browser draws: the formats done and the share of the current one. */
float overallProgress (const BrowserCatalogue::ScanState& s)
{
    return ((float) s.formatIndex + s.scannerProgress) / (float) s.numFormats;
}

} // namespace

TEST (SharedCatalogue, ARealScanReportsItsProgressRisingToTheEndAndNamesWhatItScans)
{
    // The VST3 fixture bundle, then three VST2 plug-ins that each take 20 ms
    // to load: longer than a tick's 15 ms, so every one of them ends a tick
    // and the browser hears where the scan stands after each.
    const auto folder = test::uniqueTempFolder ("shared-catalogue");
    const struct Removed
    {
        juce::File folder;
        ~Removed() { folder.deleteRecursively(); }
    } removed { folder };
    const auto vst2Folder = folder.getChildFile ("vst");
    ASSERT_TRUE (vst2Folder.createDirectory());
    const juce::StringArray slowNames { "Slow A", "Slow B", "Slow C" };

    for (const auto& name : slowNames)
        ASSERT_TRUE (juce::File (VESPERINE_FIXTURE_VST2_DIR).getChildFile ("fixture_slow_entry.so").copyFileTo (vst2Folder.getChildFile (name + ".so")));

    const auto bundle = juce::File (VESPERINE_FIXTURE_VST3);

    {
        PluginCatalogue catalogue (folder.getChildFile ("data"), [&] (juce::AudioPluginFormat& format) {
            return juce::FileSearchPath (format.getName() == "VST3" ? bundle.getParentDirectory().getFullPathName()
                                                                    : vst2Folder.getFullPathName());
        });
        auto shared = catalogueForBrowser (catalogue);
        StatesSeen seen (*shared);

        shared->rescan (false);
        ASSERT_TRUE (shared->isScanning());
        const auto first = shared->getScanState();
        EXPECT_TRUE (first.hasScanner);
        EXPECT_EQ (first.formatIndex, 0) << "VST3 first";
        EXPECT_EQ (first.numFormats, 2);
        EXPECT_EQ (first.scannerProgress, 0.0f);
        EXPECT_TRUE (first.itemName.isEmpty());

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! shared->isScanning(); }, 20000));
        ASSERT_TRUE (runPostedMessages());

        ASSERT_FALSE (seen.states.empty());
        const auto& last = seen.states.back();
        EXPECT_FALSE (last.hasScanner) << "the last word is the scan's end";
        EXPECT_TRUE (last.itemName.isEmpty());

        // Never back, never past the end; each step names a file of the format
        // it is in (a format's first state may still name the file before it).
        auto previous = 0.0f;
        juce::StringArray vst2Named;
        std::vector<float> vst2Shares;

        for (const auto& s : seen.states)
        {
            if (! s.hasScanner)
                continue;

            SCOPED_TRACE ("format " + juce::String (s.formatIndex) + " at " + juce::String (s.scannerProgress) + ", "
                          + s.itemName);
            EXPECT_EQ (s.numFormats, 2);
            EXPECT_GE (overallProgress (s), previous);
            EXPECT_LE (overallProgress (s), 1.0f);
            previous = overallProgress (s);

            if (s.formatIndex == 1 && s.scannerProgress > 0.0f)
            {
                EXPECT_TRUE (slowNames.contains (s.itemName));
                vst2Named.addIfNotAlreadyThere (s.itemName);

                // A tick that a busy machine held up past its budget scans
                // nothing and tells of the same state again.
                if (vst2Shares.empty() || vst2Shares.back() != s.scannerProgress)
                    vst2Shares.push_back (s.scannerProgress);
            }
            else
            {
                EXPECT_TRUE (s.itemName.isEmpty() || s.itemName == bundle.getFullPathName());
            }
        }

        // The first two VST2 files each end a tick; the third ends the scan.
        // A machine so busy that the framework runs two ticks before the
        // browser is told of the first merges their two words into one, so
        // a share may be missing, but none may be other than these.
        ASSERT_FALSE (vst2Shares.empty());
        ASSERT_LE (vst2Shares.size(), 2u);
        for (const auto share : vst2Shares)
            EXPECT_TRUE (std::abs (share - 1.0f / 3.0f) < 1.0e-5f || std::abs (share - 2.0f / 3.0f) < 1.0e-5f) << share;
        EXPECT_EQ (vst2Named.size(), (int) vst2Shares.size());

        juce::StringArray found;
        for (const auto& type : shared->getKnownList().getTypes())
            found.add (type.name);
        EXPECT_TRUE (found.contains ("Vesperine Fixture")) << found.joinIntoString (", ");
        EXPECT_EQ (found.size(), 4) << found.joinIntoString (", ");
    }
}

} // namespace vesperine::ui_test
