#pragma once

#include "engine/dsp/LatencyFinder.h"
#include "engine/measurements/StageContext.h"
#include "engine/record/PublishedResults.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** Opens the bytes of an audio file for decoding; null when it cannot. */
using AudioFileOpener = std::function<std::unique_ptr<juce::InputStream> (const juce::File&)>;

//==============================================================================
/** The user's audio file as it was last decoded, kept so that a new analysis
    after a change of settings does not read the file again. Belongs to the
    measuring thread.
*/
struct AudioFileCache
{
    juce::String loadedFile;    // full path of the file decoded
    double loadedRate = 0.0;    // the measuring rate it was converted to
    std::vector<float> samples; // mono, at loadedRate; empty when it could not be read
    juce::String refusal;       // why it could not be read, when there is more to say than that
    int decodes = 0;            // files decoded so far
    int analyses = 0;           // analyses finished so far; each one's sequence number

    // How files are opened for decoding: empty reads them from disk. Tests
    // read through a stream of their own to change a file at a known point
    // of the read.
    AudioFileOpener open;
};

/** The plain sentences the audio-file block gives instead of an analysis. */
namespace audioFileMessages
{
inline const char* const cannotRead = "Vesperine can't read that file.";
inline const char* const tooShort = "That file is too short: it needs two seconds or more.";
inline const char* const intensityStereo = "That MP3 file uses intensity stereo, which Vesperine can't read safely.";
inline const char* const notANumber = "That file holds samples that are not numbers (NaN or infinite), so Vesperine can't measure it.";
inline const char* const beyondFullScale = "That file holds samples far beyond full scale (above +120 dBFS), so Vesperine can't measure it.";
} // namespace audioFileMessages

/** The largest sample (after mixing to mono) that is measured: +120 dBFS.
    Float files of real recordings peak some +24 dBFS at most; the analysis
    squares samples and sums the squares of whole frames in float (the
    latency finder's correlation, the spectra), which overflows around 1e15
    and turns into figures that look valid and mean nothing. Between the two
    lies room to spare on both sides.
*/
constexpr float audioFileLargestSample = 1.0e6f;

/** The longest stretch of a file that is played, from its start, in seconds. */
constexpr double audioFileLongestSeconds = 30.0;

/** A decoded audio file: mono samples, or none and perhaps the reason. */
struct DecodedAudioFile
{
    std::vector<float> samples;
    juce::String refusal; // one of audioFileMessages, when saying more than that it can't be read
};

/**
    Decodes up to the first 30 seconds of an audio file (WAV, AIFF, FLAC, Ogg
    Vorbis or MP3, chosen by its extension), mixes its channels to mono and
    converts it to sampleRate with the framework's windowed-sinc interpolator
    when the rates differ by 0.5 Hz or more. Returns no samples when no format
    can read the file or it holds nothing. An MP3 file coded with intensity
    stereo is refused before the framework's decoder sees it (the decoder
    writes past its buffers on it), with the reason; so is a file holding a
    sample that is not finite (a float file may hold NaN or infinity), or one
    beyond audioFileLargestSample, which no measurement made of it could
    describe.

    The file is read through open (from disk when empty). A file that ends
    before the length its header announces is measured for what it holds:
    the silence the readers put in place of the missing samples is dropped.
*/
DecodedAudioFile decodeAudioFile (const juce::File& file, double sampleRate, const AudioFileOpener& open = {});

/**
    Plays the user's audio file through the plug-in and analyses what comes out
    as the live analyser analyses music (transfer function and latency,
    loudness, level change, null depth, waveshape, static transfer and level
    history), into the published AudioFileResult.

    No file (an empty path, a missing file or a folder) clears the block; a file
    that cannot be read, or is shorter than two seconds at the measuring rate,
    gives a block with its name and the reason. The file is decoded only when
    its path or the measuring rate changed since the cache was filled.

    The file is the context's programFile, decoded into its fileCache and
    analysed in its workspace (both must be set); result is the block as
    published. Returns false only when the render was stopped or the pass was
    overtaken.
*/
MeasuringStage<AudioFileResult> measureAudioFile;

} // namespace vesperine
