#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace vesperine
{

class Vst2Instance;

/** The plug-in's own editor of a Vst2Instance, shown through X11 embedding: the
    plug-in opens its window inside a window of the editor's own, which an
    XEmbedComponent shows.

    The plug-in's window is opened (effEditOpen) only once this editor is
    showing in a window on screen, with the host window known to the display
    server: a plug-in talks to the server through a connection of its own, and
    a window that this process has made but not yet sent is unknown there. It
    is closed (effEditClose) when the editor leaves its window, and at the
    latest when the editor is deleted, while the host window still exists.

    Message thread only. It must be deleted before its instance. Without a
    display, or for a plug-in that has faulted, it stays an empty editor of the
    size the plug-in reported, 400 by 300 when none. Every size, the plug-in's
    or another's, is held to 64 by 32 .. largestEditorArea(). The plug-in's
    size requests, made on any thread, are taken by the editor's timer.
*/
class Vst2Editor final : public juce::AudioProcessorEditor,
                         private juce::ComponentMovementWatcher,
                         private juce::Timer
{
public:
    explicit Vst2Editor (Vst2Instance&);
    ~Vst2Editor() override;

    void resized() override;

    /** The X11 window handed to the plug-in with effEditOpen (embedded in the
        editor); 0 when none.
    */
    unsigned long getHostWindowId() const noexcept { return hostWindow; }

    /** True between the plug-in's effEditOpen and its effEditClose. */
    bool isPluginWindowOpen() const noexcept { return pluginWindowOpen; }

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void timerCallback() override;

    /** Opens or closes the plug-in's window as the editor comes on or leaves the screen. */
    void followScreen();
    void openPluginWindow();
    void closePluginWindow();
    void takeEditorSize();
    void takeSize (int width, int height);

    Vst2Instance& instance;
    std::unique_ptr<juce::XEmbedComponent> embedding;
    unsigned long hostWindow = 0;
    bool pluginWindowOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Editor)
};

} // namespace vesperine
