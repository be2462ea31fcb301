/*
 * Follows exports and file choices from the menu to the file on disk. The menu and audio file
 * tests catch menus and dialogs in CapturedDialogs and answer them by calling the stored
 * callbacks. The chooser tests clear the editor's fileDialog hook, so that the framework's real
 * dialog opens as a window, which they find among the top-level windows and operate through its
 * child components. Those need the message loop to run between an action and its result, and a
 * home folder without files of its own, since they compare its whole contents.
 */
#include "editor/EditorActionKit.h"
#include "support/VesperineEditorTestAccess.h"

namespace vesperine::test
{
namespace
{
// The single character U+2026 given as its UTF-8 bytes, not three full stops.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

struct ItemSeen
{
    int id;
    juce::String text, note;
    bool isSubMenu;
    bool enabled;
};

// Lists the items in menu order without going into submenus, so a submenu appears as one item. The
// texts are copied and stay usable after the menu is gone.
std::vector<ItemSeen> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ItemSeen> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.shortcutKeyDescription, item.subMenu != nullptr, item.isEnabled });
    }

    return items;
}

// The result belongs to the menu passed in and is valid only as long as that menu. Null if there
// is no such submenu.
const juce::PopupMenu* frdSubmenu (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == "A curve as FRD")
            return it.getItem().subMenu.get();

    return nullptr;
}

// Only the name is set, which is all that the export menu shows of a curve.
StoredCurve storedCurve (const juce::String& name)
{
    StoredCurve curve;
    curve.name = name;
    return curve;
}
} // namespace

TEST (ExportMenu, OffersTheOpenViewsTableOnlyOnTheTestBench)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    CapturedDialogs captured (editor);

    // The view's own item needs both the test bench and a view with a table: the response view
    // lacks it even on the bench, and the reverb view lacks it off the bench.
    struct Case
    {
        bool fromBench;
        MeasurementView view;
        bool viewItem;
    } cases[] = { { true, MeasurementView::hammerstein, true },
                  { true, MeasurementView::response, false },
                  { false, MeasurementView::reverb, false },
                  { true, MeasurementView::performance, true } };

    for (const auto& c : cases)
    {
        inside (editor).fromBench = c.fromBench;
        inside (editor).currentView = c.view;
        editor.showExportMenu();
        ASSERT_FALSE (captured.menus.empty());
        const auto& shown = captured.menus.back();
        EXPECT_EQ (shown.target, &inside (editor).exportButton);

        const auto items = itemsOf (shown.menu);
        std::vector<int> ids;
        // A submenu is noted as -1, as only its place in the menu matters here.
        for (const auto& item : items)
            ids.push_back (item.isSubMenu ? -1 : item.id);

        // The order is compared too: the image with id 3 comes first, and the view's table, id 5,
        // stands just before the submenu.
        const auto expected = c.viewItem ? std::vector<int> { 3, 1, 2, 5, -1 } : std::vector<int> { 3, 1, 2, -1 };
        EXPECT_EQ (ids, expected) << c.fromBench << " " << (int) c.view;
    }

    inside (editor).fromBench = true;
    inside (editor).currentView = MeasurementView::hammerstein;
    editor.showExportMenu();
    const auto items = itemsOf (captured.menus.back().menu);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[0].text, "Image as PNG" + ellipsis);
    EXPECT_EQ (items[0].note, "to share");
    EXPECT_EQ (items[2].note, "for code");
    EXPECT_EQ (items[3].text, "The Hammerstein model as CSV" + ellipsis);
    EXPECT_EQ (items[3].note, "this view");
    EXPECT_EQ (items[4].text, "A curve as FRD");

    // The view's table is offered only once the view holds a valid result.
    EXPECT_FALSE (items[3].enabled);
    EXPECT_TRUE (items[0].enabled && items[1].enabled && items[2].enabled);
    // A menu already shown keeps the state it was built with, so it has to be shown again to see
    // the change.
    inside (editor).shownResults.hammerstein.valid = 1;
    editor.showExportMenu();
    EXPECT_TRUE (itemsOf (captured.menus.back().menu)[3].enabled);
}

