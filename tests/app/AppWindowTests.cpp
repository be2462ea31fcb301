/*
 * Runs the application window, its caption buttons and the quit request against a live JUCE
 * desktop, and checks bounds, saved settings and painted pixels. The window tests share a fixture
 * holding a property set: a window reads its place from it when built and writes it back when
 * destroyed, so scopes and resets in the tests mark the moments of saving. Most of them then hand
 * over an editor with known size limits. Mouse events are made by hand and passed straight to a
 * listener, while timed effects are awaited by running the message loop.
 */
#include "app/AppWindow.h"
#include "app/AudioHost.h"
#include "app/QuitRequest.h"
#include "app/Splash.h"
#include "platform/NativeWindows.h"
#include "processor/VesperineProcessor.h"
#include "ui/controls/Palette.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{
/** An editor with size limits, as the real one has. */
struct LimitedEditor final : public juce::AudioProcessorEditor
{
    explicit LimitedEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        // The starting size of 900 x 600 lies inside these limits, so adopting the editor changes
        // neither number, and a drag can run into either limit.
        setResizeLimits (700, 500, 1600, 1200);
        setSize (900, 600);
    }

    void paint (juce::Graphics& g) override { g.fillAll (palette::card); }
};

void writePng (const juce::Image& image, const char* name)
{
    const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile (name);
    // A FileOutputStream on an existing file writes after its old content, so without the deletion
    // a second run would append its image to the first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The step list is empty, so no start-up work runs. The splash still covers the content until its
// fade, and the tests that drag on it rely on that.
std::unique_ptr<Splash> noStepSplash()
{
    return std::make_unique<Splash> ("0.5.0", std::vector<Splash::Step> {});
}

juce::Rectangle<int> mainDisplayArea()
{
    // getPrimaryDisplay() gives null when there is no display; the fixture's SetUp() has skipped
    // the test before this can be reached.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

/** A press at `from` and a drag to `to` (component coordinates), as the mouse
    would send them to the component's listeners.
*/
void dragOn (juce::Component& target, juce::MouseListener& listener, juce::Point<float> from, juce::Point<float> to)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Each event carries `from` as its mouse-down position, so a listener can work out the whole
    // movement as `to` minus `from` from the single drag event.
    const auto event = [&] (juce::Point<float> at, bool dragged) {
        return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                                 from, now, 1, dragged);
    };
    // The listener is called directly, without hit testing. It may differ from the target: the
    // caption drags name the splash as target and the content as listener, as when a parent
    // listens to its child.
    listener.mouseDown (event (from, false));
    listener.mouseDrag (event (to, true));
    listener.mouseUp (event (to, true));
}

class AppWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the bodies may take a
        // display for granted.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display";
    }

    // A new fixture is made for each test, so this starts empty. It also outlives the windows and
    // hosts local to a test body, which write to it as they are destroyed.
    juce::PropertySet settings;
};
} // namespace

