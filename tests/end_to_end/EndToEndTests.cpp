// The whole standalone program, used as a person uses it: started on an X
// server of the test's own under a small window manager, driven only by X
// input events (xdotool) and looked at through screenshots (PNG files in the
// build tree's screenshots folder).

#include "standalone/ProgramRun.h"
#include "ui/controls/Palette.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesperine::test
{
namespace
{
/** Every start-up step has run and the splash has faded (at least 4900 ms). */
constexpr int splashMs = 6500;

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

    /** Grabs the screen and writes it as a PNG file under the given name. */
    juce::Image screenshot (const char* name) const
    {
        const auto image = screen.grab();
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
        const auto homeEntry = "HOME=" + home.getFullPathName();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*",
                                                                juce::File::findDirectories))
        {
            const auto folder = entry.getFile();

            if (! folder.getFileName().containsOnly ("0123456789"))
                continue;

            juce::MemoryBlock environment, commandLine;
            folder.getChildFile ("environ").loadFileAsData (environment);
            folder.getChildFile ("cmdline").loadFileAsData (commandLine);
            const auto env = juce::String::fromUTF8 ((const char*) environment.getData(), (int) environment.getSize());

            if (commandLine.toString().contains ("Vesperine Bench") && env.contains (homeEntry))
                ++count;
        }

        return count;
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
        const auto window = screen.waitForProgramWindow (10000);
        ASSERT_NE (window, 0u) << "the window opens";
        std::this_thread::sleep_for (std::chrono::milliseconds (600));
        screenshot ("end-to-end-splash.png");

        std::this_thread::sleep_for (std::chrono::milliseconds (splashMs));
        const auto bounds = screen.boundsOf (window);
        screenshot ("end-to-end-editor.png");

        // The own title bar: the close button turns red under the mouse.
        xdotool ({ "mousemove", "--sync", std::to_string (bounds.getRight() - 22), std::to_string (bounds.getY() + 25) });
        EXPECT_TRUE (screen.waitForPixel ({ bounds.getRight() - 40, bounds.getY() + 5 }, palette::bad, 5000));
        const auto hovered = screenshot ("end-to-end-close-hovered.png");
        EXPECT_NE (hovered.getPixelAt (bounds.getRight() - 40 - 45, bounds.getY() + 5), palette::bad)
            << "only the button under the mouse";

        // Moved by the window manager; then closed by its own close button.
        xdotool ({ "windowmove", std::to_string (window), std::to_string (placeLeft.x), std::to_string (placeLeft.y) });
        ASSERT_TRUE (
            screen.waitForBounds (
                window, [&] (auto b) { return b.getPosition() == placeLeft; }, 5000));
        sizeLeft = screen.boundsOf (window);
        click ({ sizeLeft.getRight() - 22, sizeLeft.getY() + 25 });
        EXPECT_EQ (program.waitForExit (10000), std::optional<int> (0)) << "the close button ends the program";
        EXPECT_EQ (benchProcessesLeft(), 0);
    }

    ProgramRun program (home, { { "DISPLAY", server.displayName() } });
    const auto window = screen.waitForProgramWindow (10000);
    ASSERT_NE (window, 0u);
    EXPECT_EQ (screen.boundsOf (window), sizeLeft) << "opens where it was left";
    std::this_thread::sleep_for (std::chrono::milliseconds (splashMs));
    EXPECT_EQ (screen.boundsOf (window), sizeLeft) << "and stays there once the editor is in";
    screen.closeWindow (window);
    EXPECT_EQ (program.waitForExit (10000), std::optional<int> (0));
}

TEST_F (EndToEnd, LoadsMeasuresAndExports)
{
    GTEST_SKIP() << "waits for the editor's actions: the header's caption test, the \"Add plugin\" browser, "
                    "the plug-in window, measuring with its view tabs and the export menu (wip-36 to wip-38)";

    // What this test is to do, by X input events and screenshots only, once
    // those are in: the editor shows with three window buttons; "Add plugin"
    // opens the browser, which lists the fixture once its scan is done; a
    // click loads it and opens its window (closed by its title bar);
    // "Measuring…", then results, with Vesperine Bench running as a child;
    // each of the ten tabs shows its plot (no blank plot); exports through the
    // framework's own file chooser (file names typed; neither zenity nor
    // kdialog installed): the image (twice the editor's size), curves CSV (241
    // lines), JSON ("level_change_db" the fixture's gain, -6.02 dB, within
    // 0.1 dB, latency 0), the "Current" FRD and the tables of views 6, 7 and 8;
    // a drag on the header moves the window; the close button ends the
    // program with 0 and no bench process left; a restart opens in the same
    // place with the chain restored and measured again.
}

} // namespace vesperine::test
