#include "ProcessorTestRig.h"

#include "fixtures/FixtureProcessors.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

TEST (RealTime, TheAudioPathAllocatesNothingOnceItIsPrepared)
{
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
        solo.setAnalyzerLag (lag, block % 100 > 50);
        b.setAnalyzerLag (lag);

        for (auto* rig : { &solo, &a, &b })
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, noiseSample (ch, block * 64 + i));

            watchedAllocations = 0;
            watchingAllocations = true;
            (*rig)->processBlock (buffer, midi);
            watchingAllocations = false;
            ASSERT_EQ (watchedAllocations.load(), 0) << "block " << block;
        }
    }

    // The counter sees an allocation, the framework's buffers included.
    watchingAllocations = true;
    auto* p = new int (1);
    juce::AudioBuffer<float> grown (2, 4096);
    watchingAllocations = false;
    delete p;
    // (ThreadSanitizer's allocation hook misses the buffer's zeroed block:
    // there the Release tree's run of this test is the one that counts it.)
    EXPECT_EQ (watchedAllocations.load(), underThreadSanitizer ? 1 : 2);
}
