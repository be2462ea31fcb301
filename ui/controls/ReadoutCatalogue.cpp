/*
 * Holds the fixed description of every reading and decides which readings each source offers. The
 * table is indexed directly by id, so an entry's position, its Rd value and numReadings have to
 * change together: a short table would still compile, with trailing entries whose text pointers
 * are null. The offered lists carry plain ints in menu order, which callers cast back to Rd and
 * look up through readingInfo. Everything returned by reference lives for the whole program and is
 * constant, so callers may keep the references. Nothing here depends on the current measurement
 * values.
 */
#include "ReadoutCatalogue.h"

#include <array>
#include <cmath>
#include <limits>

namespace vesperine
{

namespace
{
// Zero can't stand for "no reference" because it is a real one for level change and correlation.
// NaN lies outside every bar range, so it can't be mistaken for a position on the bar.
constexpr float noReference = std::numeric_limits<float>::quiet_NaN();

// In id order: entry i describes id i.
const std::array<ReadingInfo, numReadings> catalogue { {
    { Rd::latencySamples, "Latency", "Latency", "smp", "Alignment", 3, 0.0f, 0.0f, noReference,
      "How late the output arrives, to a fraction of a sample." },
    { Rd::latencyMs, "Latency in time", "Latency", "ms", "Alignment", 2, 0.0f, 0.0f, noReference,
      "The same latency in milliseconds at this sample rate." },
    { Rd::polarity, "Polarity", "Polarity", "", "Alignment", 0, 0.0f, 0.0f, noReference,
      "Whether the waveform comes out upside down." },
    { Rd::levelChange, "Level change", "Level", "dB", "Level", 2, -6.0f, 6.0f, 0.0f,
      "Loudness out against in. Gain match takes it away before you compare." },
    { Rd::nullDepth, "Null depth", "Null", "dB", "Difference", 1, 0.0f, -120.0f, noReference,
      "What's left when the input is aligned, level-matched and subtracted. Lower: the plugin changed less." },
    { Rd::loudnessIn, "Loudness in", "Pre", "LUFS", "Level", 1, -60.0f, 0.0f, noReference,
      "The input's momentary loudness." },
    { Rd::loudnessOut, "Loudness out", "Post", "LUFS", "Level", 1, -60.0f, 0.0f, noReference,
      "The output's momentary loudness." },
    { Rd::nonlinear, "Nonlinear", "Nonlinear", "dB", "Difference", 1, -120.0f, 0.0f, noReference,
      "Output that isn't a filtered copy of the input: harmonics, intermodulation, noise." },
    { Rd::dynamicSlope, "Dynamic slope", "Slope", "", "Difference", 2, 0.0f, 2.0f, 1.0f,
      "Output change per dB of input: 1.00 leaves dynamics alone, 0.50 is about 2:1." },
    { Rd::thd, "THD", "THD", "dB", "Harmonics", 1, -120.0f, 0.0f, noReference,
      "Every harmonic of the tone together, in dB below it." },
    { Rd::aliasing, "Aliasing", "Aliasing", "dB", "Harmonics", 0, -150.0f, 0.0f, noReference,
      "Energy at frequencies that aren't harmonics: products folded back off Nyquist." },
    { Rd::selfNoise, "Self-noise", "Noise", "dBFS", "Noise", 0, -150.0f, 0.0f, noReference,
      "What comes out with silence going in." },
    { Rd::loudness, "Loudness", "Loudness", "LUFS", "Level", 1, -60.0f, 0.0f, noReference,
      "Momentary loudness, 400 ms." },
    { Rd::peak, "Peak", "Peak", "dBFS", "Level", 1, -60.0f, 0.0f, noReference,
      "The highest sample, held and falling 20 dB a second." },
    { Rd::rms, "RMS", "RMS", "dBFS", "Level", 1, -60.0f, 0.0f, noReference,
      "Average level over the last 300 ms." },
    { Rd::crestFactor, "Crest factor", "Crest", "dB", "Level", 1, 0.0f, 20.0f, noReference,
      "Peak above RMS: low is dense or limited, high is punchy." },
    { Rd::correlation, "Correlation", "Corr", "", "Stereo", 2, -1.0f, 1.0f, 0.0f,
      "How alike left and right are: +1 mono, 0 unrelated, below 0 out of phase." },
    { Rd::dcOffset, "DC offset", "DC", "dB", "Noise", 0, -120.0f, 0.0f, noReference,
      "A constant shift in the waveform." },
    { Rd::fundamental, "Fundamental", "Tone", "Hz", "Harmonics", 1, 0.0f, 0.0f, noReference,
      "The steady tone being measured." },
    { Rd::thdPlusNoise, "THD+N", "THD+N", "dB", "Harmonics", 1, -120.0f, 0.0f, noReference,
      "Everything that isn't the sine (harmonics, noise, aliasing), in dB below it." },
    { Rd::worstAliasing, "Worst aliasing", "Alias max", "dB", "Harmonics", 0, -150.0f, 0.0f, noReference,
      "The most aliasing anywhere in the frequency sweep: products folded back off Nyquist." },
    { Rd::imdSmpte, "IMD, SMPTE", "IMD SMPTE", "dB", "Intermodulation", 1, -120.0f, 0.0f, noReference,
      "A 60 Hz and a 7 kHz tone played together (4:1): the new tones around 7 kHz, in dB below it." },
    { Rd::imdTwinTone, "IMD, twin tone", "IMD 19/20k", "dB", "Intermodulation", 1, -120.0f, 0.0f, noReference,
      "19 and 20 kHz played together: what they make down at 1 kHz and beside them, in dB below the pair. Audible even when the tones aren't." },
    { Rd::stepGainReduction, "Gain reduction on a step", "GR", "dB", "Dynamics", 1, 0.0f, 24.0f, noReference,
      "How far the plugin turns a sine down once it steps up 20 dB to the test level." },
    { Rd::attack, "Attack", "Attack", "ms", "Dynamics", 1, 0.0f, 0.0f, noReference,
      "How soon it has turned down 63% of the way after the step up." },
    { Rd::release, "Release", "Release", "ms", "Dynamics", 0, 0.0f, 0.0f, noReference,
      "How soon it has come back 63% of the way after the step down, following 1.5 s at the high level." },
    { Rd::burstRelease, "Release after a short burst", "Rel. burst", "ms", "Dynamics", 0, 0.0f, 0.0f, noReference,
      "The same release after a 50 ms burst. Program-dependent compressors (opto, some VCAs) let go faster after short hits." },
    { Rd::detector, "Detector", "Detector", "", "Dynamics", 0, 0.0f, 0.0f, noReference,
      "What it reacts to: peaks, or average level. Pink noise and a sine at the same average level, compared." },
    { Rd::keyThreshold, "Sidechain threshold", "Key thr.", "dBFS", "Dynamics", 1, 0.0f, 0.0f, noReference,
      "Where a sine on the sidechain (key) input starts to turn the main signal down." },
    { Rd::keyRatio, "Sidechain ratio", "Key ratio", ":1", "Dynamics", 1, 0.0f, 0.0f, noReference,
      "How hard the key drives it above that: 4:1 turns the main down 3 dB for each 4 dB the key rises." },
} };

// Ids of one group have to stay next to each other, because the menu starts a new section header
// whenever the group differs from that of the id before. That is why 4 follows 6 here: 3, 5 and 6
// belong to "Level", while 4, 7 and 8 belong to "Difference". In plain numeric order "Level" would
// appear twice.
const std::vector<int> liveReadings { 0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 18 };
// The same adjacency rule puts 19 and 20 among the harmonics (9, 19, 10, 20, 18) and leaves 11,
// the only "Noise" entry offered here, at the end.
const std::vector<int> benchReadings { 0, 1, 2, 3, 4, 8, 9, 19, 10, 20, 18, 21, 22, 23, 24, 25, 26, 27, 28, 29, 11 };
// Draws on 12 to 17, which neither of the other lists offers, plus the tone readings 9 and 18,
// which all three share.
const std::vector<int> inputReadings { 12, 13, 14, 15, 9, 18, 17, 16 };
} // namespace

bool ReadingInfo::hasReference() const
{
    // NaN compares unequal even to itself, so testing barReference == noReference would be false
    // for every entry. Only isnan can tell.
    return ! std::isnan (barReference);
}

const ReadingInfo& readingInfo (Rd id)
{
    // The cast is checked before it is used as an index, since ids arrive as plain ints from
    // stored lists. Both -1 and 30 fail the test and yield entry 0, so the result is a valid entry
    // for any input, but its id field may then differ from the id asked for.
    const auto index = (int) id;
    return catalogue[juce::isPositiveAndBelow (index, numReadings) ? (size_t) index : 0];
}

juce::String readoutSourceName (ReadoutSource source)
{
    // The live case breaks out to the final return, so it shares one answer with values outside
    // the enum. Leaving out a default label lets the compiler warn when a new enumerator isn't
    // handled.
    switch (source)
    {
        case ReadoutSource::testBench: return "Test bench";
        case ReadoutSource::input: return "Input";
        case ReadoutSource::audioFile: return "Audio file";
        case ReadoutSource::live: break;
    }

    return "Live";
}

const std::vector<int>& offeredReadings (ReadoutSource source)
{
    // The audio file shares the live list, so a reading added to liveReadings is offered for both
    // sources. The lists are returned by reference and not copied.
    switch (source)
    {
        case ReadoutSource::testBench: return benchReadings;
        case ReadoutSource::input: return inputReadings;
        case ReadoutSource::live:
        case ReadoutSource::audioFile: break;
    }

    return liveReadings;
}

} // namespace vesperine