TEST_F (AppWindowTest, FirstStartIsCentredUnderTheSplashThenOnTheEditor)
{
    // Declared before the window so that the host's processor outlives the editor the window owns.
    AudioHost host (settings);
    auto window = std::make_unique<AppWindow> (settings, noStepSplash());

    EXPECT_EQ (appShell, window.get());
    EXPECT_FALSE (window->wasStateRestored());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBounds(), mainDisplayArea().withSizeKeepingCentre (1340, 860));
    EXPECT_EQ (window->getShellContent().getBounds(), juce::Rectangle<int> (0, 0, 1340, 860));
    ASSERT_NE (window->getShellContent().getSplash(), nullptr);
    EXPECT_EQ (window->getShellContent().getSplash()->getBounds(), window->getShellContent().getLocalBounds());
    EXPECT_EQ (window->getHeaderLeftInset(), 0);
    // Room for three caption buttons of 45 px each: 3 * 45 = 135.
    EXPECT_EQ (window->getHeaderRightInset(), 135);

    // The predicate denies a caption everywhere, so the caption answer at (600, 600) can come only
    // from the splash. The buttons still win over it: they start at 1340 - 135 = 1205, which puts
    // x = 1210 in the first and x = 1300 in the last, which starts at 1295.
    window->isCaptionAt = [] (juce::Point<int>) { return false; };
    EXPECT_EQ (window->findControlAtPoint ({ 600.0f, 600.0f }), WindowControlKind::caption) << "the splash drags";
    EXPECT_EQ (window->findControlAtPoint ({ 1300.0f, 20.0f }), WindowControlKind::close);
    EXPECT_EQ (window->findControlAtPoint ({ 1210.0f, 20.0f }), WindowControlKind::minimise);

    window->setAudioHost (host);
    window->adoptEditor (std::make_unique<LimitedEditor> (host.getProcessor()));
    // No place was restored, so the window centres itself again for the editor's size instead of
    // keeping its first 1340 x 860.
    EXPECT_EQ (window->getBounds(), mainDisplayArea().withSizeKeepingCentre (900, 600)) << "centred on the editor";
    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 700);
    EXPECT_EQ (limits->getMinimumHeight(), 500);
    EXPECT_EQ (limits->getMaximumWidth(), 1600);
    EXPECT_EQ (limits->getMaximumHeight(), 1200);
    EXPECT_EQ (window->getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));

    // The splash finishes (no steps: it fades at 4900 ms), and is removed later.
    auto& content = window->getShellContent();
    // The 8000 ms limit leaves about three seconds beyond the fade. The checks below need the
    // splash gone, because it would answer caption for any point outside the buttons.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSplash() == nullptr; }, 8000));
    EXPECT_EQ (window->findControlAtPoint ({ 600.0f, 20.0f }), WindowControlKind::client) << "the editor's test now";
    writePng (content.createComponentSnapshot (content.getLocalBounds()), "standalone-window.png");
    window->isCaptionAt = [] (juce::Point<int> p) { return p.x < 700; };
    // The predicate now accepts x = 600 at any height, yet y = 60 is still the client's: it counts
    // only in a strip along the top.
    EXPECT_EQ (window->findControlAtPoint ({ 600.0f, 20.0f }), WindowControlKind::caption);
    EXPECT_EQ (window->findControlAtPoint ({ 600.0f, 60.0f }), WindowControlKind::client);

    // Destroying the window clears the global pointer and saves the place, so the setting can be
    // read only after this.
    window.reset();
    EXPECT_EQ (appShell, nullptr);
    const auto saved = settings.getValue (AppWindow::windowStateKey);
    EXPECT_EQ (saved, mainDisplayArea().withSizeKeepingCentre (900, 600).toString()) << "no frame appended";
}

TEST_F (AppWindowTest, ASavedPlaceIsKeptAndAnUnsoundOneIgnored)
{
    const auto display = mainDisplayArea();
    // Off centre and 800 wide, so a kept place cannot be mistaken for the centred 900 x 600. It
    // also fits the editor's limits, so adoption has no reason to resize it.
    const auto place = juce::Rectangle<int> (display.getX() + 40, display.getY() + 30, 800, 600);

    struct Case
    {
        juce::String saved;
        bool restored;
    };

    // The unsound texts are an empty one, three numbers instead of four, a width of zero, and the
    // full-screen prefix followed by only three numbers.
    const Case cases[] = {
        { place.toString(), true },
        { "", false },
        { "40 30 800", false },
        { "40 30 0 600", false },
        { "fs 40 30 800", false },
    };

    for (const auto& c : cases)
    {
        // Set again on every pass, because the window of the pass before saved its own place here
        // when it was destroyed.
        settings.setValue (AppWindow::windowStateKey, c.saved);
        AudioHost host (settings);
        AppWindow window (settings, noStepSplash());
        EXPECT_EQ (window.wasStateRestored(), c.restored) << c.saved;
        window.adoptEditor (std::make_unique<LimitedEditor> (host.getProcessor()));

        if (c.restored)
            EXPECT_EQ (window.getBounds(), place) << "not re-centred on the editor";
        else
            EXPECT_EQ (window.getBounds(), display.withSizeKeepingCentre (900, 600)) << c.saved;
    }
}

