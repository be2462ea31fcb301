#include <gtest/gtest.h>

#include "ui/editor/EqFitSearch.h"
#include "results/EqWording.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace vesperine;

namespace
{

/** A shown snapshot whose curve is the response of some bands, every point valid. */
std::unique_ptr<AnalysisSnapshot> snapshotOf (std::vector<EqBand> bands, float levelDb = 0.0f)
{
    EqFit truth;
    truth.levelDb = levelDb;
    truth.bands = std::move (bands);

    auto s = std::make_unique<AnalysisSnapshot>();

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s->magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i));
        s->pointValid[i] = 1;
    }

    return s;
}

double octavesBetween (double a, double b)
{
    return std::abs (std::log2 (a / b));
}

} // namespace

//==============================================================================
TEST (EditorEqFit, FindsTheBandsOfKnownCurves)
{
    const struct
    {
        const char* name;
        std::vector<EqBand> truth;
        std::vector<int> types; ///< the fit's band types, in frequency order
    } cases[] = {
        { "a +6 dB bell at 1 kHz", { { EqBand::bell, 1000.0f, 6.0f, 1.0f } }, { EqBand::bell } },
        { "a second-order high-pass at 80 Hz", { { EqBand::highPass, 80.0f, 0.0f, 0.707f } }, { EqBand::highPass } },
        { "two coincident bells explain no more than one", { { EqBand::bell, 1000.0f, 3.0f, 1.0f }, { EqBand::bell, 1000.0f, 3.0f, 1.0f } }, { EqBand::bell } },
        { "a broad boost of 0.2 dB", { { EqBand::bell, 1000.0f, 0.2f, 0.4f } }, {} },
        { "three bands come back sorted", { { EqBand::highShelf, 6000.0f, 4.0f, 0.707f }, { EqBand::bell, 300.0f, -5.0f, 2.0f }, { EqBand::highPass, 40.0f, 0.0f, 0.707f } }, { EqBand::highPass, EqBand::bell, EqBand::highShelf } },
    };

    for (auto& c : cases)
    {
        auto fit = fitEqBands (*snapshotOf (c.truth), 48000.0);
        ASSERT_TRUE (fit.valid) << c.name;
        ASSERT_EQ (fit.bands.size(), c.types.size()) << c.name << ": " << describeEq (fit);

        for (size_t i = 0; i < fit.bands.size(); ++i)
        {
            EXPECT_EQ (fit.bands[i].type, c.types[i]) << c.name << ": " << describeEq (fit);

            if (i > 0)
            {
                EXPECT_LE (fit.bands[i - 1].frequencyHz, fit.bands[i].frequencyHz) << c.name;
            }
        }
    }

    // Our own expectation of how close the bell comes.
    auto bell = fitEqBands (*snapshotOf ({ { EqBand::bell, 1000.0f, 6.0f, 1.0f } }), 48000.0);
    ASSERT_EQ (bell.bands.size(), 1u);
    EXPECT_LE (octavesBetween (bell.bands[0].frequencyHz, 1000.0), 1.0 / 6.0);
    EXPECT_NEAR (bell.bands[0].gainDb, 6.0, 0.5);
}

TEST (EditorEqFit, FlatCurvesAndUnusableOnes)
{
    // Flat within 0.1 dB: the level is the median and no band is needed.
    auto flat = snapshotOf ({});

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        flat->magnitudeDb[i] = -4.0f + (i % 3 == 0 ? 0.05f : 0.0f);

    auto fit = fitEqBands (*flat, 48000.0);
    EXPECT_TRUE (fit.valid);
    EXPECT_TRUE (fit.bands.empty());
    EXPECT_FLOAT_EQ (fit.levelDb, -4.0f);

    // 47 valid points are too few; the fit stays at the rate it was asked for.
    const struct
    {
        int validPoints;
        double rate;
        bool valid;
        double fitRate;
    } cases[] = { { 47, 44100.0, false, 44100.0 }, { 48, 44100.0, true, 44100.0 }, { 240, 0.0, true, 48000.0 }, { 47, -1.0, false, 48000.0 } };

    for (auto& c : cases)
    {
        auto s = snapshotOf ({ { EqBand::bell, 100.0f, 6.0f, 1.0f } });
        std::fill (s->pointValid + c.validPoints, s->pointValid + AnalysisSnapshot::numCurvePoints, std::uint8_t (0));

        // Points marked invalid hold nothing a fit should read.
        std::fill (s->magnitudeDb + c.validPoints, s->magnitudeDb + AnalysisSnapshot::numCurvePoints, 90.0f);

        auto result = fitEqBands (*s, c.rate);
        EXPECT_EQ (result.valid, c.valid) << c.validPoints << " points at " << c.rate;
        EXPECT_EQ (result.sampleRate, c.fitRate) << c.validPoints << " points at " << c.rate;

        if (! c.valid)
            EXPECT_TRUE (result.bands.empty());
        else
            EXPECT_LT (result.errorDb, 1.0f) << "the invalid points were read";
    }
}

TEST (EditorEqFit, NothingAtOrAboveFortyFivePercentOfTheRateTakesPart)
{
    // Flat up to 19845 Hz (0.45 x 44100), then a cliff: at 44100 the cliff is
    // out of reach and the curve is flat; at 48000 it is in and calls for a band.
    auto s = snapshotOf ({}, -2.0f);

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        if (logGridFrequency (i) >= 0.45 * 44100.0)
            s->magnitudeDb[i] = -40.0f;

    auto at44 = fitEqBands (*s, 44100.0);
    EXPECT_TRUE (at44.valid);
    EXPECT_TRUE (at44.bands.empty()) << describeEq (at44);
    EXPECT_FLOAT_EQ (at44.errorDb, 0.0f);

    auto at48 = fitEqBands (*s, 48000.0);
    EXPECT_FALSE (at48.bands.empty());

    // Candidates stop below 19845 Hz too: a rising top end is met by bands below it.
    auto rising = snapshotOf ({ { EqBand::highShelf, 16000.0f, 12.0f, 0.707f } });
    auto top = fitEqBands (*rising, 44100.0);

    for (auto& band : top.bands)
        EXPECT_LT (band.frequencyHz, 19845.0f) << describeEq (top);
}
