#include "ui/editor/PluginWindows.h"

#include "hosting/EditorBounds.h"
#include "platform/NativeWindows.h"
#include "platform/ThreadRules.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

HostedWindow::HostedWindow (const juce::String& title)
    : juce::DocumentWindow (title, palette::card, juce::DocumentWindow::closeButton, true)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;
}

HostedWindow::~HostedWindow()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The callback goes first, so nothing torn down with the content can call it.
    onClose = nullptr;
}

void HostedWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

void HostedWindow::childBoundsChanged (juce::Component* child)
{
    // Held before the window takes the size: a window of the plug-in's word
    // (32767 by 32767, say) would be cleared as one image at its first paint.
    if (child != nullptr && child == getContentComponent())
    {
        const auto size = boundedEditorSize (child->getWidth(), child->getHeight(), { 1, 1 });

        if (size.getWidth() != child->getWidth() || size.getHeight() != child->getHeight())
        {
            child->setSize (size.getWidth(), size.getHeight()); // comes back here, within bounds
            return;
        }
    }

    juce::DocumentWindow::childBoundsChanged (child);
}

juce::String hostedWindowTitle (const juce::String& pluginName)
{
    return pluginName + juce::String::fromUTF8 (" \xe2\x80\x94 in Vesperine");
}

std::unique_ptr<HostedWindow> makeHostedWindow (juce::AudioPluginInstance& instance)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    juce::AudioProcessorEditor* content = instance.hasEditor() ? instance.createEditorIfNeeded() : nullptr;

    if (content == nullptr)
        content = new juce::GenericAudioProcessorEditor (instance);

    auto window = std::make_unique<HostedWindow> (hostedWindowTitle (instance.getName()));
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (content, true);
    window->setResizable (content->isResizable(), false);
    window->centreWithSize (window->getWidth(), window->getHeight());

    // The framework names the native window in Latin-1 only, which drops the
    // dash; set before the window shows, so the window manager reads it first.
    if (auto* peer = window->getPeer())
        platform::setUtf8WindowTitle (peer->getNativeHandle(), window->getName());

    window->setVisible (true);
    return window;
}

namespace
{
ChainSlot* endSlotOf (const std::vector<std::unique_ptr<ChainInstance>>& chains, int index, bool last)
{
    if (! juce::isPositiveAndBelow (index, (int) chains.size()) || chains[(size_t) index]->slots.empty())
        return nullptr;

    const auto& slots = chains[(size_t) index]->slots;
    return last ? slots.back().get() : slots.front().get();
}
} // namespace

juce::AudioPluginInstance* firstPluginOf (const std::vector<std::unique_ptr<ChainInstance>>& chains, int index)
{
    auto* slot = endSlotOf (chains, index, false);
    return slot != nullptr ? slot->instance.get() : nullptr;
}

juce::AudioPluginInstance* lastPluginOf (const std::vector<std::unique_ptr<ChainInstance>>& chains, int index)
{
    auto* slot = endSlotOf (chains, index, true);
    return slot != nullptr ? slot->instance.get() : nullptr;
}

//==============================================================================
juce::File pluginFileToLoad (const juce::File& picked)
{
    auto chosen = picked;

    // Walk all the way up, so the outermost bundle wins over one nested in it.
    for (auto folder = picked.getParentDirectory(); folder.getFullPathName().isNotEmpty();)
    {
        // A name that is all extension is the plug-in folder ~/.vst3, no bundle.
        if (folder.isDirectory() && folder.hasFileExtension ("vst3")
            && folder.getFileName().length() > folder.getFileExtension().length())
            chosen = folder;

        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            break;

        folder = parent;
    }

    return chosen;
}

std::unique_ptr<juce::PluginDescription> pluginInFile (juce::AudioPluginFormatManager& formats, const juce::File& file,
                                                       juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    const auto path = file.getFullPathName();

    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (path))
            format->findAllTypesForFile (found, path);

    if (found.isEmpty())
    {
        error = "No VST3 or VST2 plugin found in " + file.getFileName() + ".";
        return {};
    }

    auto* pick = found.getFirst();

    for (auto* description : found)
    {
        if (! description->isInstrument)
        {
            pick = description;
            break;
        }
    }

    return std::make_unique<juce::PluginDescription> (*pick);
}

} // namespace vesperine
