/*
 * Checks what the editor opens over or beside itself: the audio panel, the plug-in browser, the
 * plug-in file chooser and the windows of hosted plug-ins. The tests call the editor's toggles or
 * fire a popup's callbacks as its controls would, then look at the result through inside().
 * Presses outside and choices in the browser act through posted calls, so a test has to run the
 * message loop before it checks their effect. FakeAudio is declared ahead of the rig because its
 * shell must outlive the editor. The last test compares rendered pictures.
 */
#include "editor/EditorActionKit.h"
#include "hosting/PluginCatalogue.h"
#include "support/Screenshots.h"
#include "ui/editor/PluginWindows.h"
#include "ui/editor/PopupGeometry.h"
#include "ui_panels/FakeAudio.h"
#include "support/VesperineEditorTestAccess.h"

namespace vesperine::test
{
namespace
{
// With openEditor false the rig starts without an editor, and the test opens it later through
// rig.openEditor().
EditorRig::Options standalone (bool openEditor = true)
{
    EditorRig::Options options;
    options.wrapper = juce::AudioProcessor::wrapperType_Standalone;
    options.role = Role::solo;
    options.openEditor = openEditor;
    return options;
}

/** Puts the editor on the desktop so that presses reach it as a user's would. */
struct OnScreen
{
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~OnScreen()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }

    /** A press and release at a point of the component, through its window. */
    void click (juce::Point<int> point)
    {
        // Going through the window's peer gives the events JUCE's normal dispatch, so the
        // component under the point gets them and so do listeners elsewhere. Calling a handler
        // directly would skip that.
        auto* peer = component.getPeer();
        ASSERT_NE (peer, nullptr);
        // The component is itself the desktop window, so its own coordinates serve as the peer's.
        const auto at = point.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now);
        // No button in the modifiers makes this the release. Same spot, 10 ms later, so the pair
        // counts as a click and not as a drag.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f,
                                now + 10);
    }

    juce::Component& component;
};

// Converts from the coordinates of c's parent, so it also works for nested components such as the
// browser's search field.
juce::Point<int> centreOf (VesperineEditor& editor, juce::Component& c)
{
    return editor.getLocalArea (c.getParentComponent(), c.getBounds()).getCentre();
}

// Looks at the whole desktop and not at one editor's list, so it also finds a window that was
// dropped from the list but stayed open.
int hostedWindowsOnDesktop()
{
    int count = 0;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<HostedWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
            ++count;

    return count;
}
} // namespace

//==============================================================================
TEST (AudioPanelPopup, NoneWithoutAShell)
{
    // The default options give no standalone wrapper and there is no FakeAudio, so the toggle has
    // nothing to show and must leave audioPanel null.
    EditorRig rig;
    rig.editor->toggleAudioPanel();
    EXPECT_EQ (inside (*rig.editor).audioPanel, nullptr);
}

TEST (AudioPanelPopup, SizedByItsRowsAndHungUnderTheAudioButton)
{
    // The device types offered and the panel height they should lead to.
    struct Case
    {
        std::vector<ui_test::FakeTypeSpec> types;
        int height;
    };

    auto withPanel = ui_test::separateType();
    withPanel.controlPanel = true;

    // Two types, the first with a control panel, need 355 pixels; a single plain type needs 283,
    // which is 72 fewer.
    const Case cases[] = { { { withPanel, ui_test::singleListType() }, 355 }, { { ui_test::separateType() }, 283 } };

    for (const auto& c : cases)
    {
        ui_test::FakeAudio audio (c.types); // its shell outlives the editor
        EditorRig rig (standalone (false));
        rig.openEditor();
        auto& editor = *rig.editor;

        editor.toggleAudioPanel();
        ASSERT_NE (inside (editor).audioPanel, nullptr);
        const auto& panel = *inside (editor).audioPanel;
        EXPECT_EQ (panel.getParentComponent(), &editor);
        EXPECT_EQ (panel.getWidth(), 380);
        EXPECT_EQ (panel.getHeight(), c.height);
        // The panel hangs from the button's right edge, so its width of 380 extends to the left.
        EXPECT_EQ (panel.getRight(), inside (editor).audioButton.getRight());
        EXPECT_EQ (panel.getY(), 48);

        // A refresh that shows an error grows the panel at its place.
        inside (editor).audioPanel->errorText = "The audio device is busy.";
        inside (editor).audioPanel->refresh();
        // The error line adds 32 pixels, so 355 becomes 387 and 283 becomes 315. The right edge
        // and the top must stay where they were.
        EXPECT_EQ (panel.getHeight(), c.height + 32);
        EXPECT_EQ (panel.getRight(), inside (editor).audioButton.getRight());
        EXPECT_EQ (panel.getY(), 48);

        editor.toggleAudioPanel();
        EXPECT_EQ (inside (editor).audioPanel, nullptr);
    }
}

