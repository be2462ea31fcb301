// The whole standalone program, used as a person uses it: started on an X
// server of the test's own under a small window manager, driven only by X
// input events (xdotool) and looked at through screenshots (PNG files in the
// build tree's screenshots folder).

#include "standalone/ProgramRun.h"
#include "support/Images.h"
#include "ui/controls/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <thread>

namespace vesperine::test
{
namespace
{
/** How long the program may take to open its window, and then to run its
    start-up steps behind the splash: several times longer in an instrumented
    build on a busy machine than in a release build.
*/
constexpr int windowOpensMs = 60000;
constexpr int splashEndsMs = 60000;

/** How long one step of a user's (a menu or window opening, a file written,
    the program ending) may take at most on a busy machine before the test
    gives up on it: a limit for failing, not a time any step waits for.
*/
constexpr int stepGivesUpMs = 60000;

// The editor's layout at its first size (1340 x 863) under the window's own
// title bar, in the editor's coordinates.
// The rack is 248 px wide at (12, 64), its list 58 px below its top; the graph
// card fills the rest right of it, under the 71 px readout strip and above the
// 76 px control strip; the browser opens level with the rack's list, just
// right of the rack.
const juce::Rectangle<int> addPluginZone { 20, 152, 224, 28 }; // the rack's first "Add plugin"
const juce::Rectangle<int> firstBrowserRow { 270, 222, 400, 22 };
const juce::Rectangle<int> laterBrowserRows { 270, 250, 400, 80 };
const juce::Rectangle<int> measuringText { 760, 14, 100, 24 }; // left of the source buttons
const juce::Rectangle<int> graphArea { 272, 147, 1056, 628 };
const juce::Rectangle<int> plotArea = graphArea.withTrimmedTop (70).withTrimmedBottom (46).reduced (10, 0);
const juce::Rectangle<int> exportButton { 1248, 739, 70, 26 };   // the right end of the card's toolbar
const juce::Rectangle<int> firstSlotName { 42, 157, 120, 20 };   // the chain's first plug-in
const juce::Rectangle<int> firstSlotRemove { 217, 157, 20, 20 }; // its "Remove" button
// The middle of the browser's search field.
constexpr int searchFieldX = 500;

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! juce::File ("/usr/bin/xdotool").existsAsFile() || ! screen.isOpen() || ! server.startWindowManager())
            GTEST_SKIP() << "needs Xvfb, xdotool and openbox (scripts/setup.sh installs them)";

