#include "hosting/vst2/Vst2Editor.h"

#include "hosting/EditorBounds.h"
#include "hosting/vst2/Vst2Instance.h"
#include "platform/NativeWindows.h"
#include "platform/ThreadRules.h"

namespace vesperine
{

using namespace vst2;

namespace
{
/** The smallest editor size: a plug-in's window is never shown smaller. */
const juce::Rectangle<int> smallestEditor { 64, 32 };
} // namespace

Vst2Editor::Vst2Editor (Vst2Instance& instanceIn)
    : AudioProcessorEditor (instanceIn), ComponentMovementWatcher (this), instance (instanceIn)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The host window lives on the X display; without one there is nothing to
    // embed into. A faulted plug-in is never asked to open a window again.
    // A size request left from an earlier editor is not this one's.
    instance.takeEditorSizeRequest();

    int width = 400, height = 300;
    instance.getEditorSize (width, height);
    const auto size = boundedEditorSize (width, height, smallestEditor);
    width = size.getWidth();
    height = size.getHeight();

    // The plug-in's window lives in a window of the editor's own, embedded
    // from the start: the embedding never has to learn of (or let go of) the
    // plug-in's windows, which the plug-in destroys on its own connection.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty() && ! instance.hasFaulted())
        hostWindow = platform::createContainerWindow (width, height);

    if (hostWindow != 0)
    {
        embedding = std::make_unique<juce::XEmbedComponent> (hostWindow, true, false);
        platform::keepSizeChangesUnreported (hostWindow);
        addAndMakeVisible (*embedding);
    }

    instance.editor = this;
    setSize (width, height);
    startTimer (33);
}

Vst2Editor::~Vst2Editor()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    stopTimer();
    instance.editor = nullptr;
    closePluginWindow();

    // The embedding hands the window back to the screen's root before it goes;
    // then the window goes, with anything a faulted plug-in left in it.
    embedding.reset();
    platform::destroyContainerWindow (hostWindow);
}

void Vst2Editor::resized()
{
    // Whoever sized the editor, its window never outgrows the screen.
    if (const auto size = boundedEditorSize (getWidth(), getHeight(), smallestEditor); size != getLocalBounds())
    {
        setSize (size.getWidth(), size.getHeight());
        return;
    }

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
        takeSize (width, height);
}

void Vst2Editor::takeSize (int width, int height)
{
    const auto size = boundedEditorSize (width, height, smallestEditor);
    setSize (size.getWidth(), size.getHeight());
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

    // A faulted plug-in is never called again, so what it made is taken off
    // the screen here.
    if (instance.hasFaulted())
        platform::destroyChildWindows (hostWindow);
    else
        instance.dispatch (effEditClose);
}

void Vst2Editor::timerCallback()
{
    if (const auto request = instance.takeEditorSizeRequest())
        takeSize (request->x, request->y);

    if (pluginWindowOpen)
        instance.dispatch (effEditIdle);
    else
        followScreen(); // in case no movement or visibility change told of the screen
}

} // namespace vesperine
