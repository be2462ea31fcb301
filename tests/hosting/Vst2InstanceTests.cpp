/*
 * Runs the VST2 host code against small fixture plug-ins and checks it from both ends: what the
 * JUCE instance reports, and what the plug-in wrote in its log. Calls go down through the instance
 * to the plug-in, while callHost plays the plug-in calling back up into the host. The log lives in
 * the fixture's library, so tests clear the counts they need after creating an instance, and a
 * test that reads it after the instance is gone must hold the library itself. Saved state is
 * compared byte by byte, and fault tests check that the host answers from its own copies once the
 * plug-in is silenced. Editor tests need a display and pump the message loop, because windows open
 * and resize asynchronously.
 */
#include <gtest/gtest.h>

#include "hosting/vst2/Vst2Editor.h"
#include "platform/NativeWindows.h"
#include "support/MessageLoop.h"
#include "Vst2TestSupport.h"

#include <X11/Xlib.h>

#include <cstring>
#include <set>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

// A failed load is recorded as a test failure but still returns null, so callers assert on the
// result before using it.
std::unique_ptr<juce::AudioPluginInstance> create (const juce::String& kind, double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = createVst2 (vst2Fixture (kind), error, rate, block);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_NE (instance, nullptr) << kind << ": " << error;
    return instance;
}

// The buffer is both input and output: the plug-in's result replaces the samples the caller put
// in.
void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// Compares with exact zero across all channels, so a very quiet signal does not pass for silence.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
}

// Counts from the last time a test set numOpcodes to 0, not from the moment the plug-in was
// opened.
int countOpcode (const fixture::Log& log, int opcode)
{
    int count = 0;
    for (int i = 0; i < log.numOpcodes; ++i)
        count += log.opcodes[i] == opcode ? 1 : 0;
    return count;
}

} // namespace

