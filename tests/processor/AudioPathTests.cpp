/*
 * Feeds generated signals block by block through a processor in a test rig and compares the
 * output, the meters and the comparison's state with values worked out from the stream position.
 * The signals are functions of channel and position, so an expected sample can be recomputed at
 * any delay; the solo path's delay is 64 samples. Two tests add a second thread, one to hold the
 * chain lock and one to write the scope while it is copied.
 */
#include "ProcessorTestRig.h"

#include "fixtures/FixtureProcessors.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** A plug-in with a mono input and a stereo output: it keeps what it last
    received and plays it on the left and its negation on the right.
*/
class MonoInStereoOutFixture final : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    explicit MonoInStereoOutFixture (bool stereoIn = false)
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("Input", stereoIn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Mono in"; }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The copy has to come before the loop, which works in place and overwrites channel 1;
        // with a stereo input that channel still holds the right input. Channel 0 is left as it
        // came and so becomes the left output.
        received.makeCopyOf (buffer);
        receivedChannels = getTotalNumInputChannels();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (1, i, -buffer.getSample (0, i));
    }

    juce::AudioBuffer<float> received;
    int receivedChannels = 0;
};

} // namespace

TEST (Probes, SineLevelAndFrequencyLimits)
{
    struct Case
    {
        double rate;
        float toneHz;
        float levelDb;
        float playedHz;
        // A negative value means no fixed figure: the expected peak is then computed from levelDb
        // and compared with a wider tolerance.
        float peak;
    };

    const Case cases[] = {
        { 32000.0, 20000.0f, -12.0f, 14400.0f, -1.0f }, // held to 0.45 x the rate
        { 48000.0, 1000.0f, -12.0f, 1000.0f, 0.2512f },
        { 48000.0, 20.0f, 0.0f, 20.0f, -1.0f },
        { 48000.0, 1000.0f, -40.0f, 1000.0f, 0.01f },
    };

    for (const auto& c : cases)
    {
        ProcessorRig a (Role::a, 3, c.rate, 480);
        setParameter (*a, ParameterIds::toneHz, c.toneHz);
        setParameter (*a, ParameterIds::probeLevel, c.levelDb);
        setParameter (*a, ParameterIds::probe, (float) probeSine);

        float peak = 0.0f;
        juce::AudioBuffer<float> out;
        // Ten blocks of 480 make 4800 samples, two whole periods of the 20 Hz tone at 48 kHz, so
        // even the slowest case reaches its peak.
        for (int block = 0; block < 10; ++block)
        {
            // Noise goes in, so a peak that matches the sine's level shows that the probe replaces
            // the input and is not mixed with it.
            out = a.process (3, noiseSample);
            for (int ch = 0; ch < 3; ++ch)
                peak = juce::jmax (peak, out.getMagnitude (ch, 0, a.block));
        }

        EXPECT_EQ (linkSlotFor (3).sineFrequency.load(), c.playedHz) << c.toneHz;

        // Every channel, the third included, carries the same sine.
        for (int i = 0; i < a.block; ++i)
            ASSERT_EQ (out.getSample (2, i), out.getSample (0, i));

        if (c.peak > 0.0f)
            EXPECT_NEAR (peak, c.peak, 1e-4f) << c.toneHz << " Hz at " << c.levelDb;
        else
            EXPECT_NEAR (peak, std::pow (10.0f, c.levelDb / 20.0f), 2e-3f) << c.toneHz;
    }

    // A request above the parameter's range (a linked instance's slot may carry
    // any value) plays at the limit too.
    ProbeGenerator generator;
    juce::AudioBuffer<float> buffer (2, 4800);
    double phase = 0.0;
    // The return value is the frequency played: 0.45 x 48000 = 21600. At that ratio, starting from
    // phase 0, the fifth step stands at 2.25 periods, exactly on a crest, so the buffer's peak can
    // be held to 1e-4 of the level.
    EXPECT_EQ (generator.generate (buffer, probeSine, -12.0f, 30000.0f, phase, 48000.0), 21600.0f);
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 4800), 0.2512f, 1e-4f);
}

