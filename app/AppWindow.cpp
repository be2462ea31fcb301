#include "app/AppWindow.h"

#include "platform/NativeWindows.h"

#include "app/AudioHost.h"
#include "app/Splash.h"
#include "app/WindowState.h"
#include "platform/ThreadRules.h"
#include "processor/VesperineProcessor.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

//==============================================================================
namespace
{
const char* windowButtonName (int kind)
{
    switch (kind)
    {
        case 0: return "Minimize";
        case 1: return "Maximize";
        default: return "Close";
    }
}

/** The button's glyph in a 24-unit box, and the size it is drawn at. */
std::pair<juce::Path, float> windowButtonGlyph (int kind)
{
    juce::Path glyph;

    switch (kind)
    {
        case 0:
            glyph.startNewSubPath (5.0f, 12.0f);
            glyph.lineTo (19.0f, 12.0f);
            return { glyph, 14.0f };
        case 1:
            glyph.addRoundedRectangle (3.0f, 3.0f, 18.0f, 18.0f, 2.0f);
            return { glyph, 11.0f };
        default:
            glyph.startNewSubPath (18.0f, 6.0f);
            glyph.lineTo (6.0f, 18.0f);
            glyph.startNewSubPath (6.0f, 6.0f);
            glyph.lineTo (18.0f, 18.0f);
            return { glyph, 14.0f };
    }
}

constexpr int resizeBorderWidth = titlebar::sizingEdge;

/** The left, right and bottom sizing edges: they only take the mouse, the
    editor beneath draws the window's edge.
*/
class EdgeResizer final : public juce::ResizableBorderComponent
{
public:
    using juce::ResizableBorderComponent::ResizableBorderComponent;

    void paint (juce::Graphics&) override {}
};
} // namespace

