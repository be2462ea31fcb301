#pragma once

#include "editor/EditorRig.h"
#include "hosting/FixtureFormat.h"
#include "support/MessageLoop.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

/** What the tests of the editor's actions, menus and pop-ups share. */
namespace vesperine::test
{

//==============================================================================
using DeletionHook = std::function<void (const juce::AudioPluginInstance&)>;

/** A pass-through fixture with a given name that reports its own deletion. */
class LoggedFixture final : public fixtures::FixtureInstance
{
public:
    LoggedFixture (const juce::String& fixtureName, DeletionHook onDeletion)
        : FixtureInstance (fixtureName), hook (std::move (onDeletion))
    {
    }

    ~LoggedFixture() override
    {
        if (hook)
            hook (*this);
    }

private:
    DeletionHook hook;
};

/** An instrument: audio out, none in. */
class InstrumentFixture final : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    InstrumentFixture()
        : ProcessorDefaults (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Synth"; }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = "Synth";
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:Synth";
        d.isInstrument = true;
    }
};

//==============================================================================
/** Adds a format of in-process fixtures to the processor and describes them. */
struct Fixtures
{
    explicit Fixtures (VesperineProcessor& processor, DeletionHook onDeletion = {}) : hook (std::move (onDeletion))
    {
        format = new FixtureFormat();
        processor.getFormatManager().addFormat (format);
    }

    /** Makes a fixture of this name available (logging its deletion). */
    juce::PluginDescription add (const juce::String& name)
    {
        format->add (name, [name, this] { return std::make_unique<LoggedFixture> (name, hook); });
        return describe (name);
    }

    static juce::PluginDescription describe (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:" + name;
        return d;
    }

    FixtureFormat* format = nullptr; // owned by the processor's format manager
    DeletionHook hook;
};

//==============================================================================
/** Counts the host gestures and the values that the processor reports. */
struct GestureLog final : juce::AudioProcessorListener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }

    juce::AudioProcessor& processor;
    std::vector<int> begun, changed, ended;
};

/** The index of a parameter of the processor by its ID. */
inline int parameterIndex (VesperineProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getParameter (id)->getParameterIndex();
}

/** A parameter's choice, as its own range reads it. */
inline int choiceOf (VesperineProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
}

//==============================================================================
/** Takes the editor's file dialogs and menus in place of the platform's. */
struct CapturedDialogs
{
    explicit CapturedDialogs (VesperineEditor& editor)
    {
        inside (editor).fileDialog = [this] (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                             int flags, std::function<void (const juce::File&)> onChosen) {
            dialogs.push_back ({ title, start, patterns, flags, std::move (onChosen) });
        };

        inside (editor).menuShower = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                             std::function<void (int)> onResult) {
            menus.push_back ({ menu, options.getTargetComponent(), std::move (onResult) });
        };
    }

    struct Dialog
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        int flags = 0;
        std::function<void (const juce::File&)> onChosen;
    };

    struct Menu
    {
        juce::PopupMenu menu;
        juce::Component* target = nullptr;
        std::function<void (int)> onResult;
    };

    std::vector<Dialog> dialogs;
    std::vector<Menu> menus;
};

//==============================================================================
/** The top-level alert windows now open, as (title, message) pairs. */
inline std::vector<std::pair<juce::String, juce::String>> openAlerts()
{
    std::vector<std::pair<juce::String, juce::String>> alerts;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            alerts.emplace_back (alert->getName(), // the description reads "<title>. <message>"
                                 alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));

    return alerts;
}

/** Dismisses every open alert window. */
inline void dismissAlerts()
{
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            alert->exitModalState (0);

    runPostedMessages();
}

} // namespace vesperine::test
