#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// A host that unloads the plug-in after its last instance and later faults
// must still reach its own crash handler, run as the host installed it (its
// mask, SA_RESETHAND, SA_SIGINFO or not). A module built with GCC carries
// unique symbols that keep it loaded anyway; one built with clang (the
// sanitizer tree) is really unmapped by the unload.
TEST (FaultGuardHost, AHostThatUnloadsThePluginStillReachesItsOwnCrashHandler)
{
    const auto vst2 = juce::File (VESPERINE_FIXTURE_VST2_DIR).getChildFile ("fixture_gain.so");

    struct Case
    {
        const char* fault;
        const char* handler;
    };

    for (const auto& c : { Case { "raise", "siginfo" }, Case { "write", "plain" } })
    {
        SCOPED_TRACE (std::string (c.fault) + ", " + c.handler);
        juce::ChildProcess host;
        ASSERT_TRUE (host.start (juce::StringArray { VESPERINE_FAULT_GUARD_HOST, VESPERINE_VST3, vst2.getFullPathName(), c.fault, c.handler }));

        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (60000));
        EXPECT_EQ (host.getExitCode(), 42u) << output;
        EXPECT_TRUE (output.contains ("host handler ran")) << output;
    }
}
