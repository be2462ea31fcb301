#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace
{
XErrorHandler previousXErrorHandler = nullptr;

/** The test programs share one virtual display, so a window of another
    program can vanish between the framework learning of it (the input focus,
    the root's children) and asking about it. A test program is not a
    standalone application, so the framework installs no handler of its own,
    and Xlib's default one would end the whole program for that. Only such
    read-only questions about a vanished window are let pass: any other X
    error still ends the program, so a real fault in our window handling is
    still seen. */
int toleratingVanishedWindows (Display* display, XErrorEvent* event)
{
    const auto readOnly = event->request_code == X_QueryTree || event->request_code == X_GetWindowAttributes
                       || event->request_code == X_GetGeometry || event->request_code == X_GetProperty
                       || event->request_code == X_TranslateCoords;

    if (event->error_code == BadWindow && readOnly)
        return 0;

    return previousXErrorHandler != nullptr ? previousXErrorHandler (display, event) : 0;
}
} // namespace

namespace vesperine::test
{
/** Makes the window manager's atoms exist on the display
    (support/WindowManagerAtoms.cpp); only the test programs that open
    windows link it, so elsewhere it is absent.
*/
[[gnu::weak]] void makeWindowManagerAtoms();
} // namespace vesperine::test

// Every test executable starts the framework once, on the main thread, so
// that tests may use timers, the message thread and the plug-in formats.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests (as the build does to find them) needs no display.
    if (vesperine::test::makeWindowManagerAtoms != nullptr && ! GTEST_FLAG_GET (list_tests))
        vesperine::test::makeWindowManagerAtoms();

    previousXErrorHandler = XSetErrorHandler (toleratingVanishedWindows);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
