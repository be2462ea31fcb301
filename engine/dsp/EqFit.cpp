#include "engine/dsp/EqFit.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vesperine
{

namespace
{
constexpr auto pi = juce::MathConstants<double>::pi;

using UnitCirclePoint = EqFitSearch::UnitCirclePoint;

UnitCirclePoint unitCirclePoint (double frequencyHz, double sampleRate) noexcept
{
    // The asked frequency is not clamped: above Nyquist the response folds
    // back, as a digital biquad's does.
    auto w = 2.0 * pi * frequencyHz / sampleRate;
    return { std::cos (w), std::sin (w), std::cos (2.0 * w), std::sin (2.0 * w) };
}

double evaluationRate (const EqFit& fit) noexcept
{
    return fit.sampleRate > 0.0 ? fit.sampleRate : 48000.0;
}

struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    double magnitudeDbAt (const UnitCirclePoint& z) const noexcept
    {
        auto numRe = b0 + b1 * z.cos1 + b2 * z.cos2;
        auto numIm = -(b1 * z.sin1 + b2 * z.sin2);
        auto denRe = a0 + a1 * z.cos1 + a2 * z.cos2;
        auto denIm = -(a1 * z.sin1 + a2 * z.sin2);
        auto magnitude = std::sqrt (numRe * numRe + numIm * numIm)
                       / std::sqrt (denRe * denRe + denIm * denIm);
        return 20.0 * std::log10 (magnitude + 1e-12);
    }

    /** magnitudeDbAt() to within quickDbTolerance, several times faster: for
        ruling out trials that cannot win, never for a result.
    */
    double quickDbAt (const UnitCirclePoint& z) const noexcept
    {
        auto numRe = b0 + b1 * z.cos1 + b2 * z.cos2;
        auto numIm = -(b1 * z.sin1 + b2 * z.sin2);
        auto denRe = a0 + a1 * z.cos1 + a2 * z.cos2;
        auto denIm = -(a1 * z.sin1 + a2 * z.sin2);
        auto power = (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);

        // Below a magnitude of 1e-6 the 1e-12 that magnitudeDbAt() adds starts
        // to count; such deep notches are rare, so they take the slow road.
        if (! (power >= 1.0e-12 && power < 1.0e300))
            return magnitudeDbAt (z);

        return 10.0 * quickLog10 (power);
    }

    /** log10 of a positive normal number, within 1e-9. */
    static double quickLog10 (double x) noexcept
    {
        // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m from the series of
        // atanh, whose terms beyond t^9 stay below 1e-10 for |t| < 0.172.
        auto bits = std::bit_cast<std::uint64_t> (x);
        auto e = (int) ((bits >> 52) & 0x7ff) - 1023;
        auto m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

        if (m > 1.4142135623730951)
        {
            m *= 0.5;
            ++e;
        }

        auto t = (m - 1.0) / (m + 1.0);
        auto t2 = t * t;
        auto lnM = 2.0 * t * (1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0)))));
        return (lnM + e * 0.69314718055994531) * 0.43429448190325182;
    }
};

/** How far a quick response may stray from the exact one at one point, once
    both are read in float (as the error sums read them), with room to spare:
    the 1e-12 that quickDbAt() ignores above a magnitude of 1e-6 is worth under
    1e-5 dB, its logarithm under 1e-8 dB, and a float's step is at most
    6.1e-5 dB below quickRangeDb.
*/
constexpr double quickDbTolerance = 1.0e-4;
constexpr double quickRangeDb = 512.0;

