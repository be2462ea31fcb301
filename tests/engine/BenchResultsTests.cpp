#include "engine/record/BenchResults.h"
#include "support/RecordWireText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vesperine
{
namespace
{
constexpr size_t recordSize = sizeof (BenchResults);

/** Offsets of the twenty string members, whose bytes are pointers. */
std::vector<size_t> stringOffsets()
{
    std::vector<size_t> offsets { 62528 };
    for (size_t i = 0; i < 17; ++i)
        offsets.push_back (62544 + 8 * i);
    offsets.push_back (188592);
    offsets.push_back (188600);
    return offsets;
}

/** The record's bytes with the string pointers blanked out. */
std::vector<unsigned char> imageOf (const BenchResults& r)
{
    std::vector<unsigned char> bytes (recordSize);
    std::memcpy (bytes.data(), reinterpret_cast<const void*> (&r), recordSize);
    for (auto offset : stringOffsets())
        std::memset (bytes.data() + offset, 0, 8);
    return bytes;
}

std::vector<juce::String> stringsOf (const BenchResults& r)
{
    std::vector<juce::String> texts { r.settingSweep.parameterName };
    for (const auto& t : r.settingSweep.valueTexts)
        texts.push_back (t);
    texts.push_back (r.audioFile.fileName);
    texts.push_back (r.audioFile.message);
    return texts;
}

void expectSameRecord (const BenchResults& a, const BenchResults& b)
{
    EXPECT_TRUE (imageOf (a) == imageOf (b));
    EXPECT_EQ (stringsOf (a), stringsOf (b));
}

/** A record with a value in every block and non-ASCII text in its strings. */
std::unique_ptr<BenchResults> makeFilledRecord()
{
    auto r = std::make_unique<BenchResults>();
    r->snapshot.latencyFound = 1;
    r->snapshot.latencySamples = 10.5f;
    r->snapshot.magnitudeDb[17] = -3.25f;
    r->snapshot.waveCount = 2048;
    r->snapshot.spectrumDb[239] = -99.0f;
    r->measured = 1;
    r->levelChangeDb = 6.02f;
    r->nullDepthDb = -131.0f;
    r->inputLufs = -14.5f;
    r->outputLufs = -8.5f;
    r->selfNoiseDbfs = -90.0f;
    r->thdPlusNoiseDb = -70.0f;
    r->twoToneValid = 1;
    r->outputSilent = 1;
    r->twinToneRemoved = 1;
    r->smpteImdDb = -80.0f;
    r->twinToneImdDb = -81.0f;
    r->stepResponse.pointCount = 3300;
    r->stepResponse.outputDb[3299] = -12.0f;
    r->sidechainKey.stepGainDb[1499] = -4.0f;
    r->distortionSweep.count = 43;
    r->distortionSweep.done = 12;
    r->distortionSweep.gainDb[47] = 1.0f;
    r->distortionSweep.noiseGainDb[47] = -2.0f;
    r->distortionSweep.noiseGainValid[47] = 1;
    r->distortionSweep.toneRemoved[47] = 1;
    r->levelMap.count = 31;
    r->levelMap.changeAt0dbfsDb[30] = -2.0f;
    r->levelMap.toneRemoved[30] = 1;
    r->settingSweep.parameterIndex = 3;
    r->settingSweep.parameterName = juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f"
                                                            "e \xe2\x80\x94 Drive");
    r->settingSweep.stepCount = 17;
    r->settingSweep.stepsDone = 5;
    for (int i = 0; i < 17; ++i)
        r->settingSweep.valueTexts[i] = juce::String (i) + juce::String::fromUTF8 (" \xc2\xb5s");
    r->settingSweep.valueTexts[16] = {};
    r->settingSweep.latencySamples[16] = 2.0f;
    r->settingSweep.responseDb[16][239] = 4.0f;
    r->settingSweep.pointValid[16][239] = 1;
    r->fineSpectrum.binWidthHz = 2.9296875f;
    r->fineSpectrum.binCount = 8193;
    r->fineSpectrum.powerDb[8192] = -200.0f;
    r->hammerstein.valid = 1;
    r->hammerstein.kernelValid[6][6][239] = 1;
    r->reverb.spanSeconds = 2.5f;
    r->reverb.hasTail = 1;
    r->performance.count = 16;
    r->performance.shareOfBlock[15] = 0.25f;
    r->audioFile.valid = 1;
    r->audioFile.sequence = 4;
    r->audioFile.fileName = juce::String::fromUTF8 ("B\xc3\xa4sse \xe6\x97\xa5\xe6\x9c\xac.wav");
    r->audioFile.message = "That file is too short: it needs two seconds or more.";
    r->audioFile.seconds = 30.0;
    r->audioFile.snapshot.levelCount = 400;
    r->audioFile.outputLufs = -20.0f;
    r->reportedLatencySamples = 64;
    r->testFrequencyHz = 997.0f;
    r->testLevelDbfs = -18.0f;
    r->fullPassMs = 812.5;
    r->publication = 42;
    r->passStarted = 1;
    r->preliminary = 1;
    return r;
}

std::vector<unsigned char> wireOf (const BenchResults& r)
{
    const auto block = writeBenchResults (r);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

size_t stringBytes (const BenchResults& r)
{
    size_t total = 0;
    for (const auto& text : stringsOf (r))
        total += text.getNumBytesAsUTF8() + 1;
    return total;
}

/** Where a field lands in the wire form of r. */
size_t wireOffsetOfAudioFileReadings (const BenchResults& r)
{
    return wireOf (r).size() - 16 - 30;
}

/** A record whose every byte outside the strings holds a scrambled pattern
    (so that every field, padding and flag shows in the wire form, not-a-number
    and out-of-range counts included), with a distinct text in every string.
*/
std::unique_ptr<BenchResults> makePatternedRecord()
{
    auto r = std::make_unique<BenchResults>();
    auto* bytes = reinterpret_cast<unsigned char*> (static_cast<void*> (r.get()));
    const auto strings = stringOffsets();
    std::uint32_t state = 12345;

    for (size_t i = 0; i < recordSize; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const bool inString = std::any_of (strings.begin(), strings.end(),
                                           [i] (size_t at) { return i >= at && i < at + 8; });
        if (! inString)
            bytes[i] = (unsigned char) (state >> 24);
    }

    r->settingSweep.parameterName = juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f"
                                                            "e");
    for (int i = 0; i < 17; ++i)
        r->settingSweep.valueTexts[i] = "step " + juce::String (i * 7);
    r->audioFile.fileName = "take 1.wav";
    r->audioFile.message = "a message";
    return r;
}

/** An input kept from the bench record's fuzz target. */
std::vector<unsigned char> keptInput (const char* name)
{
    juce::MemoryBlock bytes;
    juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("fuzz/regressions/bench_results").getChildFile (name).loadFileAsData (bytes);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    return { data, data + bytes.getSize() };
}

/** FNV-1a over a byte range: a fingerprint that pins the wire form. */
std::uint64_t fingerprint (const std::vector<unsigned char>& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (auto b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}
} // namespace

//==============================================================================
TEST (BenchResults, FreshRecordHoldsTheInitialValuesAndZerosElsewhere)
{
    struct Initial
    {
        size_t offset;
        float value;
    };

    const Initial initials[] = {
        { 5536, -120.0f },
        { 21928, 1.0f },
        { 25712, 1.0f },
        { 25720, -120.0f },
        { 25724, -120.0f },
        { 25784, -160.0f },
        { 25792, -160.0f },
        { 26772, -120.0f },
        { 26776, -120.0f },
        { 26780, -160.0f },
        { 26792, -160.0f },
        { 26796, -160.0f },
        { 26804, -32.0f },
        { 26808, -12.0f },
        { 26820, -1.0f },
        { 26824, -1.0f },
        { 26828, -1.0f },
        { 26832, -1.0f },
        { 26836, -1.0f },
        { 53264, -32.0f },
        { 53268, -12.0f },
        { 53460, -1.0f },
        { 53464, -1.0f },
        { 59480, -12.0f },
        { 116140, -12.0f },
        { 183348, 1.0f },
        { 194152, -120.0f },
        { 210544, 1.0f },
        { 214328, 1.0f },
        { 214336, -120.0f },
        { 214340, -120.0f },
        { 214400, -160.0f },
        { 214408, -160.0f },
        { 215384, -120.0f },
        { 215388, -120.0f },
        { 215396, 1000.0f },
        { 215400, -12.0f },
    };

    std::vector<unsigned char> expected (recordSize, 0);
    for (const auto& i : initials)
        std::memcpy (expected.data() + i.offset, &i.value, 4);

    const std::int32_t noParameter = -1;
    std::memcpy (expected.data() + 62520, &noParameter, 4);

    // Built over memory full of other bytes, and without the zero-filling of
    // value-initialisation (make_unique<BenchResults>() zero-fills first), so
    // that a field or padding the record leaves unset shows here.
    struct Storage
    {
        Storage() : bytes (::operator new (sizeof (BenchResults), std::align_val_t (alignof (BenchResults))))
        {
            std::memset (bytes, 0xa5, sizeof (BenchResults));
            asm volatile(""
                         :
                         : "r"(bytes)
                         : "memory"); // the bytes are written before the record is built
            record = new (bytes) BenchResults;
        }

        ~Storage()
        {
            record->~BenchResults();
            ::operator delete (bytes, std::align_val_t (alignof (BenchResults)));
        }

        void* bytes;
        BenchResults* record;
    };

    for (const bool overGarbage : { false, true })
    {
        SCOPED_TRACE (overGarbage ? "default-initialised over other bytes" : "value-initialised");
        Storage storage;
        const auto valueInitialised = std::make_unique<BenchResults>();
        const auto& fresh = overGarbage ? *storage.record : *valueInitialised;
        const auto image = imageOf (fresh);

        for (size_t i = 0; i < recordSize; ++i)
            ASSERT_EQ (image[i], expected[i]) << "byte " << i;

        for (const auto& text : stringsOf (fresh))
            EXPECT_TRUE (text.isEmpty());

        EXPECT_EQ (std::memcmp (&fresh.snapshot, &fresh.audioFile.snapshot, sizeof (AnalysisSnapshot)), 0);
    }
}

TEST (BenchResults, CopyTakesEveryByteAndEveryString)
{
    auto source = makeFilledRecord();
    auto copy = std::make_unique<BenchResults>();
    *copy = *source;
    expectSameRecord (*copy, *source);

    const auto constructed = std::make_unique<BenchResults> (*source);
    expectSameRecord (*constructed, *source);

    // The copy owns its strings: changing the source leaves it alone.
    source->settingSweep.valueTexts[3] = "changed";
    EXPECT_EQ (copy->settingSweep.valueTexts[3], juce::String (3) + juce::String::fromUTF8 (" \xc2\xb5s"));

    auto& self = *copy;
    self = *copy;
    EXPECT_EQ (copy->audioFile.fileName, source->audioFile.fileName);
}

//==============================================================================
TEST (BenchResults, WireFormHasItsHeaderAndExactLength)
{
    for (const auto& record : { std::make_unique<BenchResults>(), makeFilledRecord() })
    {
        const auto wire = wireOf (*record);
        ASSERT_EQ (wire.size(), 215260 + stringBytes (*record));
        EXPECT_EQ (std::memcmp (wire.data(), "VXAM", 4), 0);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (wire.data() + 4), 7u);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (wire.data() + 8), 0x6BD8E5C6u);
    }

    // An empty string still takes its terminating zero.
    auto fresh = std::make_unique<BenchResults>();
    EXPECT_EQ (wireOf (*fresh).size(), 215260u + 20u);
}

