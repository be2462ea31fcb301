/*
 * Checks a three-step chain: turning EQ bands into a response in dB, searching a response for the
 * few bands that explain it, and putting those bands into a sentence. The first tests pin
 * eqResponseAt to hand-worked gains, because the search tests then use it to synthesise their
 * input: Curve samples known bands on the log-frequency grid, fitEq looks for them again, and the
 * result is compared with the bands put in. The description tests skip the search and hand
 * describeEq bands built by fitOf. An error in eqResponseAt can therefore show up in the search
 * tests too, so read the EqResponse results first.
 */
#include <gtest/gtest.h>

#include "engine/dsp/EqFit.h"
#include "results/EqWording.h"

#include <cmath>

using namespace vesperine;

namespace
{

// describeEq writes negative gains with this multi-byte sign, not with an ASCII hyphen, so
// expected sentences with a cut have to be built from it.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

/** A measured curve on the log-frequency axis, every point valid unless cleared. */
struct Curve
{
    float magnitudeDb[logGridPoints] {};
    std::uint8_t pointValid[logGridPoints] {};

    Curve()
    {
        // The member initialisers leave every flag at 0, which means invalid; without this fill a
        // new curve would have no points to fit.
        std::fill (std::begin (pointValid), std::end (pointValid), std::uint8_t (1));
    }

    /** The response of a set of bands at 48 kHz, read on the grid. */
    static Curve of (std::vector<EqBand> bands, float levelDb = 0.0f)
    {
        // The sample rate keeps its default here, so a curve is synthesised at 48 kHz even when it
        // is later fitted at another rate.
        EqFit truth;
        truth.levelDb = levelDb;
        truth.bands = std::move (bands);

        Curve curve;

        for (int i = 0; i < logGridPoints; ++i)
            curve.magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i));

        return curve;
    }

    // Passing another rate changes only what the search assumes; the stored magnitudes stay as
    // they are.
    EqFit fit (double sampleRate = 48000.0) const { return fitEq (magnitudeDb, pointValid, sampleRate); }
};

// Distance between two positive frequencies, the same in either order. For example, 1122 Hz
// against 1000 Hz gives about 1/6 octave, as does 891 Hz.
double octavesBetween (double a, double b)
{
    return std::abs (std::log2 (a / b));
}

// Wraps bands as if a search had found them. The valid flag must be set, since describeEq returns
// an empty string for an invalid fit; level, sample rate and error figures keep their defaults.
EqFit fitOf (std::vector<EqBand> bands)
{
    EqFit fit;
    fit.valid = true;
    fit.bands = std::move (bands);
    return fit;
}

} // namespace

//==============================================================================
TEST (EqResponse, BandsReadTheirGainsWhereTheCookbookPutsThem)
{
    struct Case
    {
        EqBand band;
        double frequencyHz;
        double expectedDb;
        double toleranceDb;
        const char* name;
    };

    // The expected values follow from the filter shapes. A shelf reaches half its gain in dB at
    // its corner, so 5 dB gives 2.5. A pass with Q 0.7071 has that same magnitude at its corner,
    // which is -3.0103 dB. Two octaves below a second-order high-pass the loss is 10 log10 (1 +
    // 4^4), about 24.1 dB, hence the wider tolerance around -24.
    const Case cases[] = {
        { { EqBand::bell, 1000.0f, 6.0f, 1.0f }, 1000.0, 6.0, 1e-4, "bell peak" },
        { { EqBand::bell, 1000.0f, -4.5f, 3.0f }, 1000.0, -4.5, 1e-4, "bell dip" },
        { { EqBand::bell, 1000.0f, 6.0f, 1.0f }, 20.0, 0.0, 0.05, "bell far below" },
        { { EqBand::lowShelf, 200.0f, 5.0f, 0.707f }, 20.0, 5.0, 0.1, "low shelf below" },
        { { EqBand::lowShelf, 200.0f, 5.0f, 0.707f }, 200.0, 2.5, 1e-3, "low shelf half gain at corner" },
        { { EqBand::highShelf, 4000.0f, -3.0f, 0.707f }, 20000.0, -3.0, 0.1, "high shelf above" },
        { { EqBand::highPass, 100.0f, 0.0f, 0.70710678f }, 100.0, -3.0103, 1e-3, "high-pass corner" },
        { { EqBand::highPass, 100.0f, 0.0f, 0.70710678f }, 25.0, -24.0, 0.2, "high-pass two octaves below" },
        { { EqBand::lowPass, 5000.0f, 0.0f, 0.70710678f }, 5000.0, -3.0103, 1e-3, "low-pass corner" },
    };

    for (auto& c : cases)
        EXPECT_NEAR (eqResponseAt (fitOf ({ c.band }), c.frequencyHz), c.expectedDb, c.toleranceDb) << c.name;
}

