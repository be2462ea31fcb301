/*
 * Checks the audio host's defaults, the settings it reads and writes back, the text of its device
 * set-up and what its callback puts out. Each test owns a property set declared before the host,
 * because the host writes to it on destruction. start() deals with the device set-up and
 * restoreSession() with the processor's state, and several tests depend on which of them has been
 * called. For the callback, a stub device supplies the format, and a driver feeds blocks of
 * repeatable noise by hand and counts allocations.
 */
#include "app/AudioHost.h"
#include "fixtures/FixtureProcessors.h"
#include "processor/ProcessorTestRig.h"
#include "support/CountingAllocator.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{
constexpr int blockSize = 512;

/** A device that exists only to tell the player its rate, block size and
    two channels each way; the tests call the callback themselves.
*/
struct StubDevice final : public juce::AudioIODevice
{
    StubDevice() : juce::AudioIODevice ("Stub", "Stub") {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    // An empty string is how a JUCE device reports that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // The value is a bit mask: 3 is binary 11, so channels 0 and 1 are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

/** Drives a host's callback as a device would, with buffers of its own. */
struct DeviceDriver
{
    explicit DeviceDriver (AudioHost& hostToDrive) : host (hostToDrive)
    {
        // Has to come before the first block, since the host learns the sample rate and block size
        // here. The destructor makes the matching stop call, so a driver must be destroyed before
        // its host.
        host.audioDeviceAboutToStart (&device);
    }

    ~DeviceDriver() { host.audioDeviceStopped(); }

    /** One block of noise through the callback; returns the allocations it made. */
    int runBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // The noise depends only on channel and absolute position, so a test can compute
                // the expected output afterwards, even across blocks.
                inputs.setSample (ch, i, noiseSample (ch, position + i));
                // With ones left in the buffer, a host that merely skipped writing would fail the
                // silence checks.
                outputs.setSample (ch, i, 1.0f); // whatever the device left there
            }

        position += blockSize;
        // The count is cleared before watching begins, and watching covers the callback alone, so
        // filling the buffers above is not counted.
        watchedAllocations = 0;
        watchingAllocations = true;
        host.audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), 2, outputs.getArrayOfWritePointers(), 2,
                                               blockSize, {});
        watchingAllocations = false;
        return watchedAllocations.load();
    }

    AudioHost& host;
    StubDevice device;
    juce::AudioBuffer<float> inputs { 2, blockSize }, outputs { 2, blockSize };
    // Samples fed so far, which is also the position of the next block's first sample.
    std::int64_t position = 0;
};

juce::String savedState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state.toBase64Encoding();
}
} // namespace

//==============================================================================
TEST (AudioHost, AFirstRunOnEmptySettingsGivesTheDefaults)
{
    juce::PropertySet settings;
    auto host = std::make_unique<AudioHost> (settings);
    auto& processor = host->getProcessor();

    EXPECT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (processor.multiChain());
    {
        // The type for the next new processor is static state in JUCE. If the host left it at
        // standalone, processors built later would take it on as well.
        fixtures::GainFixture next (1.0f);
        EXPECT_EQ (next.wrapperType, juce::AudioProcessor::wrapperType_Undefined) << "the wrapper type is set back";
    }

    // Counts from 1, leaving out the main bus 0.
    for (const auto isInput : { true, false })
        for (int bus = 1; bus < processor.getBusCount (isInput); ++bus)
            EXPECT_FALSE (processor.getBus (isInput, bus)->isEnabled()) << "bus " << bus;

    EXPECT_EQ (processor.getSampleRate(), 48000.0);
    EXPECT_EQ (processor.getBlockSize(), 512);
    EXPECT_FALSE (host->isPlayThroughOn());

    // Without a device on the machine, start opens none and says nothing.
    host->start();
    // The device manager gives null as long as it holds no explicit device choice, whether or not
    // a default device was opened.
    EXPECT_EQ (host->getDeviceManager().createStateXml(), nullptr) << "the default set-up was asked for";

    if (auto* device = host->getDeviceManager().getCurrentAudioDevice())
    {
        EXPECT_EQ (device->getTypeName(), host->getDeviceManager().getCurrentAudioDeviceType());
    }

    host->restoreSession();
    // Taken before the reset, because the processor goes with the host.
    const auto restored = savedState (processor);
    host.reset();

    // The processor to compare with is built under the same wrapper type as the host's, and the
    // type is then set back for whatever is created next.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VesperineProcessor fresh;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (restored, savedState (fresh)) << "the processor keeps its default state";
    // A property set stores false as "0". The host wrote it on destruction, since the settings
    // began empty.
    EXPECT_EQ (settings.getValue (AudioHost::playThroughKey), "0");
}