TEST (AudioPanelPopup, APressElsewhereClosesItAfterThePressAndTheBrowserClosesIt)
{
    ui_test::FakeAudio audio ({ ui_test::separateType() }); // its shell outlives the editor
    EditorRig rig (standalone (false));
    rig.openEditor();
    auto& editor = *rig.editor;
    OnScreen screen (editor);

    editor.toggleAudioPanel();
    screen.click (centreOf (editor, *inside (editor).audioPanel));
    // Running the loop before the check gives a wrongly posted close the chance to show itself.
    EXPECT_TRUE (runPostedMessages());
    EXPECT_NE (inside (editor).audioPanel, nullptr) << "a press inside the panel keeps it";

    // The bottom left corner is well away from the panel, which hangs at the top under its button.
    screen.click ({ 20, editor.getHeight() - 20 });
    EXPECT_NE (inside (editor).audioPanel, nullptr) << "closed only by the posted call";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return inside (editor).audioPanel == nullptr; }, 2000));

    editor.toggleAudioPanel();
    ASSERT_NE (inside (editor).audioPanel, nullptr);
    // A chain of -1 stands for the header's picker, which has no anchor to pass. Unlike a press
    // outside, opening the browser removes the panel at once, with no loop run in between.
    editor.toggleBrowser (-1, {});
    EXPECT_EQ (inside (editor).audioPanel, nullptr);
    EXPECT_NE (inside (editor).browser, nullptr);
}

//==============================================================================
TEST (BrowserPopup, OpensClosesAndMovesBetweenOpeners)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    // Adds chain 1 beside the chain 0 that is already there, so that the steps can move between
    // two chains.
    rig.processor->addChain();
    const juce::Rectangle<int> anchor { 40, 300, 120, 24 };

    // One call to toggleBrowser and the state it should leave. browserChain isn't cleared on
    // closing: after chain 1's browser closes it still reads 1.
    struct Step
    {
        int chain;
        bool open;
        int browserChain;
    } steps[] = {
        { -1, true, -1 },  // closed -> header
        { -1, false, -1 }, // header -> closed
        { 1, true, 1 },    // closed -> chain 1
        { 1, false, 1 },   // chain 1 -> closed
        { 0, true, 0 },
        { 1, true, 1 },   // chain 0 -> chain 1, reopened
        { -1, false, 1 }, // the picker closes a chain's browser...
        { -1, true, -1 }, // ...and the next click opens the header's
        { 0, true, 0 },   // header -> chain 0
    };

    // Nothing is reset between rows, so a row's result depends on the rows before it and their
    // order matters.
    for (const auto& s : steps)
    {
        editor.toggleBrowser (s.chain, s.chain < 0 ? juce::Rectangle<int>() : anchor);
        EXPECT_EQ (inside (editor).browser != nullptr, s.open) << s.chain;
        EXPECT_EQ (inside (editor).browserChain, s.browserChain) << s.chain;
        // The picker looks pressed only while the header's own browser is open, not while a
        // chain's is.
        EXPECT_EQ (inside (editor).pluginPicker.popupOpen, s.open && s.chain < 0) << s.chain;
    }
}

