#pragma once

#include "hosting/ChainInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vesperine
{

//==============================================================================
/** A desktop window that shows one hosted plug-in's editor, or a generic
    editor of its parameters when the plug-in has none.

    Its close button only calls onClose: the owner decides when the window goes,
    and never from inside the button's own callback. Message thread only.

    Its content never outgrows largestEditorArea(): whatever size a plug-in
    gives its editor (the framework's VST3 editor takes every size the plug-in
    reports or asks for) is held to what the screens can show.
*/
class HostedWindow final : public juce::DocumentWindow
{
public:
    explicit HostedWindow (const juce::String& title);
    ~HostedWindow() override;

    /** Called by the close button; empty by default. */
    std::function<void()> onClose;

    void closeButtonPressed() override;

private:
    void childBoundsChanged (juce::Component* child) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedWindow)
};

/** "<plug-in name> — in Vesperine". */
juce::String hostedWindowTitle (const juce::String& pluginName);

/** A visible window, centred on the main display, holding the instance's own
    editor, or a generic one when it has none or gives none back. It is
    resizable exactly when that editor is; onClose is left for the caller.
*/
std::unique_ptr<HostedWindow> makeHostedWindow (juce::AudioPluginInstance& instance);

/** The window that shows this instance, or null. List is a sequence of pairs of
    an instance pointer and an owning pointer to its window, in opening order.
*/
template <typename List>
HostedWindow* findHostedWindow (const List& windows, const juce::AudioPluginInstance* instance)
{
    for (const auto& entry : windows)
        if (entry.first == instance)
            return entry.second.get();

    return nullptr;
}

/** Erases the first entry for this instance, keeping the others in order, and
    deletes its window after the entry has left the list (so nothing reached
    from the window's teardown sees a half-erased list). False when there is no
    entry, which makes a second close of the same window harmless.
*/
template <typename List>
bool eraseHostedWindow (List& windows, const juce::AudioPluginInstance* instance)
{
    for (auto entry = windows.begin(); entry != windows.end(); ++entry)
    {
        if (entry->first == instance)
        {
            auto window = std::move (entry->second);
            windows.erase (entry);
            window.reset();
            return true;
        }
    }

    return false;
}

/** The first plug-in of chain `index`, or null for an empty or missing chain. */
juce::AudioPluginInstance* firstPluginOf (const std::vector<std::unique_ptr<ChainInstance>>& chains, int index);

/** The last plug-in of chain `index`, or null for an empty or missing chain. */
juce::AudioPluginInstance* lastPluginOf (const std::vector<std::unique_ptr<ChainInstance>>& chains, int index);

//==============================================================================
/** What a user's pick in the plug-in file chooser loads: the outermost folder
    with the extension ".vst3" above the picked file (a VST3 bundle is a folder
    here, and the user can only pick a file inside it), else the file itself.
*/
juce::File pluginFileToLoad (const juce::File& picked);

/** The plug-in to load from a file: of the descriptions that the formats that
    accept the file find in it, the first that is not an instrument, else the
    first. Empty, with "No VST3 or VST2 plugin found in <name>." in error, when
    none is found.
*/
std::unique_ptr<juce::PluginDescription> pluginInFile (juce::AudioPluginFormatManager& formats, const juce::File& file,
                                                       juce::String& error);

} // namespace vesperine
