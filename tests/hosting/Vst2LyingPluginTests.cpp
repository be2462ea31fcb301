#include <gtest/gtest.h>

#include "hosting/ChainInstance.h"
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

/** When the liar raises its parameter count (as the fixture numbers them). */
enum class Raise : std::int32_t
{
    never = 0,
    onFirstParameterName = 1,
    onNextGetParameter = 2,
};

/** Sets the liar's channel counts for the effects opened from now on, and
    when it raises its parameter count to raisedParams; the library is held
    by the caller, and these stay until set again.
*/
void setCountLies (const vst2::Module& library, std::int32_t numInputs, std::int32_t numOutputs, Raise raise = Raise::never,
                   std::int32_t raisedParams = 0)
{
    using SetCountLies = void (*) (std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    const auto setLies = reinterpret_cast<SetCountLies> (platform::findLibrarySymbol (library.handle, "vesperineFixtureSetCountLies"));
    ASSERT_NE (setLies, nullptr);
    setLies (numInputs, numOutputs, (std::int32_t) raise, raisedParams);
}

/** Holds the liar's library for a test and gives it back its ordinary counts at the end. */
struct HeldLiar
{
    HeldLiar() : library (vst2::loadModule (vst2Fixture ("liar"), error)) {}
    ~HeldLiar()
    {
        if (library != nullptr)
            setCountLies (*library, 2, 2);
    }

    juce::String error;
    std::shared_ptr<vst2::Module> library;
};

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

TEST (Vst2LyingPlugin, ChannelCountsBeyondWhatTheHostTakesAreRefusedInPlainWords)
{
    // Adding such a plug-in once took the host down: over 128 channels the
    // framework's channel sets leave their range, a million inputs asked the
    // chain for 16 GB, and 2,147,483,647 ran for minutes and then crashed.
    struct Case
    {
        std::int32_t inputs, outputs;
        bool loads;
    } cases[] = {
        { 128, 128, true },
        { -5, 2, true },
        { 129, 2, false },
        { 2, 129, false },
        { 1000000, 2, false },
        { 2147483647, 2, false },
        { 2, 2147483647, false },
    };

    HeldLiar liar;
    ASSERT_NE (liar.library, nullptr) << liar.error;

    for (const auto& c : cases)
    {
        setCountLies (*liar.library, c.inputs, c.outputs);
        juce::String error;
        auto instance = createLiar (2, { 0, 0, 300, 400 }, error);
        EXPECT_EQ (instance != nullptr, c.loads) << c.inputs << " in, " << c.outputs << " out";

        if (! c.loads)
        {
            EXPECT_EQ (error, "The plugin reports " + juce::String (c.inputs) + " inputs and " + juce::String (c.outputs)
                                  + " outputs. Vesperine loads plugins with up to 128 of each.");
            continue;
        }

        ASSERT_NE (instance, nullptr) << error;
        EXPECT_EQ (instance->getTotalNumInputChannels(), juce::jmax (0, c.inputs));
        EXPECT_EQ (instance->getTotalNumOutputChannels(), juce::jmax (0, c.outputs));

        // Taken as a slot of a chain, as the processor does, and played.
        ChainInstance chain (nullptr);
        chain.prepareToPlay (48000.0, 512);
        chain.addSlot (std::move (instance), {});
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        chain.releaseResources();
    }

    // The refused plug-ins were closed.
    setCountLies (*liar.library, 2, 2);
    juce::String error;
    auto instance = createLiar (2, { 0, 0, 300, 400 }, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (fixtureLog (*instance).numEffectsOpen, 1);
}

TEST (Vst2LyingPlugin, AParameterCountRaisedAfterTheCheckChangesNothingTheHostMakesOrSaves)
{
    // Raised while the host names the parameters, it once made parameter
    // objects until memory ran out; raised later, every save grew by 4 bytes
    // a claimed parameter until the host crashed.
    struct Case
    {
        const char* when;
        std::int32_t numParams;
        Raise raise;
        bool armedOnceMade;
    } cases[] = {
        { "while its parameters are named", 8, Raise::onFirstParameterName, false },
        { "once it is made", 1, Raise::onNextGetParameter, true },
    };

    HeldLiar liar;
    ASSERT_NE (liar.library, nullptr) << liar.error;

    for (const auto& c : cases)
    {
        setCountLies (*liar.library, 2, 2, c.armedOnceMade ? Raise::never : c.raise, 2147483647);
        juce::String error;
        auto instance = createLiar (c.numParams, { 0, 0, 300, 400 }, error);
        ASSERT_NE (instance, nullptr) << c.when << ": " << error;

        if (c.armedOnceMade)
        {
            setCountLies (*liar.library, 2, 2, c.raise, 2147483647);
            instance->getParameters()[0]->getValue();
        }

        EXPECT_EQ (asVst2 (*instance).getEffect()->numParams, 2147483647) << c.when << ": the plug-in did raise it";
        EXPECT_EQ (instance->getParameters().size(), c.numParams) << c.when;

        // Saved (as the session and the bench's mirror do), it holds the
        // values of the parameters made, and restores into a fresh copy.
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        ASSERT_EQ (state.getSize(), (size_t) (4 + 4 + 1 + 4 + 4 * c.numParams + 4)) << c.when;
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 9), (std::uint32_t) c.numParams)
            << c.when;

        instance->setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock again;
        instance->getStateInformation (again);
        EXPECT_EQ (again, state) << c.when;
    }
}