TEST (BrowserPopup, SizeAndPlace)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;

    // A very low editor tests the lower end of the size rule. Only 220 pixels remain below the
    // browser's top at 48, yet the list keeps a maxHeight of 200 and the browser is 54 taller than
    // that, 254.
    editor.setSize (editor.getWidth(), 268);
    editor.toggleBrowser (-1, {});
    ASSERT_NE (inside (editor).browser, nullptr);
    EXPECT_EQ (inside (editor).browser->maxHeight, 200);
    EXPECT_EQ (inside (editor).browser->getBounds(), juce::Rectangle<int> (inside (editor).pluginPicker.getX(), 48, 680, 254));
    inside (editor).browser->rebuildList();
    EXPECT_EQ (inside (editor).browser->getHeight(), 254) << "every rebuild sizes it by the same rule";
    editor.toggleBrowser (-1, {});

    // Tall enough that the bottom edge doesn't push the browser up, so only the anchor decides its
    // place.
    editor.setSize (editor.getWidth(), 1200);
    // The browser sits 16 pixels right of the anchor, 40 + 120 + 16 = 176, and 8 above its top:
    // 300 gives 292. A top of 55 would give 47, which is raised to 48.
    for (auto [top, y] : { std::pair { 55, 48 }, { 300, 292 } })
    {
        editor.toggleBrowser (0, { 40, top, 120, 24 });
        ASSERT_NE (inside (editor).browser, nullptr);
        EXPECT_EQ (inside (editor).browser->getPosition(), juce::Point<int> (176, y)) << top;
        editor.toggleBrowser (0, {});
    }

    // The rack's "Add plugin" zone arrives in the rack's own coordinates.
    const juce::Rectangle<int> zone { 10, 300, 100, 20 };
    editor.browseSlot (0, zone);
    ASSERT_NE (inside (editor).browser, nullptr);
    // The zone has to be converted to editor coordinates before the gap of 16 is added; using the
    // rack's numbers as they are would put the browser too far left if the rack is inset.
    EXPECT_EQ (inside (editor).browser->getX(), editor.getLocalArea (inside (editor).chainRack.get(), zone).getRight() + 16);
}

// The browser is placed while its list is still short. This checks that it stays inside the editor
// while the scan lengthens the list, not only once the scan is over.
TEST (BrowserPopup, AListThatGrowsDuringTheFirstScanStaysWithinTheEditor)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    editor.setSize (editor.getWidth(), 640);

    // A first scan of a folder of plug-ins: the list grows as the scan goes.
    const juce::TemporaryFile scratch;
    const auto plugins = scratch.getFile().getChildFile ("vst");
    ASSERT_TRUE (plugins.createDirectory());
    const juce::File library (juce::String (VESPERINE_FIXTURE_VST2_DIR) + "/fixture_gain.so");

    // Copies of one library under 24 names, so that the scan finds 24 entries, as the count below
    // expects.
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE (library.copyFileTo (plugins.getChildFile ("Plugin" + juce::String (i) + ".so")));

    // Gives the editor a catalogue with an empty data folder, so that this counts as a first scan.
    // Only VST2 gets a search path, and that is the scratch folder; plug-ins installed on the
    // machine stay out of the count.
    inside (editor).catalogue = std::make_shared<PluginCatalogue> (scratch.getFile().getChildFile ("data"), [&] (auto& format) {
        return format.getName() == "VST2" ? juce::FileSearchPath (plugins.getFullPathName()) : juce::FileSearchPath();
    });

    const juce::Rectangle<int> anchor { 40, 400, 120, 24 };
    editor.toggleBrowser (0, anchor);
    ASSERT_NE (inside (editor).browser, nullptr);
    ASSERT_TRUE (inside (editor).catalogue->isScanning()) << "opening the browser starts the first scan";
    // The reference is used until the end of the test, so the scan has to grow this same browser
    // and not replace it.
    auto& browser = *inside (editor).browser;
    const auto firstHeight = browser.getHeight();
    auto lowestBottom = browser.getBottom();

    ASSERT_TRUE (runMessageLoopUntil ([&] {
        // Samples the bottom edge each time the condition is polled, so an overshoot seen during
        // the scan is kept even if the final place is right.
        lowestBottom = std::max (lowestBottom, browser.getBottom());
        return ! inside (editor).catalogue->isScanning();
    },
                                      30000));

    EXPECT_EQ (inside (editor).catalogue->knownList.getNumTypes(), 24);
    EXPECT_GT (browser.getHeight(), firstHeight) << "the list grew";
    // With the editor 640 high, the bottom edge may reach 624 at most.
    EXPECT_LE (lowestBottom, editor.getHeight() - 16) << "its footer never left the editor";
    // The place must fit the final height, not the height it had when it opened.
    EXPECT_EQ (browser.getPosition(), popupGeometry::browserPositionBeside (anchor, editor.getHeight(), browser.getHeight()));
    editor.toggleBrowser (-1, {});
}

