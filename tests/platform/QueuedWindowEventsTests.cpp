#include "platform/NativeWindows.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace vesperine::test
{
namespace
{
struct ClosableWindow final : juce::Component
{
    ClosableWindow()
    {
        setSize (200, 100);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        setVisible (true);
    }

    ~ClosableWindow() override { removeFromDesktop(); }

    void userTriedToCloseWindow() override { ++closes; }

    int closes = 0;
};

/** Sends the window manager's close to the window from a connection of its
    own and waits until the server has delivered it to the framework's. */
void sendClose (ClosableWindow& window)
{
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);

    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = (Window) reinterpret_cast<std::uintptr_t> (window.getWindowHandle());
    close.xclient.message_type = XInternAtom (other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long) XInternAtom (other, "WM_DELETE_WINDOW", False);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent (other, close.xclient.window, False, NoEventMask, &close);
    XSync (other, False);
    XCloseDisplay (other);
}
} // namespace

// A window manager's close arrives while the framework's connection waits for
// an answer of its own: Xlib queues the event, and the socket stays quiet
// until some other event happens to come. Other programs share the test
// display, so whether one comes is not ours to say; what is checked is that
// the close sits in Xlib's queue and that the pump, alone, hands it over.
TEST (QueuedWindowEvents, AnEventReadWhileWaitingIsHandedOverByThePump)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display";

    ClosableWindow window;
    platform::syncWindowSystem();
    runMessageLoopFor (200);
    const auto closesBefore = window.closes;

    // The framework's connection reads the close while it waits for its sync,
    // and no message loop runs in between.
    sendClose (window);
    platform::syncWindowSystem();
    EXPECT_TRUE (platform::QueuedWindowEventPump::handOverQueuedEvents()) << "the close waits in Xlib's queue";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.closes == closesBefore + 1; }, 5000));
    EXPECT_FALSE (platform::QueuedWindowEventPump::handOverQueuedEvents()) << "nothing is left waiting";

    // The pump looks by itself, on the message thread.
    sendClose (window);
    platform::syncWindowSystem();
    platform::QueuedWindowEventPump pump;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.closes == closesBefore + 2; }, 5000));
    EXPECT_FALSE (platform::QueuedWindowEventPump::handOverQueuedEvents());
}

} // namespace vesperine::test
