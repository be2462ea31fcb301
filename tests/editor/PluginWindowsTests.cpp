/*
 * Checks how hosted plug-ins get their windows, how a picked file is resolved to a plug-in, and
 * where the popups are placed. The window tests pass small fixture processors to makeHostedWindow
 * and inspect the window that comes back, including its fallback content and its size limit. A
 * window's content refers to its plug-in, so the fixtures are declared before the windows and
 * outlive them. The popup tests are plain arithmetic on rectangles and need no window.
 */
#include "fixtures/FixtureProcessors.h"
#include "processor/VesperineProcessor.h"
#include "support/MessageLoop.h"
#include "hosting/EditorBounds.h"
#include "ui/editor/PluginWindows.h"
#include "ui/editor/PopupGeometry.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{

/** A fixture whose own editor has a fixed size: whatever its plug-in says,
    as the framework's VST3 editor takes every size its plug-in reports. */
class FixedEditorFixture final : public fixtures::FixtureInstance
{
public:
    FixedEditorFixture (const juce::String& fixtureName = "Fixed", int widthIn = 320, int heightIn = 200)
        : FixtureInstance (fixtureName), width (widthIn), height (heightIn)
    {
    }

    bool hasEditor() const override { return true; }

    // The framework's caller takes ownership of the returned editor. Its size is set in its
    // constructor because a JUCE editor must have one by the time it is handed over.
    juce::AudioProcessorEditor* createEditor() override
    {
        struct Fixed final : juce::AudioProcessorEditor
        {
            Fixed (juce::AudioProcessor& p, int w, int h) : AudioProcessorEditor (p) { setSize (w, h); }
        };

        return new Fixed (*this, width, height);
    }

private:
    const int width, height;
};

/** A fixture that says it has an editor but gives none back. */
class NoEditorAfterAllFixture final : public fixtures::FixtureInstance
{
public:
    NoEditorAfterAllFixture() : FixtureInstance ("Shy") {}

    // Saying yes here and returning null below forces the window to fall back to the generic
    // editor after it has already asked for the plug-in's own.
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

} // namespace

TEST (HostedWindows, TitleContentAndResizingFollowThePlugin)
{
    fixtures::GainFixture plain (0.5f);
    NoEditorAfterAllFixture shy;
    FixedEditorFixture fixed;

    // The generic editor is expected in a resizable window, both for a plug-in without an editor
    // and for one that fails to give it. A plug-in's own fixed editor must not be resizable.
    struct Case
    {
        juce::AudioPluginInstance* plugin;
        bool generic;
        bool resizable;
    } cases[] = { { &plain, true, true }, { &shy, true, true }, { &fixed, false, false } };

    for (const auto& c : cases)
    {
        // The window lives for one pass of the loop, so it is gone before the next plug-in's opens
        // and before the fixtures are destroyed.
        const auto window = makeHostedWindow (*c.plugin);
        const auto name = c.plugin->getName();

        EXPECT_EQ (window->getName(), name + juce::String::fromUTF8 (" \xe2\x80\x94 in Vesperine")) << name;
        EXPECT_TRUE (window->isVisible()) << name;
        EXPECT_TRUE (window->isOnDesktop()) << name;
        EXPECT_TRUE (window->isUsingNativeTitleBar()) << name;
        EXPECT_EQ (window->isResizable(), c.resizable) << name;
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()) != nullptr, c.generic)
            << name;
    }
}

