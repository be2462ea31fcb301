// The text exports byte for byte: the curves CSV, the FRD file and the three
// per-view CSV files, their line ends, headers and decimals.

#include "ExportTestSupport.h"

#include "results/CurveExports.h"
#include "results/ViewCsvExports.h"

#include <limits>

namespace vesperine::test
{
namespace
{

//==============================================================================
struct CurveSet
{
    // Makes one curve of each kind with known gaps. The current curve has only its first and last
    // points valid, the chain's has every third, and the stored one has none, so that empty cells
    // and left-out lines can be told apart.
    CurveSet()
    {
        snapshot->magnitudeDb[0] = -3.5f;
        snapshot->phaseDeg[0] = 12.25f;
        snapshot->pointValid[0] = 1;
        // A value without an exact decimal form, to show how many places each format writes: 0.333
        // in the CSV and 0.3333 in the FRD. The phase is not set and comes out as 0.
        snapshot->magnitudeDb[239] = 1.0f / 3.0f;
        snapshot->pointValid[239] = 1;
        // Quotes and a comma in the name make the header prove its quoting: the name must stay in
        // one cell, with its quotes doubled.
        chain.push_back (rampCurve ("Say \"hi\", ok", 3));
        stored.push_back (rampCurve ("Never", 0));
    }

