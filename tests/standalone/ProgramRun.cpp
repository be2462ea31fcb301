/*
 * Starts child processes with posix_spawnp and watches an X display from outside them, so that a
 * test can drive a real program through its window. ProgramRun and PrivateXServer both launch
 * through startProcess and keep the process id they must later reap. A test passes the private
 * server's display name to the program's environment and to an XScreen, which finds the window and
 * then reads or changes it by its id. Changes on the display arrive asynchronously, so the waitFor
 * methods poll against a deadline instead of expecting a result at once.
 */
#include "standalone/ProgramRun.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vesperine::test
{

int startProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes,
                  const std::string& outputFile, const std::vector<int>& closed)
{
    std::vector<std::string> entries;

    // Changed names are dropped here first, so the new value added below is not a duplicate. With
    // { "DISPLAY", "" }, an inherited DISPLAY=:0 is skipped here and nothing is added in its
    // place.
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);

        if (changes.count (text.substr (0, text.find ('='))) == 0)
            entries.push_back (text);
    }

    for (const auto& [name, value] : changes)
        if (! value.empty())
            entries.push_back (name + "=" + value);

    // These hold pointers into the strings of entries and args, so neither of those may change
    // until the spawn is done. Both arrays must end in a null pointer.
    std::vector<char*> envp, argv;

    for (auto& e : entries)
        envp.push_back (e.data());

    envp.push_back (nullptr);
    auto args = arguments;

    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The actions run in the child in the order added: descriptor 1 has to be the file before 2 is
    // made a copy of it. O_APPEND keeps what earlier runs wrote to the same file.
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    for (const auto fd : closed)
        posix_spawn_file_actions_addclose (&actions, fd);

    int pid = -1;
    // posix_spawnp returns an error number and does not set errno; the id counts only when the
    // result is 0.
    const auto result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

int runProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes,
                const std::string& outputFile)
{
    const auto pid = startProcess (arguments, changes, outputFile);
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    int status = 0;

    while (pid > 0 && ::waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return -1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return pid > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

ProgramRun::ProgramRun (const juce::File& home, const std::map<std::string, std::string>& environment)
{
    auto changes = environment;
    // Set after the copy, so the home folder wins over a HOME in the given variables.
    changes["HOME"] = home.getFullPathName().toStdString();
    // The home folder must already exist: the log is created in it, but a missing folder is not,
    // and the start would then fail.
    pid = startProcess ({ VESPERINE_STANDALONE_PROGRAM }, changes, home.getChildFile ("program.log").getFullPathName().toStdString());
}

ProgramRun::~ProgramRun()
{
    // A single poll without waiting. It gives no value both for a running program and for one
    // ended by a signal; reaped tells them apart, so that an id already reaped, which the system
    // may have given to another process, is not killed.
    if (pid > 0 && ! waitForExit (0).has_value() && ! reaped)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
}

// Once the program has been reaped, its status is kept and later calls answer at once from it. A
// time-out of 0 still polls once.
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
    // After reaping, the id may belong to another process, so no signal is sent.
    if (pid > 0 && ! reaped)
        ::kill (pid, signal);
}

//==============================================================================
namespace
{
void stop (int& pid)
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
        // Marks the process as gone, so a second call does nothing.
        pid = -1;
    }
}
} // namespace

PrivateXServer::PrivateXServer()
{
    int fds[2];

    if (::pipe (fds) != 0)
        return;

    // The server picks a free display and writes its number to the pipe. It
    // does not reset when its last client leaves (-noreset), which would close
    // a connection that a starting program had just made.
    serverPid = startProcess ({ "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0", "1920x1080x24",
                                "-nolisten", "tcp", "-noreset" },
                              {}, "/dev/null", { fds[0] });
    ::close (fds[1]);

    std::string number;
    char c = 0;

    // Blocks until the server has written its number and a line feed. This process has closed its
    // own write end, so a server that fails gives an end of file here instead of a wait without
    // end, and number stays empty. Reading "99" and a line feed gives the name ":99".
    while (serverPid > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;

    ::close (fds[0]);

    if (! number.empty())
        name = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    // The window manager is a client of the server, so it is stopped while the server still runs.
    stop (managerPid);
    stop (serverPid);
}

bool PrivateXServer::startWindowManager()
{
    if (name.empty() || ! juce::File ("/usr/bin/openbox").existsAsFile())
        return false;

    managerPid = startProcess ({ "openbox" }, { { "DISPLAY", name } });
    // The id is kept even when the wait times out, so the destructor still stops the process.
    return managerPid > 0 && waitForWindowManager (10000);
}

bool PrivateXServer::waitForWindowManager (int timeoutMs) const
{
    // A window manager that has taken over the screen names its check window
    // on the root window.
    auto* display = XOpenDisplay (name.c_str());

    if (display == nullptr)
        return false;

    // False creates the atom if the window manager has not done so yet, so there is a valid one to
    // ask for from the first round.
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    auto managed = false;

    while (! managed && std::chrono::steady_clock::now() < end)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        // A property that is not there also returns Success, with type None and no items, hence
        // the checks of type and count.
        managed = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                      &count, &after, &data)
                   == Success
               && type == XA_WINDOW && count == 1;

        if (data != nullptr)
            XFree (data);

        if (! managed)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    XCloseDisplay (display);
    return managed;
}