        // The fixture plug-in where the catalogue's scan looks: ~/.vst3.
        const juce::File fixture (VESPERINE_FIXTURE_VST3);
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (fixture.copyDirectoryTo (home.getChildFile (".vst3").getChildFile (fixture.getFileName())));
    }

    void TearDown() override { home.deleteRecursively(); }

    /** Runs xdotool on the test's server with the given arguments (no shell). */
    void xdotool (std::vector<std::string> arguments) const
    {
        arguments.insert (arguments.begin(), "xdotool");
        EXPECT_EQ (runProcess (arguments, { { "DISPLAY", server.displayName() } }), 0) << arguments[1];
    }

    void click (juce::Point<int> at) const
    {
        xdotool ({ "mousemove", "--sync", std::to_string (at.x), std::to_string (at.y), "click", "1" });
    }

    /** Grabs the screen (or an area of it) and writes it as a PNG file under the given name. */
    juce::Image screenshot (const char* name, juce::Rectangle<int> area = {}) const
    {
        const auto image = screen.grab (area);
        const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    /** Processes of this run's bench program still alive: those that were
        started with this test's home folder.
    */
    int benchProcessesLeft() const
    {
        int count = 0;
        const auto homeEntry = "HOME=" + home.getFullPathName().toStdString();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                                juce::File::findDirectories))
        {
            const auto folder = entry.getFile();

            if (! folder.getFileName().containsOnly ("0123456789"))
                continue;

            // Read as streams: the files under /proc report no size, and their
            // entries are separated by null characters.
            const auto read = [&folder] (const char* name) {
                std::ifstream in (folder.getChildFile (name).getFullPathName().toStdString(), std::ios::binary);
                return std::string (std::istreambuf_iterator<char> (in), {});
            };
            const auto environment = '\0' + read ("environ");

            if (read ("cmdline").find ("Vesperine Bench") != std::string::npos
                && environment.find ('\0' + homeEntry + '\0') != std::string::npos)
                ++count;
        }

        return count;
    }

    /** The first window xdotool answers with (the arguments, no shell); 0 when none. */
    XWindowId windowFromXdotool (std::vector<std::string> arguments) const
    {
        const auto listing = home.getSiblingFile (home.getFileName() + "-windows.txt");
        arguments.insert (arguments.begin(), "xdotool");
        runProcess (arguments, { { "DISPLAY", server.displayName() } }, listing.getFullPathName().toStdString());
        const auto first = listing.loadFileAsString().trim().upToFirstOccurrenceOf ("\n", false, false);
        listing.deleteFile();
        return (XWindowId) first.getLargeIntValue();
    }

    /** The first visible window whose title holds the text, by xdotool's search; 0 when none. */
    XWindowId windowNamed (const std::string& title) const
    {
        return windowFromXdotool ({ "search", "--onlyvisible", "--name", title });
    }

    /** The window the window manager has given the keyboard to; 0 when none. */
    XWindowId activeWindow() const { return windowFromXdotool ({ "getactivewindow" }); }

    /** Polls the condition until it holds or the time is up. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }

        return true;
    }

    /** Pixels of the area that are text or lines: at least as bright as the dimmest captions. */
    static int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.4f)
                    ++count;

        return count;
    }

    static bool isAccent (juce::Colour c)
    {
        return std::abs (c.getHue() - palette::accent.getHue()) < 0.03f && c.getSaturation() > 0.5f
            && c.getBrightness() > 0.6f;
    }

    /** Pixels in the amber accent of curves and lit controls. */
    static int accentPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                if (isAccent (image.getPixelAt (x, y)))
                    ++count;
            }

        return count;
    }

    /** How many colours the image holds. */
    static int distinctColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return (int) colours.size();
    }

    /** Pixels of pure white or pure black: an embedded window that nothing
        has drawn into shows only these.
    */
    static int blankPixels (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c == juce::Colours::white || c == juce::Colours::black)
                    ++count;

        return count;
    }

    /** Pixels anything is drawn with: away from the plain backgrounds of cards and plots. */
    static int drawnPixels (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (c != palette::plot && c != palette::card && c != palette::window)
                    ++count;
            }

        return count;
    }

    /** The first value of the property found anywhere in the parsed JSON (depth first). */
    static juce::var findProperty (const juce::var& value, const juce::Identifier& name)
    {
        if (auto* object = value.getDynamicObject())
        {
            if (object->hasProperty (name))
                return object->getProperty (name);

            for (const auto& entry : object->getProperties())
                if (auto found = findProperty (entry.value, name); ! found.isVoid())
                    return found;
        }
        else if (auto* array = value.getArray())
        {
            for (const auto& item : *array)
                if (auto found = findProperty (item, name); ! found.isVoid())
                    return found;
        }

        return {};
    }

    /** Waits until the splash has gone and the editor takes the mouse, as a
        user waits before the first click: the rack's first row is drawn
        ("Add plugin", or the chain's first plug-in) and the rack's column is
        the same on two looks (the splash moves while it is shown, and takes
        every click until it has gone). The window's place then, or nothing
        when the editor never shows.
    */
    std::optional<juce::Rectangle<int>> waitForEditor (XWindowId window) const
    {
        const juce::Rectangle<int> rackColumn { 0, 40, 260, 200 };
        juce::Rectangle<int> bounds;
        juce::Image before;
        const auto shown = waitFor (
            [&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            bounds = screen.boundsOf (window);
            const auto rack = screen.grab (rackColumn + bounds.getPosition());
            const auto steady = before.isValid() && sameImages (rack, before);
            before = rack;
            return steady && brightPixels (rack, addPluginZone - rackColumn.getPosition()) > 20;
            },
            splashEndsMs);

        if (! shown)
            return std::nullopt;

        return bounds;
    }

    struct ShownEditor
    {
        XWindowId window = 0;
        juce::Rectangle<int> bounds;
    };

    /** The started program's window and, once the editor shows in it (see
        waitForEditor), the editor's place; nothing, with the step that failed
        as a test failure, when the program does not start, its window does
        not open or the splash never gives way.
    */
    std::optional<ShownEditor> waitForProgramEditor (const ProgramRun& program) const
    {
        if (! program.started())
        {
            ADD_FAILURE() << "the program starts";
            return std::nullopt;
        }

        const auto window = screen.waitForProgramWindow (windowOpensMs);

        if (window == 0)
        {
            ADD_FAILURE() << "the window opens";
            return std::nullopt;
        }

        const auto editorShown = waitForEditor (window);

        if (! editorShown.has_value())
        {
            ADD_FAILURE() << "the splash gives way to the editor";
            return std::nullopt;
        }

        return ShownEditor { window, *editorShown };
    }

    /** Whether "Measuring..." shows in the header of the editor placed at these bounds. */
    bool isMeasuringShown (juce::Rectangle<int> editor) const
    {
        return brightPixels (screen.grab (measuringText + editor.getPosition()), measuringText.withZeroOrigin()) > 20;
    }

    /** Opens the browser from the rack's first "Add plugin", searches it for the
        name until the scan has found it as the only row (saving a screenshot
        under the name given), and clicks that row to load it.
    */
    bool loadThroughBrowser (juce::Rectangle<int> editor, const std::string& name, const char* shot) const
    {
        const auto on = [&] (juce::Rectangle<int> r) { return r + editor.getPosition(); };
        click (on (addPluginZone).getCentre());

        if (! waitFor ([&] { return brightPixels (screen.grab(), on (laterBrowserRows)) > 50; }, stepGivesUpMs))
        {
            ADD_FAILURE() << "the browser opens with the catalogue";
            return false;
        }

        xdotool ({ "type", "--delay", "20", name });

        if (! waitFor (
                [&] {
            const auto image = screen.grab();
            return brightPixels (image, on (firstBrowserRow)) > 50 && brightPixels (image, on (laterBrowserRows)) == 0;
                },
                60000))
        {
            ADD_FAILURE() << "the browser lists " << name << " alone after its scan";
            screenshot (shot);
            return false;
        }

        screenshot (shot);
        click (on (firstBrowserRow).getCentre());
        return true;
    }

    /** Opens the browser from the rack's first "Add plugin" once the catalogue
        holds every file named, searches it for the name and loads the first
        plug-in found with Return, wherever the browser is placed: its search
        field is found by its amber outline.
    */
    bool loadFirstFound (juce::Rectangle<int> editor, const std::string& name, const juce::StringArray& files,
                         const char* shot) const
    {
        const auto catalogue = home.getChildFile (".config/Wendmoor/Vesperine/plugins.xml");
        // Every file is in the catalogue, and the catalogue has stopped growing
        // (the scan has ended, so the list the search filters is whole). The
        // scan loads every plug-in on the machine: minutes in an instrumented
        // build.
        juce::int64 lastSize = -1;
        auto sameSince = juce::Time::getMillisecondCounter();
        const auto catalogued = [&] {
            const auto text = catalogue.loadFileAsString();

            for (const auto& file : files)
                if (! text.contains (file))
                    return false;

            if (catalogue.getSize() != lastSize)
            {
                lastSize = catalogue.getSize();
                sameSince = juce::Time::getMillisecondCounter();
            }

            return juce::Time::getMillisecondCounter() - sameSince > 1500;
        };

        // The browser starts the scan when it first opens; where it sits may
        // change while its list grows, so the field is looked for again after.
        click ((addPluginZone + editor.getPosition()).getCentre());
        std::optional<int> fieldBottom;
        const auto fieldFound = [&] { return (fieldBottom = searchFieldBottom (screen.grab (editor))).has_value(); };

        if (! waitFor (fieldFound, stepGivesUpMs) || ! waitFor (catalogued, 300000) || ! fieldFound())
        {
            ADD_FAILURE() << "the browser opens and its scan finds " << files.joinIntoString (", ").toStdString();
            screenshot (shot);
            return false;
        }

        // The name typed, then Return, which loads the row the browser selects
        // by itself after every change of its list: the first plug-in found.
        // The program takes keys in the order typed, however late (an
        // instrumented build on a busy machine takes them seconds after they
        // are typed), so Return acts on the whole search. The browser is
        // placed again as the search shortens its list: the field is looked
        // for where it is now.
        xdotool ({ "type", "--delay", "20", name });
        const auto searchShown = [&] {
            const auto image = screen.grab (editor);
            fieldBottom = searchFieldBottom (image);
            return fieldBottom.has_value() && searchTextPixels (image, *fieldBottom) > 60;
        };

        const auto shown = waitFor (searchShown, 60000);
        screenshot (shot);

        if (! shown)
        {
            ADD_FAILURE() << "the browser stays open and shows the search for " << name;
            return false;
        }

        xdotool ({ "key", "Return" });
        return true;
    }

    /** Pixels of text typed into the browser's search field whose outline
        ends at the row given, in a grab of the editor: the text starts right
        of the magnifier, 26 px right of where the outline's lower edge runs
        straight. The caret alone, a bar 2 px wide, makes fewer than 40.
    */
    static int searchTextPixels (const juce::Image& editor, int fieldBottom)
    {
        auto edgeStart = searchFieldX;

        while (edgeStart > 0 && isAccent (editor.getPixelAt (edgeStart - 1, fieldBottom)))
            --edgeStart;

        return brightPixels (editor, { edgeStart + 24, fieldBottom - 26, 300, 20 });
    }

    /** The bottom of the browser's search field in a grab of the editor: the
        lower edge of the first amber outline that runs level across the
        field's middle; nothing while no browser is open.
    */
    static std::optional<int> searchFieldBottom (const juce::Image& editor)
    {
        const auto amberRun = [&] (int y) {
            for (int x = searchFieldX - 20; x < searchFieldX + 20; ++x)
                if (! isAccent (editor.getPixelAt (x, y)))
                    return false;

            return true;
        };

        for (int y = 40; y < editor.getHeight() - 40; ++y)
            if (amberRun (y))
                for (int bottom = y + 40; bottom > y + 10; --bottom)
                    if (amberRun (bottom))
                        return bottom;

        return std::nullopt;
    }

    /** Whether the area looks the same on two grabs a moment apart: whatever
        was drawing into it has finished.
    */
    bool settles (juce::Rectangle<int> area, juce::Image& last) const
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto again = screen.grab (area);
        const auto steady = last.isValid() && sameImages (again, last);
        last = again;
        return steady;
    }

    /** Exports through the editor's export menu (the keys pick the entry) and
        the framework's own file chooser of the title given (the file's name
        typed): the file, in the home folder under that name. Each step waits
        for the state the next one needs (the menu open, the chooser open,
        placed and holding the keyboard, the chooser closed, the file there);
        a step that never comes is a test failure naming it, and the file
        returned is then the empty one.
    */
    juce::File exportThrough (juce::Rectangle<int> editor, std::vector<std::string> keys, const std::string& title,
                              const juce::String& name, bool triedAgain = false) const
    {
        // A step missed where the caller tries the whole export again (waiting
        // for a state to be exported) is said, not failed: the retry decides.
        const auto missed = [triedAgain] (const juce::String& what) {
            if (triedAgain)
                std::cerr << "export step missed, tried again: " << what << std::endl;
            else
                ADD_FAILURE() << what;
        };
        const auto on = [&] (juce::Rectangle<int> r) { return r + editor.getPosition(); };
        const auto file = home.getChildFile (name);
        file.deleteFile();
        const auto below = on ({ exportButton.getX() - 100, exportButton.getBottom() + 4, 170, 40 });
        const auto before = screen.grab (below);
        click (on (exportButton).getCentre());

        if (! waitFor ([&] { return ! sameImages (screen.grab (below), before); }, stepGivesUpMs))
        {
            missed ("the export menu opens, for " + name);
            return juce::File();
        }

        keys.insert (keys.begin(), "key");
        xdotool (keys);
        XWindowId chooser = 0;

        if (! waitFor ([&] { return (chooser = windowNamed (title)) != 0; }, stepGivesUpMs))
        {
            missed ("the chooser \"" + juce::String (title) + "\" opens");
            return juce::File();
        }

        // Placed by the window manager and drawn (the same on two looks), then
        // given the keyboard: the window manager focuses a window that is
        // clicked, but keys typed before it has done so go elsewhere.
        juce::Image chooserLook;
        juce::Rectangle<int> b;

        if (! waitFor ([&] { return (b = screen.boundsOf (chooser)).getWidth() > 0 && settles (b, chooserLook); }, stepGivesUpMs))
        {
            missed ("the chooser \"" + juce::String (title) + "\" is drawn");
            return juce::File();
        }

        // The name box: the last row of the framework's file browser, above the buttons.
        click ({ b.getCentreX(), b.getBottom() - 63 });

        if (! waitFor ([&] { return activeWindow() == chooser; }, stepGivesUpMs))
        {
            missed ("the chooser \"" + juce::String (title) + "\" takes the keyboard");
            return juce::File();
        }

        xdotool ({ "key", "ctrl+a" });
        xdotool ({ "type", "--delay", "5", file.getFullPathName().toStdString() });
        screenshot (("end-to-end-export-" + name + ".png").toRawUTF8());

        // The first Return takes the typed folder and leaves the name, the
        // second saves; the program handles keys in the order typed.
        xdotool ({ "key", "Return" });
        xdotool ({ "key", "Return" });

        if (! waitFor ([&] { return windowNamed (title) == 0; }, stepGivesUpMs))
        {
            screenshot (("end-to-end-export-" + name + "-left-open.png").toRawUTF8());
            missed ("the chooser \"" + juce::String (title) + "\" takes the name and closes");
            return juce::File();
        }

        // Written whole or not at all: the exports write a temporary file and
        // move it into place.
        if (! waitFor ([&] { return file.existsAsFile(); }, stepGivesUpMs))
            missed (name + " is written");

        return file;
    }

    /** The measurements exported as JSON, parsed, once they hold what is
        asked: exported again, once "Measuring..." has gone, while they do
        not (a measurement that had not started yet or was overtaken); void
        when they never do.
    */
    juce::var exportMeasurementsHolding (juce::Rectangle<int> editor, const juce::String& name,
                                         const std::function<bool (const juce::var&)>& holds, int giveUpMs) const
    {
        juce::var root;
        const auto held = waitFor (
            [&] {
            if (! waitFor ([&] { return ! isMeasuringShown (editor); }, stepGivesUpMs))
                return false;

            const auto json = exportThrough (editor, { "Down", "Down", "Down", "Return" }, "Export measurements", name, true);
            root = juce::JSON::parse (json.loadFileAsString());
            return holds (root);
            },
            giveUpMs);

        if (! held)
            ADD_FAILURE() << name << " never holds what is asked: " << juce::JSON::toString (root).substring (0, 600);

        return held ? root : juce::var();
    }

    /** Waits for the plug-in's own window (by its title) to open and be
        drawn: settled (the same on two looks), with few pixels left blank.
        LSP greets a new home folder with a window of its own over the
        editor: closed, as a user would. The window and its last look; no
        window when it never opens.
    */
    std::pair<XWindowId, juce::Image> waitForPluginWindowDrawn (const std::string& title, const char* shot) const
    {
        XWindowId window = 0;

        if (! waitFor ([&] { return (window = windowNamed (title)) != 0; }, stepGivesUpMs))
        {
            ADD_FAILURE() << "the window of " << title << " opens";
            return {};
        }

        juce::Image look;
        const auto drawn = waitFor (
            [&] {
            if (const auto greeting = windowNamed ("Update notification"); greeting != 0)
                screen.closeWindow (greeting);

            return settles (screen.boundsOf (window), look) && distinctColours (look) > 64
                && blankPixels (look) < look.getWidth() * look.getHeight() / 4;
            },
            stepGivesUpMs);
        screenshot (shot, screen.boundsOf (window));
        EXPECT_TRUE (drawn) << title << ": " << distinctColours (look) << " colours, " << blankPixels (look) << " of "
                            << look.getWidth() * look.getHeight() << " pixels white or black";
        return { window, look };
    }

    juce::File home { juce::File::createTempFile ("home") };
    PrivateXServer server;
    XScreen screen { server.displayName() };
};
} // namespace