    // The order is fixed: the current curve, then the chain, then the stored ones, and the tests
    // index by it. A CurveRef holds plain pointers to its points, so the CurveSet has to outlive
    // the list.
    std::vector<CurveRef> curves() const { return collectCurves (*snapshot, chain, stored); }

    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
    std::vector<StoredCurve> chain, stored;
};

TEST (CurvesCsv, HeaderRowsAndEmptyCells)
{
    CurveSet set;
    auto curves = set.curves();
    // A null phase pointer is allowed. The curve keeps its phase column, whose cells stay empty,
    // so all rows have the same number of cells.
    curves.push_back ({ "No phase", set.chain[0].magnitudeDb.data(), nullptr, set.chain[0].pointValid.data() });

    const auto text = curvesCsvText (curves);
    const auto lines = linesOf (text);

    // One header and 240 points. Points that are not valid still get a row in the CSV, with their
    // frequency and empty cells.
    ASSERT_EQ (lines.size(), 241);
    EXPECT_EQ (lines[0], "frequency_hz,\"Current magnitude_db\",\"Current phase_deg\","
                         "\"Say \"\"hi\"\", ok magnitude_db\",\"Say \"\"hi\"\", ok phase_deg\","
                         "\"Never magnitude_db\",\"Never phase_deg\","
                         "\"No phase magnitude_db\",\"No phase phase_deg\"");
    EXPECT_EQ (lines[1], "20.00,-3.500,12.25,-12.000,-180.00,,,-12.000,");
    EXPECT_EQ (lines[2], "20.59,,,,,,,,");
    // The fourth line is point 3, the chain's next valid one. The ramp starts at −12 dB and −180
    // degrees and rises by 0.1 dB and 7 degrees per point, which gives −11.7 and −159.
    EXPECT_EQ (lines[4], "21.81,,,-11.700,-159.00,,,-11.700,");
    EXPECT_EQ (lines[240], "20000.00,0.333,0.00,,,,,,");

    expectGolden ("curves.csv", written (text));
}

TEST (CurvesCsv, OnlyTheCurrentCurveGivesThreeCellsPerRow)
{
    auto snapshot = std::make_unique<AnalysisSnapshot>();
    const auto lines = linesOf (curvesCsvText (collectCurves (*snapshot, {}, {})));

    ASSERT_EQ (lines.size(), 241);
    EXPECT_EQ (lines[0], "frequency_hz,\"Current magnitude_db\",\"Current phase_deg\"");

    // A fresh snapshot has no valid point, so each row ends in two empty cells. The loop starts at
    // 1 to pass over the header.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].endsWith (",,")) << lines[i];
}

TEST (FrdFile, CommentLinesPointsAndDecimals)
{
    CurveSet set;
    const auto curves = set.curves();

    // Unlike the CSV, the FRD leaves invalid points out altogether: two comment lines and the two
    // valid points make four.
    const auto current = linesOf (frdText (curves[0], "Drive", "test bench"));
    ASSERT_EQ (current.size(), 4);
    EXPECT_EQ (current[0], "* Vesperine: Drive (test bench)");
    EXPECT_EQ (current[1], "* Frequency (Hz), magnitude (dB), phase (degrees)");
    EXPECT_EQ (current[2], "20.000 -3.5000 12.250");
    EXPECT_EQ (current[3], "20000.000 0.3333 0.000");

    EXPECT_EQ (linesOf (frdText (curves[2], "Never", "live")).size(), 2);

    // The FRD has no empty cell to offer, so a missing phase is written as 0 and the point is
    // kept.
    const CurveRef noPhase { "x", set.chain[0].magnitudeDb.data(), nullptr, set.chain[0].pointValid.data() };
    EXPECT_EQ (linesOf (frdText (noPhase, "x", "live"))[2], "20.000 -12.0000 0.000");

    // Without a magnitude there is nothing to write for a point, and just the two comment lines
    // remain.
    const CurveRef noMagnitude { "x", nullptr, set.chain[0].phaseDeg.data(), set.chain[0].pointValid.data() };
    EXPECT_EQ (linesOf (frdText (noMagnitude, "x", "live")).size(), 2);

    expectGolden ("curve.frd", written (frdText (curves[1], curves[1].name, "audio file")));
}

TEST (CurveExports, NeitherWriterWritesANonFiniteNumberOrALineBreakWhateverItIsHanded)
{
    // Every point valid, some holding numbers that are not, and names that would
    // break a row or end the FRD's comment line.
    auto damaged = rampCurve ("Two\r\nlines\x01", 1);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Hits points 0, 3, 6 up to 237, which is 80 of 240. Even indices get a NaN and odd ones an
    // infinity, so both kinds are covered.
    for (int i = 0; i < StoredCurve::numPoints; i += 3)
        damaged.magnitudeDb[(size_t) i] = i % 2 == 0 ? nan : inf;

    // Points 1 and 239 are not multiples of 3, so these two phases spoil two further points whose
    // magnitudes are fine. All damage has to be done before the curve is copied into stored.
    damaged.phaseDeg[1] = -inf;
    damaged.phaseDeg[239] = nan;

    auto snapshot = std::make_unique<AnalysisSnapshot>();
    const std::vector<StoredCurve> stored { damaged };
    const auto curves = collectCurves (*snapshot, {}, stored);

    const auto csv = curvesCsvText (curves);
    // Five columns: the frequency and two for each of the two curves.
    expectPlainCurvesCsv (csv, 5);
    EXPECT_EQ (linesOf (csv)[0], "frequency_hz,\"Current magnitude_db\",\"Current phase_deg\","
                                 "\"Twolines magnitude_db\",\"Twolines phase_deg\"");
    EXPECT_TRUE (linesOf (csv)[2].endsWith (",,")) << "a point with a phase that is not finite is left out whole";
    EXPECT_TRUE (linesOf (csv)[3].endsWith (",-11.800,-166.00"));

    // Besides the plain line feed and carriage return, the title ends in the UTF-8 bytes of
    // U+2028, a line separator that some readers also break at. All three are dropped, not
    // replaced by a space.
    const auto frd = frdText (curves[1], juce::String::fromUTF8 ("Drive\n20 0 0\xe2\x80\xa8"), "live\r");
    expectPlainFrd (frd);
    EXPECT_EQ (linesOf (frd)[0], "* Vesperine: Drive20 0 0 (live)");
    // Two comment lines plus 240 points, less the 80 with a damaged magnitude and the two with a
    // damaged phase: 160 lines.
    EXPECT_EQ (linesOf (frd).size(), 2 + 240 - 80 - 1 - 1);
}

TEST (ExportText, Utf8WithoutMarkAndEveryLineEndedByCrLf)
{
    // The literal is split after \x92 because a hex escape takes in all hex digits that follow,
    // and b is one. The text mixes bare line feeds with one CR LF, which must not end up with a
    // second carriage return.
    const auto bytes = exportTextBytes (juce::String::fromUTF8 ("a\xe2\x88\x92"
                                                                "b\nc\r\nd\n"));
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("a\xe2\x88\x92"
                                                         "b\r\nc\r\nd\r\n"));
    // A byte order mark would come before the first letter.
    EXPECT_EQ ((unsigned char) bytes[0], 'a');
}

//==============================================================================
std::unique_ptr<BenchResults> viewRecord()
{
    // Each figure here is picked for the digits or the gap it leaves in an export. The golden
    // files and the expected lines depend on these values, so a change here has to be followed
    // there.
    auto record = std::make_unique<BenchResults>();
    auto& reverb = record->reverb;
    reverb.valid = 1;
    reverb.spanSeconds = 1.5f;
    reverb.preDelayMs = 12.34f;
    reverb.c80Db = -1.255f;
    reverb.rt60MidSeconds = 0.8125f;
    reverb.edtMidSeconds = 0.75f;

    for (int k = 0; k < ReverbResult::numTimePoints; ++k)
    {
        // Subtracting from 0 keeps the first point at plain zero; a negative factor times 0 would
        // give −0, which can print with its sign.
        reverb.energyDb[k] = 0.0f - 0.1f * (float) k;
        reverb.decayDb[k] = 0.0f - 0.05f * (float) k;
    }

    for (int b = 0; b < ReverbResult::numBands; ++b)
    {
        reverb.octaveHz[b] = 31.25f * (float) (1 << b);
        reverb.rt60Seconds[b] = 0.5f + 0.1f * (float) b;
        reverb.edtSeconds[b] = 0.4f + 0.1f * (float) b;
        // Leaves one RT60 out at 125 Hz and one EDT at 250 Hz, to show that either cell can be
        // empty without the other.
        reverb.rt60Valid[b] = b != 2;
        reverb.edtValid[b] = b != 3;
    }

    auto& h = record->hammerstein;
    h.valid = 1;
    h.order = 5;
    h.sweepLevelDbfs = -12.0f;

    for (int k = 0; k < HammersteinResult::maxOrder; ++k)
        for (int i = 0; i < HammersteinResult::numPoints; ++i)
        {
            h.curveDb[k][i] = -20.0f * (float) k - (float) i / 100.0f;
            // The harmonics are valid at even points and the kernels wherever i % 3 is not 1.
            // Point 1 therefore has neither, and point 239 has kernels only.
            h.curveValid[k][i] = i % 2 == 0;

            for (int g = 0; g < HammersteinResult::maxOrder; ++g)
            {
                // The value tells where it came from: tens for the model order less one, units for
                // the kernel. A model of order 2 reads 10 and 11 at the first point.
                h.kernelDb[k][g][i] = (float) (k * 10 + g) + (float) i / 1000.0f;
                h.kernelValid[k][g][i] = i % 3 != 1;
            }
        }

    auto& p = record->performance;
    p.valid = 1;
    p.count = 3;

    for (int r = 0; r < 3; ++r)
    {
        p.blockSize[r] = 32 << r;
        p.medianMs[r] = 0.012345f * (float) (r + 1);
        p.slowestMs[r] = 0.05f * (float) (r + 1);
    }

    p.shareOfBlock[0] = 0.0123f;
    p.shareOfBlock[1] = 0.5f;
    p.shareOfBlock[2] = 1.25f;
    return record;
}

TEST (ImpulseResponseCsv, TwoTablesAndTheirCells)
{
    auto record = viewRecord();
    auto text = impulseResponseCsvText (record->reverb);
    auto lines = linesOf (text);

    // A title, a header, ten bands, an empty line, a second header and 600 time points.
    ASSERT_EQ (lines.size(), 614);
    EXPECT_EQ (lines[0], "# Vesperine impulse response: pre-delay 12.3 ms, C80 -1.25 dB");
    EXPECT_EQ (lines[1], "octave_hz,rt60_s,edt_s");
    EXPECT_EQ (lines[2], "31.2,0.500,0.400");
    EXPECT_EQ (lines[4], "125.0,,0.600");
    EXPECT_EQ (lines[5], "250.0,0.800,");
    EXPECT_EQ (lines[12], "");
    EXPECT_EQ (lines[13], "time_s,energy_db,decay_db");
    EXPECT_EQ (lines[14], "0.00000,0.00,0.00");
    // The time step is 1.5 s / 600 = 2.5 ms, so point 599 lies one step before the end of the
    // span.
    EXPECT_EQ (lines[613], "1.49750,-59.90,-29.95");

    // The mid-band figures were in the record all along; this flag is what lets them into the
    // title.
    record->reverb.midValid = 1;
    text = impulseResponseCsvText (record->reverb);
    EXPECT_EQ (linesOf (text)[0], "# Vesperine impulse response: pre-delay 12.3 ms, C80 -1.25 dB, "
                                  "RT60 0.812 s and EDT 0.750 s at 500 Hz to 1 kHz");
    expectGolden ("impulse response.csv", written (text));

    // No EDT accepted at 500 Hz or 1 kHz: the EDT is left out, not written as 0 s.
    record->reverb.edtValid[4] = record->reverb.edtValid[5] = 0;
    record->reverb.edtMidSeconds = 0.0f;
    EXPECT_EQ (linesOf (impulseResponseCsvText (record->reverb))[0],
               "# Vesperine impulse response: pre-delay 12.3 ms, C80 -1.25 dB, RT60 0.812 s at 500 Hz to 1 kHz");
}

TEST (HammersteinCsv, ColumnsFollowTheMeasuredAndTheModelOrder)
{
    struct Case
    {
        int measured;
        int setting;
        const char* title;
        const char* header;
    };

    // The model order is the smaller of the measured order and the setting, kept between 2 and 7:
    // 5 and 3 give 3, 1 and 5 give 2, 12 and 9 give 7. The harmonic columns follow the measured
    // order instead, from H2 up to at most H7, and there are none when it is 1.
    const Case cases[] = {
        { 5, 3, "# Vesperine Hammerstein model of order 3, sweep at -12.0 dBFS",
          "frequency_hz,H2_vs_fundamental_db,H3_vs_fundamental_db,H4_vs_fundamental_db,H5_vs_fundamental_db,g1_db,g2_db,g3_db" },
        { 4, 7, "# Vesperine Hammerstein model of order 4, sweep at -12.0 dBFS",
          "frequency_hz,H2_vs_fundamental_db,H3_vs_fundamental_db,H4_vs_fundamental_db,g1_db,g2_db,g3_db,g4_db" },
        { 1, 5, "# Vesperine Hammerstein model of order 2, sweep at -12.0 dBFS", "frequency_hz,g1_db,g2_db" },
        { 12, 9, "# Vesperine Hammerstein model of order 7, sweep at -12.0 dBFS",
          "frequency_hz,H2_vs_fundamental_db,H3_vs_fundamental_db,H4_vs_fundamental_db,H5_vs_fundamental_db,"
          "H6_vs_fundamental_db,H7_vs_fundamental_db,g1_db,g2_db,g3_db,g4_db,g5_db,g6_db,g7_db" },
    };

    auto record = viewRecord();

    for (const auto& c : cases)
    {
        record->hammerstein.order = c.measured;
        const auto lines = linesOf (hammersteinCsvText (record->hammerstein, c.setting));
        ASSERT_EQ (lines.size(), 242) << c.measured;
        EXPECT_EQ (lines[0], c.title) << c.measured;
        EXPECT_EQ (lines[1], c.header) << c.measured;
    }

    record->hammerstein.order = 3;
    const auto text = hammersteinCsvText (record->hammerstein, 2);
    const auto lines = linesOf (text);
    // H2 and H3 come from the measured order of 3, the two kernels from the setting of 2.
    EXPECT_EQ (lines[2], "20.00,-20.00,-40.00,10.00,11.00");
    EXPECT_EQ (lines[3], "20.59,,,,");
    EXPECT_EQ (lines[241], "20000.00,,,10.24,11.24");
    expectGolden ("Hammerstein.csv", written (text));
}

TEST (TimingsCsv, OneRowPerBlockSizeUpToTheArrays)
{
    auto record = viewRecord();
    const auto text = timingsCsvText (record->performance);

    // Lines end in a bare line feed at this stage; exportTextBytes turns them into CR LF. The
    // share is a fraction in the record and a percentage here, and may pass 100.
    EXPECT_EQ (text, "block_size,median_ms,slowest_ms,share_of_block_percent\n"
                     "32,0.01235,0.05000,1.230\n"
                     "64,0.02469,0.10000,50.000\n"
                     "128,0.03703,0.15000,125.000\n");

    record->performance.count = 0;
    EXPECT_EQ (timingsCsvText (record->performance), "block_size,median_ms,slowest_ms,share_of_block_percent\n");

    // A count beyond the arrays must not be read past their end: the rows stop at maxSizes, with
    // the header on top.
    record->performance.count = 40;
    EXPECT_EQ (linesOf (timingsCsvText (record->performance)).size(), 1 + PerformanceResult::maxSizes);

    // Back to the count that text was made with, or the comparisons below would fail. The setting
    // sweep view exports the same timings as the performance view.
    record->performance.count = 3;
    EXPECT_EQ (viewCsvText (MeasurementView::performance, *record, 2), text);
    EXPECT_EQ (viewCsvText (MeasurementView::settingSweep, *record, 2), text);
    EXPECT_EQ (viewCsvText (MeasurementView::reverb, *record, 2), impulseResponseCsvText (record->reverb));
    EXPECT_EQ (viewCsvText (MeasurementView::hammerstein, *record, 2), hammersteinCsvText (record->hammerstein, 2));
}

} // namespace
} // namespace vesperine::test