Biquad makeBiquad (const EqBand& band, double fs) noexcept
{
    auto fc = band.frequencyHz < 5.0f ? 5.0 : std::min ((double) band.frequencyHz, 0.49 * fs);
    auto w0 = 2.0 * pi * fc / fs;
    auto alpha = std::sin (w0) / (2.0 * std::max ((double) band.q, 0.05));
    auto A = std::pow (10.0, band.gainDb / 40.0);
    auto c = std::cos (w0);
    auto sqrtA2Alpha = 2.0 * std::sqrt (A) * alpha;

    switch (band.type)
    {
        case EqBand::lowShelf:
            return { A * ((A + 1.0) - (A - 1.0) * c + sqrtA2Alpha),
                     2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                     A * ((A + 1.0) - (A - 1.0) * c - sqrtA2Alpha),
                     (A + 1.0) + (A - 1.0) * c + sqrtA2Alpha,
                     -2.0 * ((A - 1.0) + (A + 1.0) * c),
                     (A + 1.0) + (A - 1.0) * c - sqrtA2Alpha };

        case EqBand::highShelf:
            return { A * ((A + 1.0) + (A - 1.0) * c + sqrtA2Alpha),
                     -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                     A * ((A + 1.0) + (A - 1.0) * c - sqrtA2Alpha),
                     (A + 1.0) - (A - 1.0) * c + sqrtA2Alpha,
                     2.0 * ((A - 1.0) - (A + 1.0) * c),
                     (A + 1.0) - (A - 1.0) * c - sqrtA2Alpha };

        case EqBand::highPass:
            return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0,
                     1.0 + alpha, -2.0 * c, 1.0 - alpha };

        case EqBand::lowPass:
            return { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0,
                     1.0 + alpha, -2.0 * c, 1.0 - alpha };

        case EqBand::bell:
        default:
            return { 1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A,
                     1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A };
    }
}

std::vector<UnitCirclePoint> unitCirclePoints (const EqFit::Points& points, double sampleRate)
{
    std::vector<UnitCirclePoint> result;
    result.reserve (points.size());

    for (auto& point : points)
        result.push_back (unitCirclePoint (point.frequencyHz, sampleRate));

    return result;
}

std::vector<double> bandCurve (const EqBand& band, double fs, const std::vector<UnitCirclePoint>& z)
{
    auto biquad = makeBiquad (band, fs);
    std::vector<double> result (z.size());

    for (size_t i = 0; i < z.size(); ++i)
        result[i] = biquad.magnitudeDbAt (z[i]);

    return result;
}

/** The fit's response at every point, summed in double in the same order
    as eqResponseAt() so that both give the same numbers.
*/
std::vector<double> responseAtPoints (const EqFit& fit, const EqFit::Points& points)
{
    auto fs = evaluationRate (fit);
    auto z = unitCirclePoints (points, fs);
    std::vector<double> result (points.size(), (double) fit.levelDb);

    for (auto& band : fit.bands)
    {
        auto biquad = makeBiquad (band, fs);

        for (size_t i = 0; i < points.size(); ++i)
            result[i] += biquad.magnitudeDbAt (z[i]);
    }

    return result;
}

double rmsError (const std::vector<double>& responseDb, const EqFit::Points& points)
{
    if (points.empty())
        return 0.0;

    double sum = 0.0;

    for (size_t i = 0; i < points.size(); ++i)
    {
        // The response is read as eqResponseAt() gives it, in float.
        auto difference = points[i].targetDb - (double) (float) responseDb[i];
        sum += difference * difference;
    }

    return std::sqrt (sum / (double) points.size());
}

/** Sums the squared differences of a trial response, point by point, and
    gives up as soon as the sum shows that the trial's RMS error cannot come
    out below a limit. The sum runs in the same order as rmsError(), so a
    trial that is not given up on gets exactly rmsError()'s value.
*/
class TrialError
{
public:
    /** With a tolerance, the trial's responses may each be off by up to that
        much: it is given up only when even the truest responses within the
        tolerance could not meet the limit.
    */
    TrialError (const EqFit::Points& fitPoints, double mustBeBelow, double tolerance = 0.0) noexcept
        : points (fitPoints),
          // A margin far above rounding keeps "given up" a sure "not below".
          giveUpAbove (mustBeBelow > 0.0 ? (mustBeBelow + tolerance) * (mustBeBelow + tolerance)
                                               * (double) fitPoints.size() * (1.0 + 1.0e-9)
                                         : -1.0)
    {
    }

    /** Adds point i's response; false once the limit cannot be met. */
    bool add (size_t i, double responseDb) noexcept
    {
        // The response is read as eqResponseAt() gives it, in float.
        auto difference = points[i].targetDb - (double) (float) responseDb;
        sum += difference * difference;
        return sum <= giveUpAbove;
    }

    /** The RMS error of a trial that was added whole. */
    double rms() const noexcept { return points.empty() ? 0.0 : std::sqrt (sum / (double) points.size()); }

    /** True when not even an empty trial could meet the limit. */
    bool hopeless() const noexcept { return giveUpAbove < 0.0; }

private:
    const EqFit::Points& points;
    double giveUpAbove;
    double sum = 0.0;
};

