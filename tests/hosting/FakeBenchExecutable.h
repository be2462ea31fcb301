#pragma once

#include "FixtureFormat.h"
#include "hosting/bench/Bench.h"
#include "hosting/bench/BenchLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vesperine::test
{

//==============================================================================
/** A stand-in for the bench executable: a bash script named "Vesperine Bench" in a
    folder of its own, that opens the private link named on its command line
    and then runs the given script body, which writes framework messages onto
    the link with these commands:

        ping                    the framework's keep-alive
        pid N                   processId N (pid $$ reports its own)
        status TEXT             a status text
        loaderror TEXT          a load error
        results BUSY PROGRESS   a results message whose record is empty (so rejected)

    It never reads what it is sent; the pipe's buffer takes it. When the body
    ends the script waits to be ended, holding the link open. Like the bench
    executable, it ends when the process that started it ends (a test program
    that stopped at a failure leaves nothing behind to hold its output open).
*/
class FakeBenchExecutable final
{
public:
    /** beforeLink runs before the script opens the link (a delay, or an exit). */
    explicit FakeBenchExecutable (const juce::String& body, const juce::String& beforeLink = {})
        : folder (juce::File::createTempFile ("fake-bench"))
    {
        folder.createDirectory();
        executable = folder.getChildFile (benchExecutableName);

        const juce::String script = R"SCRIPT(#!/bin/bash
link="${1#--wendmoor-vesperine-bench:}"
parent=$PPID
( while kill -0 "$parent" && kill -0 $$; do sleep 0.2; done; kill $$ ) >/dev/null 2>&1 &
)SCRIPT" + beforeLink + R"SCRIPT(
exec 3<>"${link}_out" 4<>"${link}_in"
le32() { local n=$(( $1 & 0xffffffff )); printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $(((n >> 8) & 255)) $(((n >> 16) & 255)) $(((n >> 24) & 255)); }
frame() { printf "\x04\xaf\x2b\x71$(le32 $2)$1" >&4; }
ping() { frame '__ipc_p_' 8; }
pid() { frame "$(le32 103)$(le32 $1)" 8; }
text() { frame "$(le32 $1)$2\x00" $(( 5 + ${#2} )); }
status() { text 101 "$1"; }
loaderror() { text 102 "$1"; }
results() { frame "$(le32 100)\x0$1$(le32 $2)$(le32 0)$(le32 0)$(le32 0)" 21; }
)SCRIPT" + body + "\nwhile true; do sleep 1; done\n";

        executable.replaceWithText (script, false, false, "\n");
        executable.setExecutePermission (true);
    }

    ~FakeBenchExecutable() { folder.deleteRecursively(); }

    juce::File folder, executable;
};

//==============================================================================
/** A fixture that describes itself as a VST3 plug-in in the given bundle, so
    that the bench takes it to be creatable in another process.
*/
class Vst3Lookalike final : public fixtures::FixtureInstance
{
public:
    explicit Vst3Lookalike (juce::String bundlePath, float linearGain = 0.5f)
        : FixtureInstance ("Lookalike"), bundle (std::move (bundlePath)), gain (linearGain)
    {
        addHostedParameter (std::make_unique<TestParameter> ("Amount"));
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        FixtureInstance::fillInPluginDescription (d);
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = bundle;
    }

    float processSample (int, float x) override { return gain * x; }

    juce::String bundle;
    float gain;
};

//==============================================================================
/** Makes the processor's main bench hand everything to a stand-in bench program
    and keeps every message sent to it: the bench's own view of what it was
    asked to do. Plug-ins must look creatable elsewhere (Vst3Lookalike).
*/
struct BenchSpy
{
    explicit BenchSpy (Bench& bench) : program ("ping\n")
    {
        bench.setBenchExecutableLocator ([this] { return program.executable; });
        bench.onSend = [this] (const juce::MemoryBlock& message) { sent.push_back (message); };
    }

    int count (BenchMessageKind kind) const
    {
        int n = 0;

        for (auto& message : sent)
            n += readBenchMessageKind (message) == (int) kind ? 1 : 0;

        return n;
    }

    const juce::MemoryBlock* last (BenchMessageKind kind) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (readBenchMessageKind (*it) == (int) kind)
                return &*it;

        return nullptr;
    }

    FakeBenchExecutable program;
    std::vector<juce::MemoryBlock> sent;
};

} // namespace vesperine::test