TEST (Vst2Instance, LongBlocksAreCutIntoPiecesOfThePreparedSizeOnTheRealtimeLevel)
{
    auto instance = create ("gain");
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    auto& log = fixtureLog (*instance);
    // Cleared after preparing, so that entry 0 of the logged sizes and levels belongs to the first
    // piece of this block.
    log.numBlocks = 0;

    // 1000 samples at a prepared size of 256 make three full pieces, 768 samples, and a rest of
    // 232.
    auto buffer = constantBuffer (2, 1000, 0.5f);
    instance->getParameters()[0]->setValue (0.25f); // gain 0.5
    process (*instance, buffer);

    // Must stop the test on a mismatch, because the next lines read four log entries.
    ASSERT_EQ (log.numBlocks, 4);
    EXPECT_EQ (std::vector<int> (log.blockSizes, log.blockSizes + 4), (std::vector<int> { 256, 256, 256, 232 }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (log.processLevels[i], vst2::kVstProcessLevelRealtime);

    for (int ch = 0; ch < 2; ++ch)
        for (int i : { 0, 255, 256, 999 })
            EXPECT_FLOAT_EQ (buffer.getSample (ch, i), 0.25f) << ch << ", " << i;

    // Outside processing the same thread is on the user level again.
    EXPECT_EQ (callHost (*instance, vst2::audioMasterGetCurrentProcessLevel), vst2::kVstProcessLevelUser);
}

TEST (Vst2Instance, PreparingReleasingAndResettingSendTheirCalls)
{
    auto instance = create ("gain");
    ASSERT_NE (instance, nullptr);
    auto& log = fixtureLog (*instance);
    // Drops the opcodes sent while the plug-in was opened, so the list below starts with
    // prepareToPlay.
    log.numOpcodes = 0;

    instance->prepareToPlay (44100.0, 128);
    instance->reset();
    instance->releaseResources();
    instance->releaseResources(); // not prepared: nothing

    using namespace vst2;
    // Preparing accounts for the first four calls, reset for the next four (stop, mains off, mains
    // on, start) and the first release for the last two. Processing is stopped before the mains
    // call and started after it, and the second release adds nothing.
    const std::vector<int> expected { effSetSampleRate, effSetBlockSize, effMainsChanged, effStartProcess,
                                      effStopProcess, effMainsChanged, effMainsChanged, effStartProcess,
                                      effStopProcess, effMainsChanged };
    EXPECT_EQ (std::vector<int> (log.opcodes, log.opcodes + log.numOpcodes), expected);
    // The log keeps the last arguments by opcode: the sample rate travels in the float argument,
    // the block size in the integer one.
    EXPECT_FLOAT_EQ (log.lastOpts[effSetSampleRate], 44100.0f);
    EXPECT_EQ (log.lastValues[effSetBlockSize], 128);

    // The latency is still reported here although the instance has been released.
    EXPECT_EQ (instance->getLatencySamples(), 3);
    instance->prepareToPlay (48000.0, 128);
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 0.1);
}

TEST (Vst2Instance, ChannelsTheHostBufferLacksOrThePlugInLacksAreSilence)
{
    // Two plug-in inputs on a mono buffer: the second input is silence.
    auto gain = create ("gain");
    ASSERT_NE (gain, nullptr);
    gain->prepareToPlay (48000.0, 64);
    auto mono = constantBuffer (1, 64, 0.5f);
    process (*gain, mono);
    // The parameter is still at its starting value of 0.5, which is unity gain for this fixture,
    // so the first channel comes back unchanged.
    EXPECT_FLOAT_EQ (mono.getSample (0, 63), 0.5f);

    // One output on a stereo buffer, from the accumulating call only: channel 1 is zeroed.
    auto accumulating = create ("accumulate");
    ASSERT_NE (accumulating, nullptr);
    accumulating->prepareToPlay (48000.0, 64);
    // The accumulating call adds to what its output already holds. Without clearing, the second
    // round would add 0.25 to the 0.25 of the first and give 0.5.
    for (int round = 0; round < 2; ++round)
    {
        auto stereo = constantBuffer (2, 100, 0.5f);
        process (*accumulating, stereo);
        EXPECT_FLOAT_EQ (stereo.getSample (0, 0), 0.25f) << "the accumulated output starts from zero each block";
        // With 64 prepared, 100 samples run as 64 and 36. Sample 99 lies in the second piece, so
        // this also shows that the output is cleared between pieces.
        EXPECT_FLOAT_EQ (stereo.getSample (0, 99), 0.25f);
        // The channel went in at 0.5, so zero means the host cleared it rather than left it alone.
        EXPECT_EQ (stereo.getMagnitude (1, 0, 100), 0.0f);
    }

    // Not prepared: silence without calling the plug-in.
    auto unprepared = create ("gain");
    // The log belongs to the library, and the first gain instance has already processed a block,
    // so the count has to start again from 0.
    fixtureLog (*unprepared).numBlocks = 0;
    auto buffer = constantBuffer (2, 64, 0.5f);
    process (*unprepared, buffer);
    EXPECT_TRUE (isSilent (buffer));
    EXPECT_EQ (fixtureLog (*unprepared).numBlocks, 0);

    EXPECT_TRUE (gain->checkBusesLayoutSupported (gain->getBusesLayout()));
    EXPECT_EQ (accumulating->getMainBusNumInputChannels(), 1);
}

TEST (Vst2Instance, HostCallbackAnswers)
{
    // 44100 and 300 differ from the fallback answers of 48000 and 512 checked further down, so the
    // two cannot be confused.
    auto instance = create ("gain", 44100.0, 300);
    ASSERT_NE (instance, nullptr);
    char text[64] = {};

    struct Case
    {
        std::int32_t opcode;
        // Null for opcodes that take no text; the last row also sends a capability question with a
        // null pointer, which is answered 0 like an unknown one.
        const char* canDo;
        std::intptr_t expected;
    };

    using namespace vst2;
    // An opcode without a name here, 45, is answered 0. Capability names match by exact case:
    // "sizeWindow" gives 1 and "SizeWindow" gives 0.
    const Case cases[] = {
        { audioMasterVersion, nullptr, 2400 },
        { audioMasterCurrentId, nullptr, 0 },
        { audioMasterGetSampleRate, nullptr, 44100 }, // the creation rate before preparing
        { audioMasterGetBlockSize, nullptr, 300 },
        { audioMasterGetVendorVersion, nullptr, 1000 },
        { audioMasterGetLanguage, nullptr, 1 },
        { audioMasterUpdateDisplay, nullptr, 1 },
        { audioMasterIdle, nullptr, 0 },
        { audioMasterGetTime, nullptr, 0 },
        { audioMasterProcessEvents, nullptr, 0 },
        { 45, nullptr, 0 },
        { audioMasterCanDo, "sizeWindow", 1 },
        { audioMasterCanDo, "acceptIOChanges", 1 },
        { audioMasterCanDo, "startStopProcess", 1 },
        { audioMasterCanDo, "shellCategory", 1 },
        { audioMasterCanDo, "supplyIdle", 1 },
        { audioMasterCanDo, "sendVstEvents", 0 },
        { audioMasterCanDo, "SizeWindow", 0 },
        { audioMasterCanDo, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // The call gets a writable copy instead of the literal. For a null row the copy is
        // emptied, but the pointer passed is null, not this buffer.
        std::strcpy (text, c.canDo != nullptr ? c.canDo : "");
        EXPECT_EQ (callHost (*instance, c.opcode, 0, 0, c.canDo != nullptr ? text : nullptr), c.expected)
            << "opcode " << c.opcode << " " << (c.canDo != nullptr ? c.canDo : "");
    }

    // The answer comes in two parts: the host writes the text into the buffer and returns 1.
    EXPECT_EQ (callHost (*instance, audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ (text, "Wendmoor");
    EXPECT_EQ (callHost (*instance, audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ (text, "Vesperine");

    // Preparing replaces the rate and block size given at creation, and the host answers with the
    // new ones from then on.
    instance->prepareToPlay (96000.0, 64);
    EXPECT_EQ (callHost (*instance, audioMasterGetSampleRate), 96000);
    EXPECT_EQ (callHost (*instance, audioMasterGetBlockSize), 64);

    // Without a rate or block size the host answers its defaults.
    auto unset = create ("gain", 0.0, 0);
    ASSERT_NE (unset, nullptr);
    EXPECT_EQ (callHost (*unset, audioMasterGetSampleRate), 48000);
    EXPECT_EQ (callHost (*unset, audioMasterGetBlockSize), 512);
    EXPECT_EQ (fixtureLog (*unset).sampleRateAtEntry, 48000) << "no instance owns the effect while it opens";
}

namespace
{

// Keeps begin and end gestures in one list so that their order can be checked. They are stored as
// index + 1, negative for an end, because index 0 has no sign: parameter 1 gives 2 and then -2.
struct Recorder final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
    // Other kinds of processor change arrive here too, and they are not counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { latencyChanges += details.latencyChanged ? 1 : 0; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index + 1); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (-(index + 1)); }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
    int latencyChanges = 0;
};

} // namespace

TEST (Vst2Instance, PlugInEditsAndLatencyChangesReachTheListeners)
{
    auto instance = create ("nameless");
    ASSERT_NE (instance, nullptr);
    Recorder recorder;
    instance->addListener (&recorder);

    using namespace vst2;
    callHost (*instance, audioMasterBeginEdit, 1);
    // The new value travels in the float argument, and the index says which parameter it is for.
    EXPECT_EQ (callHost (*instance, audioMasterAutomate, 1, 0, nullptr, 0.75f), 0);
    callHost (*instance, audioMasterEndEdit, 1);
    callHost (*instance, audioMasterAutomate, 3, 0, nullptr, 0.5f); // past the last parameter: ignored
    // Below the first parameter. Had it been passed on, the recorder would hold an extra gesture
    // of 0.
    callHost (*instance, audioMasterBeginEdit, -1);

    EXPECT_EQ (recorder.changes, (std::vector<std::pair<int, float>> { { 1, 0.75f } }));
    EXPECT_EQ (recorder.gestures, (std::vector<int> { 2, -2 }));

    // Writing the field tells the host nothing by itself; it is read when the plug-in reports
    // audioMasterIOChanged.
    asVst2 (*instance).getEffect()->initialDelay = 64;
    EXPECT_EQ (callHost (*instance, audioMasterIOChanged), 1);
    EXPECT_EQ (instance->getLatencySamples(), 64);
    // A negative delay is taken as no latency.
    asVst2 (*instance).getEffect()->initialDelay = -5;
    callHost (*instance, audioMasterIOChanged);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    // The delay has not changed since the previous call, so listeners hear nothing: the two
    // counted changes are the move to 64 and the move back to 0.
    callHost (*instance, audioMasterIOChanged);
    EXPECT_EQ (recorder.latencyChanges, 2);

    instance->removeListener (&recorder);
}

TEST (Vst2Instance, ParametersAndPrograms)
{
    auto nameless = create ("nameless");
    ASSERT_NE (nameless, nullptr);
    const auto& parameters = nameless->getParameters();
    ASSERT_EQ (parameters.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        // A plug-in that gives no name gets one counted from 1, while the parameter ID is the
        // index counted from 0: the first is "Parameter 1" with ID "0".
        EXPECT_EQ (hosted->getName (100), "Parameter " + juce::String (i + 1));
        EXPECT_EQ (hosted->getParameterID(), juce::String (i));
    }

    auto* p = parameters[0];
    // The length argument is a limit on characters, so names are cut to fit and a limit of 0 gives
    // an empty string.
    EXPECT_EQ (p->getName (3), "Par");
    EXPECT_EQ (p->getName (0), "");
    EXPECT_FLOAT_EQ (p->getDefaultValue(), 0.5f);
    p->setValue (0.4f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.4f);
    EXPECT_EQ (p->getText (0.4f, 100), "40%") << "the current value: the plug-in's own text";
    EXPECT_EQ (p->getText (0.4f, 2), "40");
    // The plug-in can describe only the value it holds now, 0.4, so text for another value is the
    // plain number with three decimals.
    EXPECT_EQ (p->getText (0.25f, 100), "0.250") << "another value: the number";
    EXPECT_FLOAT_EQ (p->getValueForText ("0.3"), 0.3f);
    // Typed values are held to the range 0 to 1, at both ends.
    EXPECT_FLOAT_EQ (p->getValueForText ("1.7"), 1.0f);
    EXPECT_FLOAT_EQ (p->getValueForText ("-2"), 0.0f);

    auto gain = create ("gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getParameters()[0]->getName (100), "Gain");
    EXPECT_EQ (gain->getParameters()[0]->getLabel(), "x");
    EXPECT_EQ (gain->getNumPrograms(), 4);
    EXPECT_EQ (nameless->getNumPrograms(), 1);
    gain->setCurrentProgram (2);
    EXPECT_EQ (gain->getCurrentProgram(), 2);
    // Programs are indexed from 0 while the fixture names them from 1, so index 2 is "Program 3".
    EXPECT_EQ (gain->getProgramName (2), "Program 3");
    EXPECT_EQ (gain->getProgramName (1), "") << "only the current program's name is known";
}

namespace
{

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

} // namespace

TEST (Vst2Instance, StateInParameterFormRoundTripsAndBadBlocksAreIgnored)
{
    auto source = create ("nameless");
    ASSERT_NE (source, nullptr);
    // Parameter 1 is left at 0.5, so the restore is checked for an untouched value as well as for
    // changed ones.
    source->getParameters()[0]->setValue (0.8f);
    source->getParameters()[2]->setValue (0.1f);
    const auto state = stateOf (*source);

    // "VS2D", version 1, form 0, count 3, three floats, program.
    ASSERT_EQ (state.getSize(), 4u + 4 + 1 + 4 + 12 + 4);
    // The 13 bytes are the header in front of the floats. Integers are little-endian, so the count
    // of 3 starts with its 03 byte.
    EXPECT_EQ (std::memcmp (state.getData(), "VS2D\x01\0\0\0\0\x03\0\0\0", 13), 0);

    auto target = create ("nameless");
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (target->getParameters()[0]->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (target->getParameters()[1]->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (target->getParameters()[2]->getValue(), 0.1f);

    // The saved block holds 0.8 for parameter 0, so a fresh instance still at 0.5 took nothing
    // from it.
    const auto ignored = [&] (juce::MemoryBlock bad, const char* why) {
        auto fresh = create ("nameless");
        fresh->setStateInformation (bad.getData(), (int) bad.getSize());
        EXPECT_FLOAT_EQ (fresh->getParameters()[0]->getValue(), 0.5f) << why;
    };

    auto badMagic = state;
    static_cast<char*> (badMagic.getData())[3] = 'X';
    ignored (badMagic, "another magic");
    auto badVersion = state;
    // Byte 4 is the low byte of the version, which turns 1 into 2.
    static_cast<char*> (badVersion.getData())[4] = 2;
    ignored (badVersion, "another version");
    // Eight bytes are just the magic and the version; the block ends before the form byte.
    ignored (juce::MemoryBlock (state.getData(), 8), "8 bytes");

    // A stored count past the bytes present reads the missing values as 0.
    auto huge = juce::MemoryBlock (state.getData(), 13 + 4);
    // Bytes 9 to 12 hold the count, low byte first, so these four make 0x7fffffff, or 2147483647,
    // for a plug-in with three parameters.
    huge[9] = (char) 0xff;
    huge[10] = (char) 0xff;
    huge[11] = (char) 0xff;
    huge[12] = 0x7f;
    auto fresh = create ("nameless");
    fresh->setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_FLOAT_EQ (fresh->getParameters()[0]->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (fresh->getParameters()[1]->getValue(), 0.0f);
    EXPECT_EQ (fresh->getCurrentProgram(), 0);
}

TEST (Vst2Instance, StateInChunkFormSetsTheProgramBeforeTheChunk)
{
    auto source = create ("chunk");
    ASSERT_NE (source, nullptr);
    source->getParameters()[0]->setValue (0.3f);
    source->setCurrentProgram (2);
    const auto state = stateOf (*source);

    const juce::String chunkText ("G=0.300");
    // The 17 bytes are magic 4, version 4, form 1 and a 64-bit chunk size of 8. The 7 characters
    // of the chunk and the 4-byte program follow, 28 in all.
    ASSERT_EQ (state.getSize(), 17u + (size_t) chunkText.length() + 4);
    // The form byte: 1 for a chunk, where the parameter form has 0.
    EXPECT_EQ (static_cast<const char*> (state.getData())[8], 1);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (state.getData()) + 9), chunkText.length());

    auto target = create ("chunk");
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    // Allows for rounding, since the value went through the chunk's decimal text.
    EXPECT_NEAR (target->getParameters()[0]->getValue(), 0.3f, 1e-6f);
    EXPECT_EQ (target->getCurrentProgram(), 2);
    // The plug-in noted its program when the chunk arrived. Selecting a program after the chunk
    // could replace the settings the chunk had just loaded.
    EXPECT_EQ (fixtureLog (*target).programAtSetChunk, 2);

    // A chunk size larger than the bytes present is ignored.
    auto truncated = juce::MemoryBlock (state.getData(), 17 + 3);
    auto fresh = create ("chunk");
    // -1 is no program number, so it survives only if the chunk never reaches the plug-in. The
    // restore above left 2 in the log.
    fixtureLog (*fresh).programAtSetChunk = -1;
    fresh->setStateInformation (truncated.getData(), (int) truncated.getSize());
    EXPECT_FLOAT_EQ (fresh->getParameters()[0]->getValue(), 0.5f);
    EXPECT_EQ (fixtureLog (*fresh).programAtSetChunk, -1);
}

namespace
{
// The effect takes a plain function pointer, which cannot carry captured state, so the real
// dispatcher is kept here for the wrapper.
vst2::DispatcherCall chunkFixtureDispatcher = nullptr;

/** The chunk fixture, except that it claims an impossible chunk size. */
std::intptr_t claimHugeChunk (vst2::Effect* e, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    // The fixture still handles the opcode in full; for effGetChunk just the returned size is
    // swapped for 2 to the power 62.
    const auto result = chunkFixtureDispatcher (e, opcode, index, value, ptr, opt);
    return opcode == vst2::effGetChunk ? (std::intptr_t) 1 << 62 : result;
}
} // namespace

TEST (Vst2Instance, AChunkSizeThatCannotBeHadSavesAnEmptyChunk)
{
    auto instance = create ("chunk");
    ASSERT_NE (instance, nullptr);
    auto* effect = asVst2 (*instance).getEffect();
    // Must be saved before the wrapper goes in, or the wrapper would have no real dispatcher to
    // forward to.
    chunkFixtureDispatcher = effect->dispatcher;
    effect->dispatcher = claimHugeChunk;

    const auto state = stateOf (*instance);
    // Put back before the instance is destroyed, so that closing goes straight to the fixture.
    effect->dispatcher = chunkFixtureDispatcher;

    // The 17 header bytes and the program, with no chunk between them: 21 bytes, which is still a
    // complete block.
    ASSERT_EQ (state.getSize(), 17u + 4);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (state.getData()) + 9), 0);
    // An impossible answer is not a fault, so the plug-in stays in use.
    EXPECT_FALSE (asVst2 (*instance).hasFaulted());
}

TEST (Vst2Instance, AFaultInProcessingSilencesThePlugInForGood)
{
    // The first number is the value of parameter 0, which selects how the fixture fails.
    const std::pair<float, const char*> faults[] = { { 0.0f, "null write" }, { 0.5f, "exception" }, { 1.0f, "division by zero" } };

    for (const auto& [kind, name] : faults)
    {
        // The test holds the library so that the plug-in's log outlives the instance.
        juce::String error;
        auto module = vst2::loadModule (vst2Fixture ("crash_process"), error);
        ASSERT_NE (module, nullptr) << error;

        auto instance = create ("crash_process");
        ASSERT_NE (instance, nullptr);
        auto& log = fixtureLog (*instance);
        log.reset();
        // Sets the count to the one effect already open here. It is compared again at the end,
        // where it would have dropped had the plug-in been closed.
        log.numEffectsOpen = 1;

        instance->getParameters()[0]->setValue (kind);
        ASSERT_FLOAT_EQ (instance->getParameters()[0]->getValue(), kind) << name;
        instance->prepareToPlay (48000.0, 64);

        CapturedDebugOutput debug;

        for (int block = 0; block < 3; ++block)
        {
            // 200 samples would be pieces of 64, 64, 64 and 8. The fault comes in the first, so
            // the later pieces of that block and the two blocks after it must be silenced without
            // a call.
            auto buffer = constantBuffer (2, 200, 0.5f);
            process (*instance, buffer);
            EXPECT_TRUE (isSilent (buffer)) << name << ", block " << block;
        }

        EXPECT_TRUE (asVst2 (*instance).hasFaulted()) << name;
        EXPECT_EQ (log.numBlocks, 1) << name << ": nothing reaches the plug-in after the fault";
        EXPECT_TRUE (debug.lines().isEmpty()) << name << ": the audio thread does not log";

        // The fault is reported here, outside processing, and the later calls in this test do not
        // report it again.
        instance->releaseResources();
        EXPECT_EQ (debug.lines(), juce::StringArray ("Vesperine: Fixture Effect faulted inside the plugin and has been silenced.")) << name;

        const int opcodesBefore = log.numOpcodes;
        // The program change is dropped, and the value read below is the host's own copy, since
        // the plug-in is no longer asked.
        instance->setCurrentProgram (1);
        EXPECT_EQ (instance->getCurrentProgram(), 0);
        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), kind) << name << ": as last read while sound";
        // The log reference stays valid past this point because module still holds the library.
        instance.reset();

        EXPECT_EQ (log.numOpcodes, opcodesBefore) << name << ": not even effClose is sent";
        EXPECT_EQ (log.numEffectsOpen, 1) << name;
        EXPECT_EQ (debug.lines().size(), 1) << name;
    }
}

namespace
{
// A fault on purpose: the guard, not the sanitizer, must see it.
__attribute__ ((no_sanitize ("undefined"))) void faultInProcessing (vst2::Effect*, float**, float**, std::int32_t)
{
    *(volatile int*) nullptr = 1;
}
} // namespace

TEST (Vst2Instance, SettingsHandedToAPlugInOutliveAFaultBeforeTheyAreReadBack)
{
    // A session reopened with a plug-in that now crashes in its first block:
    // the session saved next holds what it was restored with, not the values
    // the instance read when it was made.
    for (const juce::String kind : { "gain", "chunk" })
    {
        auto source = create (kind);
        ASSERT_NE (source, nullptr);
        // Both settings differ from a fresh instance's 0.5 and program 0, so a save that fell back
        // to starting values would be noticed.
        source->getParameters()[0]->setValue (0.1f);
        source->setCurrentProgram (2);
        const auto restored = stateOf (*source);

        auto instance = create (kind);
        ASSERT_NE (instance, nullptr);
        ASSERT_NEAR (instance->getParameters()[0]->getValue(), 0.5f, 1e-6f) << kind;
        instance->setStateInformation (restored.getData(), (int) restored.getSize());
        // Swapped in after the restore, so the settings are handed over successfully and the first
        // block is what faults.
        asVst2 (*instance).getEffect()->processReplacing = faultInProcessing;
        instance->prepareToPlay (48000.0, 64);

        {
            const CapturedDebugOutput debug;
            auto buffer = constantBuffer (2, 64, 0.5f);
            process (*instance, buffer);
            instance->releaseResources();
        }

        ASSERT_TRUE (asVst2 (*instance).hasFaulted()) << kind;
        // The faulted plug-in can no longer be asked for its values or its chunk, so the save has
        // to come from what the host kept when it restored.
        EXPECT_EQ (stateOf (*instance), restored) << kind;
        EXPECT_NEAR (instance->getParameters()[0]->getValue(), 0.1f, 1e-6f) << kind;
        EXPECT_EQ (instance->getCurrentProgram(), 2) << kind;
    }
}

TEST (Vst2Instance, APlugInThatFaultsWhileItIsRestoredSavesWhatTheRestoreHandedOver)
{
    // A session reopened with a plug-in that crashes as its state loads: the
    // session saved next holds the program and every value it was restored
    // with, byte for byte, not the plug-in's defaults (0.5, program 0).
    juce::MemoryBlock restored;
    {
        // The stream may grow the block beyond what was written and trims it when destroyed. The
        // inner scope ends it first, so that restored is exactly 33 bytes and can be compared with
        // a save.
        juce::MemoryOutputStream out (restored, false);
        out.write ("VS2D", 4);
        out.writeInt (1);
        out.writeByte (0);
        out.writeInt (4);
        for (const auto value : { 0.1f, 0.2f, 0.3f, 0.4f })
            out.writeFloat (value);
        out.writeInt (2);
    }

    for (const juce::String kind : { "program_fault", "parameter_fault" })
    {
        auto instance = create (kind);
        ASSERT_NE (instance, nullptr);
        ASSERT_NEAR (instance->getParameters()[1]->getValue(), 0.5f, 1e-6f) << kind;

        {
            const CapturedDebugOutput debug;
            instance->setStateInformation (restored.getData(), (int) restored.getSize());
            // A fault during a restore is reported by the restoring call itself, without waiting
            // for releaseResources.
            EXPECT_EQ (debug.lines(), juce::StringArray ("Vesperine: Fixture Effect faulted inside the plugin and has been silenced."))
                << kind;
        }

        ASSERT_TRUE (asVst2 (*instance).hasFaulted()) << kind;
        EXPECT_EQ (stateOf (*instance), restored) << kind;
        EXPECT_EQ (instance->getCurrentProgram(), 2) << kind;

        // The expected values follow the ones written above: index 0 gives 0.1 and index 3 gives
        // 0.4. They must hold for the parameters the plug-in never received as well.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (instance->getParameters()[i]->getValue(), 0.1f * (float) (i + 1), 1e-6f) << kind << ", " << i;
    }
}

TEST (Vst2Instance, TheEditorEmbedsThePlugInsWindowOnceOnScreenAndFollowsItsSize)
{
    auto plain = create ("gain");
    ASSERT_NE (plain, nullptr);
    EXPECT_FALSE (plain->hasEditor());
    EXPECT_EQ (plain->createEditor(), nullptr);

    // Comes after the checks on a plug-in without an editor, so that those still run on a machine
    // with no display.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display";

    auto instance = create ("editor");
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    auto& log = fixtureLog (*instance);
    log.numOpcodes = 0;

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        auto* vst2Editor = dynamic_cast<Vst2Editor*> (editor.get());
        ASSERT_NE (vst2Editor, nullptr);

        // The plug-in reports 20 by 10, shown at the smallest editor size.
        EXPECT_EQ (editor->getWidth(), 64);
        EXPECT_EQ (editor->getHeight(), 32);

        juce::Component window;
        window.setSize (600, 500);
        // Creates the native window, which stays hidden until setVisible below.
        window.addToDesktop (0);
        window.addAndMakeVisible (*editor);
        runMessageLoopFor (50);
        EXPECT_EQ (countOpcode (log, vst2::effEditOpen), 0) << "not before it is on screen";

        // On screen, the plug-in opens its window through a connection of its
        // own, inside a host window that the server already knows.
        window.setVisible (true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return countOpcode (log, vst2::effEditOpen) == 1; }, 5000));
        EXPECT_NE (log.editorWindow, 0u);
        EXPECT_EQ (log.editorWindow, vst2Editor->getHostWindowId());
        // X requests wait in their own connection's buffer. Unless the host's were sent first, the
        // plug-in's connection could be given a window the server has not created yet.
        EXPECT_EQ (log.editorWindowKnown, 1);
        EXPECT_TRUE (vst2Editor->isPluginWindowOpen());

        // Idle calls come from the editor's timer; size requests reach the message thread.
        EXPECT_EQ (callHost (*instance, vst2::audioMasterSizeWindow, 500, 400), 1);
        // Two idle calls, not one, show that the timer repeats.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == 500 && countOpcode (log, vst2::effEditIdle) >= 2; }, 5000));
        EXPECT_EQ (editor->getHeight(), 400);
        callHost (*instance, vst2::audioMasterSizeWindow, 10, 10);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == 64; }, 5000));
        EXPECT_EQ (editor->getHeight(), 32);

        // Taken out of its window, the editor has the plug-in close its own
        // while the host window still exists.
        window.removeChildComponent (editor.get());
        EXPECT_EQ (countOpcode (log, vst2::effEditClose), 1);
        EXPECT_FALSE (vst2Editor->isPluginWindowOpen());

        // Whatever the display says of the last size change is heard before
        // the editor goes: nothing it leads to may run after the editor.
        platform::syncWindowSystem();
        platform::QueuedWindowEventPump::handOverQueuedEvents();
    }

    // Destroying the editor after it was taken out of its window must not send a second close.
    EXPECT_EQ (countOpcode (log, vst2::effEditClose), 1) << "closed once";

    // A size request after the editor closed goes nowhere.
    callHost (*instance, vst2::audioMasterSizeWindow, 300, 300);
    // Gives a request that had been wrongly posted its chance to run and touch the destroyed
    // editor.
    ASSERT_TRUE (runPostedMessages());

    // With this value the fixture reports 320 by 240. A new editor asks for the size again and
    // does not inherit the 500 by 400 of the earlier one.
    instance->getParameters()[0]->setValue (0.75f);
    std::unique_ptr<juce::AudioProcessorEditor> larger (instance->createEditor());
    EXPECT_EQ (larger->getWidth(), 320);
    EXPECT_EQ (larger->getHeight(), 240);
}