TEST (Probes, PinkNoiseHasItsNominalRms)
{
    ProcessorRig a (Role::a, 3, 48000.0, 4800);
    setParameter (*a, ParameterIds::probeLevel, -20.0f);
    setParameter (*a, ParameterIds::probe, (float) probePink);

    double sum = 0.0;
    std::int64_t count = 0;
    // 200 blocks of 4800 samples are 20 seconds. Pink noise carries much of its power at low
    // frequencies, so a short average would wander by more than the half decibel allowed below.
    for (int block = 0; block < 200; ++block)
    {
        const auto out = a.process (2, noiseSample);
        for (int i = 0; i < a.block; ++i)
            sum += (double) out.getSample (0, i) * out.getSample (0, i);
        count += a.block;
        ASSERT_EQ (linkSlotFor (3).sineFrequency.load(), 0.0f);
    }

    // The sum holds squares, so 10 x log10 of their mean is the RMS level in decibels.
    EXPECT_NEAR (10.0 * std::log10 (sum / (double) count), -20.0, 0.5);
    EXPECT_NEAR (a->getInputLevelDb(), -20.0f, 1.0f) << "role A meters what it hands over";
}

TEST (SoloAudioPath, NoChainDelaysTheInputBy64WithADeltaOfZero)
{
    ProcessorRig solo (Role::solo, 0);
    solo.setAnalyzerLag (0.0f);

    for (int block = 0; block < 200; ++block)
    {
        const auto out = solo.process (2, noiseSample);
        // The rig's position already stands past the block just processed, so sample i was fed at
        // position - block + i, and what comes out was fed 64 samples before that.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < solo.block; ++i)
                ASSERT_EQ (out.getSample (ch, i), delayedNoise (ch, solo.position - solo.block + i - 64))
                    << "block " << block << " ch " << ch << " sample " << i;
    }

    EXPECT_FALSE (inside (*solo).chainRunning());
    EXPECT_TRUE (solo->getAnalyzer().noChain.load());
    EXPECT_NEAR (solo->getComparison().matchTarget, 1.0f, 1e-6f);
    EXPECT_LT (solo->getComparison().nullDepthDb.load(), -150.0f) << "the delta is silence";

    // The delta itself is silence.
    setParameter (*solo, ParameterIds::monitor, 2.0f);
    juce::AudioBuffer<float> out;
    // Just the last block is checked, which leaves the change of monitor time to take effect.
    for (int block = 0; block < 100; ++block)
        out = solo.process (2, noiseSample);
    EXPECT_LT (out.getMagnitude (0, 0, solo.block), 1e-6f);
}

TEST (SoloAudioPath, AMonoInputPluginHearsTheMidAndFeedsBothOutputs)
{
    // Declared before the rig, and so destroyed after it: the rig is handed a bare pointer to the
    // plug-in.
    MonoInStereoOutFixture plugin;
    ProcessorRig solo (Role::solo, 0);
    solo.setAnalyzerLag (0.0f);
    solo.setMeasured (&plugin);
    // With matching on, a gain could scale the output, and it could not be compared with the mid
    // sample by sample.
    setParameter (*solo, ParameterIds::match, 0.0f);

    juce::AudioBuffer<float> out;
    for (int block = 0; block < 20; ++block)
        out = solo.process (2, noiseSample);

    EXPECT_TRUE (inside (*solo).chainRunning());
    EXPECT_FALSE (solo->getAnalyzer().noChain.load());
    ASSERT_EQ (plugin.received.getNumChannels(), 2) << "scratch holds the plug-in's widest side";

    const auto first = solo.position - solo.block;
    for (int i = 0; i < solo.block; ++i)
    {
        // Half the sum, so inputs of 0.5 and -0.1 give 0.2. The plug-in gets the current block
        // undelayed; the 64 samples show up at the output.
        const auto mid = (noiseSample (0, first + i) + noiseSample (1, first + i)) / 2.0f;
        ASSERT_NEAR (plugin.received.getSample (0, i), mid, 1e-7f);

        // The plug-in's two outputs reach L and R, 64 samples later.
        const auto earlierMid = (noiseSample (0, first + i - 64) + noiseSample (1, first + i - 64)) / 2.0f;
        ASSERT_NEAR (out.getSample (0, i), earlierMid, 1e-6f);
        // The negated sign tells the plug-in's second output from a mere copy of its first.
        ASSERT_NEAR (out.getSample (1, i), -earlierMid, 1e-6f);
    }
}