//==============================================================================
XScreen::XScreen (const std::string& displayName)
{
    // XOpenDisplay takes an empty name as "use DISPLAY", which would connect to the user's own
    // screen when the private server did not start.
    if (displayName.empty())
        return;

    // A window may go while the tree is walked: such an error is no reason to
    // end the test (the X library's own handler would).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // The handler above applies to the whole process and stays set after this object is gone.
    // Failed requests therefore show only in the return values that the methods below check.
    display = XOpenDisplay (displayName.c_str());

    if (display == nullptr)
        return;

    // Under a bare server the framework would ask for atoms that do not exist yet.
    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_NAME" })
        XInternAtom (display, atom, False);

    XSync (display, False);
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

        // XInternAtom gives None when asked not to create a missing atom. The length comes from
        // nitems, not from a terminator.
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

// Searches depth first and returns the first match, or 0. A window with the right name that is not
// viewable (it or a parent is unmapped) is passed over, but its children are still searched.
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

    // Fails when the window has gone since its parent was listed; that branch is then skipped.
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

// Like the other methods that use the display, this needs an open connection: check isOpen()
// first.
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

        // Checked after the search, so even a time-out of 0 looks once.
        if (juce::Time::getMillisecondCounter() >= end)
            return 0;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

juce::Rectangle<int> XScreen::boundsOf (XWindowId window) const
{
    XWindowAttributes attributes;

    // A window that has gone gives an empty rectangle.
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is the frame under a window
    // manager that adds one. Translating the window's own 0, 0 to the root gives the screen
    // position: at 1, 20 inside a borderless frame at 100, 100 it is 101, 120.
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::String XScreen::utf8NameOf (XWindowId window) const
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String name;

    // The length is in units of 32 bits, so up to 4096 bytes of title are read. A property of
    // another type yields no items and so an empty name; unlike nameOf, there is no fallback to
    // WM_NAME.
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False,
                            XInternAtom (display, "UTF8_STRING", False), &type, &format, &count, &remaining, &data)
            == Success
        && data != nullptr && format == 8)
        name = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

    if (data != nullptr)
        XFree (data);

    return name;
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
    // With an empty event mask, the message goes to the client that created the window. That
    // program decides whether to close, so wait for its exit separately.
    XSendEvent (display, window, False, NoEventMask, &event);
    // Requests are buffered in this process; without the flush the message could stay there until
    // a later call.
    XFlush (display);
}

void XScreen::moveWindow (XWindowId window, juce::Point<int> topLeft) const
{
    // A window manager may intercept or alter the move; waitForBounds tells where the window ends
    // up.
    XMoveWindow (display, window, topLeft.x, topLeft.y);
    XFlush (display);
}

bool XScreen::waitForBounds (XWindowId window, const std::function<bool (juce::Rectangle<int>)>& condition,
                             int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        // The condition also sees the empty rectangle of a window that has gone, so it should not
        // accept that by accident.
        if (condition (boundsOf (window)))
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

juce::Image XScreen::grab (juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        area = screenBounds();

    auto* xImage = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    // An area reaching outside the screen is refused by the server and ends here as an invalid
    // image.
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    // Pixels of the 24-bit screen hold red, green and blue without alpha, so full alpha is added:
    // 0x336699 becomes 0xff336699. Every pixel is written, which is why the image is created
    // uncleared.
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (XGetPixel (xImage, x, y) | 0xff000000u)));

    XDestroyImage (xImage);
    return image;
}

bool XScreen::waitForPixel (juce::Point<int> point, juce::Colour colour, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto pixel = grab ({ point.x, point.y, 1, 1 });

        // The match is exact, and pixels of an RGB image read back as opaque, so a colour with
        // transparency never matches. A point off the screen gives an invalid image and runs into
        // the time-out.
        if (pixel.isValid() && pixel.getPixelAt (0, 0) == colour)
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

juce::File userSettingsFileIn (const juce::File& home)
{
    // Forms the path without creating or checking anything; pass the same home folder as to
    // ProgramRun.
    return home.getChildFile (".config/Vesperine/Vesperine.settings");
}

} // namespace vesperine::test
