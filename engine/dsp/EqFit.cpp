#include "engine/dsp/EqFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The screen passes vector types only between functions it inlines.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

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

/** The fit's response at every point, given by its delay terms, summed in
    double in the same order as eqResponseAt() so that both give the same numbers.
*/
std::vector<double> responseOn (const EqFit& fit, const std::vector<UnitCirclePoint>& z)
{
    auto fs = evaluationRate (fit);
    std::vector<double> result (z.size(), (double) fit.levelDb);

    for (auto& band : fit.bands)
    {
        auto biquad = makeBiquad (band, fs);

        for (size_t i = 0; i < z.size(); ++i)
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
    TrialError (const EqFit::Points& fitPoints, double mustBeBelow) noexcept
        : points (fitPoints),
          // A margin far above rounding keeps "given up" a sure "not below".
          giveUpAbove (mustBeBelow > 0.0 ? mustBeBelow * mustBeBelow * (double) fitPoints.size() * (1.0 + 1.0e-9)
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

//==============================================================================
// Screening. Most trials of the search lose, and a cheap, bounded response
// shows it: a quick logarithm of the power ratio, a register of points at a
// time. A trial that the screen cannot rule out is then scored exactly, as
// eqResponseAt() would, so the screen changes the cost, never the result.

/** The vector types of one register of points. */
template <size_t width>
struct Lanes;

template <>
struct Lanes<2>
{
    using Doubles = double __attribute__ ((vector_size (16)));
    using Bits = std::int64_t __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (8)));
};

template <>
struct Lanes<4>
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Bits = std::int64_t __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (16)));
};

/** The tables are padded for the widest register. */
constexpr size_t padding = 4;

template <size_t width>
struct Screen
{
    using Block = typename Lanes<width>::Doubles;
    using BlockBits = typename Lanes<width>::Bits;
    using FloatBlock = typename Lanes<width>::Floats;

    [[gnu::always_inline]] static Block splat (double x) noexcept { return Block {} + x; }

    [[gnu::always_inline]] static Block load (const double* p) noexcept
    {
        Block b;
        std::memcpy (&b, p, sizeof (b));
        return b;
    }

    [[gnu::always_inline]] static double sumOf (Block b) noexcept
    {
        double sum = 0.0;

        for (size_t lane = 0; lane < width; ++lane)
            sum += b[lane];

        return sum;
    }

