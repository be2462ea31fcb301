// Compiled without the project's precompiled headers: the framework's X11
// declarations are only present when the X headers come first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/NativeWindows.h"

#include "platform/ThreadRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace vesperine::platform
{
namespace
{
/** The framework's connection, or null when there is no display. */
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
}

/** Calls use (symbols, display, window) for the X window behind a native
    handle, with the framework's display locked; nothing without a display.
*/
template <typename Use>
void withNativeWindow (void* nativeHandle, Use&& use)
{
    auto* display = frameworkDisplay();

    if (display == nullptr || nativeHandle == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    use (*juce::X11Symbols::getInstance(), display, (::Window) reinterpret_cast<std::uintptr_t> (nativeHandle));
}
} // namespace

void syncWindowSystem()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (auto* display = frameworkDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

void setUtf8WindowTitle (void* nativeHandle, const juce::String& title)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    withNativeWindow (nativeHandle, [&] (juce::X11Symbols& x, ::Display* display, ::Window window) {
        const auto utf8 = x.xInternAtom (display, "UTF8_STRING", False);
        const auto text = title.toRawUTF8();

        for (const auto* name : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
            x.xChangeProperty (display, window, x.xInternAtom (display, name, False), utf8, 8, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (text), (int) std::strlen (text));

        x.xSync (display, False);
    });
}

void setWindowSizeLimits (void* nativeHandle, const WindowSizeLimits& limits, juce::Rectangle<int> bounds)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    withNativeWindow (nativeHandle, [&] (juce::X11Symbols& x, ::Display* display, ::Window window) {
        auto* hints = x.xAllocSizeHints();

        if (hints == nullptr)
            return;

        // The place and size the framework gives with each of its own moves
        // go along, so that a window not yet shown still opens where it was put.
        hints->flags = USSize | USPosition | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = bounds.getWidth();
        hints->height = bounds.getHeight();
        hints->min_width = juce::jmax (1, limits.minimumWidth);
        hints->min_height = juce::jmax (1, limits.minimumHeight);
        hints->max_width = juce::jmax (hints->min_width, limits.maximumWidth);
        hints->max_height = juce::jmax (hints->min_height, limits.maximumHeight);
        x.xSetWMNormalHints (display, window, hints);
        x.xFree (hints);
    });
}

WindowSizeLimits getWindowSizeLimits (void* nativeHandle)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    WindowSizeLimits limits;

    withNativeWindow (nativeHandle, [&] (juce::X11Symbols& x, ::Display* display, ::Window window) {
        x.xSync (display, False);

        // The property's wire form: flags, x, y, width, height, then the minimum
        // and maximum width and height, each a 32-bit item.
        juce::XWindowSystemUtilities::GetXProperty prop (display, window, XA_WM_NORMAL_HINTS, 0, 18, false,
                                                         XA_WM_SIZE_HINTS);

        if (prop.success && prop.actualFormat == 32 && prop.numItems >= 9)
        {
            const auto* items = reinterpret_cast<const long*> (prop.data);

            if ((items[0] & PMinSize) != 0)
                limits.minimumWidth = (int) items[5], limits.minimumHeight = (int) items[6];

            if ((items[0] & PMaxSize) != 0)
                limits.maximumWidth = (int) items[7], limits.maximumHeight = (int) items[8];
        }
    });

    return limits;
}

unsigned long createContainerWindow (int width, int height)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto* display = frameworkDisplay();

    if (display == nullptr)
        return 0;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSetWindowAttributes attributes {};
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.override_redirect = True;
    const auto root = x.xRootWindow (display, x.xDefaultScreen (display));
    return x.xCreateWindow (display, root, 0, 0, (unsigned int) juce::jmax (1, width), (unsigned int) juce::jmax (1, height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBorderPixel | CWBackPixmap | CWOverrideRedirect, &attributes);
}

void destroyContainerWindow (unsigned long window)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto* display = frameworkDisplay();

    if (display == nullptr || window == 0)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xDestroyWindow (display, (::Window) window);
    juce::X11Symbols::getInstance()->xSync (display, False);
}

void destroyChildWindows (unsigned long parent)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto* display = frameworkDisplay();

    if (display == nullptr || parent == 0)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;

    if (x.xQueryTree (display, (::Window) parent, &root, &parentOfParent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
        x.xDestroyWindow (display, children[i]);

    if (children != nullptr)
        x.xFree (children);

    x.xSync (display, False);
}

void keepSizeChangesUnreported (unsigned long window)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto* display = frameworkDisplay();

    if (display == nullptr || window == 0)
        return;

    // This connection's selection on the window replaces the one the
    // embedding made, so later size changes make no event for it at all.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSelectInput (display, (::Window) window, PropertyChangeMask | FocusChangeMask);
}

//==============================================================================
QueuedWindowEventPump::QueuedWindowEventPump()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    startTimer (10);
}

QueuedWindowEventPump::~QueuedWindowEventPump()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    stopTimer();
}

bool QueuedWindowEventPump::handOverQueuedEvents()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    int connection = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // QueuedAlready: only what Xlib holds, without reading the socket.
        if (x.xEventsQueued (display, QueuedAlready) <= 0)
            return false;

        connection = x.xConnectionNumber (display);
    }

    // The framework's own reader for the connection, as if the socket had data.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}

void QueuedWindowEventPump::timerCallback()
{
    handOverQueuedEvents();
}

} // namespace vesperine::platform