TEST (BenchResults, RecordsRoundTripThroughTheWireForm)
{
    for (const auto& record : { std::make_unique<BenchResults>(), makeFilledRecord() })
    {
        const auto wire = wireOf (*record);
        auto back = makeFilledRecord();
        back->settingSweep.valueTexts[16] = "stale";

        ASSERT_TRUE (readBenchResults (wire.data(), wire.size(), *back));
        expectSameRecord (*back, *record);
    }
}

TEST (BenchResults, WireFormAndSafeReadingArePinned)
{
    // The wire form is read by the other side of the bench link, which may be
    // another build: these fingerprints change only with a deliberate change
    // of the format (and then with BenchResults::layout).
    const auto record = makePatternedRecord();
    const auto wire = wireOf (*record);
    EXPECT_EQ (wire.size(), 215260u + stringBytes (*record));
    EXPECT_EQ (fingerprint (wire), 14657540825269292053ull);

    auto back = std::make_unique<BenchResults>();
    ASSERT_TRUE (readBenchResults (wire.data(), wire.size(), *back));
    EXPECT_EQ (stringsOf (*back), stringsOf (*record));
    EXPECT_EQ (fingerprint (imageOf (*back)), 11660660982328858403ull);

    // Reading made every count and number safe; another trip changes nothing more.
    const auto again = wireOf (*back);
    auto twice = std::make_unique<BenchResults>();
    ASSERT_TRUE (readBenchResults (again.data(), again.size(), *twice));
    expectSameRecord (*twice, *back);
}