TEST (ExportMenu, OneFrdItemPerCurveAndTheResultReachesTheExports)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    CapturedDialogs captured (editor);
    rig.processor->getStoredCurves() = { storedCurve ("Warm"), storedCurve ("Bright") };

    editor.showExportMenu();
    ASSERT_EQ (captured.menus.size(), 1u);
    const auto* submenu = frdSubmenu (captured.menus[0].menu);
    ASSERT_NE (submenu, nullptr);

    const auto frd = itemsOf (*submenu);
    ASSERT_EQ (frd.size(), 3u);
    // Id 100 is the current curve, and a stored curve has 101 plus its index: Warm at 0 gives 101,
    // Bright at 1 gives 102.
    const std::pair<int, juce::String> expected[] = { { 100, "Current" + ellipsis },
                                                      { 101, "Warm" + ellipsis },
                                                      { 102, "Bright" + ellipsis } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (frd[i].id, expected[i].first);
        EXPECT_EQ (frd[i].text, expected[i].second);
    }

    // A popup menu reports 0 when it is closed without a choice.
    captured.menus[0].onResult (0);
    EXPECT_TRUE (captured.dialogs.empty()) << "a dismissed menu exports nothing";

    captured.menus[0].onResult (1);
    ASSERT_EQ (captured.dialogs.size(), 1u);
    EXPECT_EQ (captured.dialogs[0].flags, ExportDialog::flags);
    EXPECT_TRUE (captured.dialogs[0].patterns.contains ("csv"));

    // A menu answered after its editor has gone reaches nothing.
    auto late = captured.menus[0].onResult;
    // The callback is copied first and called after the editor is destroyed. The captured list
    // outlives the editor, so it would still show a second dialog.
    rig.editor.reset();
    late (1);
    EXPECT_EQ (captured.dialogs.size(), 1u);
}

TEST (ExportMenu, AFailedExportShowsItsWarningBoxWithTheFullPath)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    CapturedDialogs captured (editor);

    editor.showExportMenu();
    ASSERT_EQ (captured.menus.size(), 1u);
    captured.menus[0].onResult (1); // the curves as CSV
    ASSERT_EQ (captured.dialogs.size(), 1u);

    // An absolute path in a folder that doesn't exist, so the write has to fail and the message
    // can name the folder.
    const juce::File target ("/nonexistent-vesperine-folder/curves.csv");
    captured.dialogs[0].onChosen (target);
    // Lets anything the export has posted run before the alerts are looked for.
    runPostedMessages();

    using Alert = std::pair<juce::String, juce::String>;
    EXPECT_EQ (openAlerts(), (std::vector<Alert> { { "Couldn't export", target.getFullPathName()
                                                                            + "\n\nThere is no folder /nonexistent-vesperine-folder." } }));
    // An alert left open would show up in later tests of the same process that expect none.
    dismissAlerts();
}

//==============================================================================
TEST (AudioFileChooser, AChosenFileBecomesTheSourceInOneGesture)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;
    CapturedDialogs captured (editor);
    // Starts from Live, choice 1, so that both keeping it and changing to the file, choice 2, can
    // be told apart.
    rig.setParameter (ParameterIds::source, 1.0f);

    editor.setSource (Source::audioFile);
    ASSERT_EQ (captured.dialogs.size(), 1u) << "File with no file set opens the chooser";
    // Refers into the vector of dialogs, so it may be used only until the next dialog is added
    // further down.
    const auto& dialog = captured.dialogs[0];
    EXPECT_EQ (dialog.title, "Audio file to play through the plugin");
    EXPECT_EQ (dialog.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    EXPECT_EQ (dialog.start, juce::File());
    EXPECT_EQ (dialog.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // Cancelling leaves the source on Live.
    rig.setParameter (ParameterIds::source, 1.0f);
    // An empty file is how the chooser reports that it was cancelled.
    dialog.onChosen (juce::File());
    EXPECT_EQ (choiceOf (processor, ParameterIds::source), 1);
    EXPECT_TRUE (processor.getProgramFile().isEmpty());

    // Removed from the disk when the test ends. It holds just the format's marker and no audio, as
    // the test is about the path and the source.
    const juce::TemporaryFile flac ("song.flac");
    ASSERT_TRUE (flac.getFile().replaceWithText ("fLaC"));
    GestureLog log (processor);
    dialog.onChosen (flac.getFile());
    EXPECT_EQ (processor.getProgramFile(), flac.getFile().getFullPathName());
    EXPECT_EQ (choiceOf (processor, ParameterIds::source), 2);
    // Comparing the whole vector shows that the file and the source together made one gesture, not
    // two.
    EXPECT_EQ (log.begun, std::vector<int> { parameterIndex (processor, ParameterIds::source) });

    // With a file set, choosing File opens nothing; the chooser starts at the file.
    editor.setSource (Source::audioFile);
    EXPECT_EQ (captured.dialogs.size(), 1u);
    editor.chooseProgramFile();
    ASSERT_EQ (captured.dialogs.size(), 2u);
    EXPECT_EQ (captured.dialogs[1].start, flac.getFile());
}

TEST (AudioFileChooser, AStoredFolderOrDeletedFileGivesNoStartingFile)
{
    EditorRig rig;
    CapturedDialogs captured (*rig.editor);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // In turn an existing folder, a missing file in an existing folder, and a path that isn't
    // absolute. Each has to give an empty starting file.
    for (const auto& stored : { folder.getFullPathName(), folder.getChildFile ("gone-long-ago.wav").getFullPathName(),
                                juce::String ("relative.wav") })
    {
        rig.processor->setProgramFile (stored);
        rig.editor->chooseProgramFile();
        ASSERT_FALSE (captured.dialogs.empty());
        EXPECT_EQ (captured.dialogs.back().start, juce::File()) << stored;
    }
}

//==============================================================================
// The platform's own chooser: with neither zenity nor kdialog installed, the
// framework's file dialog, a window of its own on the screen.
namespace
{
// The framework's dialogs are ordinary top-level windows of this process, so they can be told from
// others by their type.
std::vector<juce::FileChooserDialogBox*> fileDialogsOnScreen()
{
    std::vector<juce::FileChooserDialogBox*> found;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            found.push_back (box);

    return found;
}

// Searches depth first and returns the first match: a child is tested before its own children, and
// the parent itself isn't tested. Callers have to name Kind, as it can't be deduced from a lambda.
// The local variable inside hides the accessor of that name used elsewhere.
template <typename Kind>
Kind* findInside (juce::Component& parent, const std::function<bool (Kind&)>& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* kind = dynamic_cast<Kind*> (child); kind != nullptr && matches (*kind))
            return kind;

        if (auto* inside = findInside (*child, matches))
            return inside;
    }

    return nullptr;
}

