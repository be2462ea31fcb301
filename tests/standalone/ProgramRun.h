#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace vesperine::test
{

/** An X window id (the X library's Window), kept out of this header so that
    the X library's macros stay away from the framework's names.
*/
using XWindowId = unsigned long;

/** Starts a program (looked for on the PATH unless the first argument is a
    path) with this process's environment, the given variables changed (an
    empty value removes one), its output and errors going to the file named
    (so that a program left running never holds the test's own output open),
    and the descriptors listed closed in it. Its process id, or -1.
*/
int startProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes,
                  const std::string& outputFile = "/dev/null", const std::vector<int>& closed = {});

/** Runs a program to its end, its output going to the file named: its exit
    code, or -1 (also when it has not ended within 20 s, when it is ended).
*/
int runProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes,
                const std::string& outputFile = "/dev/null");

/** The built standalone program, started as a process of its own with a
    temporary home folder and an environment of the test's choosing.
*/
class ProgramRun final
{
public:
    /** Starts the program with HOME = home and the given variables changed
        (an empty value removes the variable).
    */
    ProgramRun (const juce::File& home, const std::map<std::string, std::string>& environment = {});

    /** Ends the program if it still runs. */
    ~ProgramRun();

    bool started() const noexcept { return pid > 0; }

    /** Waits for the program's end; its exit code, or nothing if it still
        runs after the time given (or ended by a signal).
    */
    std::optional<int> waitForExit (int timeoutMs);

    void sendSignal (int signal) const;

private:
    int pid = -1;
    bool reaped = false;
    int status = 0;
};

/** An X server of the test's own (Xvfb, 1920 x 1080), so that no other test's
    window is taken for the program's and no window manager of one test
    reaches another's windows.
*/
class PrivateXServer final
{
public:
    PrivateXServer();
    ~PrivateXServer();

    /** ":<number>", or empty when the server did not start. */
    const std::string& displayName() const noexcept { return name; }

    /** Starts a window manager on the server (openbox); false when there is
        none installed.
    */
    bool startWindowManager();

private:
    /** Waits until a window manager has taken over the screen. */
    bool waitForWindowManager (int timeoutMs) const;

    int serverPid = -1, managerPid = -1;
    std::string name;
};

/** An X server, through a connection of the test's own. It makes the atoms
    that a window manager would define, as a window manager would.
*/
class XScreen final
{
public:
    explicit XScreen (const std::string& displayName);
    ~XScreen();

    bool isOpen() const noexcept { return display != nullptr; }

    /** The viewable window named "Vesperine" (searched through the whole tree,
        so that a window manager's frame does not hide it), or 0.
    */
    XWindowId findProgramWindow() const;

    /** Polls for the program's window. */
    XWindowId waitForProgramWindow (int timeoutMs) const;

    /** The window's place on the screen. */
    juce::Rectangle<int> boundsOf (XWindowId window) const;

    juce::Rectangle<int> screenBounds() const;

    /** The window's UTF-8 title (_NET_WM_NAME); empty when it has none. */
    juce::String utf8NameOf (XWindowId window) const;

    /** Asks the window to close as the platform's close command does. */
    void closeWindow (XWindowId window) const;

    void moveWindow (XWindowId window, juce::Point<int> topLeft) const;

    /** The screen's pixels (or those of an area of it), as a framework image. */
    juce::Image grab (juce::Rectangle<int> area = {}) const;

    /** Polls until the screen's pixel at the point has the colour. */
    bool waitForPixel (juce::Point<int> point, juce::Colour colour, int timeoutMs) const;

    /** Polls until the window's place satisfies the condition. */
    bool waitForBounds (XWindowId window, const std::function<bool (juce::Rectangle<int>)>& condition,
                        int timeoutMs) const;

    _XDisplay* display = nullptr;
};

/** The standalone settings file under a home folder. */
juce::File userSettingsFileIn (const juce::File& home);

} // namespace vesperine::test