TEST (AudioHost, StartingPrintsNothingOfJacksWithoutAJackServer)
{
    juce::DynamicLibrary jack;

    if (! jack.open ("libjack.so.0"))
        GTEST_SKIP() << "the system has no JACK client library";

    // Standard error, as the program would print it, into a file.
    const auto capture = uniqueTempFolder ("vesperine-stderr").withFileExtension ("txt");
    // Text still buffered from earlier would otherwise reach the file after the switch and count
    // as the host's output.
    std::fflush (stderr);
    const auto saved = ::dup (STDERR_FILENO);
    // The descriptor itself is redirected, since a C library writes to standard error without
    // passing through any C++ stream.
    const auto into = ::open (capture.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (into, 0);
    ::dup2 (into, STDERR_FILENO);
    ::close (into);

    {
        // The inner scope destroys the host while the capture is still on, so anything printed
        // during shutdown is caught too.
        juce::PropertySet settings;
        AudioHost host (settings);
        host.start();
    }

    // Flushed before the old descriptor returns, so that buffered text goes to the file and not to
    // the terminal.
    std::fflush (stderr);
    ::dup2 (saved, STDERR_FILENO);
    ::close (saved);

    const auto printed = capture.loadFileAsString();
    capture.deleteFile();

    EXPECT_FALSE (printed.containsIgnoreCase ("jack") || printed.containsIgnoreCase ("server")) << printed;
}

TEST (AudioHost, ValuesAreWrittenBackOnlyOnceTheyHaveBeenRead)
{
    struct Case
    {
        const char* name;
        bool start, restore;
        bool filterStateWritten, audioSetupWritten;
    };

    // Each stored value is replaced only after the call that reads it. With start() alone, "kept
    // set-up" is read, is not XML and gives way to the default's empty text, while "kept state"
    // stays untouched.
    const Case cases[] = {
        { "destroyed at once", false, false, false, false },
        { "destroyed after start", true, false, false, true },
        { "destroyed after restoreSession", true, true, true, true },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        settings.setValue (AudioHost::filterStateKey, "kept state");
        settings.setValue (AudioHost::audioSetupKey, "kept set-up");
        settings.setValue (AudioHost::playThroughKey, true);

        {
            AudioHost host (settings);
            // True straight after construction, so play-through is read by the constructor, and it
            // may be written back in every case.
            EXPECT_TRUE (host.isPlayThroughOn()) << c.name;
            host.setPlayThrough (false);

            if (c.start)
                host.start();

            if (c.restore)
                host.restoreSession();
        }

        EXPECT_EQ (settings.getValue (AudioHost::filterStateKey) != "kept state", c.filterStateWritten) << c.name;
        EXPECT_EQ (settings.getValue (AudioHost::audioSetupKey) != "kept set-up", c.audioSetupWritten) << c.name;
        EXPECT_EQ (settings.getValue (AudioHost::playThroughKey), "0") << c.name << ": play-through is always written";
    }
}

TEST (AudioHost, TheProcessorStateIsSavedAsMemoryBlockTextAndRestoresEqual)
{
    juce::PropertySet settings;
    juce::String saved;

    {
        AudioHost host (settings);
        host.restoreSession();
        auto& processor = host.getProcessor();
        processor.getEditorSettings().editorWidth = 1111;
        processor.getEditorSettings().sweepSteps = 5;
        auto* level = processor.getValueTreeState().getParameter (ParameterIds::probeLevel);
        level->setValueNotifyingHost (0.25f);
        host.saveState();
        saved = savedState (processor);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto text = settings.getValue (AudioHost::filterStateKey);
        EXPECT_EQ (text, state.toBase64Encoding());
        EXPECT_TRUE (text.startsWith (juce::String ((int) state.getSize()) + ".")) << "byte count, '.', then the groups";
    }

    // Starts from the settings as the first host's destructor left them, so the comparison covers
    // the save on destruction as well as the explicit one.
    AudioHost again (settings);
    again.restoreSession();
    EXPECT_EQ (savedState (again.getProcessor()), saved);
    EXPECT_EQ (again.getProcessor().getEditorSettings().editorWidth, 1111);
}

TEST (AudioHost, AnUndecodableStateIsSkippedAndTheNextSaveWritesTheCurrentOne)
{
    // The texts lack the dot ("garbage", "12"), give a negative count, claim two billion bytes
    // with two characters behind them, or give a count of zero.
    for (const auto* damaged : { "garbage", "-1.abc", "2000000000.zz", "0.", "12" })
    {
        juce::PropertySet settings;
        settings.setValue (AudioHost::filterStateKey, damaged);
        AudioHost host (settings);
        host.restoreSession();
        // restoreSession() has run, so saving is allowed although nothing could be decoded, and
        // the damaged text is replaced.
        host.saveState();

        const auto written = settings.getValue (AudioHost::filterStateKey);
        EXPECT_EQ (written, savedState (host.getProcessor())) << damaged;
        EXPECT_NE (written, damaged);
    }
}

TEST (AudioHost, TheDeviceSetUpIsSingleLineXmlAndAnUnreadableOneGivesTheDefault)
{
    struct Case
    {
        const char* saved;
        bool explicitSetUp; // false: the manager's default device set-up
    };

    // The last case is well formed and has the expected root tag, so it counts as an explicit
    // set-up even though it names a device type that does not exist. The others fall back to the
    // default.
    const Case cases[] = {
        { "", false },
        { "not xml <<", false },
        { "<OTHER deviceType=\"ALSA\"/>", false },
        // The framework's parser never returned from this one.
        { "<DEVICESETUP><?x?>t</DEVICESETUP>", false },
        { "<DEVICESETUP deviceType=\"Nowhere\" audioOutputDeviceName=\"Nothing\" audioInputDeviceName=\"Nothing\"/>", true },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        settings.setValue (AudioHost::audioSetupKey, c.saved);
        AudioHost host (settings);
        host.start();
        EXPECT_EQ (host.getDeviceManager().createStateXml() != nullptr, c.explicitSetUp) << c.saved;
        host.saveState();

        const auto written = settings.getValue (AudioHost::audioSetupKey);

        if (! c.explicitSetUp)
        {
            // The default set-up is stored as empty text, which also clears the unreadable value
            // from the settings.
            EXPECT_EQ (written, "") << c.saved;
            continue;
        }

        EXPECT_TRUE (written.startsWith ("<DEVICESETUP ")) << written;
        EXPECT_FALSE (written.containsAnyOf ("\r\n")) << written;
        EXPECT_FALSE (written.contains ("<?xml")) << written;
        EXPECT_TRUE (written.contains ("deviceType=\"")) << written;
    }
}

TEST (AudioHost, OutputsStaySilentUntilPlayThroughWhileTheProcessorHearsTheInput)
{
    juce::PropertySet settings;
    AudioHost host (settings);
    auto& processor = host.getProcessor();
    processor.getAnalyzer().stopThread (3000); // so that the test reads what reached the analyser
    host.restoreSession();
    // Declared after the host, so it is destroyed first and its stop call still reaches a live
    // host.
    DeviceDriver driver (host);

    for (int block = 0; block < 20; ++block)
    {
        // The callback must not allocate, not even in the first block after the start.
        ASSERT_EQ (driver.runBlock(), 0) << "block " << block;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (driver.outputs.getSample (ch, i), 0.0f) << "block " << block << " ch " << ch << " sample " << i;
    }

    EXPECT_GT (processor.getInputMeter().inputPeakDb.load(), -12.0f);
    EXPECT_GT (processor.getAnalyzer().fifo.getNumReady(), 0);
    StreamSet rings (32768);
    const auto drained = processor.getAnalyzer().fifo.drainInto (rings, 0);
    ASSERT_GT (drained, 0);
    const auto& reference = rings[StreamSet::rawReference];
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (reference.data(), drained), 0.2f) << "the analyser saw the input";

    // On: the processor's output (Solo with nothing loaded: the input 64
    // samples late) from the very next block.
    host.setPlayThrough (true);

    for (int block = 0; block < 3; ++block)
    {
        ASSERT_EQ (driver.runBlock(), 0);
        // The driver has already moved past the block just played. For the first block here,
        // position is 21 * 512 = 10752, so `first` is 10240 and sample 0 must equal the noise at
        // 10240 - 64 = 10176.
        const auto first = driver.position - blockSize;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (driver.outputs.getSample (ch, i), delayedNoise (ch, first + i - 64)) << "ch " << ch << " sample " << i;
    }

    host.setPlayThrough (false);
    // One block is enough to go silent: its magnitude over both channels must be exactly zero, so
    // no fade may run into it.
    ASSERT_EQ (driver.runBlock(), 0);
    EXPECT_EQ (driver.outputs.getMagnitude (0, blockSize), 0.0f);
}

} // namespace vesperine::test