TEST (BenchResults, ReaderRefusesAnythingButAWholeExactRecord)
{
    const auto record = makeFilledRecord();
    const auto wire = wireOf (*record);
    const auto tailStart = wire.size() - 30;

    auto withVersion = [&] (std::uint32_t version) {
        auto bytes = wire;
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (4 + i)] = (unsigned char) (version >> (8 * i));
        return bytes;
    };

    auto cut = [&] (size_t length) { return std::vector<unsigned char> (wire.begin(), wire.begin() + (long) length); };

    auto extra = wire;
    extra.push_back (0);

    auto badMagic = wire;
    badMagic[0] = 'W';

    auto badLayout = wire;
    badLayout[8] ^= 1;

    // A string whose terminator is missing: the payload ends inside the last string.
    auto fresh = std::make_unique<BenchResults>();
    fresh->audioFile.message = "no terminator";
    auto unterminated = wireOf (*fresh);
    const auto messageEnd = unterminated.size() - 30 - 16 - 26760 - 8 - 1;
    unterminated.resize (messageEnd);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        RecordRefusal refusedBy; // the check that must refuse it, and no earlier one
    };

    using enum RecordRefusal;
    const Case cases[] = {
        { "version 6", withVersion (6), wrongVersion },
        { "wrong magic", badMagic, wrongMagic },
        { "wrong layout value", badLayout, wrongLayout },
        { "one byte too many", extra, bytesLeftOver },
        { "empty", {}, cutShort },
        { "short header", cut (10), cutShort },
        { "cut inside the snapshot", cut (12 + 26759), cutShort },
        { "cut inside a raw block", cut (12 + 26760 + 1 + 32 + 1 + 100), cutShort },
        { "cut after the last raw block", cut (wireOffsetOfAudioFileReadings (*record)), cutShort },
        { "cut inside the tail", cut (tailStart + 10), cutShort },
        { "missing the last byte", cut (wire.size() - 1), cutShort },
        { "unterminated string", unterminated, textUnterminated },
        // The default record with the sweep's parameter name as the bytes F0 C2
        // (made in the layout of the day: tests/fuzz/regressions/README.md).
        { "the kept record whose text is not UTF-8", keptInput ("bench-results-text-not-utf8.bin"), textNotUtf8 },
    };

    for (const auto& c : cases)
    {
        auto out = std::make_unique<BenchResults>();
        out->publication = 77;
        out->audioFile.fileName = "kept";

        EXPECT_EQ (readBenchResultsChecked (c.bytes.data(), c.bytes.size(), *out), c.refusedBy)
            << c.name << ": kept to be refused for \"" << describeRecordRefusal (c.refusedBy) << "\"; the reader's answer: \""
            << describeRecordRefusal (readBenchResultsChecked (c.bytes.data(), c.bytes.size(), *out)) << "\"";
        EXPECT_FALSE (readBenchResults (c.bytes.data(), c.bytes.size(), *out)) << c.name;
        EXPECT_EQ (out->publication, 77) << c.name;
        EXPECT_EQ (out->audioFile.fileName, "kept") << c.name;
        EXPECT_EQ (out->measured, 0) << c.name;
    }

    auto out = std::make_unique<BenchResults>();
    EXPECT_FALSE (readBenchResults (nullptr, 100, *out));
}

