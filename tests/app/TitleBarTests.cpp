/*
 * Exercises the parts of the standalone window that can be checked without opening one: finding
 * which control lies under a point, laying out the three window buttons, reading and writing the
 * window's saved place, and falling back from the user's settings file to the common one. The
 * first three are plain functions, so most tests run a table of inputs and expected answers and
 * print the failing row. The hit tests take their buttons from the same layout function that has
 * its own test here, so a change to the layout moves both. The settings test works on real files
 * and reopens them to see what was stored.
 */
#include "app/StandaloneSettings.h"
#include "app/TitleBar.h"
#include "app/WindowState.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{
using Kind = WindowControlKind;

/** A 1340 px window with its three buttons where the window lays them out. */
TitleBarState windowOf (int width = 1340, int height = 860)
{
    TitleBarState state;
    state.width = width;
    state.buttons = windowButtonBounds (width, height);
    return state;
}
} // namespace

// The rows pin which answer wins where areas overlap: the resize edges come before the buttons,
// the buttons before the splash, and the header test is left for what remains.
TEST (TitleBarHitTest, AnswersInItsOrder)
{
    // The editor's header: bare background left of x = 600, controls beyond.
    std::vector<juce::Point<int>> asked;
    // Each question is recorded as well as answered, so that the end of the test can see which
    // points reached the header.
    const auto header = [&asked] (juce::Point<int> p) {
        asked.push_back (p);
        return p.x < 600;
    };

    struct Case
    {
        const char* name;
        juce::Point<float> point;
        bool splash, fullScreen, resizable, withHeaderTest;
        Kind expected;
    };

    // Points sit just either side of each limit. The resize edge is 4 px deep: x = 3.9 is the
    // corner and x = 4.0 is not, and the right corner begins at 1340 - 4 = 1336. The buttons end
    // at y = 51, so 50.9 hits and 51.0 misses.
    const Case cases[] = {
        { "top-left corner", { 3.9f, 0.0f }, false, false, true, true, Kind::sizeTopLeft },
        { "top edge", { 4.0f, 3.9f }, false, false, true, true, Kind::sizeTop },
        { "top edge wins over the buttons", { 1300.0f, 2.0f }, false, false, true, true, Kind::sizeTop },
        { "top-right corner", { 1336.0f, 1.0f }, false, false, true, true, Kind::sizeTopRight },
        { "top edge of a full-screen window is the button", { 1300.0f, 2.0f }, false, true, true, true, Kind::close },
        { "top edge of a fixed-size window", { 10.0f, 2.0f }, false, false, false, true, Kind::caption },
        { "minimise, its left edge inside", { 1205.0f, 4.0f }, false, false, true, true, Kind::minimise },
        { "maximise, its left edge inside", { 1250.0f, 10.0f }, false, false, true, true, Kind::maximise },
        { "close", { 1339.5f, 50.9f }, false, false, true, true, Kind::close },
        { "below the buttons: their bottom edge is outside", { 1300.0f, 51.0f }, false, false, true, true, Kind::client },
        { "splash: caption everywhere else", { 700.0f, 700.0f }, true, false, true, true, Kind::caption },
        { "splash: buttons still win", { 1300.0f, 20.0f }, true, false, true, true, Kind::close },
        { "bare header", { 100.4f, 51.4f }, false, false, true, true, Kind::caption },
        { "header control", { 700.0f, 20.0f }, false, false, true, true, Kind::client },
        { "below the header band", { 100.0f, 52.0f }, false, false, true, true, Kind::client },
        { "no header test yet", { 100.0f, 20.0f }, false, false, true, false, Kind::client },
    };

    for (const auto& c : cases)
    {
        // A fresh state for each row keeps one row's header test from reaching a row that must
        // have none.
        auto state = windowOf();
        state.splashShowing = c.splash;
        state.fullScreen = c.fullScreen;
        state.resizable = c.resizable;

        if (c.withHeaderTest)
            state.isCaptionAt = header;

        EXPECT_EQ (findWindowControl (state, c.point), c.expected) << c.name;
    }

    // The header test is asked with whole pixels, and only in the band.
    asked.clear();
    auto state = windowOf();
    state.isCaptionAt = header;
    findWindowControl (state, { 100.6f, 30.4f });
    findWindowControl (state, { 100.0f, 300.0f });
    // Stops here if nothing was recorded, because the next line reads the first element. The point
    // at y = 300 must add nothing, and (100.6, 30.4) rounds to (101, 30).
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], juce::Point<int> (101, 30));

    // The header test is still set and would accept x = 1, so the answer client shows that missing
    // content is decided first.
    state.hasContent = false;
    EXPECT_EQ (findWindowControl (state, { 1.0f, 1.0f }), Kind::client) << "no content";
}

TEST (TitleBarHitTest, HiddenButtonsAreNotHit)
{
    auto state = windowOf();
    // An empty rectangle stands for a hidden button. The same point gives close in the table
    // above, and with no header test set it falls through to client.
    state.buttons[2] = {};
    EXPECT_EQ (findWindowControl (state, { 1300.0f, 20.0f }), Kind::client);
}