//==============================================================================
WindowButton::WindowButton (int buttonKind)
    : juce::Button (windowButtonName (buttonKind)),
      kind (buttonKind)
{
    setTooltip (getName());
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void WindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto isClose = kind == 2;

    if (highlighted || down)
    {
        if (isClose)
            g.setColour (down ? palette::bad.withBrightness (juce::jmin (1.0f, palette::bad.getBrightness() * 0.9f))
                              : palette::bad);
        else
            g.setColour (down ? palette::pressed : palette::hover);

        g.fillAll();
    }

    // Held down with the pointer outside reads as at rest.
    const auto glyphColour = highlighted ? (isClose ? palette::onAccent : palette::text) : palette::textMuted;

    auto [glyph, size] = windowButtonGlyph (kind);
    const auto x = (float) juce::roundToInt ((float) getWidth() / 2.0f - size / 2.0f);
    const auto y = (float) juce::roundToInt ((float) getHeight() / 2.0f - size / 2.0f);
    glyph.applyTransform (juce::AffineTransform::scale (size / 24.0f).translated (x, y));

    g.setColour (glyphColour);
    g.strokePath (glyph, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
ShellContent::ShellContent (AppWindow& ownerWindow)
    : owner (ownerWindow)
{
    // Left, right and bottom: the window's own border sits behind the content,
    // so this one lies on top of it. The top edge is the hit test's.
    resizeBorder = std::make_unique<EdgeResizer> (&owner, owner.getConstrainer());
    resizeBorder->setBorderThickness ({ 0, resizeBorderWidth, resizeBorderWidth, resizeBorderWidth });
    addAndMakeVisible (*resizeBorder);

    for (auto* button : { &minimiseButton, &maximiseButton, &closeButton })
        addAndMakeVisible (button);

    minimiseButton.onClick = [this] { owner.setMinimised (true); };
    maximiseButton.onClick = [this] { owner.toggleFullScreen(); };
    closeButton.onClick = [] { AppWindow::requestQuit(); };
}

ShellContent::~ShellContent()
{
    if (editor != nullptr)
        editor->removeMouseListener (this);

    splash.reset();
}

void ShellContent::installSplash (std::unique_ptr<Splash> newSplash)
{
    splash = std::move (newSplash);

    if (splash == nullptr)
        return;

    // The splash finishes inside its own timer call: remove it later.
    splash->onFinished = [safeThis = juce::WeakReference<ShellContent> (this)] {
        juce::MessageManager::callAsync (
            [safeThis] {
            if (auto* self = safeThis.get())
                self->removeSplash();
        });
    };

    addAndMakeVisible (*splash);
    splash->addMouseListener (this, true);
    resized(); // brings the edges and the buttons back above it
    splash->begin();
}

void ShellContent::removeSplash()
{
    if (splash == nullptr)
        return;

    removeChildComponent (splash.get());
    splash.reset();

    if (editor != nullptr)
        editor->grabKeyboardFocus();
}

void ShellContent::setEditor (juce::Component* newEditor)
{
    if (editor != nullptr)
    {
        editor->removeMouseListener (this);
        removeChildComponent (editor);
    }

    editor = newEditor;

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->toBack();
        editor->addMouseListener (this, true);
    }

    resized();
}

void ShellContent::resized()
{
    const auto area = getLocalBounds();

    if (editor != nullptr)
        editor->setBounds (area);

    if (splash != nullptr)
        splash->setBounds (area);

    resizeBorder->setBounds (area);
    resizeBorder->setVisible (! owner.isFullScreen());
    resizeBorder->toFront (false);

    const auto buttons = windowButtonBounds (getWidth(), getHeight());
    minimiseButton.setBounds (buttons[0]);
    maximiseButton.setBounds (buttons[1]);
    closeButton.setBounds (buttons[2]);

    for (auto* button : { &minimiseButton, &maximiseButton, &closeButton })
        button->toFront (false);
}

void ShellContent::mouseMove (const juce::MouseEvent& e)
{
    // The top sizing edge lies over the editor: show its cursor there, and give
    // the editor's own back on the way out.
    const auto kind = owner.findControlAtPoint (e.getEventRelativeTo (&owner).position);
    const auto sizing = kind == WindowControlKind::sizeTop || kind == WindowControlKind::sizeTopLeft
                     || kind == WindowControlKind::sizeTopRight;

    auto source = e.source;

    if (sizing)
        source.showMouseCursor (kind == WindowControlKind::sizeTopLeft    ? juce::MouseCursor::TopLeftCornerResizeCursor
                                : kind == WindowControlKind::sizeTopRight ? juce::MouseCursor::TopRightCornerResizeCursor
                                                                          : juce::MouseCursor::TopEdgeResizeCursor);
    else if (showingSizingCursor)
        source.showMouseCursor (e.eventComponent->getMouseCursor());

    showingSizingCursor = sizing;
}

void ShellContent::mouseDown (const juce::MouseEvent& e)
{
    const auto inWindow = e.getEventRelativeTo (&owner).position;
    dragKind = owner.findControlAtPoint (inWindow);

    if (dragKind == WindowControlKind::caption && owner.isFullScreen())
        dragKind = WindowControlKind::client;

    boundsAtDragStart = owner.getBounds();
}

void ShellContent::mouseDrag (const juce::MouseEvent& e)
{
    const auto delta = (e.getScreenPosition() - e.getMouseDownScreenPosition());
    auto bounds = boundsAtDragStart;

    switch (dragKind)
    {
        case WindowControlKind::caption:
            owner.setTopLeftPosition (bounds.getPosition() + delta);
            return;
        case WindowControlKind::sizeTop:
        case WindowControlKind::sizeTopLeft:
        case WindowControlKind::sizeTopRight:
        {
            const auto left = dragKind == WindowControlKind::sizeTopLeft;
            const auto right = dragKind == WindowControlKind::sizeTopRight;
            bounds.setTop (bounds.getY() + delta.y);

            if (left)
                bounds.setLeft (bounds.getX() + delta.x);

            if (right)
                bounds.setRight (bounds.getRight() + delta.x);

            if (auto* constrainer = owner.getConstrainer())
                constrainer->setBoundsForComponent (&owner, bounds, true, left, false, right);
            else
                owner.setBounds (bounds);

            return;
        }
        default:
            return;
    }
}

void ShellContent::mouseUp (const juce::MouseEvent&)
{
    dragKind = WindowControlKind::client;
}

void ShellContent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (owner.findControlAtPoint (e.getEventRelativeTo (&owner).position) == WindowControlKind::caption)
        owner.toggleFullScreen();
}

//==============================================================================
AppWindow::AppWindow (juce::PropertySet& userSettings, std::unique_ptr<Splash> splash)
    : juce::ResizableWindow ("Vesperine", palette::window, true),
      settings (userSettings)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    setResizable (true, false);
    setResizeLimits (1, 1, 32768, 32768);
    // The base placed the window with its own flags; give the platform ours.
    addToDesktop (getDesktopWindowStyleFlags());

    content = std::make_unique<ShellContent> (*this);
    content->setSize (initialWidth, initialHeight);
    setContentNonOwned (content.get(), true);

    // Only a sound saved place is handed to the framework, which also pulls a
    // place off every display back onto one. Full screen follows once the
    // window shows: before that the framework would remember the window's
    // first bounds, not the saved ones, as the place to return to.
    const auto saved = parseWindowState (settings.getValue (windowStateKey));

    if (saved.has_value())
        stateRestored = restoreWindowStateFromString (formatWindowState ({ false, saved->bounds }));

    if (! stateRestored)
        centreWithSize (getWidth(), getHeight());

    content->installSplash (std::move (splash));
    setVisible (true);

    if (stateRestored && saved->fullScreen)
        toggleFullScreen();
}