TEST (Vst2Instance, APlugInThatFaultsOpeningItsWindowLeavesNoWindowBehind)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display";

    auto instance = create ("editor_fault");
    ASSERT_NE (instance, nullptr);
    auto& log = fixtureLog (*instance);
    instance->getParameters()[0]->setValue (1.0f); // faults in effEditOpen, its window made

    // A connection of the test's own, so that it sees the windows as the server has them.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // Xlib allocates the child list, or leaves it null when there are no children, and the caller
    // must free it. The count alone is used here.
    const auto childrenOf = [display] (unsigned long window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            XFree (children);
        return count;
    };
    // Other test programs share the display and open and close their own
    // windows meanwhile: a stray window is a new child of the root with the
    // plug-in's editor size.
    const auto rootWindows = [display] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
        // With no list the count is taken as 0, which makes an empty range.
        std::set<Window> windows (children, children + (children != nullptr ? count : 0));
        if (children != nullptr)
            XFree (children);
        return windows;
    };
    // Taken before the editor exists, so a window it leaves on the root shows up as new.
    const auto rootBefore = rootWindows();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        auto* vst2Editor = dynamic_cast<Vst2Editor*> (editor.get());
        ASSERT_NE (vst2Editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The fixture logs the opcode before it faults, so the wait ends although opening fails.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return countOpcode (log, vst2::effEditOpen) == 1; }, 5000));
        EXPECT_EQ (log.editorWindowKnown, 1);
        EXPECT_TRUE (asVst2 (*instance).hasFaulted());
        EXPECT_FALSE (vst2Editor->isPluginWindowOpen());
        // Checked while the editor is alive, because the host window's ID has to be valid for the
        // query.
        EXPECT_EQ (childrenOf (vst2Editor->getHostWindowId()), 0u) << "the plug-in's window is gone";
    }

    // Opened again: an empty editor, no host window, nothing sent to the plug-in.
    const int opcodes = log.numOpcodes;
    {
        std::unique_ptr<juce::AudioProcessorEditor> again (instance->createEditor());
        auto* vst2Editor = dynamic_cast<Vst2Editor*> (again.get());
        ASSERT_NE (vst2Editor, nullptr);
        again->addToDesktop (0);
        again->setVisible (true);
        // A fixed wait, since the test is for something that must not happen and there is no event
        // to wait for.
        runMessageLoopFor (100);
        EXPECT_EQ (vst2Editor->getHostWindowId(), 0u);
        // The size of an editor whose plug-in cannot be asked for one.
        EXPECT_EQ (again->getWidth(), 400);
        EXPECT_EQ (again->getHeight(), 300);
    }
    EXPECT_EQ (log.numOpcodes, opcodes);

    XSync (display, False);
    for (const auto window : rootWindows())
    {
        XWindowAttributes attributes {};

        // Windows seen before are skipped without a query. A zero result means the attributes
        // could not be read, as when another program closed its window meanwhile, and is passed
        // over.
        if (rootBefore.count (window) == 0 && XGetWindowAttributes (display, window, &attributes) != 0)
        {
            // Both dimensions must match the plug-in's, so other programs' new windows of a
            // different size do not fail the test.
            EXPECT_FALSE (attributes.width == 320 && attributes.height == 240) << "no stray window on the screen's root";
        }
    }
    XCloseDisplay (display);
}
