#include "engine/dsp/EqFit.h"

#include <algorithm>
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
};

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
    // the same order as eqResponseAt() adds them.
    auto trialDb = bandCurve (candidate, evaluationRate (search.current), search.unitCircle);

    for (size_t i = 0; i < trialDb.size(); ++i)
        trialDb[i] = search.currentDb[i] + trialDb[i];

    auto error = rmsError (trialDb, search.points);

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

    auto errorOf = [&] (float levelDb, size_t replacedBand, const std::vector<double>* replacement) {
        std::vector<double> response (points.size(), (double) levelDb);

        for (size_t b = 0; b < curves.size(); ++b)
        {
            auto& curve = b == replacedBand ? *replacement : curves[b];

            for (size_t i = 0; i < response.size(); ++i)
                response[i] += curve[i];
        }

        return rmsError (response, points);
    };

    auto error = errorOf (fit.levelDb, curves.size(), nullptr);
    auto topHz = 0.45 * sampleRate;

    // A move is kept only when it lowers the error by more than a hair, so
    // that rounding noise never counts as progress.
    auto tryLevel = [&] (double delta) {
        auto level = (float) (fit.levelDb + delta);
        auto trialError = errorOf (level, curves.size(), nullptr);

        if (trialError >= error - 1e-6)
            return false;

        fit.levelDb = level;
        error = trialError;
        return true;
    };

    auto tryBand = [&] (size_t b, auto&& change) {
        auto band = fit.bands[b];
        change (band);
        auto curve = bandCurve (band, fs, z);
        auto trialError = errorOf (fit.levelDb, b, &curve);

        if (trialError >= error - 1e-6)
            return false;

        fit.bands[b] = band;
        curves[b] = std::move (curve);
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