AppWindow::~AppWindow()
{
    // The framework appends the window frame on Linux; only the place is kept.
    const auto state = getWindowStateAsString();

    if (const auto parsed = parseWindowState (state))
        settings.setValue (windowStateKey, formatWindowState (*parsed));

    clearContentComponent();
    content.reset();
    editor.reset();
}

void AppWindow::attachEditor (AudioHost& host)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    setAudioHost (host);
    adoptEditor (std::unique_ptr<juce::AudioProcessorEditor> (host.getProcessor().createEditorIfNeeded()));
}

void AppWindow::adoptEditor (std::unique_ptr<juce::AudioProcessorEditor> newEditor)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    content->setEditor (nullptr);
    editor = std::move (newEditor);

    if (editor == nullptr)
        return;

    editor->setResizable (true, false);

    if (auto* limits = editor->getConstrainer())
        setResizeLimits (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(),
                         limits->getMaximumHeight());

    if (! stateRestored && ! isFullScreen())
        centreWithSize (editor->getWidth(), editor->getHeight());

    tellSizeLimits();
    content->setEditor (editor.get());
}

void AppWindow::resized()
{
    juce::ResizableWindow::resized();
    tellSizeLimits();
}

void AppWindow::moved()
{
    juce::ResizableWindow::moved();
    tellSizeLimits();
}

void AppWindow::tellSizeLimits()
{
    // The framework tells the window manager the limits only for a window with
    // the platform's title bar, and replaces them with the bare place at each
    // of its own moves: without this, the window manager would size the window
    // below the editor's minimum.
    auto* peer = getPeer();
    auto* limits = getConstrainer();

    if (peer == nullptr || limits == nullptr)
        return;

    const auto scale = peer->getPlatformScaleFactor();
    const auto pixels = [scale] (int size) { return juce::roundToInt (size * scale); };
    platform::setWindowSizeLimits (peer->getNativeHandle(),
                                   { pixels (limits->getMinimumWidth()), pixels (limits->getMinimumHeight()),
                                     pixels (limits->getMaximumWidth()), pixels (limits->getMaximumHeight()) },
                                   juce::Desktop::getInstance().getDisplays().logicalToPhysical (getScreenBounds()));
}

WindowControlKind AppWindow::findControlAtPoint (juce::Point<float> point) const
{
    TitleBarState state;
    state.hasContent = content != nullptr;

    if (content != nullptr)
    {
        state.width = getWidth();
        state.resizable = isResizable();
        state.fullScreen = isFullScreen();

        size_t i = 0;
        for (auto* button : { &content->minimiseButton, &content->maximiseButton, &content->closeButton })
            state.buttons[i++] = button->isVisible() ? button->getBounds() + content->getPosition() : juce::Rectangle<int>();

        state.splashShowing = content->getSplash() != nullptr;
        state.isCaptionAt = isCaptionAt;
    }

    return findWindowControl (state, point);
}

void AppWindow::toggleFullScreen()
{
    setFullScreen (! isFullScreen());

    if (content != nullptr)
        content->resized();
}

void AppWindow::requestQuit()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

juce::AudioDeviceManager& AppWindow::getDeviceManager()
{
    // The shell's users come only after "Loading the interface", which sets the host.
    jassert (audioHost != nullptr);
    return audioHost->getDeviceManager();
}

bool AppWindow::isPlayThroughOn() const
{
    return audioHost != nullptr && audioHost->isPlayThroughOn();
}

void AppWindow::setPlayThrough (bool on)
{
    if (audioHost == nullptr)
        return;

    audioHost->setPlayThrough (on);
    audioHost->saveState();
}

int AppWindow::getDesktopWindowStyleFlags() const
{
    // No native title bar, but the platform still learns that the window can
    // be sized, minimised, maximised and closed.
    auto flags = juce::TopLevelWindow::getDesktopWindowStyleFlags();

    if (isResizable())
        flags |= juce::ComponentPeer::windowIsResizable;

    return flags | juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton
         | juce::ComponentPeer::windowHasCloseButton;
}

} // namespace vesperine