/** The quick pass of a trial: false when the trial's RMS error surely
    cannot come out below the limit, true when only the exact pass can tell.
    responseAt (i) gives point i's quick response.
*/
template <typename ResponseAt>
bool mightComeBelow (const EqFit::Points& points, double limit, ResponseAt&& responseAt)
{
    TrialError quick (points, limit, quickDbTolerance);

    if (quick.hopeless())
        return false;

    for (size_t i = 0; i < points.size(); ++i)
    {
        auto responseDb = responseAt (i);

        // Far out a float's step outgrows the tolerance: the exact pass judges.
        if (! (std::abs (responseDb) < quickRangeDb))
            return true;

        if (! quick.add (i, responseDb))
            return false;
    }

    return true;
}

/** Mean of the residual over the points whose frequency lies in [lo, hi]; 0 when none does. */
double meanOver (const EqFit::Points& points, const std::vector<double>& residual, double lo, double hi)
{
    double sum = 0.0;
    int count = 0;

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (points[i].frequencyHz >= lo && points[i].frequencyHz <= hi)
        {
            sum += residual[i];
            ++count;
        }
    }

    return count > 0 ? sum / count : 0.0;
}

/** Runs every candidate band of one search round through EqFit::addBand. */
void tryCandidates (EqFitSearch& search, double fs)
{
    auto& points = search.points;
    std::vector<double> residual (points.size());

    for (size_t i = 0; i < points.size(); ++i)
        residual[i] = points[i].targetDb - (double) (float) search.currentDb[i];

    auto mean = [&] (double lo, double hi) { return meanOver (points, residual, lo, hi); };
    auto tryBand = [&] (int type, double frequency, double gain, double q) {
        EqFit::addBand (search, { type, (float) frequency, (float) gain, (float) q });
    };

    auto topHz = std::min (0.45 * fs, 20000.0);

    for (auto fc = 20.0; fc < topHz; fc *= 1.122462048309373)
    {
        auto bellGain = mean (fc / 1.12, fc * 1.12);

        if (fc >= 30.0)
            for (auto q : { 0.4, 0.7, 1.0, 1.5, 2.5, 4.0 })
                tryBand (EqBand::bell, fc, bellGain, q);

        for (auto q : { 0.5, 0.707 })
        {
            tryBand (EqBand::lowShelf, fc, mean (15.0, fc / 2.0), q);
            tryBand (EqBand::highShelf, fc, mean (2.0 * fc, 24000.0), q);
        }

        if (fc < 400.0 && mean (15.0, fc) < -2.0)
            for (auto q : { 0.5, 0.707, 1.0 })
                tryBand (EqBand::highPass, fc, 0.0, q);

        if (fc > 3000.0 && mean (fc, 24000.0) < -2.0)
            for (auto q : { 0.5, 0.707, 1.0 })
                tryBand (EqBand::lowPass, fc, 0.0, q);
    }
}

EqFit withoutBand (const EqFit& fit, size_t index)
{
    auto reduced = fit;
    reduced.bands.erase (reduced.bands.begin() + (std::ptrdiff_t) index);
    return reduced;
}
} // namespace

//==============================================================================
float eqResponseAt (const EqFit& fit, double frequencyHz)
{
    auto fs = evaluationRate (fit);
    auto z = unitCirclePoint (frequencyHz, fs);
    auto result = (double) fit.levelDb;

    for (auto& band : fit.bands)
        result += makeBiquad (band, fs).magnitudeDbAt (z);

    return (float) result;
}

double eqFitError (const EqFit& fit, const EqFit::Points& points)
{
    return rmsError (responseAtPoints (fit, points), points);
}

//==============================================================================
EqFitSearch::EqFitSearch (const EqFit& currentFit, const EqFit::Points& fitPoints, double startError)
    : current (currentFit),
      points (fitPoints),
      unitCircle (unitCirclePoints (fitPoints, evaluationRate (currentFit))),
      currentDb (responseAtPoints (currentFit, fitPoints)),
      best (currentFit),
      bestError (startError)
{
}