TEST (EqResponse, LevelAddsAndOutOfRangeBandsAreClampedNotBroken)
{
    auto fit = fitOf ({ { EqBand::bell, 1000.0f, 6.0f, 1.0f } });
    // The level is an offset in dB on top of the bands: 6 dB at the bell's peak less 2 dB gives 4
    // dB.
    fit.levelDb = -2.0f;
    EXPECT_NEAR (eqResponseAt (fit, 1000.0), 4.0, 1e-4);

    // A bell below 5 Hz is evaluated at 5 Hz, a Q below 0.05 at 0.05, a
    // frequency above 0.49 fs at 0.49 fs.
    auto at = [] (EqBand band) { return eqResponseAt (fitOf ({ band }), 8.0); };
    // Exact equality is intended: a clamped band has to be computed from the same parameters as
    // one placed on the limit, not merely come close to it.
    EXPECT_EQ (at ({ EqBand::bell, 1.0f, 6.0f, 1.0f }), at ({ EqBand::bell, 5.0f, 6.0f, 1.0f }));
    EXPECT_EQ (at ({ EqBand::bell, 5.0f, 6.0f, 0.001f }), at ({ EqBand::bell, 5.0f, 6.0f, 0.05f }));

    auto high = [] (float f) { return eqResponseAt (fitOf ({ { EqBand::bell, f, 6.0f, 1.0f } }), 20000.0); };
    // The limit is 23520 Hz at the default 48 kHz. Reading at 20 kHz stays near the clamped bell,
    // where a different limit would change the result.
    EXPECT_EQ (high (90000.0f), high (0.49f * 48000.0f));
    EXPECT_TRUE (std::isfinite (high (90000.0f)));
}

//==============================================================================
TEST (EqFitSearch, FlatCurveGivesItsLevelAndNoBand)
{
    Curve curve;
    std::fill (std::begin (curve.magnitudeDb), std::end (curve.magnitudeDb), 1.5f);

    auto fit = curve.fit();
    EXPECT_TRUE (fit.valid);
    EXPECT_TRUE (fit.bands.empty());
    EXPECT_FLOAT_EQ (fit.levelDb, 1.5f);
    EXPECT_FLOAT_EQ (fit.errorDb, 0.0f);
    // A fit can be valid and still have nothing to describe: without bands the sentence is empty.
    EXPECT_EQ (describeEq (fit), juce::String());
}

TEST (EqFitSearch, TooFewValidPointsGiveAnInvalidFit)
{
    struct Case
    {
        int validFrom;
        int validTo;
        double sampleRate;
        bool valid;
        const char* name;
    };

    // At 12 kHz only points below 5.4 kHz (up to point 193) count.
    const Case cases[] = {
        { 0, 47, 48000.0, false, "47 points" },
        { 0, 48, 48000.0, true, "48 points" },
        { 150, 240, 12000.0, false, "valid points above 0.45 fs do not count" },
        { 0, 239, 0.0, true, "rate 0 fits as 48 kHz" },
    };

    for (auto& c : cases)
    {
        Curve curve;
        std::fill (std::begin (curve.pointValid), std::end (curve.pointValid), std::uint8_t (0));
        // The range is half-open, so 0 to 47 marks 47 points and 0 to 48 marks the 48 that are
        // just enough. In the 12 kHz case, points 150 to 193 are the ones that count, which is 44
        // and thus too few although 90 are marked.
        std::fill (curve.pointValid + c.validFrom, curve.pointValid + c.validTo, std::uint8_t (1));

        auto fit = curve.fit (c.sampleRate);
        EXPECT_EQ (fit.valid, c.valid) << c.name;

        if (! c.valid)
        {
            EXPECT_TRUE (fit.bands.empty()) << c.name;
            EXPECT_EQ (describeEq (fit), juce::String()) << c.name;
        }
        else
        {
            // The fit reports the rate it really used, so the case that passes 0 must read back
            // 48000.
            EXPECT_EQ (fit.sampleRate, 48000.0) << c.name;
        }
    }
}

