#pragma once

#include "results/BenchSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vesperine::test
{

/** Expected texts are written in UTF-8, with the real minus sign and ellipsis. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** One row of a table: what to change in the case, and the exact text it must give. */
template <typename Case>
struct Row
{
    const char* name;
    std::function<void (Case&)> change;
    const char* expected;
};

/** A bench record and the editor's copies around it. The record starts as a
    finished pass that found nothing worth a sentence: latency, level, response,
    harmonics, sweeps and noise all silent, and a null of -60 dB.
*/
struct BenchCase
{
    BenchCase()
    {
        record->measured = 1;
        record->nullDepthDb = -60.0f;
    }

    ReadoutInputs inputs() const
    {
        ReadoutInputs in { *record, record->snapshot, fit };
        in.harmonicsBelowFloor = harmonicsBelowFloor;
        in.measuredBypassed = measuredBypassed;
        return in;
    }

    AnalysisSnapshot& snapshot() { return record->snapshot; }

    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    EqFit fit;
    bool harmonicsBelowFloor = false;
    bool measuredBypassed = false;
};

/** Shapes a snapshot's magnitude response as a step, flat below the middle of
    the grid and flat above it, on valid and coherent points. The median
    smoothing keeps a step whole, so the response deviates from its mean by
    half the step; the step is nudged until the deviation in float arithmetic
    is exactly the one asked for.
*/
inline void shapeDeviation (AnalysisSnapshot& s, float deviationDb)
{
    auto step = 2.0f * deviationDb;

    for (int attempt = 0; attempt < 256; ++attempt)
    {
        for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            s.pointValid[i] = 1;
            s.coherence[i] = 1.0f;
            s.magnitudeDb[i] = i < AnalysisSnapshot::numCurvePoints / 2 ? 0.0f : step;
        }

        const auto d = responseDeviation (s);

        if (d == deviationDb)
            return;

        step = std::nextafter (step, d < deviationDb ? 1000.0f : -1000.0f);
    }

    FAIL() << "no step gives a deviation of exactly " << deviationDb;
}

} // namespace vesperine::test
