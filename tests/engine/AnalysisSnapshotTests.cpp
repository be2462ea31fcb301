/*
 * Pins the byte image of AnalysisSnapshot: its size, where its non-zero defaults lie, and that its
 * padding is zero. One table of offsets builds the expected image, and a second test reads the
 * same defaults by field name, so a moved field and a changed default show up separately. The last
 * test sends a filled snapshot through writeBenchResults and readBenchResults, then through
 * assignment, and compares raw bytes.
 */
#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace vesperine
{
namespace
{

struct NonZeroInitial
{
    std::size_t offset;
    float value;
    const char* name;
};

// The fields whose initial value is not zero; every other byte, padding
// included, starts as zero.
constexpr std::array<NonZeroInitial, 7> nonZeroInitials { {
    { 5536, -120.0f, "nonlinearDb" },
    { 21928, 1.0f, "waveScale" },
    { 25712, 1.0f, "levelSlope" },
    { 25720, -120.0f, "evenDb" },
    { 25724, -120.0f, "oddDb" },
    { 25784, -160.0f, "noiseFloorDb" },
    { 25792, -160.0f, "aliasingDb" },
} };

// Copies the whole object, padding included, so comparing two results is stricter than comparing
// field by field.
std::vector<unsigned char> bytesOf (const AnalysisSnapshot& snapshot)
{
    std::vector<unsigned char> bytes (sizeof (AnalysisSnapshot));
    std::memcpy (bytes.data(), &snapshot, bytes.size());
    return bytes;
}

TEST (AnalysisSnapshot, DefaultBytesAreTheInitialValuesAndZeroElsewhere)
{
    // 26760 is the full size in bytes, so adding or resizing a field can fail here even when its
    // default is zero.
    std::vector<unsigned char> expected (26760, 0);

    for (const auto& field : nonZeroInitials)
        std::memcpy (expected.data() + field.offset, &field.value, sizeof (float));

    const AnalysisSnapshot snapshot;
    const auto actual = bytesOf (snapshot);

    // Must stop here on a mismatch, because the loop below indexes expected by the size of actual.
    ASSERT_EQ (actual.size(), expected.size());

    // The first differing index leads back to the table: bytes 25720 to 25723, for example, belong
    // to evenDb.
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "byte " << i;
}

TEST (AnalysisSnapshot, DefaultFieldsReadTheirInitialValues)
{
    const AnalysisSnapshot s;

    EXPECT_EQ (s.nonlinearDb, -120.0f);
    EXPECT_EQ (s.waveScale, 1.0f);
    EXPECT_EQ (s.levelSlope, 1.0f);
    EXPECT_EQ (s.evenDb, -120.0f);
    EXPECT_EQ (s.oddDb, -120.0f);
    EXPECT_EQ (s.noiseFloorDb, -160.0f);
    EXPECT_EQ (s.aliasingDb, -160.0f);

    for (auto flag : { s.latencyFound, s.polarityInverted, s.levelSlopeValid, s.evenOddValid,
                       s.probeOn, s.harmonicsValid, s.spectrumValid })
        EXPECT_EQ (flag, 0);

    EXPECT_EQ (s.waveCount, 0);
    EXPECT_EQ (s.levelCount, 0);
}

TEST (AnalysisSnapshot, TheBenchLinkAndAssignmentKeepEveryByte)
{
    // A filled snapshot comes back byte for byte through the record's wire form, as the bench link
    // sends it, and through assignment, as the analyser publishes it;
    // assigning a default one restores the initial bytes.
    auto record = std::make_unique<BenchResults>();
    // A reference into the record, so the values set below are what writeBenchResults receives.
    auto& filled = record->snapshot;
    filled.latencyFound = 1;
    filled.latencySamples = 123.25f;
    filled.latencyConfidence = 17.5f;
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        // Steps of 0.25 and 0.125 are exact in a float; i = 4 gives -4.0 and 0.5.
        filled.spectrumDb[i] = -3.0f - 0.25f * (float) i;
        filled.magnitudeDb[i] = 0.125f * (float) i;
    }
    filled.harmonicDb[9] = -42.0f;
    filled.spectrumValid = 1;

    const auto block = writeBenchResults (*record);
    auto back = std::make_unique<BenchResults>();
    ASSERT_TRUE (readBenchResults (block.getData(), block.getSize(), *back));
    EXPECT_EQ (bytesOf (back->snapshot), bytesOf (filled));

    AnalysisSnapshot assigned;
    assigned = filled;
    EXPECT_EQ (bytesOf (assigned), bytesOf (filled));

    assigned = AnalysisSnapshot();
    EXPECT_EQ (bytesOf (assigned), bytesOf (AnalysisSnapshot()));
}

} // namespace
} // namespace vesperine
