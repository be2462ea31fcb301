#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesperine::platform
{

/** Native windows on the X display, through the framework's own connection to it.
    Message thread only. Each does nothing without a display.
*/

/** Sends every request the framework's connection still holds to the display
    server and waits until the server has handled them. A window made by this
    process is only known to other connections (a hosted plug-in opens one of
    its own) once this has run.
*/
void syncWindowSystem();

/** Sets the window's title as UTF-8 (_NET_WM_NAME), which window managers show
    in preference to the framework's Latin-1 title, so that characters outside
    Latin-1 (a dash) are kept. `nativeHandle` is a window peer's native handle.
*/
void setUtf8WindowTitle (void* nativeHandle, const juce::String& title);

/** The smallest and largest size of a window, in the display's pixels. */
struct WindowSizeLimits
{
    int minimumWidth = 0, minimumHeight = 0, maximumWidth = 0, maximumHeight = 0;

    bool operator== (const WindowSizeLimits&) const = default;
};

/** Tells the window manager the smallest and largest size of a top-level
    window (WM_NORMAL_HINTS), with its present bounds (in the display's
    pixels) as its place. The framework does so only for windows with the
    platform's own title bar, and replaces the hints with the bounds alone at
    each of its moves: a window that draws its own title bar calls this after
    every move and resize, or the window manager sizes it without limit.
*/
void setWindowSizeLimits (void* nativeHandle, const WindowSizeLimits& limits, juce::Rectangle<int> bounds);

/** The limits the window tells the window manager; all 0 when it tells none. */
WindowSizeLimits getWindowSizeLimits (void* nativeHandle);

/** A plain window of the given size for another program's window to live in:
    a child of the screen's root, not mapped, left alone by the window manager.
    0 without a display.
*/
unsigned long createContainerWindow (int width, int height);

/** Destroys a window made by createContainerWindow, with whatever is still
    inside it.
*/
void destroyContainerWindow (unsigned long window);

/** Destroys every window inside `parent` (for windows whose owner will never
    clean them up, such as a plug-in that faulted while making them).
*/
void destroyChildWindows (unsigned long parent);

/** Keeps the size changes of a container window from being reported to this
    process, while its property and focus changes still are. The framework's
    embedding answers each reported size change of a window it may not resize
    with a message to itself, posted for later, which still runs if the
    embedding has gone meanwhile (an editor closed just after a resize). A
    container's size is only ever set through its embedding, so nothing is
    lost by not hearing of it. Call it after the embedding has taken the window.
*/
void keepSizeChangesUnreported (unsigned long window);

/** Hands the framework the window events its connection has already read.
    The framework reads events when the connection's socket has data, but
    Xlib also reads them into its own queue while it waits for an answer
    (a sync, a property read, drawing). Such events wait, unseen, until the
    socket has data again, which on an idle display may be never: a close
    from the window manager or a click stays unanswered. While one of these
    exists, it looks every few milliseconds, on the message thread, and
    hands over whatever is waiting.
*/
class QueuedWindowEventPump final : private juce::Timer
{
public:
    QueuedWindowEventPump();
    ~QueuedWindowEventPump() override;

    /** True when events were waiting and have been handed over. */
    static bool handOverQueuedEvents();

private:
    void timerCallback() override;
};

} // namespace vesperine::platform