TEST (EqFitSearch, SixDbBellAtOneKilohertzIsFoundAsOneBell)
{
    auto fit = Curve::of ({ { EqBand::bell, 1000.0f, 6.0f, 1.0f } }).fit();

    ASSERT_TRUE (fit.valid);
    // This has to stop the test on failure, because the next lines read the first band.
    ASSERT_EQ (fit.bands.size(), 1u);
    auto& band = fit.bands[0];
    EXPECT_EQ (band.type, EqBand::bell);
    EXPECT_LE (octavesBetween (band.frequencyHz, 1000.0), 1.0 / 6.0);
    EXPECT_NEAR (band.gainDb, 6.0, 0.5);
    EXPECT_LT (fit.errorDb, 0.1f);

    // A fit a hair below 1 kHz is written in Hz, rounded to a multiple of 5.
    juce::String frequencyText (band.frequencyHz < 1000.0f ? "1000 Hz" : "1.0 kHz");
    EXPECT_EQ (describeEq (fit), "Like a +6.0 dB bell at " + frequencyText + " (Q 1.0).");
}

TEST (EqFitSearch, FindsPassesAndShelvesOfTheirOwnKind)
{
    struct Case
    {
        EqBand truth;
        double octaveTolerance;
        const char* name;
    };

    const Case cases[] = {
        { { EqBand::lowPass, 8000.0f, 0.0f, 0.707f }, 1.0 / 6.0, "low-pass at 8 kHz" },
        { { EqBand::highPass, 80.0f, 0.0f, 0.707f }, 1.0 / 6.0, "high-pass at 80 Hz" },
        { { EqBand::highShelf, 3000.0f, 4.0f, 0.707f }, 1.0 / 3.0, "high shelf at 3 kHz" },
    };

    for (auto& c : cases)
    {
        auto fit = Curve::of ({ c.truth }).fit();
        ASSERT_TRUE (fit.valid) << c.name;

        // Looks for the kind of band, not for an exact count: the search may add small bands
        // beside it. The iterator must be checked against the end before it is dereferenced.
        auto match = std::find_if (fit.bands.begin(), fit.bands.end(),
                                   [&] (const EqBand& b) { return b.type == c.truth.type; });
        ASSERT_NE (match, fit.bands.end()) << c.name << ": " << describeEq (fit);
        // A third of an octave lets the 3 kHz shelf land between about 2.4 and 3.8 kHz; the passes
        // are held to a sixth.
        EXPECT_LE (octavesBetween (match->frequencyHz, c.truth.frequencyHz), c.octaveTolerance) << c.name;
        EXPECT_LT (fit.errorDb, 0.3f) << c.name;
    }
}

TEST (EqFitSearch, AFitThatStaysFarFromTheResponseNamesNoBands)
{
    // Four low-pass sections at 1 kHz (48 dB/oct, -3 dB near 700 Hz): no
    // single band of the fit is that steep, and where its five bands stay
    // far away the sentence says so instead of naming bands that are not there.
    auto curve = Curve::of ({ { EqBand::lowPass, 1000.0f, 0.0f, 0.707f }, { EqBand::lowPass, 1000.0f, 0.0f, 0.707f }, { EqBand::lowPass, 1000.0f, 0.0f, 0.707f }, { EqBand::lowPass, 1000.0f, 0.0f, 0.707f } });

    // As measured: nothing below -100 dB stands out of the noise.
    for (int i = 0; i < logGridPoints; ++i)
        curve.pointValid[i] = curve.magnitudeDb[i] > -100.0f ? 1 : 0;

    const auto fit = curve.fit();
    ASSERT_TRUE (fit.valid);
    ASSERT_FALSE (fit.bands.empty());
    EXPECT_GT (fit.worstErrorDb, eqFitFarAtAPointDb);
    EXPECT_FALSE (eqFitHolds (fit));
    // The sentence quotes the fit's worst error at a single point, with one decimal, so the
    // expectation is built from the fit and not from a fixed number.
    EXPECT_EQ (describeEq (fit), "Not like simple EQ bands: the closest mix of them misses this response by up to "
                                     + juce::String ((double) fit.worstErrorDb, 1) + " dB.");

    // A fit that keeps close still names its bands.
    const auto bell = Curve::of ({ { EqBand::bell, 1000.0f, 6.0f, 1.0f } }).fit();
    EXPECT_TRUE (eqFitHolds (bell));
    EXPECT_TRUE (describeEq (bell).startsWith ("Like a +6.0 dB bell"));
}

