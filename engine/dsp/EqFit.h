#pragma once

#include "engine/dsp/SpectralMaths.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vesperine
{

//==============================================================================
/** One classic equaliser band of a fit, evaluated as a cookbook biquad. */
struct EqBand
{
    /** The kinds of band; the export names them "bell", "low_shelf",
        "high_shelf", "high_pass" and "low_pass".
    */
    enum Type
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        highPass = 3,
        lowPass = 4
    };

    int type = bell;
    float frequencyHz = 1000.0f; ///< centre, corner or cutoff frequency
    float gainDb = 0.0f;         ///< gain of a bell or shelf; 0 and unused for the passes
    float q = 1.0f;              ///< for shelves and passes it sets the slope through the same alpha

    /** True for the band types that carry a gain (bells and shelves). */
    bool hasGain() const noexcept { return type == bell || type == lowShelf || type == highShelf; }
};

struct EqFitSearch;

//==============================================================================
/** A measured magnitude response approximated by a broadband level and at
    most five equaliser bands.

    A default fit is invalid, with level 0, no bands and error 0. The editor
    keeps the current one; use fitEq() to make one, eqResponseAt() to draw it
    and describeEq() (results/EqWording.h) to put it in words.
*/
struct EqFit
{
    bool valid = false;
    float levelDb = 0.0f;        ///< broadband level added to every band's response
    std::vector<EqBand> bands;   ///< sorted by frequency after a fit
    float errorDb = 0.0f;        ///< RMS difference in dB between the target and the fit
    float worstErrorDb = 0.0f;   ///< the largest difference in dB at any one fitted point
    double sampleRate = 48000.0; ///< the rate at which the bands are evaluated

    //==============================================================================
    /** One target point of a fit: a grid frequency and the measured level there. */
    struct Point
    {
        double frequencyHz = 0.0;
        double targetDb = 0.0;
    };

    using Points = std::vector<Point>;

    /** Tries the search's current fit with one candidate band appended, and
        keeps it as the best candidate when its RMS error is strictly below the
        best error so far.
    */
    static void addBand (EqFitSearch& search, const EqBand& candidate);

    /** Improves a fit in place by coordinate descent (14 rounds over the level
        and each band's frequency, gain and Q) and returns its RMS error in dB.
        The sample rate bounds the frequencies at 0.45 of it.
    */
    static double refine (EqFit& fit, double sampleRate, const Points& points);
};

//==============================================================================
/** The state of one round of the band search: the fit that candidates are
    appended to, the best candidate so far and its error.

    Building it evaluates the current fit once at every point, so that
    each candidate costs one band's response.
*/
struct EqFitSearch
{
    /** The delay terms cos w, sin w, cos 2w and sin 2w of each point. */
    struct UnitCirclePoint
    {
        double cos1, sin1, cos2, sin2;
    };

    /** The points' delay terms and targets, made once a fit: one entry a
        point, and again one array a term, padded to whole blocks for the
        bounded screening of trials.
    */
    struct PointTable
    {
        PointTable (const EqFit::Points& points, double sampleRate);

        size_t size;                             ///< the number of points
        size_t paddedSize;                       ///< size rounded up to whole blocks
        std::vector<UnitCirclePoint> unitCircle; ///< one a point, not padded
        std::vector<double> cos1, sin1, cos2, sin2;
        std::vector<double> targetDb;
        std::vector<double> weight; ///< 1 for a point, 0 for padding
    };

    /** Starts a round on the current fit; the table must be of the same
        points at the fit's sample rate, and outlive the search.
    */
    EqFitSearch (const EqFit& current, const EqFit::Points& points, const PointTable& table, double bestError);

    const EqFit& current;
    const EqFit::Points& points;
    const PointTable& table;
    std::vector<double> currentDb; ///< the current fit's response at each point, padded as the table
    EqFit best;                    ///< the best candidate so far (a copy of current until one wins)
    double bestError;
    double reachableError; ///< an error that some candidate of the round is known to reach
    bool found = false;    ///< a candidate has beaten the starting error

    JUCE_DECLARE_NON_COPYABLE (EqFitSearch)
};

//==============================================================================
/** Returns the fit's level in dB at a frequency: its levelDb plus every band's
    response. It does not look at valid.
*/
float eqResponseAt (const EqFit& fit, double frequencyHz);

/** Returns the RMS difference in dB between the points' targets and the fit. */
double eqFitError (const EqFit& fit, const EqFit::Points& points);

/** Fits a level and up to five bands to a magnitude curve on the log-frequency
    axis (a snapshot's magnitudeDb with its pointValid flags).

    Only valid points below 0.45 of the sample rate take part; with fewer than
    48 of them the result is an invalid fit. A sample rate that is not positive
    is taken as 48000.
*/
EqFit fitEq (const float (&magnitudeDb)[logGridPoints],
             const std::uint8_t (&pointValid)[logGridPoints],
             double sampleRate);

} // namespace vesperine
