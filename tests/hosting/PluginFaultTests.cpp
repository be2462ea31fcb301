// Faults of hosted plug-ins that must never take the host down: a plug-in stuck
// in a wait while it is measured, the threads of a plug-in that faulted, and
// the settings a faulted plug-in still reports.

#include "engine/inspector/Inspector.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/PluginFault.h"
#include "support/MessageLoop.h"
#include "support/Sanitizers.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> create (const juce::String& kind, double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = createVst2 (vst2Fixture (kind), error, rate, block);
    EXPECT_NE (instance, nullptr) << kind << ": " << error;
    return instance;
}

template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return condition();
}

/** Prepares the instance and processes one block, in which the plug-in faults. */
void makeItFault (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (instance.getSampleRate(), 256);
    auto buffer = constantBuffer (2, 256, 0.5f);
    juce::MidiBuffer midi;
    const CapturedDebugOutput quiet;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

/** Opens the instance's editor on the desktop, where the plug-in faults. */
void faultInItsEditor (juce::AudioPluginInstance& instance)
{
    const CapturedDebugOutput quiet;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return asVst2 (instance).hasFaulted(); }, 5000));
}

//==============================================================================
TEST (PluginFaults, AFaultedPluginReportsAndSavesTheSettingsItLastHadWhileSound)
{
    struct Case
    {
        const char* kind; // a chunk plug-in, and one that saves its parameter values
        float value;      // the crash_process kind's parameter picks its fault: a null write below 0.33
        void (*fault) (juce::AudioPluginInstance&);
    } cases[] = { { "crash_editor", 0.8f, faultInItsEditor }, { "crash_process", 0.2f, makeItFault } };

    for (const auto& c : cases)
    {
        auto plugin = create (c.kind);
        ASSERT_NE (plugin, nullptr);
        auto& parameter = *plugin->getParameters()[0];
        plugin->setCurrentProgram (2);
        parameter.setValue (c.value);
        ASSERT_FLOAT_EQ (parameter.getValue(), c.value) << c.kind;
        juce::MemoryBlock sound;
        plugin->getStateInformation (sound);
        EXPECT_EQ (findFaultedPlugin (*plugin), nullptr) << c.kind;

        c.fault (*plugin);
        ASSERT_TRUE (asVst2 (*plugin).hasFaulted()) << c.kind;
        EXPECT_EQ (findFaultedPlugin (*plugin), plugin.get()) << c.kind;

        // Not the zeros of a silenced plug-in: what it said while it was sound.
        EXPECT_FLOAT_EQ (parameter.getValue(), c.value) << c.kind;
        EXPECT_EQ (plugin->getCurrentProgram(), 2) << c.kind;
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        EXPECT_EQ (saved, sound) << c.kind;

        // The user's settings come back in a fresh instance.
        auto fresh = create (c.kind);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (fresh->getParameters()[0]->getValue(), c.value) << c.kind;
        EXPECT_EQ (fresh->getCurrentProgram(), 2) << c.kind;
    }
}

TEST (PluginFaults, TheFaultedPluginOfAChainOrADifferenceIsFoundAndNamed)
{
    auto sound = create ("gain");
    auto faulting = create ("crash_process");
    ASSERT_TRUE (sound != nullptr && faulting != nullptr);
    faulting->getParameters()[0]->setValue (0.2f);
    auto* const faulty = faulting.get();

    auto a = std::make_unique<ChainInstance> (nullptr);
    auto b = std::make_unique<ChainInstance> (nullptr);
    a->addSlot (std::move (sound), {});
    b->addSlot (std::move (faulting), {});
    auto* const chainB = b.get();
    DifferenceInstance difference (std::move (a), std::move (b));

    EXPECT_EQ (findFaultedPlugin (difference), nullptr);
    makeItFault (*faulty);
    EXPECT_EQ (findFaultedPlugin (*chainB), faulty);
    EXPECT_EQ (findFaultedPlugin (difference), faulty);
    EXPECT_EQ (findFaultedPlugin (difference.getChainA()), nullptr);

    EXPECT_EQ (pluginFaultText ("3 Band EQ"), "3 Band EQ crashed inside Vesperine and was silenced. Remove it and load it again.");
}

TEST (PluginFaults, AnInspectorWhosePluginHangsInAWaitIsDestroyedWithoutEndingTheProcess)
{
    if constexpr (underThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer ignores the unlocks of a thread unwinding from a cancel inside poll, and reports the lock as held";

    auto plugin = create ("hang_wait");
    ASSERT_NE (plugin, nullptr);
    auto& log = fixtureLog (*plugin);

    {
        Inspector inspector;
        inspector.setProcessor (std::move (plugin), 48000.0, 512);
        ASSERT_TRUE (waitFor ([&] { return log.numBlocks > 0; }));

        // Destroying it stops its thread, which has to be cancelled inside the
        // plug-in's wait; the process goes on.
    }

    SUCCEED();
}

TEST (PluginFaults, APluginThreadCallingTheHostAfterItsInstanceIsGoneFindsNoInstance)
{
    auto plugin = create ("late_host_call", 96000.0);
    ASSERT_NE (plugin, nullptr);
    makeItFault (*plugin);
    ASSERT_TRUE (asVst2 (*plugin).hasFaulted());

    // The faulted effect is never closed: it outlives its instance.
    auto* const effect = asVst2 (*plugin).getEffect();
    plugin.reset();

    for (const auto opcode : { vst2::audioMasterGetSampleRate, vst2::audioMasterGetBlockSize, vst2::audioMasterIOChanged })
    {
        fixture::HostCall call { opcode, 0, 0, nullptr, 0.0f, -1 };
        ASSERT_EQ (effect->dispatcher (effect, vst2::effVendorSpecific, fixture::threadHostRequest, 0, &call, 0.0f), 1);
        ASSERT_TRUE (waitFor ([&] { return call.done != 0; }));

        // The answers of no instance, not those of the 96 kHz instance that was.
        if (opcode == vst2::audioMasterGetSampleRate)
        {
            EXPECT_EQ (call.result, 48000);
        }
        else if (opcode == vst2::audioMasterGetBlockSize)
        {
            EXPECT_EQ (call.result, 512);
        }
    }
}

TEST (PluginFaults, TheLibraryOfAFaultedPluginStaysLoadedWhileItsThreadsRun)
{
    auto plugin = create ("running_thread");
    ASSERT_NE (plugin, nullptr);
    auto& log = fixtureLog (*plugin);
    makeItFault (*plugin); // its thread starts when it is prepared
    ASSERT_TRUE (asVst2 (*plugin).hasFaulted());
    ASSERT_TRUE (waitFor ([&] { return log.threadTicks > 0; }));

    // The last holder of the library goes: its thread must still find its code.
    plugin.reset();

    const int ticks = log.threadTicks;
    EXPECT_TRUE (waitFor ([&] { return log.threadTicks > ticks + 5; }));
}

} // namespace