TEST (BrowserPopup, AChoiceLoadsOpensTheWindowAndGoesFirstInRecent)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;
    Fixtures fixtures (processor);
    const auto first = fixtures.add ("First");
    const auto second = fixtures.add ("Second");
    const auto recentFile = inside (editor).catalogue->getRecentFile();

    // From the header: in place of the played chain's plug-ins.
    editor.toggleBrowser (-1, {});
    // Fires the callback that the browser would call for a chosen row. The work behind it closes
    // the browser, so it is posted and not done inside this call.
    inside (editor).browser->onChoose (first);
    EXPECT_NE (inside (editor).browser, nullptr) << "nothing happens inside the browser's own call";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! inside (editor).hostedWindows.empty(); }, 2000));
    EXPECT_EQ (inside (editor).browser, nullptr);
    ASSERT_EQ (processor.getChains()[0]->slots.size(), 1u);
    // hostedWindows pairs a plug-in instance with its window, so first tells which plug-in the
    // window belongs to.
    EXPECT_EQ (inside (editor).hostedWindows[0].first, processor.getChains()[0]->slots[0]->instance.get());
    EXPECT_TRUE (recentFile.loadFileAsString().contains ("First"));

    // From a chain's "Add plugin": appended, and the new last one's window opens.
    editor.toggleBrowser (0, { 40, 300, 120, 24 });
    // The same callback now appends, because the browser was opened for chain 0 and not from the
    // header.
    inside (editor).browser->onChoose (second);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (editor).hostedWindows.size() == 2; }, 2000));
    ASSERT_EQ (processor.getChains()[0]->slots.size(), 2u);
    EXPECT_EQ (inside (editor).hostedWindows[1].first, processor.getChains()[0]->slots[1]->instance.get());
}

TEST (BrowserPopup, EscapeClosesAndALoadThatFailsSaysWhy)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;

    editor.toggleBrowser (-1, {});
    // Calls what the browser reports when it wants to close, without sending a key.
    inside (editor).browser->onClose();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return inside (editor).browser == nullptr; }, 2000));

    editor.toggleBrowser (-1, {});
    // The description was never added to the fixtures, so creating the plug-in has to fail.
    inside (editor).browser->onChoose (Fixtures::describe ("Missing"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! openAlerts().empty(); }, 2000));
    const auto alerts = openAlerts();
    EXPECT_EQ (alerts[0].first, "Couldn't load Missing");
    EXPECT_TRUE (alerts[0].second.isNotEmpty());
    EXPECT_EQ (inside (editor).browser, nullptr);
    // Open alerts outlast the editor's popups, and other tests wait for openAlerts() to fill, so
    // none may be left behind.
    dismissAlerts();
}

// A choice and a request to browse are both still waiting in the queue when the editor is deleted.
// The posted calls must notice that it has gone.
TEST (BrowserPopup, APostedChoiceAfterTheEditorClosedDoesNothing)
{
    EditorRig rig (standalone());
    Fixtures fixtures (*rig.processor);
    const auto first = fixtures.add ("First");

    rig.editor->toggleBrowser (-1, {});
    inside (*rig.editor).browser->onChoose (first);
    inside (*rig.editor).browser->onBrowse();
    rig.editor.reset();
    EXPECT_TRUE (runPostedMessages());

    EXPECT_TRUE (rig.processor->getChains()[0]->slots.empty());
    // Not even a plug-in that was created and then dropped is allowed.
    EXPECT_EQ (fixtures.format->created, 0);
}