TEST (BenchResults, TextsThatAreNotUtf8AreWrittenAsTheReaderTakesThem)
{
    // A string holds whatever bytes it was made from (a file name, a plug-in's
    // parameter name). Written with the framework's byte count, which stops
    // early at some malformed bytes, such a text lost its terminator and the
    // record was refused or read back changed. The same bytes on the wire as
    // they are (from another process) are refused: the framework counts and
    // decodes such text wrongly further on.
    struct Case
    {
        const char* name;
        std::string bytes, written;
    };

    const std::string replacement = "\xef\xbf\xbd";

    for (const auto& c : { Case { "a four-byte lead cut short", "\xf0\xc2", replacement + replacement },
                           Case { "an overlong zero", "a\xc0\x80z", "a" + replacement + replacement + "z" },
                           Case { "a surrogate", "\xed\xa0\x80!", replacement + replacement + replacement + "!" },
                           Case { "a stray continuation", "\xc3\xa9\xa9", "\xc3\xa9" + replacement },
                           Case { "an overlong zero alone", "\xc0\x80", replacement + replacement } })
    {
        SCOPED_TRACE (c.name);

        for (const auto& field : { std::function<juce::String&(BenchResults&)> (
                                       [] (BenchResults& r) -> juce::String& { return r.settingSweep.parameterName; }),
                                   std::function<juce::String&(BenchResults&)> (
                                       [] (BenchResults& r) -> juce::String& { return r.audioFile.message; }) })
        {
            const auto raw = test::wireWithRawText (*makeFilledRecord(), field, c.bytes);
            ASSERT_FALSE (raw.isEmpty());
            auto out = std::make_unique<BenchResults>();
            EXPECT_EQ (readBenchResultsChecked (raw.getData(), raw.getSize(), *out), RecordRefusal::textNotUtf8)
                << "the bytes as they are on the wire";
        }

        const auto text = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());
        auto record = makeFilledRecord();
        record->settingSweep.parameterName = text;
        record->audioFile.fileName = text;

        const auto wire = wireOf (*record);
        auto back = std::make_unique<BenchResults>();
        ASSERT_TRUE (readBenchResults (wire.data(), wire.size(), *back));
        EXPECT_EQ (back->settingSweep.parameterName, juce::String::fromUTF8 (c.written.data(), (int) c.written.size()));
        EXPECT_EQ (back->audioFile.fileName, back->settingSweep.parameterName);
        EXPECT_EQ (back->audioFile.message, record->audioFile.message);
        EXPECT_TRUE (wireOf (*back) == wire) << "written again, the record changed";
    }
}