TEST (SoloAudioPath, AMonoBufferFeedsBothInputsOfAStereoPlugin)
{
    MonoInStereoOutFixture plugin (true);
    ProcessorRig solo (Role::solo, 0);
    solo.setMeasured (&plugin);

    // One block is enough, because the plug-in's input is not delayed.
    solo.process (1, noiseSample);
    ASSERT_EQ (plugin.received.getNumChannels(), 2);
    for (int i = 0; i < solo.block; ++i)
    {
        EXPECT_EQ (plugin.received.getSample (0, i), noiseSample (0, i));
        EXPECT_EQ (plugin.received.getSample (1, i), noiseSample (0, i));
    }
}

TEST (SoloAudioPath, ABusyChainLockPassesTheInputThroughWithoutProbe)
{
    fixtures::MuteFixture plugin;
    ProcessorRig solo (Role::solo, 0);
    solo.setAnalyzerLag (0.0f);
    solo.setMeasured (&plugin);
    setParameter (*solo, ParameterIds::match, 0.0f);
    // Set so that the final comparison also proves the probe's absence: a sine in the output would
    // break the match with the noise.
    setParameter (*solo, ParameterIds::probe, (float) probeSine);

    for (int block = 0; block < 4; ++block)
        solo.process (2, noiseSample);
    // The chain must be seen running first, or the check for a stopped chain below would prove
    // nothing about the lock.
    EXPECT_TRUE (inside (*solo).chainRunning());

    // Another thread holds the lock while this one processes: nothing waits.
    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock guard (inside (*solo).chainLock());
        held = true;
        while (! release.load())
            std::this_thread::yield();
    });
    // Processing may start once the other thread really has the lock; otherwise the first blocks
    // could still take it.
    while (! held.load())
        std::this_thread::yield();

    juce::AudioBuffer<float> out;
    // The lock is released after this loop, so a process call that waited for it would hang the
    // test here.
    for (int block = 0; block < 4; ++block)
        out = solo.process (2, noiseSample);

    // The thread is joined before any ASSERT can return early, since destroying a joinable
    // std::thread ends the program.
    release = true;
    holder.join();

    EXPECT_FALSE (inside (*solo).chainRunning());
    EXPECT_TRUE (solo->getAnalyzer().noChain.load());
    for (int i = 0; i < solo.block; ++i)
        ASSERT_EQ (out.getSample (0, i), noiseSample (0, solo.position - solo.block + i - 64));
}

TEST (SoloAudioPath, ALinkChangeRestartsTheComparison)
{
    ProcessorRig solo (Role::solo, 0);
    solo.setAnalyzerLag (0.0f);

    for (int block = 0; block < 20; ++block)
        solo.process (2, noiseSample);
    EXPECT_GT (solo->getComparison().matchStats[0], 0.0);

    // Cleared by hand, so that finding it set afterwards can be put down to the link change.
    solo->getAnalyzer().restartRequest = false;
    setParameter (*solo, ParameterIds::link, 4.0f);
    solo.process (2, noiseSample);

    EXPECT_TRUE (solo->getAnalyzer().restartRequest.load());
    EXPECT_EQ (solo->getComparison().matchStats[0], 0.0) << "statistics cleared, then two blocks of settling";
    // The restart asks for two blocks of settling and the one block processed since has used up
    // the first, which leaves 1.
    EXPECT_EQ (solo->getComparison().settleBlocks, 1);
}