TEST_F (AppWindowTest, APlaceOffEveryDisplayIsPulledBack)
{
    settings.setValue (AppWindow::windowStateKey, "30000 30000 800 600");
    AppWindow window (settings, noStepSplash());
    EXPECT_TRUE (window.wasStateRestored());
    // The whole window must lie in the user area, not just a corner of it, and the width check
    // shows that it was moved rather than shrunk.
    EXPECT_TRUE (mainDisplayArea().contains (window.getBounds())) << window.getBounds().toString();
    EXPECT_EQ (window.getBounds().getWidth(), 800);
}

TEST_F (AppWindowTest, FullScreenIsSavedWithTheLastWindowedPlace)
{
    // Shifted off centre so that a window falling back to a centred place would fail the
    // comparisons below.
    const auto place = mainDisplayArea().withSizeKeepingCentre (800, 600).translated (-20, -10);
    {
        settings.setValue (AppWindow::windowStateKey, place.toString());
        AppWindow window (settings, noStepSplash());
        window.toggleFullScreen();
        EXPECT_TRUE (window.isFullScreen());
        EXPECT_FALSE (window.getShellContent().getResizeBorder()->isVisible()) << "no edges to size while full screen";
    }
    // The text after the prefix is the windowed place, not the bounds the window had while full
    // screen; the second window needs it to have somewhere to return to.
    EXPECT_EQ (settings.getValue (AppWindow::windowStateKey), "fs " + place.toString());

    AppWindow window (settings, noStepSplash());
    EXPECT_TRUE (window.wasStateRestored());
    EXPECT_TRUE (window.isFullScreen());
    window.toggleFullScreen();
    EXPECT_EQ (window.getBounds(), place) << "leaving full screen returns to the saved place";
    EXPECT_TRUE (window.getShellContent().getResizeBorder()->isVisible());
}

TEST_F (AppWindowTest, EdgesResizeWithinTheEditorsLimitsAndTheCaptionDrags)
{
    AudioHost host (settings);
    AppWindow window (settings, noStepSplash());
    window.adoptEditor (std::make_unique<LimitedEditor> (host.getProcessor()));
    auto& content = window.getShellContent();
    auto& border = *content.getResizeBorder();
    const auto start = window.getBounds();

    // 2 px inside the bottom edge, then inside the right edge; each far beyond the limits.
    dragOn (border, border, { 450.0f, 598.0f }, { 450.0f, 598.0f + 1000.0f });
    // The drag asks for 600 + 1000 = 1600 px of height and is held at the maximum of 1200, while
    // the position and width stay.
    EXPECT_EQ (window.getBounds(), start.withHeight (1200));
    dragOn (border, border, { 898.0f, 300.0f }, { 898.0f - 1000.0f, 300.0f });
    // Here 900 - 1000 = -100 px of width is asked for and the minimum of 700 holds. The height
    // stays at 1200 from the drag before.
    EXPECT_EQ (window.getBounds(), start.withSize (700, 1200));
    EXPECT_FALSE (static_cast<juce::Component&> (border).hitTest (450, 2)) << "the top edge is not the border's";
    EXPECT_FALSE (static_cast<juce::Component&> (border).hitTest (450, 300)) << "the middle reaches the editor";

    // The top sizing edge, then the caption (the splash still shows).
    const auto before = window.getBounds();
    dragOn (content, content, { 300.0f, 1.0f }, { 300.0f, 1.0f + 40.0f });
    // withTop() keeps the bottom edge, so moving the top down by 40 must also take 40 from the
    // height: 1200 becomes 1160.
    EXPECT_EQ (window.getBounds(), before.withTop (before.getY() + 40));
    const auto sized = window.getBounds();
    ASSERT_NE (content.getSplash(), nullptr);
    dragOn (*content.getSplash(), content, { 300.0f, 300.0f }, { 330.0f, 320.0f });
    EXPECT_EQ (window.getBounds(), sized.translated (30, 20));

    // A double-click on the caption toggles full screen; in full screen the caption does not drag.
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 300.0f }, {},
                                         1.0f, 0.0f, 0.0f, 0.0f, 0.0f, content.getSplash(), content.getSplash(),
                                         juce::Time::getCurrentTime(), { 300.0f, 300.0f }, juce::Time::getCurrentTime(),
                                         2, false);
    content.mouseDoubleClick (event);
    ASSERT_TRUE (window.isFullScreen());
    const auto fullScreen = window.getBounds();
    // The same drag that moved the window by (30, 20) above must now leave it where it is.
    dragOn (*content.getSplash(), content, { 300.0f, 300.0f }, { 330.0f, 320.0f });
    EXPECT_EQ (window.getBounds(), fullScreen);
    content.mouseDoubleClick (event);
    EXPECT_FALSE (window.isFullScreen());
}