TEST (HostedWindows, CloseButtonOnlyCallsItsOwnerAndEraseFindsAnEntryOnce)
{
    fixtures::GainFixture a (0.5f), b (0.5f), c (0.5f);
    // Declared after the fixtures, the windows are destroyed first, while the plug-ins they show
    // still exist.
    std::vector<std::pair<juce::AudioPluginInstance*, std::unique_ptr<HostedWindow>>> windows;

    for (auto* plugin : { &a, &b, &c })
        windows.emplace_back (plugin, makeHostedWindow (*plugin));

    int closes = 0;
    // The owner's callback just counts here and erases nothing, which shows that the close button
    // does not delete the window by itself.
    windows[1].second->onClose = [&closes] { ++closes; };
    windows[1].second->closeButtonPressed();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (windows.size(), 3u) << "the window stays until its owner deletes it";

    EXPECT_EQ (findHostedWindow (windows, &b), windows[1].second.get());
    EXPECT_TRUE (eraseHostedWindow (windows, &b));
    EXPECT_FALSE (eraseHostedWindow (windows, &b)) << "a second close finds nothing";
    ASSERT_EQ (windows.size(), 2u);
    // The erased entry was the middle one, so this also checks that its neighbours keep their
    // order.
    EXPECT_EQ (windows[0].first, &a);
    EXPECT_EQ (windows[1].first, &c);
    EXPECT_EQ (findHostedWindow (windows, &b), nullptr);
    EXPECT_EQ (findHostedWindow (windows, nullptr), nullptr);
}

//==============================================================================
TEST (PluginFile, APickInsideABundleLoadsTheOutermostBundle)
{
    const juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());

    const auto outer = root.getChildFile ("Outer.vst3");
    const auto inner = outer.getChildFile ("Contents/Inner.vst3");
    const auto nested = inner.getChildFile ("Contents/x86_64-linux/Inner.so");
    const auto loose = root.getChildFile ("lib/Loose.so");
    const auto fakeBundle = root.getChildFile ("notes.vst3"); // a file, not a folder
    const auto underFileName = root.getChildFile ("plain/Thing.so");
    // The user's VST3 folder is named like a bundle but is none.
    const auto inUserFolder = root.getChildFile (".vst3/Name.vst3");
    const auto inUserFolderModule = inUserFolder.getChildFile ("Contents/x86_64-linux/Name.so");

    // Creating a file also creates its parent folders, and that is what makes Outer.vst3,
    // Inner.vst3 and Name.vst3 real folders on disk.
    for (const auto& f : { nested, loose, underFileName, inUserFolderModule })
        ASSERT_TRUE (f.create());
    ASSERT_TRUE (fakeBundle.create());

    EXPECT_EQ (pluginFileToLoad (nested), outer);
    // This file was never created: the bundle is found from the folders above the path, so the
    // picked file itself need not exist.
    EXPECT_EQ (pluginFileToLoad (outer.getChildFile ("Contents/Resources/moduleinfo.json")), outer);
    EXPECT_EQ (pluginFileToLoad (loose), loose);
    EXPECT_EQ (pluginFileToLoad (underFileName), underFileName);
    EXPECT_EQ (pluginFileToLoad (juce::File()), juce::File());
    // The search for the outermost bundle has to stop at Name.vst3. Going one folder further up
    // would load the user's whole plug-in folder.
    EXPECT_EQ (pluginFileToLoad (inUserFolderModule), inUserFolder);

    // The temporary file object deletes a single file or an empty folder, so the tree built here
    // has to be removed explicitly.
    root.deleteRecursively();
}

TEST (PluginFile, FindsTheVst3FixtureAndNamesAFileWithNothingInIt)
{
    VesperineProcessor processor;
    processor.getAnalyzer().stopThread (3000);

    juce::String error;
    const auto found = pluginInFile (processor.getFormatManager(), juce::File (VESPERINE_FIXTURE_VST3), error);
    ASSERT_NE (found, nullptr) << error;
    EXPECT_EQ (found->name, "Vesperine Fixture");

    const juce::TemporaryFile junk ("x.bin");
    ASSERT_TRUE (junk.getFile().replaceWithText ("not a plugin"));
    // Cleared so that the message checked below can come from the second search alone.
    error.clear();
    EXPECT_EQ (pluginInFile (processor.getFormatManager(), junk.getFile(), error), nullptr);
    EXPECT_EQ (error, "No VST3 or VST2 plugin found in " + junk.getFile().getFileName() + ".");
}

