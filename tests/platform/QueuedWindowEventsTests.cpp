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
} // namespace

// A window manager's close arrives while the framework's connection waits for
// an answer of its own: Xlib queues the event and the socket stays quiet.
TEST (QueuedWindowEvents, AnEventReadWhileWaitingIsHandedOverOnlyByThePump)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display";

    ClosableWindow window;
    platform::syncWindowSystem();
    runMessageLoopFor (200);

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

    // The framework's connection reads the close while it waits for its sync.
    platform::syncWindowSystem();
    runMessageLoopFor (300);
    EXPECT_EQ (window.closes, 0) << "the socket has nothing left, so the framework alone never sees the close";

    platform::QueuedWindowEventPump pump;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.closes == 1; }, 5000));
    EXPECT_FALSE (platform::QueuedWindowEventPump::handOverQueuedEvents()) << "nothing is left waiting";
}

} // namespace vesperine::test