TEST (BrowserPopup, APressOutsideClosesItButThePickerTogglesIt)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    OnScreen screen (editor);
    // Gives the picker a known place and makes it visible, so that a press at its centre reaches
    // it.
    inside (editor).pluginPicker.setBounds (432, 10, 168, 30);
    inside (editor).pluginPicker.setVisible (true);

    editor.toggleBrowser (-1, {});
    screen.click (centreOf (editor, inside (editor).browser->search));
    EXPECT_TRUE (runPostedMessages());
    EXPECT_NE (inside (editor).browser, nullptr) << "a press inside the browser keeps it";

    // The picker lies outside the browser, so two rules meet here. If the press closed the browser
    // as well, the picker's click would find it closed and open it again.
    screen.click (centreOf (editor, inside (editor).pluginPicker));
    EXPECT_TRUE (runPostedMessages());
    EXPECT_EQ (inside (editor).browser, nullptr) << "the picker's own click closes it, and nothing opens it again";

    editor.toggleBrowser (-1, {});
    screen.click ({ editor.getWidth() - 20, editor.getHeight() - 20 });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return inside (editor).browser == nullptr; }, 2000));
}

//==============================================================================
TEST (PluginFileLoad, APickInsideTheBundleLoadsItAndStaysOutOfRecent)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    // Collects the file dialogs that the editor asks for, so that no real chooser opens and the
    // test can answer through onChosen.
    CapturedDialogs captured (editor);
    const auto recentFile = inside (editor).catalogue->getRecentFile();
    const auto recentBefore = recentFile.loadFileAsString();

    editor.toggleBrowser (-1, {});
    inside (editor).browser->onBrowse();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! captured.dialogs.empty(); }, 2000));
    EXPECT_EQ (inside (editor).browser, nullptr);
    EXPECT_EQ (captured.dialogs[0].title, "Choose a plugin (VST3 or VST2)");
    EXPECT_EQ (captured.dialogs[0].patterns, "*.vst3;*.so");

    const juce::File bundle (VESPERINE_FIXTURE_VST3);
    // A VST3 plug-in is a folder with its library deeper inside, hence the recursive search.
    // Choosing that inner file must load the plug-in as if the bundle had been picked.
    const auto libraries = bundle.findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_FALSE (libraries.isEmpty());
    captured.dialogs[0].onChosen (libraries[0]);

    // No loop runs after onChosen, so the load has to be complete when the callback returns.
    ASSERT_EQ (rig.processor->getChains()[0]->slots.size(), 1u);
    auto* loaded = rig.processor->getChains()[0]->slots[0]->instance.get();
    EXPECT_EQ (loaded->getName(), "Vesperine Fixture");
    ASSERT_EQ (inside (editor).hostedWindows.size(), 1u);
    EXPECT_EQ (inside (editor).hostedWindows[0].first, loaded);
    // The bytes are a long dash in UTF-8; without fromUTF8, juce::String would not read them as
    // one character.
    EXPECT_EQ (inside (editor).hostedWindows[0].second->getName(), juce::String::fromUTF8 ("Vesperine Fixture \xe2\x80\x94 in Vesperine"));
    EXPECT_EQ (recentFile.loadFileAsString(), recentBefore);
}