/** Types a file name into a save dialog's name field and finds its Save button. */
juce::TextButton* nameTheFile (juce::FileChooserDialogBox& box, const juce::String& name)
{
    // Takes the first text editor found, whichever it is, so this relies on the name field coming
    // first in the dialog. Null from here means that the field or the button is missing.
    auto* field = findInside<juce::TextEditor> (box, [] (juce::TextEditor&) { return true; });

    if (field == nullptr)
        return nullptr;

    field->setText (name);
    return findInside<juce::TextButton> (box, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
}

/** The files the exports could have written: the home folder's own files
    (the chooser starts there when there is no Documents folder).
*/
juce::StringArray filesAtHome()
{
    juce::StringArray names;

    // Looks at files only and not into subfolders, so folders that the tests create there don't
    // count.
    for (const auto& file : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());

    return names;
}
} // namespace

TEST (ExportChooser, ASecondExportWhileTheFirstDialogIsOpenTakesItsPlaceAndOnlyItWrites)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    CapturedDialogs captured (editor);
    // The captured object is still needed for the menus, which go on being answered by hand.
    inside (editor).fileDialog = nullptr; // the platform's chooser, not the captured one
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "zenity or kdialog would show the dialog outside";
    ASSERT_TRUE (fileDialogsOnScreen().empty());

    editor.showExportMenu();
    captured.menus.back().onResult (1); // the curves as CSV
    auto dialogs = fileDialogsOnScreen();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getName(), "Export curves");
    ASSERT_NE (nameTheFile (*dialogs[0], "first.csv"), nullptr);
    // A safe pointer turns null when its component is deleted, so it can be compared after the
    // dialog may have gone.
    const juce::Component::SafePointer<juce::Component> first (dialogs[0]);

    // The first dialog is neither answered nor closed. Asking for a second export has to remove
    // it, or its name, first.csv, could still be written.
    editor.showExportMenu();
    captured.menus.back().onResult (2); // the measurements as JSON
    EXPECT_EQ (first, nullptr) << "the first dialog is gone with its chooser";
    dialogs = fileDialogsOnScreen();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getName(), "Export measurements");

    auto* save = nameTheFile (*dialogs[0], "second.json");
    ASSERT_NE (save, nullptr);
    // Only posts the click, so nothing is written until the message loop runs below.
    save->triggerClick();

    const auto written = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("second.json");
    // Waits for the file itself, at most 10 seconds, and then lets the remaining messages close
    // the dialog before the windows are counted.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return written.existsAsFile(); }, 10000));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (written.loadFileAsString().trimStart().startsWith ("{"));
    // The whole list is compared, so a first.csv or any other stray file would fail the test.
    EXPECT_EQ (filesAtHome(), juce::StringArray { "second.json" });
    EXPECT_TRUE (fileDialogsOnScreen().empty());
    EXPECT_TRUE (openAlerts().empty()) << "nothing failed";
}