TEST_F (AppWindowTest, TheWindowManagerKeepsTheEditorsLimitsThroughMovesAndASmallerSavedSizeGrows)
{
    const auto display = mainDisplayArea();
    // Both sides are under the editor's minimum of 700 x 500, so adoption has to enlarge the
    // window while keeping its top left corner.
    const auto place = juce::Rectangle<int> (display.getX() + 40, display.getY() + 30, 600, 400);
    settings.setValue (AppWindow::windowStateKey, place.toString());

    AudioHost host (settings);
    AppWindow window (settings, noStepSplash());
    window.adoptEditor (std::make_unique<LimitedEditor> (host.getProcessor()));
    EXPECT_EQ (window.getBounds(), place.withSize (700, 500)) << "the saved size grows to the editor's minimum";

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // A rectangle serves here only as a holder for four numbers: x and y carry the minimum size,
    // width and height the maximum. One comparison then covers them all.
    const auto limits = [&] {
        const auto told = platform::getWindowSizeLimits (peer->getNativeHandle());
        return juce::Rectangle<int> (told.minimumWidth, told.minimumHeight, told.maximumWidth, told.maximumHeight);
    };
    const juce::Rectangle<int> editorLimits (700, 500, 1600, 1200); // minimum and maximum sizes
    EXPECT_EQ (limits(), editorLimits);

    // The limits are read from the native window again afterwards, so a move or a resize that
    // overwrote them would show.
    window.setTopLeftPosition (window.getX() + 30, window.getY() + 20);
    window.setSize (800, 550);
    EXPECT_EQ (limits(), editorLimits) << "still after the window's own move and resize";
}

TEST_F (AppWindowTest, PlayThroughGoesToTheHostAndAlwaysSaves)
{
    AudioHost host (settings);
    AppWindow window (settings, noStepSplash());
    window.setAudioHost (host);
    EXPECT_EQ (&window.getDeviceManager(), &host.getDeviceManager());

    // Play-through is already off by default. With the key removed, setting it to off changes no
    // value, so the key can return only if the setter saves regardless.
    settings.removeValue (AudioHost::playThroughKey);
    window.setPlayThrough (false);
    EXPECT_TRUE (settings.containsKey (AudioHost::playThroughKey)) << "saved though nothing changed";

    window.setPlayThrough (true);
    EXPECT_TRUE (host.isPlayThroughOn());
    EXPECT_TRUE (window.isPlayThroughOn());
    EXPECT_TRUE (settings.getBoolValue (AudioHost::playThroughKey));
}