TEST_F (EndToEnd, StartsLooksRightClosesAndReopensWhereItWasLeft)
{
    const juce::Point<int> placeLeft { 120, 90 };
    juce::Rectangle<int> sizeLeft;
    {
        ProgramRun program (home, { { "DISPLAY", server.displayName() } });
        ASSERT_TRUE (program.started());
        const auto window = screen.waitForProgramWindow (windowOpensMs);
        ASSERT_NE (window, 0u) << "the window opens";
        waitFor ([&] { return distinctColours (screen.grab (screen.boundsOf (window))) > 64; }, splashEndsMs);
        screenshot ("end-to-end-splash.png");

        const auto editorShown = waitForEditor (window);
        ASSERT_TRUE (editorShown.has_value()) << "the splash gives way to the editor";
        const auto bounds = *editorShown;
        screenshot ("end-to-end-editor.png");

        // The own title bar: the close button turns red under the mouse.
        xdotool ({ "mousemove", "--sync", std::to_string (bounds.getRight() - 22), std::to_string (bounds.getY() + 25) });
        EXPECT_TRUE (screen.waitForPixel ({ bounds.getRight() - 40, bounds.getY() + 5 }, palette::bad, stepGivesUpMs));
        const auto hovered = screenshot ("end-to-end-close-hovered.png");
        EXPECT_NE (hovered.getPixelAt (bounds.getRight() - 40 - 45, bounds.getY() + 5), palette::bad)
            << "only the button under the mouse";

        // Moved by the window manager; then closed by its own close button.
        xdotool ({ "windowmove", std::to_string (window), std::to_string (placeLeft.x), std::to_string (placeLeft.y) });
        ASSERT_TRUE (
            screen.waitForBounds (
                window, [&] (auto b) { return b.getPosition() == placeLeft; }, stepGivesUpMs));
        sizeLeft = screen.boundsOf (window);
        click ({ sizeLeft.getRight() - 22, sizeLeft.getY() + 25 });
        EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0)) << "the close button ends the program";
        EXPECT_EQ (benchProcessesLeft(), 0);
    }

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto window = screen.waitForProgramWindow (windowOpensMs);
    ASSERT_NE (window, 0u);
    EXPECT_EQ (screen.boundsOf (window), sizeLeft) << "opens where it was left";
    EXPECT_EQ (waitForEditor (window), std::optional (sizeLeft)) << "and stays there once the editor is in";
    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, LoadsMeasuresAndExports)
{
    const int tabWidth = (graphArea.getWidth() - 24) / 10, tabsX = graphArea.getX() + 12, tabsY = graphArea.getY() + 24;

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    ASSERT_TRUE (program.started());
    const auto window = screen.waitForProgramWindow (windowOpensMs);
    ASSERT_NE (window, 0u);
    screenshot ("end-to-end-measure-splash.png");
    const auto editorShown = waitForEditor (window);
    ASSERT_TRUE (editorShown.has_value()) << "the splash gives way to the editor";

    auto bounds = *editorShown;
    ASSERT_EQ (bounds.getWidth(), 1340);
    ASSERT_EQ (bounds.getHeight(), 863);
    const auto on = [&] (juce::Rectangle<int> r) { return r + bounds.getPosition(); };
    const auto measuringShown = [&] { return isMeasuringShown (bounds); };

    {
        const auto editor = screenshot ("end-to-end-measure-editor.png");

        for (int button = 1; button <= 3; ++button)
            EXPECT_GT (brightPixels (editor, { bounds.getRight() - 45 * button, bounds.getY() + 10, 45, 32 }), 10)
                << "window button " << button << " from the right";

        EXPECT_GT (brightPixels (editor, on (addPluginZone)), 20) << "the rack offers \"Add plugin\"";
    }

    // The browser, searched for the fixture; a click loads it and opens its
    // window; the bench measures it at once.
    ASSERT_TRUE (loadThroughBrowser (bounds, "Vesperine Fixture", "end-to-end-measure-browser.png"));
    {
        bool measuring = false, benchRuns = false;
        waitFor (
            [&] {
            measuring = measuring || measuringShown();
            benchRuns = benchRuns || benchProcessesLeft() > 0;
            return measuring && benchRuns;
            },
            stepGivesUpMs);
        EXPECT_TRUE (measuring) << "\"Measuring...\" shows";
        EXPECT_TRUE (benchRuns) << "Vesperine Bench runs as a child";
    }
    XWindowId pluginWindow = 0;
    ASSERT_TRUE (waitFor ([&] { return (pluginWindow = windowNamed ("Vesperine Fixture")) != 0; }, stepGivesUpMs))
        << "the plug-in's window opens";
    ASSERT_TRUE (waitFor ([&] { return ! measuringShown(); }, 60000))
        << "the measurement ends";

    // The close button at the right end of the title bar that openbox's
    // default theme puts above the plug-in window.
    {
        const auto b = screen.boundsOf (pluginWindow);
        screenshot ("end-to-end-measure-plugin-window.png");

        // The VST3 path: the fixture's own editor (of its own framework copy,
        // on a display connection of its own) is drawn inside the window.
        EXPECT_TRUE (waitFor (
            [&] {
            const auto inside = screen.grab (b);
            return distinctColours (inside) > 64 && blankPixels (inside) < inside.getWidth() * inside.getHeight() / 4;
            },
            stepGivesUpMs));

        click ({ b.getRight() - 8, b.getY() - 9 });
        EXPECT_TRUE (waitFor ([&] { return windowNamed ("Vesperine Fixture") == 0; }, stepGivesUpMs))
            << "the plug-in's window closes by its title bar";
    }

    // Each tab shows a plot: something changes and the plot is not a blank card.
    juce::Image previous = screen.grab (on (plotArea));

    for (int tab = 0; tab < 10; ++tab)
    {
        click (on ({ tabsX + tab * tabWidth, tabsY - 12, tabWidth, 24 }).getCentre());
        juce::Image plot;
        const auto changed = waitFor (
            [&] {
            plot = screen.grab (on (plotArea));
            return tab == 0 || ! sameImages (plot, previous);
            },
            stepGivesUpMs);
        // Some views measure when first shown: wait for a plot that has settled.
        const auto drawn = waitFor (
            [&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            const auto again = screen.grab (on (plotArea));
            const auto steady = sameImages (plot, again);
            plot = again;
            return steady && drawnPixels (plot) > plot.getWidth() * plot.getHeight() / 100
                && ! measuringShown();
            },
            60000);
        screenshot (("end-to-end-measure-tab-" + std::to_string (tab + 1) + ".png").c_str());
        EXPECT_TRUE (changed) << "tab " << tab + 1 << " shows a view of its own";
        EXPECT_TRUE (drawn) << "tab " << tab + 1 << " shows its plot, not a blank card";
        previous = plot;
    }

    const auto exportAs = [&] (std::vector<std::string> keys, const std::string& title, const juce::String& name) {
        return exportThrough (bounds, std::move (keys), title, name);
    };

    click (on ({ tabsX, tabsY - 12, tabWidth, 24 }).getCentre()); // the response again

    const juce::File image (exportAs ({ "Down", "Return" }, "Save the image", "view.png"));
    {
        const auto written = juce::ImageFileFormat::loadFrom (image);
        EXPECT_EQ (written.getWidth(), 2 * bounds.getWidth()) << "the image is twice the editor's size";
        EXPECT_EQ (written.getHeight(), 2 * bounds.getHeight());
    }

    const juce::File curves (exportAs ({ "Down", "Down", "Return" }, "Export curves", "curves.csv"));
    EXPECT_EQ (curves.loadFileAsString().retainCharacters ("\n").length(), 241);

    const juce::File json (exportAs ({ "Down", "Down", "Down", "Return" }, "Export measurements", "all.json"));
    {
        const auto root = juce::JSON::parse (json.loadFileAsString());
        const auto levelChange = findProperty (root, "level_change_db");
        ASSERT_FALSE (levelChange.isVoid()) << json.loadFileAsString();
        EXPECT_NEAR ((double) levelChange, -6.02, 0.1);
        const auto latency = root["latency"]["measured_samples"];
        ASSERT_FALSE (latency.isVoid()) << "a latency is found";
        EXPECT_EQ ((int) latency, 0);
    }

    const juce::File frd (exportAs ({ "Up", "Right", "Return" }, "Export Current as FRD", "current.frd"));
    EXPECT_GT (frd.getSize(), 0) << "the \"Current\" curve as FRD";

    // The tables of the Hammerstein model, the impulse response and the timings.
    for (const auto& [tab, name] : { std::pair { 3, "hammerstein.csv" }, { 5, "reverb.csv" }, { 9, "timings.csv" } })
    {
        click (on ({ tabsX + tab * tabWidth, tabsY - 12, tabWidth, 24 }).getCentre());
        const juce::File table (exportAs ({ "Down", "Down", "Down", "Down", "Return" }, "Export this view", name));
        EXPECT_GT (table.loadFileAsString().retainCharacters ("\n").length(), 2) << name;
    }

    screenshot ("end-to-end-measure-exported.png");

    // A drag on the header moves the window.
    {
        const auto from = bounds.getPosition() + juce::Point<int> { 600, 26 };
        const auto to = from - juce::Point<int> { 80, 50 };
        const auto moveTo = [&] (juce::Point<int> p) {
            xdotool ({ "mousemove", "--sync", std::to_string (p.x), std::to_string (p.y) });
        };
        const auto moved = bounds - juce::Point<int> { 80, 50 };
        moveTo (from);
        xdotool ({ "mousedown", "1" });

        for (int step = 1; step <= 4; ++step)
            moveTo (from + (to - from) * step / 4);

        // A motion event that the program reads while its window is still
        // being moved is placed against the old position; the pointer is
        // nudged until the window has caught up, as a hand would.
        const auto there = screen.waitForBounds (
            window,
            [&] (auto b) {
            if (b == moved)
                return true;

            moveTo (to + juce::Point<int> { 1, 0 });
            moveTo (to);
            return false;
            },
            stepGivesUpMs);
        xdotool ({ "mouseup", "1" });
        EXPECT_TRUE (there) << screen.boundsOf (window).toString();
        bounds = screen.boundsOf (window);
    }

    click ({ bounds.getRight() - 22, bounds.getY() + 25 });
    EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0)) << "the close button ends the program";
    EXPECT_TRUE (waitFor ([&] { return benchProcessesLeft() == 0; }, stepGivesUpMs)) << "no bench process is left";

    // Started again: where it was, the chain back and measured again.
    ProgramRun again (home, { { "DISPLAY", server.displayName() } });
    const auto reopened = screen.waitForProgramWindow (windowOpensMs);
    ASSERT_NE (reopened, 0u);
    EXPECT_EQ (screen.boundsOf (reopened), bounds) << "opens where it was left";
    EXPECT_EQ (waitForEditor (reopened), std::optional (bounds)) << "and stays there once the editor is in";
    EXPECT_TRUE (waitFor (
        [&] {
        const auto shot = screen.grab();
        return brightPixels (shot, on (firstSlotName)) > 20 && accentPixels (shot, on (plotArea)) > 500;
        },
        60000))
        << "the fixture is back in the chain and its response is drawn";
    screenshot ("end-to-end-measure-restarted.png");
    screen.closeWindow (reopened);
    EXPECT_EQ (again.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, RealPluginsShowTheirOwnWindowsAndMeasureTrue)
{
    // Plug-ins that nobody here wrote, from Debian's dpf-plugins-vst and
    // lsp-plugins-vst: each loaded through the browser into the first chain,
    // its own window shown, measured and exported, then taken out again.
    struct RealPlugin
    {
        const char* file;
        const char* name;
        const char* shot;
        double levelChangeDb;  // at its defaults, within 0.1 dB; NaN: not checked
        double latencySamples; // measured, within half a sample
        int reportedLatency;
    };
    const RealPlugin plugins[] = {
        { "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", "end-to-end-real-3-band-eq.png", 0.0, 0.0, 0 },
        { "/usr/lib/vst/lsp-plugins/limiter-mono.so", "Limiter Mono", "end-to-end-real-limiter-mono.png",
          std::numeric_limits<double>::quiet_NaN(), 240.0, 240 },
    };

    juce::StringArray files;

    for (const auto& plugin : plugins)
    {
        if (! juce::File (plugin.file).existsAsFile())
            GTEST_SKIP() << plugin.file << " is not installed (scripts/setup.sh installs it)";

        files.add (plugin.file);
    }

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto shown = waitForProgramEditor (program);
    ASSERT_TRUE (shown.has_value());
    const auto window = shown->window;
    const auto bounds = shown->bounds;
    const auto on = [&] (juce::Rectangle<int> r) { return r + bounds.getPosition(); };

    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE (plugin.name);
        ASSERT_TRUE (loadFirstFound (bounds, plugin.name, files,
                                     ("end-to-end-real-browser-" + juce::File (plugin.file).getFileNameWithoutExtension()
                                      + ".png")
                                         .toRawUTF8()));

        // Its window, titled with the dash kept, shows the plug-in's own drawing.
        const auto pluginWindow = waitForPluginWindowDrawn (plugin.name, plugin.shot).first;
        ASSERT_NE (pluginWindow, 0u) << "the plug-in's window opens";
        const auto title = plugin.name + juce::String::fromUTF8 (" \xe2\x80\x94 in Vesperine");
        EXPECT_TRUE (waitFor ([&] { return screen.utf8NameOf (pluginWindow) == title; }, stepGivesUpMs))
            << "the UTF-8 title: " << screen.utf8NameOf (pluginWindow);

        // Once measured: a latency is found.
        const auto root = exportMeasurementsHolding (
            bounds, juce::File (plugin.file).getFileNameWithoutExtension() + ".json",
            [] (const juce::var& r) { return ! r["latency"]["measured_samples"].isVoid(); }, 180000);
        ASSERT_FALSE (root.isVoid()) << "the measurement ends and is exported";
        EXPECT_DOUBLE_EQ ((double) root["sample_rate"], 48000.0) << juce::JSON::toString (root).substring (0, 400);

        if (! std::isnan (plugin.levelChangeDb))
        {
            const auto levelChange = findProperty (root, "level_change_db");
            ASSERT_FALSE (levelChange.isVoid()) << juce::JSON::toString (root).substring (0, 400);
            EXPECT_NEAR ((double) levelChange, plugin.levelChangeDb, 0.1);
        }

        const auto latency = root["latency"];
        EXPECT_NEAR ((double) latency["measured_samples"], plugin.latencySamples, 0.5);
        EXPECT_EQ ((int) latency["reported_samples"], plugin.reportedLatency);

        // Out of the chain again (which closes its window), for the next one.
        click (on (firstSlotRemove).getCentre());
        EXPECT_TRUE (waitFor ([&] { return windowNamed (plugin.name) == 0; }, stepGivesUpMs)) << "its window closes with it";
        EXPECT_TRUE (waitFor ([&] { return brightPixels (screen.grab(), on (addPluginZone)) > 20; }, stepGivesUpMs))
            << "the rack offers \"Add plugin\" again";
    }

    EXPECT_FALSE (home.getChildFile ("program.log").loadFileAsString().contains ("faulted inside the plugin"))
        << home.getChildFile ("program.log").loadFileAsString();
    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, RealSlapbackDelayIsMeasuredAsTheLinearDelayItIs)
{
    // LSP's Slap-back Delay, a delay line mixed with the dry signal: a linear
    // plug-in, whatever notches its mix cuts. Measured in the bench program
    // through the browser, its exported record holds no level dependence, no
    // step response and no intermodulation for the summary to speak of.
    const juce::File file ("/usr/lib/vst/lsp-plugins/slap-delay-mono.so");

    if (! file.existsAsFile())
        GTEST_SKIP() << file.getFullPathName() << " is not installed (scripts/setup.sh installs it)";

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto shown = waitForProgramEditor (program);
    ASSERT_TRUE (shown.has_value());
    const auto window = shown->window;
    const auto bounds = shown->bounds;

    ASSERT_TRUE (loadFirstFound (bounds, "Slap", { file.getFullPathName() }, "end-to-end-slapback-browser.png"));
    ASSERT_TRUE (waitFor ([&] { return ! isMeasuringShown (bounds); }, 180000)) << "the measurement ends";

    // The level map is the last stage; its record says whether any band reacts.
    const auto root = exportMeasurementsHolding (
        bounds, "slapback.json", [] (const juce::var& r) { return (bool) r["level_map"]["complete"]; }, 240000);
    ASSERT_FALSE (root.isVoid()) << "the level map is complete";
    screenshot ("end-to-end-slapback.png", bounds);

    const auto* changes = root["level_map"]["change_at_0dbfs_db"].getArray();
    ASSERT_NE (changes, nullptr);

    for (const auto& change : *changes)
        EXPECT_LT (std::abs ((double) change), 1.0) << "a band of the level map reacts to level";

    const auto step = root["dynamics_step"];
    if (! step.isVoid())
    {
        EXPECT_LT (std::abs ((double) step["reduction_db"]), 0.5) << "a 20 dB step changes its gain";
    }

    const auto imd = root["intermodulation"];
    ASSERT_FALSE (imd.isVoid());

    for (const auto* figure : { "smpte_60hz_7khz_db", "twin_tone_19khz_20khz_db" })
    {
        if (! imd[figure].isVoid())
        {
            EXPECT_LT ((double) imd[figure], -80.0) << figure;
        }
    }

    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, ALatencyReportedInTheFirstBlockIsTheOneCompared)
{
    // LSP's Limiter Stereo sizes its 5 ms look-ahead, and reports the 240
    // samples it adds, only once it has processed. With no audio device the
    // played instance never processes: what the bench compares is the report
    // of the copy it measured, on the first measurement and again once the
    // program has restored the session.
    const juce::File limiter ("/usr/lib/vst/lsp-plugins/limiter-stereo.so");

    if (! limiter.existsAsFile())
        GTEST_SKIP() << limiter.getFullPathName() << " is not installed (scripts/setup.sh installs it)";

    // Once measured (a latency is found), the exported latency is the 240
    // samples measured and reported alike.
    const auto expectLatencyReported = [&] (juce::Rectangle<int> bounds, const juce::String& name) {
        const auto latency = exportMeasurementsHolding (
            bounds, name, [] (const juce::var& r) { return ! r["latency"]["measured_samples"].isVoid(); }, 180000)["latency"];
        ASSERT_FALSE (latency["measured_samples"].isVoid()) << name << ": a latency is found";
        EXPECT_NEAR ((double) latency["measured_samples"], 240.0, 0.5) << name;
        EXPECT_EQ ((int) latency["reported_samples"], 240) << name;
    };

    juce::Rectangle<int> bounds;

    {
        ProgramRun program (home, { { "DISPLAY", server.displayName() } });
        const auto shown = waitForProgramEditor (program);
        ASSERT_TRUE (shown.has_value());
        const auto window = shown->window;
        bounds = shown->bounds;

        ASSERT_TRUE (loadFirstFound (bounds, "Limiter Stereo", { limiter.getFullPathName() },
                                     "end-to-end-late-latency-browser.png"));

        // Its window open and drawn, LSP's greeting of a new home folder closed.
        ASSERT_NE (waitForPluginWindowDrawn ("Limiter Stereo", "end-to-end-late-latency-window.png").first, 0u);

        expectLatencyReported (bounds, "limiter-first.json");
        screenshot ("end-to-end-late-latency-first.png");

        screen.closeWindow (window);
        EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0));
    }

    // Started again: the limiter is restored from the session and measured afresh.
    ProgramRun again (home, { { "DISPLAY", server.displayName() } });
    const auto reopened = screen.waitForProgramWindow (windowOpensMs);
    ASSERT_NE (reopened, 0u);
    const auto editorShown = waitForEditor (reopened);
    ASSERT_TRUE (editorShown.has_value());
    bounds = *editorShown;
    ASSERT_TRUE (waitFor ([&] { return brightPixels (screen.grab(), firstSlotName + bounds.getPosition()) > 20; }, 60000))
        << "the limiter is back in the chain";

    expectLatencyReported (bounds, "limiter-restored.json");
    screenshot ("end-to-end-late-latency-restored.png");

    screen.closeWindow (reopened);
    EXPECT_EQ (again.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, AWindowSizedDownStopsAtTheSmallestSizeItsLayoutHolds)
{
    // A plug-in from Debian in the chain, so that the control strip shows;
    // then the window manager is asked for a window far too small to use.
    const juce::String file ("/usr/lib/vst/3BandEQ-vst.so"), name ("3 Band EQ");

    if (! juce::File (file).existsAsFile())
        GTEST_SKIP() << file << " is not installed (scripts/setup.sh installs it)";

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto shown = waitForProgramEditor (program);
    ASSERT_TRUE (shown.has_value());
    const auto window = shown->window;
    const auto bounds = shown->bounds;

    ASSERT_TRUE (loadFirstFound (bounds, name.toStdString(), { file }, "end-to-end-minimum-browser.png"));
    XWindowId pluginWindow = 0;
    ASSERT_TRUE (waitFor ([&] { return (pluginWindow = windowNamed (name.toStdString())) != 0; }, 60000));
    screen.closeWindow (pluginWindow);
    ASSERT_TRUE (waitFor ([&] { return windowNamed (name.toStdString()) == 0; }, stepGivesUpMs));

    xdotool ({ "windowsize", std::to_string (window), "640", "400" });
    const auto minimum = juce::Point<int> (1340, 783); // the standalone editor's, with the rack
    const auto settled = screen.waitForBounds (
        window, [&] (auto b) { return b.getWidth() <= minimum.x && b.getHeight() <= minimum.y; }, stepGivesUpMs);
    EXPECT_TRUE (settled);
    const auto small = screen.boundsOf (window);
    EXPECT_EQ (small.getWidth(), minimum.x) << "no narrower than the layout holds";
    EXPECT_EQ (small.getHeight(), minimum.y) << "no lower than the layout holds";

    juce::Image look;
    EXPECT_TRUE (waitFor ([&] { return settles (small, look); }, stepGivesUpMs)) << "drawn at its new size";
    const auto shot = screenshot ("end-to-end-minimum-size.png", small);

    for (int button = 1; button <= 3; ++button)
        EXPECT_GT (brightPixels (shot, { small.getWidth() - 45 * button, 10, 45, 32 }), 10)
            << "window button " << button << " from the right";

    EXPECT_GT (brightPixels (shot, { 0, small.getHeight() - 76, small.getWidth(), 76 }), 200)
        << "the control strip at the bottom";

    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (stepGivesUpMs), std::optional<int> (0));
}

