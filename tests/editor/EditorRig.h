#pragma once

#include "support/ScopedEnv.h"

#include "app/AppShell.h"
#include "processor/VesperineProcessor.h"
#include "ui/editor/VesperineEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <optional>

namespace vesperine::test
{

/** A standalone program's shell as the editor sees it: a right inset for the
    window buttons, a device manager that is never opened, a play-through flag.
*/
struct FakeShell final : AppShell
{
    int getHeaderLeftInset() const override { return leftInset; }
    int getHeaderRightInset() const override { return rightInset; }
    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }
    bool isPlayThroughOn() const override { return playThrough; }
    void setPlayThrough (bool on) override { playThrough = on; }

    int leftInset = 0;
    int rightInset = 135;
    bool playThrough = true;
    juce::AudioDeviceManager deviceManager;
};

/** A home folder of its own for the life of the object, whose "updates.json"
    has automatic update checks off, so that no editor reaches the network.
*/
struct QuietHome
{
    QuietHome()
    {
        const auto dataFolder = folder.getFile().getChildFile (".config").getChildFile ("Wendmoor").getChildFile (
            "Vesperine");
        dataFolder.createDirectory();
        dataFolder.getChildFile ("updates.json").replaceWithText (R"({"automatic": false})");
    }

    juce::TemporaryFile folder { juce::File(), juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                    .getNonexistentChildFile ("vesperine-editor-home", "") };
    ScopedEnv home { "HOME", folder.getFile().getFullPathName() };
};

/** Sets the wrapper type of the next processor made in its lifetime. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }

    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

/** What the editor tests start from: a real processor made as the given
    wrapper, in a quiet home folder, with or without a fake standalone shell,
    and its editor (made by openEditor(), the constructor's default).
*/
struct EditorRig
{
    struct Options
    {
        juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3;
        bool withShell = false;
        bool openEditor = true;
        std::optional<Role> role; ///< set before the editor opens
    };

    EditorRig() : EditorRig (Options {}) {}

    explicit EditorRig (Options options)
    {
        if (options.withShell)
            shell = std::make_unique<FakeShell>();

        {
            ScopedWrapperType type (options.wrapper);
            processor = std::make_unique<VesperineProcessor>();
        }

        processor->analyzer.stopThread (3000);

        if (options.role.has_value())
            setParameter (ParameterIds::role, (float) *options.role);

        if (options.openEditor)
            openEditor();
    }

    ~EditorRig()
    {
        editor.reset();
        processor.reset();
        shell.reset();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<VesperineEditor*> (processor->createEditor()));
    }

    /** Sets a parameter to a value in its own range, notifying the host. */
    void setParameter (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    QuietHome home;
    std::unique_ptr<FakeShell> shell;
    std::unique_ptr<VesperineProcessor> processor;
    std::unique_ptr<VesperineEditor> editor;
};

} // namespace vesperine::test
