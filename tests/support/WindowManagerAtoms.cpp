// Under a bare X server (Xvfb without a window manager) the atoms a window
// manager defines do not exist, and the framework queries one of them
// (WM_STATE) without checking, which ends the process with an X error as soon
// as a pop-up menu or an alert window opens. Before anything starts, make
// those atoms exist, on a connection kept open for the whole run so that the
// server does not reset and forget them.

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    Display* display = nullptr;
};

const WindowManagerAtoms atoms;
} // namespace