    /** log10 of positive normal numbers, within 1e-9. */
    [[gnu::always_inline]] static Block quickLog10 (Block x) noexcept
    {
        // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m from the series of
        // atanh, whose terms beyond t^9 stay below 1e-10 for |t| < 0.172.
        auto bits = (BlockBits) x;
        auto exponentField = (bits >> 52) & 0x7ff;

        // The field set into the mantissa of 2^52 reads as 2^52 plus the field.
        auto e = (Block) (exponentField | 0x4330000000000000ll) - splat (4503599627370496.0 + 1023.0);
        auto m = (Block) ((bits & 0x000fffffffffffffll) | 0x3ff0000000000000ll);

        auto high = m > splat (1.4142135623730951);
        m = (Block) (((BlockBits) (m * 0.5) & high) | ((BlockBits) m & ~high));
        e += (Block) ((BlockBits) splat (1.0) & high);

        auto t = (m - 1.0) / (m + 1.0);
        auto t2 = t * t;
        auto lnM = 2.0 * t * (1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0)))));
        return (lnM + e * 0.69314718055994531) * 0.43429448190325182;
    }

    /** Where the power ratio is at least this, the 1e-12 that magnitudeDbAt()
        adds to the magnitude is worth under 1e-7 dB; below it (deep notches,
        far stop bands) a point takes the exact road.
    */
    static constexpr double quickPowerFloor = 1.0e-8;

    /** Sets the lanes of db that are marked in exact to magnitudeDbAt(). */
    [[gnu::noinline, gnu::cold]] static void takeExactLanes (Block& db, const BlockBits& exact, const Biquad& q,
                                                             const EqFitSearch::PointTable& table, size_t i) noexcept
    {
        for (size_t lane = 0; lane < width; ++lane)
            if (exact[lane] != 0)
                db[lane] = q.magnitudeDbAt ({ table.cos1[i + lane], table.sin1[i + lane], table.cos2[i + lane], table.sin2[i + lane] });
    }

    /** A biquad's response at the points from i: within 1e-7 dB of
        magnitudeDbAt() (1e-8 from the logarithm, under 1e-7 from the ignored
        1e-12), and exactly magnitudeDbAt() at points outside the quick range.
    */
    [[gnu::always_inline]] static Block quickDb (const Biquad& q, const EqFitSearch::PointTable& table, size_t i) noexcept
    {
        auto c1 = load (&table.cos1[i]);
        auto s1 = load (&table.sin1[i]);
        auto c2 = load (&table.cos2[i]);
        auto s2 = load (&table.sin2[i]);

        auto numRe = q.b0 + q.b1 * c1 + q.b2 * c2;
        auto numIm = q.b1 * s1 + q.b2 * s2;
        auto denRe = q.a0 + q.a1 * c1 + q.a2 * c2;
        auto denIm = q.a1 * s1 + q.a2 * s2;
        auto power = (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
        auto db = 10.0 * quickLog10 (power);

        // Not-a-number fails both tests, and so takes the exact road too.
        auto exact = ~((power >= splat (quickPowerFloor)) & (power < splat (1.0e300)));
        std::int64_t anyExact = 0;

        for (size_t lane = 0; lane < width; ++lane)
            anyExact |= exact[lane];

        if (anyExact != 0)
            takeExactLanes (db, exact, q, table, i);

        return db;
    }

    /** See surelyNotBelow(). */
    [[gnu::always_inline]] static bool run (const EqFitSearch::PointTable& table, const double* base,
                                            const Biquad* band, double limit) noexcept
    {
        auto limitOfNorm = std::sqrt ((double) table.size) * limit * (1.0 + 1.0e-9);
        auto limitOfSum = limitOfNorm * limitOfNorm;
        auto sum = splat (0.0);
        auto slack = splat (0.0);

        for (size_t i = 0; i < table.paddedSize; i += width)
        {
            auto response = load (base + i);

            if (band != nullptr)
                response += quickDb (*band, table, i);

            auto read = __builtin_convertvector(__builtin_convertvector(response, FloatBlock), Block);
            auto weight = load (&table.weight[i]);
            auto difference = (load (&table.targetDb[i]) - read) * weight;
            auto magnitude = (Block) ((BlockBits) response & 0x7fffffffffffffffll);
            auto pointSlack = (magnitude * 0x1p-22 + 2.0e-7) * weight;

            sum += difference * difference;
            slack += pointSlack * pointSlack;

            auto total = sumOf (sum);

            if (total > limitOfSum && std::sqrt (total) - std::sqrt (sumOf (slack)) > limitOfNorm)
                return true;
        }

        return false;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has them, the screen runs in the wider AVX2 registers
// with fused multiply-adds; its bound leaves ample room for their rounding.
__attribute__ ((target ("avx2,fma"))) bool screenWide (const EqFitSearch::PointTable& table, const double* base,
                                                       const Biquad* band, double limit) noexcept
{
    return Screen<4>::run (table, base, band, limit);
}

bool wideRegisters() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return available;
}
#endif

/** True when a trial's RMS error is surely at least limit, so that it cannot
    win; false when only the exact score can tell.

    The trial's response is base (padded as the table) plus, when given, a
    band's quick response. Read in float as the exact score reads it, a quick
    response differs from the exact one by at most its slack: its difference
    before the rounding (1e-7 dB, with the base's own rounding) plus one float
    step. The exact error is then at least the quick one less the RMS of the
    slacks, over any leading part of the points too, so most losers show it
    long before the last point.
*/
bool surelyNotBelow (const EqFitSearch::PointTable& table, const double* base, const Biquad* band, double limit) noexcept
{
    // The exact score gives up on such a limit at once.
    if (! (limit > 0.0))
        return true;

#if defined(__x86_64__) && defined(__GNUC__)
    if (wideRegisters())
        return screenWide (table, base, band, limit);
#endif

    return Screen<2>::run (table, base, band, limit);
}

/** Mean of the residual over the points whose frequency lies in [lo, hi]; 0 when none does. */
double meanOver (const EqFit::Points& points, const std::vector<double>& residual, double lo, double hi)
{
    // The points rise in frequency, so those in range follow one another.
    auto first = std::lower_bound (points.begin(), points.end(), lo,
                                   [] (const EqFit::Point& p, double f) { return p.frequencyHz < f; });
    double sum = 0.0;
    int count = 0;

    for (auto i = (size_t) (first - points.begin()); i < points.size() && points[i].frequencyHz <= hi; ++i)
    {
        sum += residual[i];
        ++count;
    }

    return count > 0 ? sum / count : 0.0;
}

/** The RMS error of the search's current fit with a candidate's biquad
    appended, or -1 when it is surely not below limit. The trial's response is
    the current fit's plus the candidate's, added in the same order as
    eqResponseAt() adds them; most trials lose, and show it long before the
    last point.
*/
double trialError (const EqFitSearch& search, const Biquad& biquad, double limit)
{
    if (surelyNotBelow (search.table, search.currentDb.data(), &biquad, limit))
        return -1.0;

    TrialError trial (search.points, limit);

    for (size_t i = 0; i < search.points.size(); ++i)
        if (! trial.add (i, search.currentDb[i] + biquad.magnitudeDbAt (search.table.unitCircle[i])))
            return -1.0;

    return trial.rms();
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
    const double bellQs[] = { 0.4, 0.7, 1.0, 1.5, 2.5, 4.0 };

    // The bells on the largest mean residual are scored first: what they
    // reach bounds every candidate from the start. The candidates then run in
    // their order, each still kept only when strictly better than the best
    // before it, so the round ends where it always did.
    auto peakHz = 0.0, peakGain = 0.0;

    for (auto fc = 20.0; fc < topHz; fc *= 1.122462048309373)
    {
        auto bellGain = mean (fc / 1.12, fc * 1.12);

        if (fc >= 30.0 && std::abs (bellGain) > std::abs (peakGain))
        {
            peakHz = fc;
            peakGain = bellGain;
        }
    }

    if (peakHz > 0.0)
    {
        for (auto q : bellQs)
        {
            EqBand bell { EqBand::bell, (float) peakHz, (float) peakGain, (float) q };
            auto error = trialError (search, makeBiquad (bell, evaluationRate (search.current)), search.reachableError);

            if (error >= 0.0)
                search.reachableError = std::min (search.reachableError, error);
        }
    }

    for (auto fc = 20.0; fc < topHz; fc *= 1.122462048309373)
    {
        auto bellGain = mean (fc / 1.12, fc * 1.12);

        if (fc >= 30.0)
            for (auto q : bellQs)
                tryBand (EqBand::bell, fc, bellGain, q);

        auto lowShelfGain = mean (15.0, fc / 2.0);
        auto highShelfGain = mean (2.0 * fc, 24000.0);

        for (auto q : { 0.5, 0.707 })
        {
            tryBand (EqBand::lowShelf, fc, lowShelfGain, q);
            tryBand (EqBand::highShelf, fc, highShelfGain, q);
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
    return rmsError (responseOn (fit, unitCirclePoints (points, evaluationRate (fit))), points);
}

//==============================================================================
EqFitSearch::PointTable::PointTable (const EqFit::Points& points, double sampleRate)
    : size (points.size()),
      paddedSize ((points.size() + padding - 1) / padding * padding)
{
    for (auto* v : { &cos1, &sin1, &cos2, &sin2, &targetDb, &weight })
        v->reserve (paddedSize);

    unitCircle = unitCirclePoints (points, sampleRate);

    // Padding repeats the last point, so that it stays finite, at weight 0.
    for (size_t i = 0; i < paddedSize; ++i)
    {
        auto& point = points[std::min (i, size - 1)];
        auto& z = unitCircle[std::min (i, size - 1)];
        cos1.push_back (z.cos1);
        sin1.push_back (z.sin1);
        cos2.push_back (z.cos2);
        sin2.push_back (z.sin2);
        targetDb.push_back (point.targetDb);
        weight.push_back (i < size ? 1.0 : 0.0);
    }
}

namespace
{
/** The fit's response at the points of a table, padded as the table is. */
std::vector<double> paddedResponse (const EqFit& fit, const EqFitSearch::PointTable& table)
{
    auto result = responseOn (fit, table.unitCircle);

    if (! result.empty())
        result.resize (table.paddedSize, result.back());

    return result;
}

double errorOn (const EqFit& fit, const EqFitSearch::PointTable& table, const EqFit::Points& points)
{
    return rmsError (responseOn (fit, table.unitCircle), points);
}

double refineOn (EqFit& fit, double sampleRate, const EqFit::Points& points, const EqFitSearch::PointTable& table);
} // namespace

EqFitSearch::EqFitSearch (const EqFit& currentFit, const EqFit::Points& fitPoints, const PointTable& pointTable, double startError)
    : current (currentFit),
      points (fitPoints),
      table (pointTable),
      currentDb (paddedResponse (currentFit, pointTable)),
      best (currentFit),
      bestError (startError),
      reachableError (startError)
{
}

void EqFit::addBand (EqFitSearch& search, const EqBand& candidate)
{
    // A candidate above an error that another one reaches cannot end up best,
    // so it need not be scored in full.
    auto biquad = makeBiquad (candidate, evaluationRate (search.current));
    auto error = trialError (search, biquad, std::min (search.bestError, search.reachableError));

    if (error >= 0.0 && error < search.bestError)
    {
        search.best = search.current;
        search.best.bands.push_back (candidate);
        search.bestError = error;
        search.found = true;
    }
}

double EqFit::refine (EqFit& fit, double sampleRate, const Points& points)
{
    const EqFitSearch::PointTable table (points, evaluationRate (fit));
    return refineOn (fit, sampleRate, points, table);
}

namespace
{
double refineOn (EqFit& fit, double sampleRate, const EqFit::Points& points, const EqFitSearch::PointTable& table)
{
    // Every band's curve is kept, so that a move re-evaluates only the band it
    // changes; the curves are summed in band order, as eqResponseAt() sums them.
    auto fs = evaluationRate (fit);
    auto& z = table.unitCircle;
    std::vector<std::vector<double>> curves;

    for (auto& band : fit.bands)
        curves.push_back (bandCurve (band, fs, z));

    auto responseAt = [&] (size_t i, float levelDb, size_t replacedBand, double replacementDb) {
        auto response = (double) levelDb;

        for (size_t b = 0; b < curves.size(); ++b)
            response += b == replacedBand ? replacementDb : curves[b][i];

        return response;
    };

    auto error = errorOn (fit, table, points);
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

    // The level and every band but the one being moved, for the screen: the
    // sum need not run in eqResponseAt()'s order, being read with slack.
    std::vector<double> others (table.paddedSize);

    auto gatherOthers = [&] (size_t moved) {
        for (size_t i = 0; i < table.paddedSize; ++i)
        {
            auto point = std::min (i, points.size() - 1);
            auto sum = (double) fit.levelDb;

            for (size_t b = 0; b < curves.size(); ++b)
                if (b != moved)
                    sum += curves[b][point];

            others[i] = sum;
        }
    };

    auto tryBand = [&] (size_t b, auto&& change) {
        auto band = fit.bands[b];
        change (band);
        auto biquad = makeBiquad (band, fs);

        if (surelyNotBelow (table, others.data(), &biquad, error - 1e-6))
            return false;

        TrialError trial (points, error - 1e-6);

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
            gatherOthers (b);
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

} // namespace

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
    const EqFitSearch::PointTable table (points, fs);

    std::vector<double> ordered;

    for (auto& p : points)
        ordered.push_back (p.targetDb);

    auto middle = ordered.begin() + (std::ptrdiff_t) (ordered.size() / 2);
    std::nth_element (ordered.begin(), middle, ordered.end());
    fit.levelDb = (float) *middle;

    auto error = errorOn (fit, table, points);

    for (int added = 0; added < 5 && error > 0.1; ++added)
    {
        EqFitSearch search (fit, points, table, error);
        tryCandidates (search, fs);

        if (! search.found || error - search.bestError < 0.04)
            break;

        auto refinedError = refineOn (search.best, fs, points, table);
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
        auto reducedError = refineOn (reduced, fs, points, table);

        if (reducedError <= error + 0.03)
        {
            fit = std::move (reduced);
            error = errorOn (fit, table, points);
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

    fit.errorDb = (float) errorOn (fit, table, points);

    const auto response = responseOn (fit, table.unitCircle);

    for (size_t i = 0; i < points.size(); ++i)
        fit.worstErrorDb = std::max (fit.worstErrorDb, (float) std::abs (points[i].targetDb - (double) (float) response[i]));

    fit.valid = true;
    return fit;
}

} // namespace vesperine