TEST (BenchResults, AcceptedRecordsHaveTheirCountsClampedAndNumbersMadeFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    auto r = std::make_unique<BenchResults>();
    r->snapshot.waveCount = 1 << 30;
    r->snapshot.levelCount = -5;
    r->snapshot.waveScale = 0.0f;
    r->snapshot.magnitudeDb[3] = nan;
    r->audioFile.snapshot.levelCount = 401;
    r->stepResponse.pointCount = 3301;
    r->sidechainKey.pointCount = 99999;
    r->distortionSweep.count = 49;
    r->distortionSweep.done = 100;
    r->levelMap.count = 32;
    r->levelMap.done = -1;
    r->settingSweep.parameterIndex = -7;
    r->settingSweep.stepCount = 18;
    r->settingSweep.stepsDone = 40;
    r->settingSweep.responseDb[2][5] = -inf;
    r->fineSpectrum.binCount = 8194;
    r->fineSpectrum.binWidthHz = inf;
    r->hammerstein.order = 8;
    r->reverb.spanSeconds = nan;
    r->performance.count = 17;
    r->levelChangeDb = nan;
    r->outputLufs = inf;
    r->fullPassMs = std::numeric_limits<double>::quiet_NaN();

    const auto wire = wireOf (*r);
    auto out = std::make_unique<BenchResults>();
    ASSERT_TRUE (readBenchResults (wire.data(), wire.size(), *out));

    EXPECT_EQ (out->snapshot.waveCount, 2048);
    EXPECT_EQ (out->snapshot.levelCount, 0);
    EXPECT_EQ (out->snapshot.waveScale, 1.0f);
    EXPECT_EQ (out->snapshot.magnitudeDb[3], 0.0f);
    EXPECT_EQ (out->audioFile.snapshot.levelCount, 400);
    EXPECT_EQ (out->stepResponse.pointCount, 3300);
    EXPECT_EQ (out->sidechainKey.pointCount, 1500);
    EXPECT_EQ (out->distortionSweep.count, 48);
    EXPECT_EQ (out->distortionSweep.done, 48);
    EXPECT_EQ (out->levelMap.count, 31);
    EXPECT_EQ (out->levelMap.done, 0);
    EXPECT_EQ (out->settingSweep.parameterIndex, -1);
    EXPECT_EQ (out->settingSweep.stepCount, 17);
    EXPECT_EQ (out->settingSweep.stepsDone, 17);
    EXPECT_EQ (out->settingSweep.responseDb[2][5], 0.0f);
    EXPECT_EQ (out->fineSpectrum.binCount, 8193);
    EXPECT_EQ (out->fineSpectrum.binWidthHz, 0.0f);
    EXPECT_EQ (out->hammerstein.order, 7);
    EXPECT_EQ (out->reverb.spanSeconds, 1.0f);
    EXPECT_EQ (out->performance.count, 16);
    EXPECT_EQ (out->levelChangeDb, 0.0f);
    EXPECT_EQ (out->outputLufs, -120.0f);
    EXPECT_EQ (out->fullPassMs, 0.0);
}

} // namespace vesperine
