// Under a bare X server (Xvfb without a window manager) the atoms a window
// manager defines do not exist, and the framework queries one of them
// (WM_STATE) without checking, which ends the process with an X error as soon
// as a pop-up menu or an alert window opens. Before the tests start, make
// those atoms exist, on a connection kept open for the whole run so that a
// server that resets when its last client leaves does not forget them.
//
// Called from the test programs' main (support/TestMain.cpp), not from a
// static object: whatever happens here then happens after the test program
// has started, and is said on standard error.

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <thread>

namespace vesperine::test
{
namespace
{
/** Opens the display with SIGPIPE ignored: a server that closes a
    connection it has just accepted (a server resetting as its last client
    leaves) then makes the open fail, where the signal would end the test
    program before it had written a word.
*/
Display* openDisplayWithoutSigpipe()
{
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, &previous);
    auto* display = XOpenDisplay (nullptr);
    sigaction (SIGPIPE, &previous, nullptr);
    return display;
}
} // namespace

void makeWindowManagerAtoms()
{
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr)
        return;

    static Display* display = nullptr;

    if (display != nullptr)
        return;

    constexpr int attempts = 5;

    for (int attempt = 1; attempt <= attempts && display == nullptr; ++attempt)
    {
        display = openDisplayWithoutSigpipe();

        if (display == nullptr)
        {
            std::fprintf (stderr, "Test support: cannot open the X display %s (attempt %d of %d)%s\n", name, attempt,
                          attempts,
                          attempt < attempts ? ""
                                             : "; the window manager's atoms are not made, so a pop-up or an alert "
                                               "window may end this program with an X error");
            std::this_thread::sleep_for (std::chrono::milliseconds (100 * attempt));
        }
    }

    if (display == nullptr)
        return;

    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, atom, False);

    XSync (display, False);
}

} // namespace vesperine::test