TEST (WindowButtons, DrawTheirStates)
{
    // Each button at rest, under the mouse and held down, side by side.
    juce::Image strip (juce::Image::ARGB, 3 * 135, 51, true);
    {
        juce::Graphics g (strip);
        g.fillAll (palette::window);

        // State picks a group of 135 px and kind a button of 45 px within it: close (2) held down
        // (2) starts at 2 * 135 + 2 * 45 = 360.
        for (int kind = 0; kind < 3; ++kind)
        {
            WindowButton button (kind);
            button.setBounds (0, 0, 45, 51);

            for (int state = 0; state < 3; ++state)
            {
                // Restores the origin and clip after each button; otherwise the offsets would add
                // up and the clips would shrink to nothing.
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (state * 135 + kind * 45, 0);
                g.reduceClipRegion (button.getLocalBounds());
                // State 1 is highlighted only, while state 2 is highlighted and down together, as
                // for a real press under the mouse.
                button.paintButton (g, state >= 1, state == 2);
            }
        }
    }

    writePng (strip, "window-buttons.png");

    // The pixel (2, 2) of a button lies in its corner, clear of the glyph, so these checks see the
    // fill alone.
    EXPECT_EQ (strip.getPixelAt (2, 2), palette::window) << "no fill at rest";
    EXPECT_EQ (strip.getPixelAt (135 + 2, 2), palette::hover);
    EXPECT_EQ (strip.getPixelAt (135 + 90 + 2, 2), palette::bad) << "close under the mouse";
    EXPECT_EQ (strip.getPixelAt (270 + 2, 2), palette::pressed);
    EXPECT_NE (strip.getPixelAt (270 + 90 + 2, 2), palette::bad) << "close held down is darker";
    // The glyphs: a light line on the window's dark, a dark cross on the red.
    const auto brightestIn = [&strip] (int x, int from, int to) {
        // Taking the brightest pixel of a column spares the check from knowing the exact row of a
        // thin line. Column 22 is the middle of a 45 px button.
        float brightest = 0.0f;
        for (int y = from; y < to; ++y)
            brightest = juce::jmax (brightest, strip.getPixelAt (x, y).getPerceivedBrightness());
        return brightest;
    };
    EXPECT_GT (brightestIn (22, 20, 30), 0.5f) << "the minimise line at rest";
    EXPECT_LT (strip.getPixelAt (135 + 90 + 22, 25).getPerceivedBrightness(), 0.4f) << "the close cross on red";
}

TEST (QuitRequest, ModalComponentsAreDismissedAndTheRequestRepeated)
{
    juce::PropertySet settings;
    AudioHost host (settings);
    int quits = 0, retries = 0;
    const auto request = [&] { handleQuitRequest (
                                   &host, [&] { ++quits; }, [&] { ++retries; }); };

    juce::Component lower, upper;
    // Starting at -1 tells a callback that has not run from one that ran with the dismissal result
    // 0.
    int lowerResult = -1, upperResult = -1;
    lower.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { lowerResult = r; }));
    upper.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { upperResult = r; }));

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    request();
    EXPECT_TRUE (settings.containsKey (AudioHost::playThroughKey)) << "the host saved at the request";
    // Passing false asks whether the component is modal at all, not only whether it is the
    // foremost one, so `lower` is tested properly too.
    EXPECT_FALSE (lower.isCurrentlyModal (false));
    EXPECT_FALSE (upper.isCurrentlyModal (false));
    EXPECT_EQ (quits, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return retries == 1; }, 2000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - asked, 100.0) << "asked again 100 ms later";
    // Modal callbacks are delivered through the message loop, so the results are checked after it
    // has run, not straight after the request.
    EXPECT_EQ (lowerResult, 0);
    EXPECT_EQ (upperResult, 0);

    // Emptied so that finding the key again proves a second save.
    settings.clear();
    request();
    EXPECT_EQ (quits, 1) << "nothing modal left: the loop ends";
    EXPECT_TRUE (settings.containsKey (AudioHost::playThroughKey));
    // Longer than the 100 ms delay, so a wrongly scheduled second retry would have been counted by
    // now.
    runMessageLoopFor (150);
    EXPECT_EQ (retries, 1);
}

} // namespace vesperine::test
