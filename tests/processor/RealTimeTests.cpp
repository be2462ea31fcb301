/*
 * Counts heap allocations while audio is processed, first through processBlock for the three roles
 * and then through the CLAP process call with events going both ways. Each pass prepares its input
 * with counting off, zeroes the counter, switches counting on for the one call and off again
 * before asserting. Anything the tests allocate for themselves therefore stays out of the count.
 */
#include "ClapInProcess.h"
#include "ProcessorTestRig.h"

#include "fixtures/FixtureProcessors.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

TEST (RealTime, TheAudioPathAllocatesNothingOnceItIsPrepared)
{
    // Declared before the rig that runs it, so it is destroyed after that rig has let go of it.
    fixtures::GainFixture gain (2.0f);
    ProcessorRig solo (Role::solo, 0);
    solo.setMeasured (&gain);
    ProcessorRig a (Role::a, 5);
    ProcessorRig b (Role::b, 5);
    setParameter (*a, ParameterIds::probe, (float) probePink);
    setParameter (*solo, ParameterIds::probe, (float) probeSine);
    setParameter (*solo, ParameterIds::monitor, 2.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int block = 0; block < 400; ++block)
    {
        // A lag that changes now and then: fractional reads and cross-fades.
        const auto lag = 10.0f + 0.25f * (float) (block / 50);
        // The integer division steps the lag every 50 blocks, from 10.0 up to 11.75 in the last
        // 50. Polarity is inverted for blocks 51 to 99 of each hundred, so it flips one block
        // after a lag step and flips back together with the next one.
        solo.setAnalyzerLag (lag, block % 100 > 50);
        b.setAnalyzerLag (lag);

        for (auto* rig : { &solo, &a, &b })
        {
            // Refilled for each rig because processBlock works in place. Positions run on from
            // block to block, so the signal has no seams.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, noiseSample (ch, block * 64 + i));

            watchedAllocations = 0;
            watchingAllocations = true;
            (*rig)->processBlock (buffer, midi);
            watchingAllocations = false;
            // Asserted with counting off, as a failure message may itself allocate.
            ASSERT_EQ (watchedAllocations.load(), 0) << "block " << block;
        }
    }

    // The counter sees an allocation, the framework's buffers included.
    watchingAllocations = true;
    // The counter still stands at 0 from the last pass, so this integer and the buffer's single
    // block for both channels bring it to 2. Without this check, a counter that saw nothing would
    // pass the loop above.
    auto* p = new int (1);
    juce::AudioBuffer<float> grown (2, 4096);
    watchingAllocations = false;
    delete p;
    // (ThreadSanitizer's allocation hook misses the buffer's zeroed block:
    // there the Release tree's run of this test is the one that counts it.)
    EXPECT_EQ (watchedAllocations.load(), underThreadSanitizer ? 1 : 2);
}

TEST (RealTime, TheClapAudioPathAllocatesNothingWithEventsInAndOut)
{
    InProcessClap clap;
    ASSERT_NE (clap.plugin, nullptr);
    // The last argument is the largest block the plug-in may be given, and it matches the 128
    // frames sent below.
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, 48000.0, 1, 128));

    const auto tone = clap.idOf (ParameterIds::toneHz);
    const auto trim = clap.idOf (ParameterIds::deltaTrim);
    auto* dial = clap.processor().getValueTreeState().getParameter (ParameterIds::probeLevel);

    std::vector<float> left (128), right (128), outLeft (128), outRight (128);
    float* inPointers[] = { left.data(), right.data() };
    float* outPointers[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { inPointers, nullptr, 2, 0, 0 };
    clap_audio_buffer_t output { outPointers, nullptr, 2, 0, 0 };
    // Kept across all the blocks, so the check at the end sees everything that was sent.
    OutputEvents sent;
    clap_process_t data {};
    // In CLAP, -1 means that the host offers no steady clock.
    data.steady_time = -1;
    data.frames_count = 128;
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.out_events = &sent.list;

    for (int block = 0; block < 200; ++block)
    {
        // Heavy automation from the host, and now and then a gesture in the editor.
        InputEvents automation;

        for (uint32_t k = 0; k < 16; ++k)
        {
            // Offsets run from 0 to 120 in steps of 8, which keeps them inside the 128 frames and
            // in the rising time order CLAP requires.
            automation.addValue (tone, 100.0 + block * 10.0 + k, k * 8);
            automation.addValue (trim, (block % 10) - 5.0, k * 8);
        }

        if (block % 20 == 0)
        {
            dial->beginChangeGesture();
            // Gestures come at blocks 0, 20, 40 and so on, giving 0, 0.2, 0.4, 0.6, 0.8 and then 0
            // again, so each value differs from the one before.
            dial->setValueNotifyingHost ((float) (block % 100) / 100.0f);
            dial->endChangeGesture();
        }

        data.in_events = &automation.list;
        watchedAllocations = 0;
        watchingAllocations = true;
        const auto status = clap.plugin->process (clap.plugin, &data);
        watchingAllocations = false;
        ASSERT_EQ (status, CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (watchedAllocations.load(), 0) << "block " << block;
    }

    // Every gesture went out whole; none of the host's automation came back.
    ASSERT_EQ (sent.types.size(), 30u);

    // Ten gestures of three events make the 30. The host sent 32 events a block, so any echo of
    // them would have broken the count or this pattern.
    for (size_t i = 0; i < sent.types.size(); i += 3)
        EXPECT_EQ ((std::vector<uint16_t> (sent.types.begin() + (long) i, sent.types.begin() + (long) i + 3)),
                   (std::vector<uint16_t> { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END }));

    clap.plugin->deactivate (clap.plugin);
}