TEST (EqFitSearch, NeverMoreThanFiveBandsAndNoTinyBandSurvives)
{
    // A bumpy curve that no five bands explain: ten alternating narrow bells
    // over a high-pass and a low-pass.
    std::vector<EqBand> truth { { EqBand::highPass, 40.0f, 0.0f, 0.9f }, { EqBand::lowPass, 14000.0f, 0.0f, 0.9f } };

    // The bells stand 0.85 octave apart, from 60 Hz up to about 12 kHz, with +5 dB and -4 dB in
    // turn, which makes twelve bands with the two passes.
    for (int i = 0; i < 10; ++i)
        truth.push_back ({ EqBand::bell, (float) (60.0 * std::pow (2.0, i * 0.85)), (i % 2 == 0 ? 5.0f : -4.0f), 3.0f });

    auto fit = Curve::of (truth, 1.0f).fit();

    ASSERT_TRUE (fit.valid);
    EXPECT_GE (fit.bands.size(), 1u);
    EXPECT_LE (fit.bands.size(), 5u);

    for (size_t i = 0; i < fit.bands.size(); ++i)
    {
        // Passes carry a gain of 0 and would fail the minimum, so it applies just to bands that
        // have a gain.
        if (fit.bands[i].hasGain())
        {
            EXPECT_GE (std::abs (fit.bands[i].gainDb), 0.2f);
        }

        // Bands come out in order of rising frequency; the recorded fits below are compared by
        // index and rely on this.
        if (i > 0)
        {
            EXPECT_LE (fit.bands[i - 1].frequencyHz, fit.bands[i].frequencyHz);
        }
    }
}

TEST (EqFitSearch, HardCurvesKeepTheirRecordedFits)
{
    // The search prunes its candidates on bounded quick responses; the fits
    // of curves that make it work hardest must come out as the plain search
    // made them. The noisy curves lose 41 points in the middle, so the fit
    // runs on an odd count of points, and at 96 kHz some candidates reach far
    // into their stop bands.
    std::vector<EqBand> bumpy { { EqBand::highPass, 40.0f, 0.0f, 0.9f }, { EqBand::lowPass, 14000.0f, 0.0f, 0.9f } };

    for (int i = 0; i < 10; ++i)
        bumpy.push_back ({ EqBand::bell, (float) (60.0 * std::pow (2.0, i * 0.85)), (i % 2 == 0 ? 5.0f : -4.0f), 3.0f });

    const std::vector<EqBand> threeBands { { EqBand::lowShelf, 120.0f, 4.0f, 0.707f },
                                           { EqBand::bell, 2500.0f, -5.0f, 1.5f },
                                           { EqBand::lowPass, 12000.0f, 0.0f, 0.707f } };
    struct Case
    {
        // A reference, so the vectors declared above must outlive the table.
        const std::vector<EqBand>& truth;
        bool noisy;
        double sampleRate;
        std::vector<EqBand> expected;
    };

    // Each expected band lists type, frequency, gain and Q. These are recorded results, not the
    // bands put in: the bumpy curve is made of twelve bands, but its fits hold five. A deliberate
    // change to the search that moves any result means recording them again.
    const Case cases[] = {
        { bumpy, false, 44100.0, { { 3, 43.3475418f, 0.0f, 1.36225498f }, { 0, 632.562073f, 5.73233604f, 4.42187977f }, { 0, 2060.02002f, 5.77564764f, 4.56239128f }, { 0, 6825.64453f, 6.19188499f, 3.06376886f }, { 4, 16252.252f, 0.0f, 0.578903019f } } },
        { bumpy, false, 96000.0, { { 3, 42.5930099f, 0.0f, 1.46197367f }, { 0, 195.290253f, 6.0715909f, 3.8401196f }, { 0, 633.512817f, 6.2827878f, 3.83540964f }, { 0, 2054.23999f, 6.19643641f, 3.92024565f }, { 4, 10454.3135f, 0.0f, 1.31781471f } } },
        { threeBands, true, 48000.0, { { 1, 105.815224f, 2.8867979f, 0.828527451f }, { 0, 326.833038f, -1.45665145f, 1.55655932f }, { 0, 2472.89111f, -5.79035616f, 1.03450584f }, { 4, 11792.9229f, 0.0f, 0.631448567f } } },
        { threeBands, true, 96000.0, { { 1, 103.947662f, 2.68690062f, 0.844446182f }, { 0, 333.182922f, -1.65614831f, 1.28423369f }, { 0, 2435.354f, -5.97595692f, 1.10233366f }, { 0, 19777.3242f, -22.4959965f, 2.07324529f } } },
    };

    for (auto& c : cases)
    {
        EqFit truth;
        truth.levelDb = 1.0f;
        truth.bands = c.truth;

        Curve curve;
        // The fixed seed and a new generator per case give both noisy cases the same noise,
        // without which the recorded numbers could not be reproduced.
        juce::Random noise (31);

        for (int i = 0; i < logGridPoints; ++i)
        {
            // Adds noise between -1 and +1 dB. A value is drawn for every point, even those marked
            // invalid below, so moving the gap would not shift the noise of the other points.
            curve.magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i)) + (c.noisy ? noise.nextFloat() * 2.0f - 1.0f : 0.0f);
            curve.pointValid[i] = c.noisy && i >= 100 && i < 141 ? 0 : 1;
        }

        auto fit = curve.fit (c.sampleRate);
        auto label = juce::String (c.sampleRate) + " Hz: " + describeEq (fit);
        // Stops before the loop, which indexes both lists with the same counter.
        ASSERT_EQ (fit.bands.size(), c.expected.size()) << label;

        for (size_t b = 0; b < fit.bands.size(); ++b)
        {
            auto& got = fit.bands[b];
            auto& want = c.expected[b];
            EXPECT_EQ (got.type, want.type) << label;
            EXPECT_NEAR (got.frequencyHz, want.frequencyHz, 1.0e-6 * want.frequencyHz) << label;
            // The tolerance is relative, so a recorded gain of 0, as the passes have, must be met
            // exactly.
            EXPECT_NEAR (got.gainDb, want.gainDb, 1.0e-6 * std::abs (want.gainDb)) << label;
            EXPECT_NEAR (got.q, want.q, 1.0e-6 * want.q) << label;
        }
    }
}

