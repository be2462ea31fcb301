#include "engine/dsp/LevelRamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesperine
{

namespace
{
struct Line
{
    double offset = 0.0, slope = 0.0, squaredError = 0.0;
    bool valid = false;
};

/** Least squares y = offset + slope x. */
Line fitLine (const std::vector<double>& xs, const std::vector<double>& ys)
{
    Line line;
    const auto n = (double) xs.size();

    if (xs.size() < 2)
        return line;

    double meanX = 0.0, meanY = 0.0;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        meanX += xs[i] / n;
        meanY += ys[i] / n;
    }

    double sxx = 0.0, sxy = 0.0;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        sxx += (xs[i] - meanX) * (xs[i] - meanX);
        sxy += (xs[i] - meanX) * (ys[i] - meanY);
    }

    if (! (sxx > 0.0))
        return line;

    line.slope = sxy / sxx;
    line.offset = meanY - line.slope * meanX;
    line.valid = true;

    for (size_t i = 0; i < xs.size(); ++i)
    {
        const double e = ys[i] - line.offset - line.slope * xs[i];
        line.squaredError += e * e;
    }

    return line;
}

constexpr double noiseDb = -100.0;
constexpr double plainFromDbfs = -40.0;
constexpr double compressing = 0.93; // a slope below this compresses
constexpr double kneeStepDb = 0.25;
constexpr double kneeGainDb = 0.5;       // RMS error of a knee that fits
constexpr double kneeBetterBy = 0.25;    // of one line's squared error
constexpr double oneLineMissesDb = 0.25; // RMS error of one line that a knee must beat
} // namespace

RampSlope rampSlope (const float* inputDb, const float* outputDb, int count)
{
    RampSlope result;
    std::vector<double> xs, ys, above40x, above40y;

    for (int i = 0; i < count; ++i)
    {
        const double x = inputDb[i], y = outputDb[i];

        if (! std::isfinite (x) || ! std::isfinite (y) || y <= noiseDb)
            continue;

        xs.push_back (x);
        ys.push_back (y);

        if (x > plainFromDbfs)
        {
            above40x.push_back (x);
            above40y.push_back (y);
        }
    }

    // As every plug-in is read without a knee: the slope above -40 dBFS.
    if (above40x.size() >= 4)
    {
        const auto plain = fitLine (above40x, above40y);
        double mean = 0.0, meanSquare = 0.0;

        for (const auto x : above40x)
        {
            mean += x / (double) above40x.size();
            meanSquare += x * x / (double) above40x.size();
        }

        if (plain.valid && meanSquare - mean * mean > 1.0)
        {
            result.valid = true;
            result.slope = (float) plain.slope;
        }
    }

    if (! result.valid || xs.size() < 5)
        return result;

    // The knee: gain g below it, g + b (x - knee) above, fitted for each
    // knee with at least two points on either side.
    std::vector<double> sorted (xs);
    std::sort (sorted.begin(), sorted.end());
    const auto lowest = sorted[1], highest = sorted[sorted.size() - 3];
    Line best;
    double bestKnee = 0.0;

    for (double knee = lowest; knee <= highest + 1.0e-9; knee += kneeStepDb)
    {
        std::vector<double> over (xs.size()), gains (xs.size());

        for (size_t i = 0; i < xs.size(); ++i)
        {
            over[i] = std::max (0.0, xs[i] - knee);
            gains[i] = ys[i] - xs[i];
        }

        const auto fit = fitLine (over, gains);

        if (fit.valid && (! best.valid || fit.squaredError < best.squaredError))
        {
            best = fit;
            bestKnee = knee;
        }
    }

    const auto oneLine = fitLine (xs, ys);
    const double slopeAbove = 1.0 + best.slope;

    if (best.valid && oneLine.valid && slopeAbove < compressing
        && std::sqrt (oneLine.squaredError / (double) xs.size()) > oneLineMissesDb
        && best.squaredError <= kneeBetterBy * oneLine.squaredError
        && std::sqrt (best.squaredError / (double) xs.size()) < kneeGainDb)
    {
        // A soft knee bends over the first part of the range above it: the
        // ratio is the one the upper half of that range keeps.
        std::vector<double> upperX, upperY;
        const double upperFrom = bestKnee + 0.5 * (sorted.back() - bestKnee);

        for (size_t i = 0; i < xs.size(); ++i)
        {
            if (xs[i] >= upperFrom - 1.0e-9)
            {
                upperX.push_back (xs[i]);
                upperY.push_back (ys[i]);
            }
        }

        const auto upper = fitLine (upperX, upperY);
        result.slope = (float) (upper.valid ? upper.slope : slopeAbove);
        result.fromDbfs = (float) bestKnee;
        result.aboveKnee = true;
    }

    return result;
}

} // namespace vesperine
