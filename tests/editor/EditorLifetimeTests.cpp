/*
 * Checks what an editor leaves behind when it goes: the callbacks it set on the processor and the
 * shell, and the resources it shares with other editors. The tests destroy editors, shell and
 * processor users in a fixed order, because each step checks what the one before it released.
 */
#include "EditorRig.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

TEST (EditorLifetime, HooksPointAtTheEditorExactlyWhileItLives)
{
    EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .withShell = true });
    ASSERT_NE (rig.editor, nullptr);
    EXPECT_EQ (&inside (*rig.editor).processorRef, rig.processor.get());
    EXPECT_EQ (inside (*rig.editor).shell, rig.shell.get());
    // For the callbacks below, EXPECT_TRUE tests that a function is assigned; it does not call it.
    EXPECT_TRUE (rig.editor->isTimerRunning());
    EXPECT_TRUE (rig.processor->onChainsChanged);
    EXPECT_TRUE (rig.processor->onPluginRemoving);
    EXPECT_TRUE (rig.shell->isCaptionAt);
    ASSERT_NE (inside (*rig.editor).chainRack, nullptr);
    EXPECT_TRUE (inside (*rig.editor).chainRack->onAddPlugin);
    EXPECT_TRUE (inside (*rig.editor).chainRack->onOpenPlugin);

    rig.editor.reset();
    EXPECT_FALSE (rig.processor->onChainsChanged);
    EXPECT_FALSE (rig.processor->onPluginRemoving);
    EXPECT_FALSE (rig.shell->isCaptionAt);

    // A processor call after the editor went reaches nothing.
    rig.load ("Fixture");

    // Destroying the shell also clears the global appShell, so the editor opened next finds none
    // and leaves out the audio button.
    rig.shell.reset();
    EXPECT_EQ (appShell, nullptr);

    rig.openEditor();
    EXPECT_EQ (inside (*rig.editor).shell, nullptr);
    EXPECT_EQ (inside (*rig.editor).audioButton.getParentComponent(), nullptr);
}

TEST (EditorLifetime, EditorsShareOneCatalogueWhichIsLoadedAgainAfterTheLast)
{
    EditorRig first;
    std::unique_ptr<VesperineProcessor> otherProcessor;
    {
        // JUCE fixes a processor's wrapper type at construction, so the scope has to cover no more
        // than that.
        ScopedWrapperType type (juce::AudioProcessor::wrapperType_VST3);
        otherProcessor = std::make_unique<VesperineProcessor>();
    }
    // createEditor() hands over ownership. Declared after its processor, the editor is also
    // destroyed before it.
    std::unique_ptr<VesperineEditor> second (dynamic_cast<VesperineEditor*> (otherProcessor->createEditor()));

    ASSERT_NE (inside (*first.editor).catalogue, nullptr);
    EXPECT_EQ (inside (*first.editor).catalogue, inside (*second).catalogue);
    EXPECT_EQ (inside (*first.editor).fonts, inside (*second).fonts);
    EXPECT_EQ (inside (*first.editor).updater, inside (*second).updater);

    // A weak pointer, so that the test itself does not keep the catalogue alive.
    const std::weak_ptr<PluginCatalogue> catalogue = inside (*second).catalogue;
    // Copied now, as the catalogue is gone by the time the file is written.
    const auto listFile = catalogue.lock()->getListFile();
    // Starting from zero proves that the one entry found at the end came from the file.
    EXPECT_EQ (catalogue.lock()->knownList.getNumTypes(), 0);

    second.reset();
    first.editor.reset();
    EXPECT_TRUE (catalogue.expired());

    // Loaded anew by the next editor: it finds what was saved meanwhile.
    juce::KnownPluginList saved;
    juce::PluginDescription description;
    description.name = "Saved meanwhile";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/nowhere/Saved.vst3";
    saved.addType (description);
    listFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (saved.createXml()->writeTo (listFile));

    first.openEditor();
    EXPECT_EQ (inside (*first.editor).catalogue->knownList.getNumTypes(), 1);
}

} // namespace vesperine::test