TEST (ExportChooser, AnEditorClosedWithItsDialogOpenTakesTheDialogAndWritesNothing)
{
    // Closed with the dialog untouched, and closed in the same moment as Save
    // was pressed, before the dialog's answer arrived.
    for (const bool savePressed : { false, true })
    {
        SCOPED_TRACE (savePressed ? "Save pressed" : "untouched");
        EditorRig rig;
        CapturedDialogs captured (*rig.editor);
        inside (*rig.editor).fileDialog = nullptr;

        rig.editor->showExportMenu();
        captured.menus.back().onResult (1);
        const auto dialogs = fileDialogsOnScreen();
        ASSERT_EQ (dialogs.size(), 1u);
        auto* save = nameTheFile (*dialogs[0], "curves.csv");
        ASSERT_NE (save, nullptr);
        // Taken while the dialog is open, to tell afterwards whether closing the editor really
        // deleted it.
        const juce::Component::SafePointer<juce::Component> dialog (dialogs[0]);

        // Calling onClick acts at once, where triggerClick would only post the click. No message
        // is delivered between the press and the end of the editor, which is the case wanted here.
        if (savePressed)
            save->onClick(); // what a click ends in: the dialog closes, its answer is posted

        rig.editor.reset();
        EXPECT_EQ (dialog, nullptr);
        EXPECT_TRUE (fileDialogsOnScreen().empty());

        // Delivers the answer that Save left in the queue, now that the editor it was meant for is
        // gone. Without this step a late write would go unseen.
        ASSERT_TRUE (runPostedMessages());
        EXPECT_TRUE (filesAtHome().isEmpty()) << filesAtHome().joinIntoString (", ");
    }
}

//==============================================================================
TEST (PluginChooser, TheFrameworksDialogTakesABundleFolderOrAFileInsideButNoPlainFolder)
{
    EditorRig::Options options;
    options.wrapper = juce::AudioProcessor::wrapperType_Standalone;
    options.role = Role::solo;
    EditorRig rig (options);
    auto& editor = *rig.editor;
    inside (editor).fileDialog = nullptr;

    // The dialog starts in ~/.vst3, which holds a copy of the fixture's bundle and a plain folder.
    const auto vst3 = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    // The path of the built fixture comes in as a macro. The bundle is a folder, hence the
    // directory copy into the place where the dialog starts.
    const juce::File fixture (VESPERINE_FIXTURE_VST3);
    const auto bundle = vst3.getChildFile (fixture.getFileName());
    ASSERT_TRUE (fixture.copyDirectoryTo (bundle));
    const auto plain = vst3.getChildFile ("Plain");
    ASSERT_TRUE (plain.createDirectory());
    // Searches the whole bundle for its shared library, whose folder depends on the platform's
    // architecture.
    const auto module = bundle.findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_FALSE (module.isEmpty());

    editor.browseForPluginFile();
    const auto dialogs = fileDialogsOnScreen();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0]->getName(), "Choose a plugin (VST3 or VST2)");
    auto* browser = findInside<juce::FileBrowserComponent> (*dialogs[0], [] (auto&) { return true; });
    auto* list = findInside<juce::FileListComponent> (*dialogs[0], [] (auto&) { return true; });
    auto* open = findInside<juce::TextButton> (*dialogs[0], [] (auto& b) { return b.getButtonText() == "Open"; });
    // Checked together, before the loop below uses all three pointers.
    ASSERT_TRUE (browser != nullptr && list != nullptr && open != nullptr);

    struct Case
    {
        const char* what;
        juce::File root, selected;
        bool opens;
    };

    // The empty file in the first case means that nothing is selected there. In the last case the
    // root is the module's own folder, so that the list shows the module.
    for (const auto& c : { Case { "nothing chosen in a plain folder", vst3, {}, false },
                           Case { "a plain folder", vst3, plain, false }, Case { "the bundle", vst3, bundle, true },
                           Case { "the module inside the bundle", module[0].getParentDirectory(), module[0], true } })
    {
        SCOPED_TRACE (c.what);
        browser->setRoot (c.root);

        // The list is filled in the background, so a selection made too early finds no such entry.
        // It is made again on each turn of the message loop until the browser reports it, for at
        // most 5 seconds.
        if (c.selected != juce::File())
            ASSERT_TRUE (runMessageLoopUntil (
                [&] {
                list->setSelectedFile (c.selected);
                return browser->getSelectedFile (0) == c.selected;
                },
                5000));

        EXPECT_EQ (open->isEnabled(), c.opens);
    }

    // Open on the bundle itself loads it.
    browser->setRoot (vst3);
    // The last case left the browser inside the bundle, so it was moved back to the folder whose
    // list shows the bundle, and the selection has to wait for that list again.
    ASSERT_TRUE (runMessageLoopUntil (
        [&] {
        list->setSelectedFile (bundle);
        return browser->getSelectedFile (0) == bundle;
        },
        5000));
    ASSERT_TRUE (open->isEnabled());
    open->triggerClick();

    // The click is posted and the plug-in loads afterwards, so the test waits for the first chain
    // to get its slot. The instance's name then shows that the bundle was the one loaded.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.processor->getChains()[0]->slots.size() == 1; }, 10000));
    EXPECT_EQ (rig.processor->getChains()[0]->slots[0]->instance->getName(), "Vesperine Fixture");
    EXPECT_TRUE (fileDialogsOnScreen().empty());
    EXPECT_TRUE (openAlerts().empty());
}

} // namespace vesperine::test