//==============================================================================
TEST (PopupGeometry, BrowserHeightStaysWithinItsLimits)
{
    using namespace popupGeometry;

    // The limit is the editor's height less 68, so one more pixel of editor gives one more pixel
    // of browser.
    EXPECT_EQ (browserMaxHeight (268), 200);
    EXPECT_EQ (browserMaxHeight (269), 201);

    // The limit here is 200, below the smallest browser height of 254. The minimum wins, whatever
    // the lists hold.
    for (int list : { 0, 118, 300, 5000 })
        for (int recent : { 0, 3, 8 })
            EXPECT_EQ (browserHeight (recent, list, browserMaxHeight (268)), 254) << list << " " << recent;

    // Each height is the content plus 94: 118 is raised to 160 and gives 254, 400 gives 494, and
    // 358 gives 452. The last case is cut at 863 − 68 = 795.
    struct Case
    {
        int recent, list, editorHeight, expected;
    } cases[] = {
        { 0, 118, 863, 254 },  // 118 counts as 160
        { 0, 400, 863, 494 },  // the list as it is
        { 8, 100, 863, 452 },  // eight recent entries: 358 of content
        { 0, 5000, 863, 795 }, // clamped to the editor less 68
    };

    for (const auto& c : cases)
        EXPECT_EQ (browserHeight (c.recent, c.list, browserMaxHeight (c.editorHeight)), c.expected) << c.list;
}

TEST (PopupGeometry, BrowserBesideAChainZoneAndAudioPanelUnderItsButton)
{
    using namespace popupGeometry;

    // The browser stands 16 px right of the zone (220 + 16 = 236) and 8 px above its top, so 300
    // gives 292. It stays at or below y = 48, which 55 − 8 = 47 would miss, and 16 px clear of the
    // bottom: 1000 − 400 − 16 = 584. In an editor 400 high that leaves y = 4, and the upper limit
    // wins.
    EXPECT_EQ (browserPositionBeside ({ 100, 55, 120, 30 }, 1000, 400), juce::Point<int> (236, 48));
    EXPECT_EQ (browserPositionBeside ({ 100, 300, 120, 30 }, 1000, 400), juce::Point<int> (236, 292));
    EXPECT_EQ (browserPositionBeside ({ 100, 700, 120, 30 }, 1000, 400), juce::Point<int> (236, 584));
    EXPECT_EQ (browserPositionBeside ({ 100, 700, 120, 30 }, 400, 380), juce::Point<int> (236, 48));

    // The panel's right edge lines up with the button's, 928 − 380 = 548, and its top is 8 px
    // under the button's bottom at 40.
    EXPECT_EQ (audioPanelBounds ({ 900, 12, 28, 28 }, 380, 355), juce::Rectangle<int> (548, 48, 380, 355));
}

TEST (HostedWindows, AnEditorNeverOutgrowsWhatTheScreenCanShow)
{
    // Shown and painted at the plug-in's word, the window would be cleared as
    // one image of gigabytes and end the process.
    FixedEditorFixture huge ("Huge", 32767, 32767);
    const auto window = makeHostedWindow (huge);
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);

    const auto largest = largestEditorArea();
    // On a screen area as large as the fixture, the checks below would pass without any limiting,
    // so the test stops here instead.
    ASSERT_LT (largest.getWidth(), 32767);
    EXPECT_EQ (content->getWidth(), largest.getWidth());
    EXPECT_EQ (content->getHeight(), largest.getHeight());
    EXPECT_LE (window->getWidth(), largest.getWidth() + window->getContentComponentBorder().getLeftAndRight());
    window->repaint();
    // Running the message loop gives the requested repaint a chance to happen at the limited size.
    runMessageLoopFor (30);

    // A size the plug-in asks for later.
    content->setSize (20000, 300);
    // The limit also holds for sizes set after opening, and for each axis by itself: the width is
    // cut while the height of 300 is kept.
    EXPECT_EQ (content->getWidth(), largest.getWidth());
    EXPECT_EQ (content->getHeight(), 300);
}

} // namespace vesperine::test
