#include "standalone/ProgramRun.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vesperine::test
{

ProgramRun::ProgramRun (const juce::File& home, const std::map<std::string, std::string>& environment)
{
    auto changes = environment;
    changes["HOME"] = home.getFullPathName().toStdString();

    std::vector<std::string> entries;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));

        if (changes.count (name) == 0)
            entries.push_back (text);
    }

    for (const auto& [name, value] : changes)
        if (! value.empty())
            entries.push_back (name + "=" + value);

    std::vector<char*> envp;

    for (auto& e : entries)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    std::string program (VESPERINE_STANDALONE_PROGRAM);
    char* argv[] { program.data(), nullptr };

    if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        pid = -1;
}

ProgramRun::~ProgramRun()
{
    if (pid > 0 && ! waitForExit (0).has_value() && ! reaped)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
}

std::optional<int> ProgramRun::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (pid > 0 && ! reaped)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            reaped = true;
        else if (juce::Time::getMillisecondCounter() >= end)
            return std::nullopt;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    if (reaped && WIFEXITED (status))
        return WEXITSTATUS (status);

    return std::nullopt;
}

void ProgramRun::sendSignal (int signal) const
{
    if (pid > 0 && ! reaped)
        ::kill (pid, signal);
}

//==============================================================================
XScreen::XScreen()
{
    if (std::getenv ("DISPLAY") != nullptr)
        display = XOpenDisplay (nullptr);
}

XScreen::~XScreen()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

namespace
{
/** The window's name as the window manager reads it (the framework sets it
    as UTF-8 text, which XFetchName does not return).
*/
std::string nameOf (Display* display, Window window)
{
    std::string name;
    const auto read = [&] (Atom property) {
        XTextProperty text {};

        if (property != None && XGetTextProperty (display, window, &text, property) != 0 && text.value != nullptr)
        {
            name.assign (reinterpret_cast<const char*> (text.value), text.nitems);
            XFree (text.value);
        }
    };

    read (XInternAtom (display, "_NET_WM_NAME", True));

    if (name.empty())
        read (XA_WM_NAME);

    return name;
}

Window findNamed (Display* display, Window window, const char* name)
{
    XWindowAttributes attributes;

    if (nameOf (display, window) == name && XGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable)
        return window;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findNamed (display, children[i], name);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}
} // namespace

XWindowId XScreen::findProgramWindow() const
{
    XSync (display, False);
    return findNamed (display, DefaultRootWindow (display), "Vesperine");
}

XWindowId XScreen::waitForProgramWindow (int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (const auto window = findProgramWindow())
            return window;

        if (juce::Time::getMillisecondCounter() >= end)
            return 0;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

juce::Rectangle<int> XScreen::boundsOf (XWindowId window) const
{
    XWindowAttributes attributes;

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Rectangle<int> XScreen::screenBounds() const
{
    return boundsOf (DefaultRootWindow (display));
}

void XScreen::closeWindow (XWindowId window) const
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void XScreen::moveWindow (XWindowId window, juce::Point<int> topLeft) const
{
    XMoveWindow (display, window, topLeft.x, topLeft.y);
    XFlush (display);
}

bool XScreen::waitForBounds (XWindowId window, const std::function<bool (juce::Rectangle<int>)>& condition,
                             int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (condition (boundsOf (window)))
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

juce::File userSettingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Vesperine/Vesperine.settings");
}

} // namespace vesperine::test