TEST (SoloAudioPath, MetersAndTheirHistory)
{
    ProcessorRig solo (Role::solo, 0, 44100.0, 441);

    // A full-scale-ish 0.5 sine on both channels, in phase.
    for (int block = 0; block < 300; ++block)
        solo.process (2, [] (int, std::int64_t pos) { return sineSample (1000.0, 44100.0, pos); });

    // A 0.5 peak is -6.02 dB and its RMS, 0.3536, is -9.03 dB; the crest is the difference, 3.01
    // dB. Equal channels give a correlation of 1.
    EXPECT_NEAR (solo->getInputMeter().inputPeakDb.load(), 20.0f * std::log10 (0.5f), 0.05f);
    EXPECT_NEAR (solo->getInputMeter().inputRmsDb.load(), 20.0f * std::log10 (0.5f / std::sqrt (2.0f)), 0.1f);
    EXPECT_NEAR (solo->getInputMeter().inputCrestDb.load(), 3.01f, 0.1f);
    EXPECT_NEAR (solo->getInputMeter().inputCorrelation.load(), 1.0f, 1e-3f);

    // One history entry per 4410 samples: 300 blocks of 441 make thirty.
    EXPECT_EQ (solo->getInputMeter().historyCount.load(), 30);
    // Thirty entries fill slots 0 to 29, so the index stands one past the newest, which is read
    // from slot 29.
    EXPECT_EQ (solo->getInputMeter().historyIndex.load(), 30);
    EXPECT_NEAR (solo->getInputMeter().peakHistory[29].load(), 20.0f * std::log10 (0.5f), 0.05f);
}

TEST (SoloAudioPath, TheScopeIsCopiedWholeWhileTheAudioThreadWritesIt)
{
    // Every sample is its stream position plus one (the right channel half a
    // step above; never written is 0), so a copy shows at once whether its
    // samples and its write position belong to one moment: read from the
    // write position on, the copy must count up by one to the newest sample.
    ProcessorRig solo (Role::solo, 0, 48000.0, 40);
    // The largest value, about 80000, and its half steps are exact in a float, so the samples can
    // be compared for equality.
    const auto position = [] (int channel, std::int64_t pos) { return (float) pos + (channel == 1 ? 1.5f : 1.0f); };

    const auto consistent = [] (const InputMeter::ScopeCopy& copy) {
        // The newest sample lies just before the write position. Adding scopeSize before taking
        // the remainder keeps the index from going negative when the position is 0.
        const auto newest = copy.left[(copy.writePosition + InputMeter::scopeSize - 1) % InputMeter::scopeSize];

        for (int k = 0; k < InputMeter::scopeSize; ++k)
        {
            const auto index = (copy.writePosition + k) % InputMeter::scopeSize;
            // Counts back from the newest and stops at 0 for slots not yet written. After the
            // first block the newest is 40: the last k expects 40, the one 39 steps earlier
            // expects 1, and those before it expect 0.
            const auto expected = juce::jmax (0.0f, newest - (float) (InputMeter::scopeSize - 1 - k));

            if (copy.left[index] != expected || copy.right[index] != (expected > 0.0f ? expected + 0.5f : 0.0f))
                return false;
        }

        return true;
    };

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int block = 0; block < 2000; ++block)
            solo.process (2, position);

        done = true;
    });

    InputMeter::ScopeCopy copy;
    auto torn = 0;

    // A copy may be refused while the writer is busy; a refused one is not judged, but each one
    // reported as good must be whole.
    while (! done.load())
        if (solo->getInputMeter().copyScope (copy) && ! consistent (copy))
            ++torn;

    audio.join();

    EXPECT_EQ (torn, 0) << "copies whose samples and write position disagree";
    // With the writer joined nothing can disturb the copy, so it has to succeed now. This also
    // keeps the test from passing on refused copies alone.
    ASSERT_TRUE (solo->getInputMeter().copyScope (copy));
    EXPECT_EQ (copy.writePosition, (2000 * 40) % InputMeter::scopeSize);
    EXPECT_TRUE (consistent (copy));
}