//==============================================================================
TEST (EqDescription, SentencesNameTheBandsInOrder)
{
    struct Case
    {
        std::vector<EqBand> bands;
        juce::String sentence;
    };

    // The cases cover the wording rules. Bands keep the order given, even when frequencies fall. Q
    // is written for bells and left out for shelves and passes. A gain of zero still gets a plus
    // sign. The number of decimals follows the unrounded frequency: 9960 Hz becomes 10.0 kHz,
    // while 12345 Hz becomes 12 kHz.
    const Case cases[] = {
        { { { EqBand::bell, 1234.0f, 3.0f, 1.4f }, { EqBand::lowShelf, 120.0f, -2.5f, 0.7f }, { EqBand::lowPass, 18000.0f, 0.0f, 0.7f } },
          "Like a +3.0 dB bell at 1.2 kHz (Q 1.4), a " + minus + "2.5 dB low shelf below 120 Hz and a low-pass at 18 kHz." },
        { { { EqBand::bell, 95.0f, -1.04f, 0.7071f } },
          "Like a " + minus + "1.0 dB bell at 95 Hz (Q 0.71)." },
        { { { EqBand::highShelf, 132.0f, 0.0f, 0.5f }, { EqBand::highPass, 12345.0f, 0.0f, 0.5f } },
          "Like a +0.0 dB high shelf above 130 Hz and a high-pass at 12 kHz." },
        { { { EqBand::highPass, 30.4f, 0.0f, 1.0f }, { EqBand::bell, 9960.0f, 2.26f, 12.0f } },
          "Like a high-pass at 30 Hz and a +2.3 dB bell at 10.0 kHz (Q 12.0)." },
    };

    for (auto& c : cases)
        EXPECT_EQ (describeEq (fitOf (c.bands)), c.sentence);

    auto invalid = fitOf ({ { EqBand::bell, 1000.0f, 3.0f, 1.0f } });
    // The band is left in place to show that the flag alone silences the sentence.
    invalid.valid = false;
    EXPECT_EQ (describeEq (invalid), juce::String());
}