TEST (PluginFileLoad, NothingFoundAndInstrumentsOnlyAreRefusedWithReasons)
{
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    CapturedDialogs captured (editor);

    /** Finds one instrument in any file named "synth.bin". */
    struct SynthFileFormat final : juce::AudioPluginFormat
    {
        juce::String getName() const override { return "SynthFile"; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& out, const juce::String& path) override
        {
            InstrumentFixture synth;
            auto* d = out.add (new juce::PluginDescription());
            synth.fillInPluginDescription (*d);
            // The fixture's description is redirected to this format and this path, so that it
            // refers back to the file that was chosen.
            d->pluginFormatName = getName();
            d->fileOrIdentifier = path;
        }
        // Decides by name alone. x.bin isn't claimed and ends as "nothing found", while synth.bin
        // is found and then refused as an instrument.
        bool fileMightContainThisPluginType (const juce::String& path) override { return path.endsWith ("synth.bin"); }
        juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
        bool canScanForPlugins() const override { return false; }
        bool isTrivialToScan() const override { return true; }
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
        juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    protected:
        void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
        {
            callback (std::make_unique<InstrumentFixture>(), {});
        }
    };

    // The format manager takes ownership of the new format.
    rig.processor->getFormatManager().addFormat (new SynthFileFormat());

    // createTempFile only picks an unused name; the folder is made on the next line.
    const auto folder = juce::File::createTempFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const auto junk = folder.getChildFile ("x.bin");
    const auto synth = folder.getChildFile ("synth.bin");
    ASSERT_TRUE (junk.replaceWithText ("nothing"));
    ASSERT_TRUE (synth.replaceWithText ("an instrument"));

    const std::pair<juce::File, juce::String> cases[] = {
        { junk, "No VST3 or VST2 plugin found in x.bin." },
        { synth, "Synth is an instrument or generator: it takes no audio in, so there's nothing for Vesperine to "
                 "send through it." },
    };

    for (const auto& [file, message] : cases)
    {
        editor.browseForPluginFile();
        // Each browse adds a dialog to the list, so the newest one is at the back.
        captured.dialogs.back().onChosen (file);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! openAlerts().empty(); }, 2000));
        EXPECT_EQ (openAlerts()[0], std::make_pair (juce::String ("Couldn't load the plugin"), message));
        dismissAlerts();
    }

    // A cancelled chooser, or a path with nothing at it, ends silently.
    editor.browseForPluginFile();
    captured.dialogs.back().onChosen (juce::File());
    captured.dialogs.back().onChosen (folder.getChildFile ("gone.vst3"));
    // Lets any alert that was posted appear, so that the empty list below means something.
    EXPECT_TRUE (runPostedMessages());
    EXPECT_TRUE (openAlerts().empty());
    EXPECT_TRUE (rig.processor->getChains()[0]->slots.empty());

    folder.deleteRecursively();
}

