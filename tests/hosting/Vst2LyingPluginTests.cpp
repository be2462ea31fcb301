#include <gtest/gtest.h>

#include "hosting/EditorBounds.h"
#include "platform/NativeWindows.h"
#include "platform/SharedLibrary.h"
#include "support/MessageLoop.h"
#include "Vst2TestSupport.h"

#include <atomic>
#include <thread>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** The liar test plug-in, reporting this parameter count and editor rectangle. */
std::unique_ptr<juce::AudioPluginInstance> createLiar (std::int32_t numParams, vst2::EditorRect rect, juce::String& error)
{
    const auto file = vst2Fixture ("liar");
    const auto module = vst2::loadModule (file, error);

    if (module == nullptr)
        return {};

    using SetLies = void (*) (std::int32_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t);
    const auto setLies = reinterpret_cast<SetLies> (platform::findLibrarySymbol (module->handle, "vesperineFixtureSetLies"));

    if (setLies == nullptr)
    {
        error = "no vesperineFixtureSetLies";
        return {};
    }

    setLies (numParams, rect.top, rect.left, rect.bottom, rect.right);
    Vst2Format format;
    return format.createInstanceFromDescription (describeFile (file), 48000.0, 512, error);
}

} // namespace

TEST (Vst2LyingPlugin, EditorSizesAreHeldToWhatTheScreenCanShow)
{
    // Sizes a plug-in reports (a rectangle spanning the whole 16-bit range
    // gives 65535), asks for later, or that the editor is given by its window.
    struct Case
    {
        const char* name;
        vst2::EditorRect rect;
        int width, height;
    } cases[] = {
        { "an ordinary editor", { 0, 0, 300, 400 }, 400, 300 },
        { "32767 by 32767", { 0, 0, 32767, 32767 }, 32767, 32767 },
        { "-32768 to 32767", { -32768, -32768, 32767, 32767 }, 65535, 65535 },
        { "16384 by 16384", { 0, 0, 16384, 16384 }, 16384, 16384 },
        { "too small", { 0, 0, 2, 3 }, 64, 32 },
    };

    const auto largest = largestEditorArea();
    ASSERT_LT (largest.getWidth(), 16384);

    for (const auto& c : cases)
    {
        juce::String error;
        auto instance = createLiar (2, c.rect, error);
        ASSERT_NE (instance, nullptr) << c.name << ": " << error;

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr) << c.name;
        EXPECT_EQ (editor->getWidth(), juce::jmin (c.width, largest.getWidth())) << c.name;
        EXPECT_EQ (editor->getHeight(), juce::jmin (c.height, largest.getHeight())) << c.name;

        // On screen in a window that fits it, and painted: an image of the
        // plug-in's size would end the process here.
        juce::Component window;

        if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            window.setSize (editor->getWidth(), editor->getHeight());
            window.addToDesktop (0);
            window.addAndMakeVisible (*editor);
            window.setVisible (true);
            runMessageLoopFor (30);
        }

        // Asked for by the plug-in, from a thread of its own.
        std::thread pluginThread ([&] { callHost (*instance, vst2::audioMasterSizeWindow, c.width, c.height); });
        pluginThread.join();
        callHost (*instance, vst2::audioMasterSizeWindow, c.width, c.height);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == juce::jmin (c.width, largest.getWidth()); }, 5000)) << c.name;

        // Given by whoever holds the editor.
        editor->setSize (40000, 40000);
        EXPECT_EQ (editor->getWidth(), largest.getWidth()) << c.name;
        EXPECT_EQ (editor->getHeight(), largest.getHeight()) << c.name;
        window.removeChildComponent (editor.get());

        // What the display says of the last size change is heard before the editor goes.
        platform::syncWindowSystem();
        platform::QueuedWindowEventPump::handOverQueuedEvents();
    }
}

TEST (Vst2LyingPlugin, AParameterCountFarAboveAnyRealPlugInIsRefusedInPlainWords)
{
    struct Case
    {
        std::int32_t numParams;
        bool loads;
    } cases[] = { { 4096, true }, { Vst2Instance::maxParameters + 1, false }, { 20000000, false } };

    // Held by the test, so that what the plug-in logs outlives its instances.
    juce::String error;
    const auto library = vst2::loadModule (vst2Fixture ("liar"), error);
    ASSERT_NE (library, nullptr) << error;

    for (const auto& c : cases)
    {
        error.clear();
        auto instance = createLiar (c.numParams, { 0, 0, 300, 400 }, error);
        EXPECT_EQ (instance != nullptr, c.loads) << c.numParams;

        if (c.loads)
        {
            EXPECT_EQ (instance->getParameters().size(), c.numParams);
            continue;
        }

        EXPECT_EQ (error, "The plugin reports " + juce::String (c.numParams) + " parameters. Vesperine loads plugins with up to 65536.");
    }

    // The refused plug-ins were closed.
    auto instance = createLiar (2, { 0, 0, 300, 400 }, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (fixtureLog (*instance).numEffectsOpen, 1);
}

TEST (Vst2LyingPlugin, SizeRequestsFromThePlugInsOwnThreadMeetEditorsComingAndGoing)
{
    // The plug-in's thread never touches the editor: run in the
    // ThreadSanitizer tree, a read of the editor there is a reported race.
    juce::String error;
    auto instance = createLiar (2, { 0, 0, 300, 400 }, error);
    ASSERT_NE (instance, nullptr) << error;

    std::atomic<bool> stop { false };
    std::thread pluginThread ([&] {
        for (int width = 100; ! stop; width = width % 500 + 1)
            callHost (*instance, vst2::audioMasterSizeWindow, width, 200);
    });

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        runMessageLoopFor (5);
    }

    stop = true;
    pluginThread.join();

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    EXPECT_EQ (editor->getWidth(), 400) << "an earlier editor's request is not this one's";
    callHost (*instance, vst2::audioMasterSizeWindow, 500, 250);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == 500 && editor->getHeight() == 250; }, 5000));
}