void EqFit::addBand (EqFitSearch& search, const EqBand& candidate)
{
    // The trial's response is the current fit's plus the candidate's, added in
    // the same order as eqResponseAt() adds them. Most candidates are worse
    // than the best so far, and show it long before the last point.
    auto biquad = makeBiquad (candidate, evaluationRate (search.current));

    if (! mightComeBelow (search.points, search.bestError,
                          [&] (size_t i) { return search.currentDb[i] + biquad.quickDbAt (search.unitCircle[i]); }))
        return;

    TrialError trial (search.points, search.bestError);

    for (size_t i = 0; i < search.points.size(); ++i)
        if (! trial.add (i, search.currentDb[i] + biquad.magnitudeDbAt (search.unitCircle[i])))
            return;

    auto error = trial.rms();

    if (error < search.bestError)
    {
        search.best = search.current;
        search.best.bands.push_back (candidate);
        search.bestError = error;
        search.found = true;
    }
}

double EqFit::refine (EqFit& fit, double sampleRate, const Points& points)
{
    // Every band's curve is kept, so that a move re-evaluates only the band it
    // changes; the curves are summed in band order, as eqResponseAt() sums them.
    auto fs = evaluationRate (fit);
    auto z = unitCirclePoints (points, fs);
    std::vector<std::vector<double>> curves;

    for (auto& band : fit.bands)
        curves.push_back (bandCurve (band, fs, z));

    auto responseAt = [&] (size_t i, float levelDb, size_t replacedBand, double replacementDb) {
        auto response = (double) levelDb;

        for (size_t b = 0; b < curves.size(); ++b)
            response += b == replacedBand ? replacementDb : curves[b][i];

        return response;
    };

    auto error = eqFitError (fit, points);
    auto topHz = 0.45 * sampleRate;

    // A move is kept only when it lowers the error by more than a hair, so
    // that rounding noise never counts as progress. A trial is given up as
    // soon as it cannot be kept.
    auto tryLevel = [&] (double delta) {
        auto level = (float) (fit.levelDb + delta);
        TrialError trial (points, error - 1e-6);

        if (trial.hopeless())
            return false;

        for (size_t i = 0; i < points.size(); ++i)
            if (! trial.add (i, responseAt (i, level, curves.size(), 0.0)))
                return false;

        auto trialError = trial.rms();

        if (trialError >= error - 1e-6)
            return false;

        fit.levelDb = level;
        error = trialError;
        return true;
    };

    std::vector<double> trialCurve (points.size());

    auto tryBand = [&] (size_t b, auto&& change) {
        auto band = fit.bands[b];
        change (band);
        auto biquad = makeBiquad (band, fs);
        TrialError trial (points, error - 1e-6);

        if (trial.hopeless())
            return false;

        for (size_t i = 0; i < points.size(); ++i)
        {
            trialCurve[i] = biquad.magnitudeDbAt (z[i]);

            if (! trial.add (i, responseAt (i, fit.levelDb, b, trialCurve[i])))
                return false;
        }

        auto trialError = trial.rms();

        if (trialError >= error - 1e-6)
            return false;

        fit.bands[b] = band;
        std::swap (curves[b], trialCurve);
        error = trialError;
        return true;
    };

    auto step = 1.0;

    for (int round = 0; round < 14; ++round)
    {
        if (! tryLevel (step / 2.0))
            tryLevel (-step / 2.0);

        auto factor = std::pow (2.0, step / 2.0);

        for (size_t b = 0; b < fit.bands.size(); ++b)
        {
            auto lowestHz = fit.bands[b].type == EqBand::bell ? 30.0 : 15.0;
            auto highestHz = std::max (lowestHz, topHz);

            auto scaleFrequency = [&] (double by) {
                return tryBand (b, [&] (EqBand& band) { band.frequencyHz = (float) std::clamp (band.frequencyHz * by, lowestHz, highestHz); });
            };

            auto scaleQ = [&] (double by) {
                return tryBand (b, [&] (EqBand& band) { band.q = (float) std::clamp (band.q * by, 0.2, 12.0); });
            };

            auto addGain = [&] (double delta) {
                return tryBand (b, [&] (EqBand& band) { band.gainDb = (float) (band.gainDb + delta); });
            };

            if (! scaleFrequency (factor))
                scaleFrequency (1.0 / factor);

            if (fit.bands[b].hasGain() && ! addGain (step))
                addGain (-step);

            if (! scaleQ (factor))
                scaleQ (1.0 / factor);
        }

        step *= 0.6;
    }

    return error;
}

