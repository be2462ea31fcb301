#include "processor/VesperineProcessor.h"
#include "standalone/ProgramRun.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace vesperine::test
{
namespace
{
/** Every start-up step has run ("Loading the interface" is the fourth, each
    shows for at least 600 ms).
*/
constexpr int startUpMs = 5000;

std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return std::make_unique<juce::PropertiesFile> (userSettingsFileIn (home), options);
}

void writeSettings (const juce::File& home, const juce::StringPairArray& values)
{
    auto settings = readSettings (home);

    for (const auto& key : values.getAllKeys())
        settings->setValue (key, values[key]);

    ASSERT_TRUE (settings->save());
}

class Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override { home.deleteRecursively(); }

    /** The window's first place, its place once started, then a close by the
        platform's close command and a clean end.
    */
    struct Seen
    {
        juce::Rectangle<int> first, started;
    };

    /** Without a saved place, the start ends with the window centred again at
        the editor's size, which differs from the splash's: that move is
        waited for, so that a move of the test's own comes after it. With a
        saved place nothing should move, which only time can show.
    */
    enum class Start
    {
        recentred,
        inPlace
    };

    Seen runAndClose (const std::function<void (XWindowId)>& whileRunning = nullptr, Start start = Start::inPlace)
    {
        ProgramRun program (home, { { "DISPLAY", server.displayName() } });
        EXPECT_TRUE (program.started());
        const auto window = screen.waitForProgramWindow (10000);
        EXPECT_NE (window, 0u) << "the window opens";

        if (window == 0)
            return {};

        Seen seen;
        seen.first = screen.boundsOf (window);

        if (start == Start::recentred)
        {
            const auto resized = [&] (auto b) { return b.getWidth() != seen.first.getWidth() || b.getHeight() != seen.first.getHeight(); };
            EXPECT_TRUE (screen.waitForBounds (window, resized, 60000)) << "the editor's size replaces the splash's";
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (startUpMs));
        }

        seen.started = screen.boundsOf (window);

        if (whileRunning != nullptr)
            whileRunning (window);

        screen.closeWindow (window);
        EXPECT_EQ (program.waitForExit (10000), std::optional<int> (0)) << "the close command ends the program";
        return seen;
    }

    juce::File home { juce::File::createTempFile ("home") };
    PrivateXServer server;
    XScreen screen { server.displayName() };
};

/** The program's start without a display: no X server of the test's own,
    which the framework would find on its own as display 0.
*/
class LifecycleWithoutDisplay : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.createDirectory()); }
    void TearDown() override { home.deleteRecursively(); }

    juce::File home { juce::File::createTempFile ("home") };
};
} // namespace

TEST_F (Lifecycle, FirstStartIsCentredAndALaterStartKeepsThePlace)
{
    if (! screen.isOpen())
        GTEST_SKIP() << "needs Xvfb";

    const auto screenArea = screen.screenBounds();
    const juce::Point<int> movedTo { 100, 80 };
    juce::Rectangle<int> size;

    const auto first = runAndClose (
        [&] (XWindowId window) {
        size = screen.boundsOf (window);
        screen.moveWindow (window, movedTo);
        EXPECT_TRUE (
            screen.waitForBounds (
                window, [&] (auto b) { return b.getPosition() == movedTo; }, 5000));
        },
        Start::recentred);

    EXPECT_EQ (first.first, screenArea.withSizeKeepingCentre (1340, 860)) << "under the splash";
    const auto centred = screenArea.withSizeKeepingCentre (first.started.getWidth(), first.started.getHeight());
    EXPECT_LE (first.started.getPosition().getDistanceFrom (centred.getPosition()), 1.5f)
        << "centred again at the editor's size: " << first.started.toString();

    const auto settings = readSettings (home);

    for (const auto* key : { "windowState", "audioSetup", "playThrough", "filterState" })
        EXPECT_TRUE (settings->containsKey (key)) << key;

    const auto expectedPlace = size.withPosition (movedTo);
    EXPECT_EQ (settings->getValue ("windowState"), expectedPlace.toString());

    const auto second = runAndClose();
    EXPECT_EQ (second.first, expectedPlace) << "opens where it was left";
    EXPECT_EQ (second.started, expectedPlace) << "not re-centred on the editor";
}

TEST_F (Lifecycle, AFullScreenWindowOpensFullScreen)
{
    if (! screen.isOpen())
        GTEST_SKIP() << "needs Xvfb";

    juce::StringPairArray values;
    values.set ("windowState", "fs 100 80 900 600");
    writeSettings (home, values);

    const auto seen = runAndClose();
    EXPECT_EQ (seen.started, screen.screenBounds());
    EXPECT_EQ (readSettings (home)->getValue ("windowState"), "fs 100 80 900 600");
}

TEST_F (LifecycleWithoutDisplay, OnlyTheAudioEngineRuns)
{
    // A processor state that is not the default one: its first parameter moved.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VesperineProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto* parameter = processor.getParameters()[0];
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::StringPairArray values;
    values.set ("filterState", state.toBase64Encoding());
    writeSettings (home, values);

    LoopbackHttpServer feed;
    // No DISPLAY would make the framework try display 0, which may be a real
    // screen: name one where no server can listen instead.
    ProgramRun program (home, { { "DISPLAY", "/nonexistent/x:0" },
                                { "VESPERINE_UPDATE_FEED", feed.url ("/updates/").toStdString() } });
    ASSERT_TRUE (program.started());
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    EXPECT_FALSE (program.waitForExit (0).has_value()) << "it runs until told to quit";
    program.sendSignal (SIGINT);
    EXPECT_EQ (program.waitForExit (10000), std::optional<int> (0));

    const auto settings = readSettings (home);
    EXPECT_FALSE (settings->containsKey ("windowState")) << "no window";
    EXPECT_TRUE (settings->containsKey ("audioSetup")) << "the device was opened";
    EXPECT_EQ (settings->getValue ("filterState"), state.toBase64Encoding()) << "the restored state, saved back";
    EXPECT_TRUE (feed.requests().empty()) << "no update check";
}

} // namespace vesperine::test