//==============================================================================
TEST (PluginWindowsOfTheEditor, OnePerPluginClosedBeforeThePluginGoes)
{
    // The log outlives the rig: the plug-ins report their deletion as it goes.
    std::vector<juce::String> log;
    // Limits the log to one plug-in. Without it, the deletions caused by the later steps would be
    // written as well.
    const juce::AudioPluginInstance* watched = nullptr;
    EditorRig rig (standalone());
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;
    // Called when a fixture plug-in is deleted, which gives the second half of the order under
    // test.
    Fixtures fixtures (processor, [&] (const juce::AudioPluginInstance& p) {
        if (&p == watched)
            log.push_back ("deleted " + p.getName());
    });
    fixtures.add ("First");
    fixtures.add ("Second");
    processor.addChain();

    juce::String error;
    ASSERT_TRUE (processor.addPluginToChain (0, Fixtures::describe ("First"), error)) << error;
    ASSERT_TRUE (processor.addPluginToChain (0, Fixtures::describe ("Second"), error)) << error;
    // The same description as slot 0 of chain 0 but another instance, so it must get a window of
    // its own.
    ASSERT_TRUE (processor.addPluginToChain (1, Fixtures::describe ("First"), error)) << error;
    auto* a = processor.getChains()[0]->slots[0]->instance.get();
    auto* b = processor.getChains()[0]->slots[1]->instance.get();
    auto* c = processor.getChains()[1]->slots[0]->instance.get();
    watched = b;

    editor.showPluginWindow (nullptr);
    EXPECT_TRUE (inside (editor).hostedWindows.empty());

    editor.showPluginWindow (a);
    // Showing a plug-in that already has a window must not add a second: a, a, b and c make three.
    editor.showPluginWindow (a);
    editor.showPluginWindow (b);
    editor.showPluginWindow (c);
    ASSERT_EQ (inside (editor).hostedWindows.size(), 3u) << "one window per plug-in";
    EXPECT_EQ (hostedWindowsOnDesktop(), 3);

    // Each window goes before its plug-in does.
    auto windowGoneWhenDeleted = [&] (juce::AudioPluginInstance* p) {
        // Wraps the handler that is already installed. The capture saves the old one before the
        // assignment replaces it; it runs first, and the log line then tells whether the window of
        // p has gone by the time it returns.
        processor.onPluginRemoving = [&, p, hook = processor.onPluginRemoving] (juce::AudioPluginInstance* removed) {
            hook (removed);
            log.push_back (juce::String ("window open: ") + (findHostedWindow (inside (editor).hostedWindows, p) ? "yes" : "no"));
        };
    };

    windowGoneWhenDeleted (b);
    processor.removeSlot (0, 1);
    // Comparing the whole log checks the order as well as the content: the window is gone first,
    // then the plug-in is deleted.
    EXPECT_EQ (log, (std::vector<juce::String> { "window open: no", "deleted Second" }));
    // The plug-in no longer exists; b serves only as a key for the search.
    EXPECT_EQ (findHostedWindow (inside (editor).hostedWindows, b), nullptr);
    EXPECT_EQ (inside (editor).hostedWindows.size(), 2u);

    processor.removeChain (1);
    EXPECT_EQ (findHostedWindow (inside (editor).hostedWindows, c), nullptr);

    // Replaces the plug-ins of the played chain, so a goes too. The new plug-in gets no window
    // until one is asked for.
    ASSERT_TRUE (processor.hostPlugin (Fixtures::describe ("Second"), error)) << error;
    EXPECT_EQ (findHostedWindow (inside (editor).hostedWindows, a), nullptr) << "a replaced plug-in's window closes";
    EXPECT_TRUE (inside (editor).hostedWindows.empty());

    // The close button only posts the erase; pressing it twice erases once.
    auto* now = processor.getChains()[0]->slots[0]->instance.get();
    editor.showPluginWindow (now);
    inside (editor).hostedWindows[0].second->closeButtonPressed();
    // The window must still exist for this second press, which holds because the first one only
    // posted its removal.
    inside (editor).hostedWindows[0].second->closeButtonPressed();
    EXPECT_EQ (inside (editor).hostedWindows.size(), 1u);
    EXPECT_TRUE (runPostedMessages());
    EXPECT_TRUE (inside (editor).hostedWindows.empty());
    EXPECT_EQ (hostedWindowsOnDesktop(), 0);

    // Closing the editor closes every window; the plug-ins keep running.
    editor.showPluginWindow (now);
    EXPECT_EQ (hostedWindowsOnDesktop(), 1);
    // Deletes only the editor. The slots belong to the processor, so the plug-in stays in its
    // chain.
    rig.editor.reset();
    EXPECT_EQ (hostedWindowsOnDesktop(), 0);
    EXPECT_EQ (processor.getChains()[0]->slots.size(), 1u);
}

} // namespace vesperine::test

namespace vesperine::test
{
namespace
{
// Renders the component with its children into a transparent image of its own size and compares
// that with the stored picture of this name.
void expectScreenshotOf (juce::Component& component, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        // The inner scope ends the drawing before the image is compared.
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
    }

    expectScreenshot (image, name + ".png");
}
} // namespace

TEST (EditorPopupScreenshots, AudioPanelAndBrowserOverTheEditor)
{
    auto withPanel = ui_test::separateType();
    withPanel.controlPanel = true;
    ui_test::FakeAudio audio ({ withPanel, ui_test::singleListType() }); // its shell outlives the editor
    EditorRig rig (standalone (false));
    rig.openEditor();
    auto& editor = *rig.editor;

    editor.toggleAudioPanel();
    expectScreenshotOf (editor, "editor-audio-panel");

    // Opening the browser closes the audio panel, so this picture shows the browser alone.
    editor.toggleBrowser (-1, {});
    expectScreenshotOf (editor, "editor-browser-header");

    // Chain 1 must exist before the browser can be opened for it.
    rig.processor->addChain();
    // Goes straight from the header's browser to the chain's in one call; closing it first would
    // take another toggle.
    editor.toggleBrowser (1, { 40, 300, 120, 24 });
    expectScreenshotOf (editor, "editor-browser-chain");
    EXPECT_NE (inside (editor).browser, nullptr);
}

} // namespace vesperine::test
