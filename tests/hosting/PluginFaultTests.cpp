// Faults of hosted plug-ins that must never take the host down: a plug-in stuck
// in a wait while it is measured, and the threads of a plug-in that faulted.

#include "engine/inspector/Inspector.h"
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

//==============================================================================
TEST (PluginFaults, AnInspectorWhosePluginHangsInAWaitIsDestroyedWithoutEndingTheProcess)
{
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
