#pragma once

#include "fixtures/FixtureProcessors.h"
#include "support/ScopedEnv.h"

#include "ui/shell/AppShell.h"
#include "processor/VesperineProcessor.h"
#include "ui/editor/VesperineEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <optional>
#include "support/TempFolder.h"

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

/** A plug-in parameter with a name, automatable or not. */
class NamedParameter final : public juce::HostedAudioProcessorParameter
{
public:
    NamedParameter (juce::String parameterName, bool automatable)
        : name (std::move (parameterName)), canAutomate (automatable)
    {
    }

    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return name; }
    bool isAutomatable() const override { return canAutomate; }

private:
    juce::String name;
    bool canAutomate;
    float value = 0.5f;
};

/** A pass-through plug-in with the given parameters; a name starting with
    "~" makes a parameter that the host cannot automate.
*/
class SettingsFixture final : public fixtures::FixtureInstance
{
public:
    SettingsFixture (juce::String fixtureName, const juce::StringArray& parameterNames)
        : FixtureInstance (std::move (fixtureName))
    {
        for (const auto& n : parameterNames)
            addHostedParameter (std::make_unique<NamedParameter> (n.trimCharactersAtStart ("~"), ! n.startsWith ("~")));
    }
};

/** A home folder of its own for the life of the object, whose "updates.json"
    has automatic update checks off, so that no editor reaches the network.

    The folder's name is one no other test process picks (uniqueTempFolder).
*/
struct QuietHome
{
    QuietHome()
    {
        const auto dataFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                    .getChildFile ("Wendmoor")
                                    .getChildFile ("Vesperine");
        dataFolder.createDirectory();
        dataFolder.getChildFile ("updates.json").replaceWithText (R"({"automatic": false})");
    }

    juce::TemporaryFile folder { juce::File(),
                                 vesperine::test::uniqueTempFolder ("vesperine-editor-home") };
    ScopedEnv home { "HOME", folder.getFile().getFullPathName() };
    ScopedEnv config { "XDG_CONFIG_HOME", folder.getFile().getChildFile (".config").getFullPathName() };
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

        processor->getAnalyzer().stopThread (3000);
        processor->prepareToPlay (48000.0, 64);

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

    /** Hosts a plug-in in the played chain, as the browser does. */
    void load (std::unique_ptr<juce::AudioPluginInstance> plugin)
    {
        juce::String error;
        const auto loaded = processor->hostInstance (std::move (plugin), error, {});
        jassert (loaded);
        juce::ignoreUnused (loaded);
    }

    /** Hosts a pass-through plug-in with the given parameters. */
    void load (const juce::String& name, const juce::StringArray& parameterNames = { "Drive" })
    {
        load (std::make_unique<SettingsFixture> (name, parameterNames));
    }

    /** Sets a parameter to a value in its own range, notifying the host. */
    void setParameter (const char* id, float value)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    QuietHome home;
    std::unique_ptr<FakeShell> shell;
    std::unique_ptr<VesperineProcessor> processor;
    std::unique_ptr<VesperineEditor> editor;
};

} // namespace vesperine::test