TEST (WindowButtons, SitFromTheRightAndSqueezeMinimiseFirst)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width, height;
        R minimise, maximise, close;
    };

    // Each button wants 45 px by 51 px and is placed from the right edge. At width 100 close takes
    // 55 to 100, maximise 10 to 55, and minimise gets the 10 px left over. At width 30 close takes
    // everything and the others have no width. A window only 40 px high cuts the height to 40.
    const Case cases[] = {
        { 1340, 860, { 1205, 0, 45, 51 }, { 1250, 0, 45, 51 }, { 1295, 0, 45, 51 } },
        { 135, 40, { 0, 0, 45, 40 }, { 45, 0, 45, 40 }, { 90, 0, 45, 40 } },
        { 100, 51, { 0, 0, 10, 51 }, { 10, 0, 45, 51 }, { 55, 0, 45, 51 } },
        { 30, 51, { 0, 0, 0, 51 }, { 0, 0, 0, 51 }, { 0, 0, 30, 51 } },
    };

    for (const auto& c : cases)
    {
        const auto bounds = windowButtonBounds (c.width, c.height);
        EXPECT_EQ (bounds[0], c.minimise) << c.width;
        EXPECT_EQ (bounds[1], c.maximise) << c.width;
        EXPECT_EQ (bounds[2], c.close) << c.width;
    }
}

TEST (WindowStateText, ReadsTheSavedPlace)
{
    struct Case
    {
        const char* text;
        bool valid, fullScreen;
        juce::Rectangle<int> bounds;
    };

    // The prefix is read in either case, runs of spaces and tabs separate the numbers, and
    // anything after the fourth number is ignored. A position may be negative, but a width or
    // height of zero or less makes the whole text invalid.
    const Case cases[] = {
        { "100 120 800 600", true, false, { 100, 120, 800, 600 } },
        { "fs 100 120 800 600", true, true, { 100, 120, 800, 600 } },
        { "FS  -40\t20 800 600 ", true, true, { -40, 20, 800, 600 } },
        { "100 120 800 600 frame 0 0 0 0", true, false, { 100, 120, 800, 600 } },
        { "", false, false, {} },
        { "100 120 800", false, false, {} },
        { "fs 100 120 800", false, false, {} },
        { "100 120 0 600", false, false, {} },
        { "100 120 800 -5", false, false, {} },
    };

    for (const auto& c : cases)
    {
        const auto state = parseWindowState (c.text);
        // Must stop the test on a mismatch, since the lines below dereference the optional.
        ASSERT_EQ (state.has_value(), c.valid) << c.text;

        if (c.valid)
        {
            EXPECT_EQ (state->fullScreen, c.fullScreen) << c.text;
            EXPECT_EQ (state->bounds, c.bounds) << c.text;
        }
    }

    EXPECT_EQ (formatWindowState ({ true, { 10, 20, 800, 600 } }), "fs 10 20 800 600");
    EXPECT_EQ (formatWindowState ({ false, { -10, 20, 800, 600 } }), "-10 20 800 600");
}

TEST (StandaloneSettingsFiles, UserFileFirstThenTheCommonOne)
{
    EXPECT_EQ (StandaloneSettings::defaultUserFile(),
               juce::File ("~/.config/Vesperine/Vesperine.settings"));
    EXPECT_EQ (StandaloneSettings::defaultCommonFile().getFullPathName(), "/opt/Vesperine/Vesperine.settings");

    // Only the unique path is used, as a folder. Saving the common file creates the folders it
    // needs.
    juce::TemporaryFile folder;
    const auto userFile = folder.getFile().getChildFile ("user/Vesperine.settings");
    const auto commonFile = folder.getFile().getChildFile ("common/Vesperine.settings");
    {
        juce::PropertiesFile common (commonFile, StandaloneSettings::options());
        common.setValue ("audioSetup", "<DEVICESETUP/>");
        common.setValue ("playThrough", true);
        ASSERT_TRUE (common.save());
    }
    // Taken before the settings open the file, to compare with its text afterwards.
    const auto commonText = commonFile.loadFileAsString();

    {
        StandaloneSettings settings (userFile, commonFile);
        auto& user = settings.getUserSettings();
        EXPECT_EQ (user.getValue ("audioSetup"), "<DEVICESETUP/>") << "a key the user file lacks";
        user.setValue ("playThrough", false);
        user.setValue ("windowState", "1 2 3 4");
        EXPECT_FALSE (user.getBoolValue ("playThrough")) << "the user file's own value";
        settings.saveIfNeeded();
    }

    EXPECT_EQ (commonFile.loadFileAsString(), commonText) << "the common file is only read";
    const auto saved = juce::parseXML (userFile);
    ASSERT_NE (saved, nullptr) << "the user file is XML";
    // Opened directly, without the common file behind it, so it shows only what was stored. The
    // missing audioSetup proves that reading a value through the fallback doesn't copy it into the
    // user's file.
    juce::PropertiesFile reread (userFile, StandaloneSettings::options());
    EXPECT_EQ (reread.getValue ("windowState"), "1 2 3 4");
    EXPECT_FALSE (reread.containsKey ("audioSetup"));
}

} // namespace vesperine::test
