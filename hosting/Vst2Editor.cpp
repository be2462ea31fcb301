#include "hosting/Vst2Editor.h"

#include "hosting/Vst2Instance.h"
#include "platform/NativeWindows.h"

namespace vesperine
{

using namespace vst2;

Vst2Editor::Vst2Editor (Vst2Instance& instanceIn)
    : AudioProcessorEditor (instanceIn), ComponentMovementWatcher (this), instance (instanceIn)
{
    // The host window lives on the X display; without one there is nothing to
    // embed into. A faulted plug-in is never asked to open a window again.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty() && ! instance.hasFaulted())
    {
        embedding = std::make_unique<juce::XEmbedComponent> (true, false);
        hostWindow = embedding->getHostWindowID();
        addAndMakeVisible (*embedding);
    }

    instance.editor = this;
    setSize (400, 300);
    takeEditorSize();
    startTimer (33);
}

Vst2Editor::~Vst2Editor()
{
    stopTimer();
    instance.editor = nullptr;
    closePluginWindow();

    if (embedding != nullptr)
        embedding->removeClient();

    embedding.reset();
}

void Vst2Editor::resized()
{
    if (embedding != nullptr)
    {
        embedding->setBounds (getLocalBounds());
        embedding->updateEmbeddedBounds();
    }
}

void Vst2Editor::takeEditorSize()
{
    int width = getWidth(), height = getHeight();

    if (instance.getEditorSize (width, height))
        setSize (juce::jmax (64, width), juce::jmax (32, height));
}

void Vst2Editor::componentMovedOrResized (bool, bool) {}

void Vst2Editor::componentPeerChanged() { followScreen(); }

void Vst2Editor::componentVisibilityChanged() { followScreen(); }

void Vst2Editor::followScreen()
{
    if (hostWindow == 0)
        return;

    if (getPeer() == nullptr || instance.hasFaulted())
        closePluginWindow();
    else if (! pluginWindowOpen && isShowing())
        openPluginWindow();
}

void Vst2Editor::openPluginWindow()
{
    // The host window takes the plug-in's size first, and the server learns of
    // it (and of its place in the editor's window) before the plug-in's own
    // connection looks for it.
    takeEditorSize();
    resized();
    platform::syncWindowSystem();

    pluginWindowOpen = true;
    instance.dispatch (effEditOpen, 0, reinterpret_cast<void*> ((std::uintptr_t) hostWindow));
    takeEditorSize();

    // A plug-in that faulted while opening leaves what it made of its window behind.
    if (instance.hasFaulted())
        closePluginWindow();
}

void Vst2Editor::closePluginWindow()
{
    if (! pluginWindowOpen)
        return;

    pluginWindowOpen = false;
    instance.dispatch (effEditClose);

    // What the plug-in left in the host window would otherwise end up on the
    // screen's root when the embedding lets go of it. A faulted plug-in's
    // windows are never cleaned up by the plug-in.
    platform::removeChildWindows (hostWindow, instance.hasFaulted());
}

void Vst2Editor::timerCallback()
{
    if (pluginWindowOpen)
        instance.dispatch (effEditIdle);
    else
        followScreen(); // in case no movement or visibility change told of the screen
}

} // namespace vesperine
