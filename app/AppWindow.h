#pragma once

#include "ui/shell/AppShell.h"
#include "app/TitleBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesperine
{

class AudioHost;
class AppWindow;
class Splash;

//==============================================================================
/** One of the three window buttons of the own title bar: 0 minimise,
    1 maximise (full screen), 2 close. Named and tooltipped "Minimize",
    "Maximize" or "Close"; never takes the keyboard focus.
*/
class WindowButton final : public juce::Button
{
public:
    explicit WindowButton (int kind);

    const int kind;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowButton)
};

//==============================================================================
/** The window's content: the editor and, during start-up, the splash over the
    whole window, the three window buttons on top at the right end, and a
    4 px resizing border on the left, right and bottom edges (hidden while full
    screen). It listens to the mouse on everything inside it and acts on the
    window's hit test: a caption drags the window (a double-click toggles full
    screen), the top sizing edge resizes it.
*/
class ShellContent final : public juce::Component
{
public:
    explicit ShellContent (AppWindow& owner);
    ~ShellContent() override;

    WindowButton minimiseButton { 0 }, maximiseButton { 1 }, closeButton { 2 };

    /** Covers the window with the splash and starts it; it removes itself
        (posted, never inside its own timer call) once it has finished.
    */
    void installSplash (std::unique_ptr<Splash> splash);

    /** Puts the editor behind the splash and the buttons and listens to it. */
    void setEditor (juce::Component* editor);

    Splash* getSplash() const noexcept { return splash.get(); }
    juce::Component* getEditor() const noexcept { return editor; }
    juce::ResizableBorderComponent* getResizeBorder() const noexcept { return resizeBorder.get(); }

    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void removeSplash();

    AppWindow& owner;
    juce::Component* editor = nullptr;
    std::unique_ptr<Splash> splash;
    std::unique_ptr<juce::ResizableBorderComponent> resizeBorder;

    WindowControlKind dragKind = WindowControlKind::client;
    bool showingSizingCursor = false;
    juce::Rectangle<int> boundsAtDragStart;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShellContent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellContent)
};

//==============================================================================
/**
    The standalone program's one window. It has no native title bar: the
    editor's header is the title bar, with the three window buttons at its
    right end. It implements the AppShell for the shared editor code and keeps
    its place in "windowState" between runs.

    The window closes only through the application's quit request: the close
    button and the platform's close command both ask the application.

    Message thread only.
*/
class AppWindow final : public juce::ResizableWindow,
                        public AppShell
{
public:
    /** Opens at once: 1340 x 860 content, restored from "windowState" or else
        centred, covered by the splash, visible.
    */
    AppWindow (juce::PropertySet& userSettings, std::unique_ptr<Splash> splash);

    /** Writes "windowState", then lets go of the content and the editor. */
    ~AppWindow() override;

    /** The start-up step "Loading the interface": keeps the host, makes the
        processor's editor, copies its size limits, centres the window on it
        when no saved place was restored, and shows it behind the splash.
    */
    void attachEditor (AudioHost& host);

    /** The host the AppShell operations reach from now on. */
    void setAudioHost (AudioHost& host) noexcept { audioHost = &host; }

    /** The editor part of attachEditor: owns the editor (deleting any earlier
        one), copies its size limits, centres on it unless restored, shows it.
    */
    void adoptEditor (std::unique_ptr<juce::AudioProcessorEditor> newEditor);

    /** The hit test of the own title bar, in window coordinates. */
    WindowControlKind findControlAtPoint (juce::Point<float> point) const;

    bool wasStateRestored() const noexcept { return stateRestored; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    ShellContent& getShellContent() noexcept { return *content; }

    /** Full screen on or off, as the "Maximize" button does. */
    void toggleFullScreen();

    /** The application's quit request, when an application runs. */
    static void requestQuit();

    static constexpr int initialWidth = 1340;
    static constexpr int initialHeight = 860;
    static constexpr const char* windowStateKey = "windowState";

    //==============================================================================
    // AppShell
    int getHeaderLeftInset() const override { return 0; }
    int getHeaderRightInset() const override { return 3 * titlebar::buttonWidth; }
    juce::AudioDeviceManager& getDeviceManager() override;
    bool isPlayThroughOn() const override;
    void setPlayThrough (bool on) override;

    //==============================================================================
    void userTriedToCloseWindow() override { requestQuit(); }
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    void resized() override;
    void moved() override;

private:
    /** Tells the window manager the size limits again (see resized()). */
    void tellSizeLimits();

    AudioHost* audioHost = nullptr;
    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ShellContent> content;
    bool stateRestored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppWindow)
};

} // namespace vesperine