//==============================================================================
EqFit fitEq (const float (&magnitudeDb)[logGridPoints],
             const std::uint8_t (&pointValid)[logGridPoints],
             double sampleRate)
{
    auto fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    EqFit::Points points;

    for (int i = 0; i < logGridPoints; ++i)
    {
        auto frequency = logGridFrequency (i);

        if (pointValid[i] != 0 && frequency < 0.45 * fs)
            points.push_back ({ frequency, (double) magnitudeDb[i] });
    }

    if (points.size() < 48)
        return {};

    EqFit fit;
    fit.sampleRate = fs;

    std::vector<double> ordered;

    for (auto& p : points)
        ordered.push_back (p.targetDb);

    auto middle = ordered.begin() + (std::ptrdiff_t) (ordered.size() / 2);
    std::nth_element (ordered.begin(), middle, ordered.end());
    fit.levelDb = (float) *middle;

    auto error = eqFitError (fit, points);

    for (int added = 0; added < 5 && error > 0.1; ++added)
    {
        EqFitSearch search (fit, points, error);
        tryCandidates (search, fs);

        if (! search.found || error - search.bestError < 0.04)
            break;

        auto refinedError = EqFit::refine (search.best, fs, points);
        auto& newBand = search.best.bands.back();

        // A band that refines away to almost nothing explains nothing.
        if (newBand.hasGain() && std::abs (newBand.gainDb) < 0.25f)
            break;

        fit = std::move (search.best);
        error = refinedError;
    }

    // Drop any band whose work the others can take over.
    for (size_t i = 0; fit.bands.size() >= 2 && i < fit.bands.size();)
    {
        auto reduced = withoutBand (fit, i);
        auto reducedError = EqFit::refine (reduced, fs, points);

        if (reducedError <= error + 0.03)
        {
            fit = std::move (reduced);
            error = eqFitError (fit, points);
        }
        else
        {
            ++i;
        }
    }

    fit.bands.erase (std::remove_if (fit.bands.begin(), fit.bands.end(),
                                     [] (const EqBand& band) { return band.hasGain() && std::abs (band.gainDb) < 0.2f; }),
                     fit.bands.end());

    std::stable_sort (fit.bands.begin(), fit.bands.end(),
                      [] (const EqBand& a, const EqBand& b) { return a.frequencyHz < b.frequencyHz; });

    fit.errorDb = (float) eqFitError (fit, points);
    fit.valid = true;
    return fit;
}

//==============================================================================
namespace
{
juce::String gainText (float gainDb)
{
    // U+2212 MINUS SIGN, not a hyphen.
    auto sign = gainDb >= 0.0f ? juce::String ("+") : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return sign + juce::String (std::abs ((double) gainDb), 1) + " dB";
}

juce::String frequencyText (float frequencyHz)
{
    double f = frequencyHz;

    if (f < 1000.0)
    {
        if (f >= 100.0)
            f = std::round (f / 5.0) * 5.0;

        return juce::String ((juce::int64) std::llround (f)) + " Hz";
    }

    if (f < 10000.0)
        return juce::String (f / 1000.0, 1) + " kHz";

    return juce::String ((juce::int64) std::llround (f / 1000.0)) + " kHz";
}

juce::String qText (float q)
{
    return juce::String ((double) q, q < 1.0f ? 2 : 1);
}

juce::String bandPhrase (const EqBand& band)
{
    switch (band.type)
    {
        case EqBand::lowShelf: return "a " + gainText (band.gainDb) + " low shelf below " + frequencyText (band.frequencyHz);
        case EqBand::highShelf: return "a " + gainText (band.gainDb) + " high shelf above " + frequencyText (band.frequencyHz);
        case EqBand::highPass: return "a high-pass at " + frequencyText (band.frequencyHz);
        case EqBand::lowPass: return "a low-pass at " + frequencyText (band.frequencyHz);
        case EqBand::bell:
        default:
            return "a " + gainText (band.gainDb) + " bell at " + frequencyText (band.frequencyHz)
                 + " (Q " + qText (band.q) + ")";
    }
}
} // namespace

juce::String describeEq (const EqFit& fit)
{
    if (! fit.valid || fit.bands.empty())
        return {};

    juce::String sentence ("Like ");
    auto count = fit.bands.size();

    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            sentence << (i + 1 == count ? " and " : ", ");

        sentence << bandPhrase (fit.bands[i]);
    }

    return sentence + ".";
}

} // namespace vesperine