TEST_F (EndToEnd, EverythingExportedFromAnotherViewHoldsTheReverbMeasured)
{
    // Debian's Dragonfly Hall (dragonfly-reverb-vst): its impulse response is
    // measured while the Reverb view is open; exported afterwards from the
    // Dynamics view, "Everything" still holds what was measured.
    const juce::File hall ("/usr/lib/lxvst/DragonflyHallReverb-vst.so");

    if (! hall.existsAsFile())
        GTEST_SKIP() << hall.getFullPathName() << " is not installed (scripts/setup.sh installs it)";

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto shown = waitForProgramEditor (program);
    ASSERT_TRUE (shown.has_value());
    const auto window = shown->window;
    const auto bounds = shown->bounds;
    const auto on = [&] (juce::Rectangle<int> r) { return r + bounds.getPosition(); };
    const int tabWidth = (graphArea.getWidth() - 24) / 10, tabsX = graphArea.getX() + 12, tabsY = graphArea.getY() + 24;
    const auto openTab = [&] (int tab) { click (on ({ tabsX + tab * tabWidth, tabsY - 12, tabWidth, 24 }).getCentre()); };

    ASSERT_TRUE (loadFirstFound (bounds, "Dragonfly Hall", { hall.getFullPathName() }, "end-to-end-hall-browser.png"));

    // Its own window opens over the editor: closed, as a user would once it showed.
    XWindowId pluginWindow = 0;
    ASSERT_TRUE (waitFor ([&] { return (pluginWindow = windowNamed ("Dragonfly Hall")) != 0; }, 60000))
        << "the plug-in's window opens";
    screen.closeWindow (pluginWindow);
    ASSERT_TRUE (waitFor ([&] { return windowNamed ("Dragonfly Hall") == 0; }, 10000));
    ASSERT_TRUE (waitFor ([&] { return ! isMeasuringShown (bounds); }, 180000)) << "the measurement ends";

    int exports = 0;
    const auto exportEverything = [&] {
        const auto json = exportThrough (bounds, { "Down", "Down", "Down", "Return" }, "Export measurements",
                                         "hall-" + juce::String (++exports) + ".json");
        const auto root = juce::JSON::parse (json.loadFileAsString());
        json.deleteFile();
        return root;
    };

    // The Reverb view (the sixth tab) measures the impulse response: exported once it is there.
    openTab (5);
    juce::var measured;
    ASSERT_TRUE (waitFor (
        [&] {
        measured = exportEverything()["reverb"];
        return ! measured["rt60_mid_s"].isVoid();
        },
        240000))
        << "the Reverb view's measurement reaches the export";
    screenshot ("end-to-end-hall-reverb.png", bounds);

    // The Dynamics view (the eighth tab), once the bench has nothing more to measure.
    openTab (7);
    ASSERT_TRUE (waitFor ([&] { return ! isMeasuringShown (bounds); }, 180000));
    screenshot ("end-to-end-hall-dynamics.png", bounds);

    const auto root = exportEverything();
    const auto reverb = root["reverb"];
    ASSERT_TRUE (reverb.isObject()) << "no \"reverb\" in " << juce::JSON::toString (root, true).substring (0, 600);
    EXPECT_EQ ((double) reverb["rt60_mid_s"], (double) measured["rt60_mid_s"]) << "the same measurement";
    EXPECT_GT ((double) reverb["rt60_mid_s"], 1.0);
    EXPECT_LT ((double) reverb["rt60_mid_s"], 2.0);

    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (10000), std::optional<int> (0));
}

} // namespace vesperine::test
