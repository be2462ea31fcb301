#include "results/CurveExports.h"

#include "engine/record/SafeValues.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** A valid point whose numbers are all finite: a point holding "nan" or
    "inf" counts as invalid, so no export ever writes one.
*/
bool writablePoint (const CurveRef& curve, int i) noexcept
{
    return curve.isValid (i) && (curve.magnitudeDb == nullptr || std::isfinite (curve.magnitudeDb[i]))
        && (curve.phaseDeg == nullptr || std::isfinite (curve.phaseDeg[i]));
}
} // namespace

juce::String quoteCsvField (juce::String text)
{
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String curvesCsvText (std::span<const CurveRef> curves)
{
    juce::String text;
    text.preallocateBytes ((size_t) 240 * (10 + 20 * curves.size()) + 64);

    text << "frequency_hz";

    for (const auto& curve : curves)
    {
        // A line break inside a quoted cell is valid CSV, yet many readers split the row there.
        const auto name = withoutControlCharacters (curve.name);
        text << "," << quoteCsvField (name + " magnitude_db") << "," << quoteCsvField (name + " phase_deg");
    }

    text << "\n";

    for (int i = 0; i < CurveRef::numPoints; ++i)
    {
        text << exportNumber (gridFrequencyHz (i), 2);

        for (const auto& curve : curves)
        {
            const auto written = writablePoint (curve, i);
            text << ",";

            if (written && curve.magnitudeDb != nullptr)
                text << exportNumber (curve.magnitudeDb[i], 3);

            text << ",";

            if (written && curve.phaseDeg != nullptr)
                text << exportNumber (curve.phaseDeg[i], 2);
        }

        text << "\n";
    }

    return text;
}

juce::String frdText (const CurveRef& curve, const juce::String& label, const juce::String& source)
{
    juce::String text;
    // The label is a plug-in's or a user's name: a line break in it would end the comment.
    text << "* Vesperine: " << withoutControlCharacters (label) << " (" << withoutControlCharacters (source) << ")\n"
         << "* Frequency (Hz), magnitude (dB), phase (degrees)\n";

    if (curve.magnitudeDb == nullptr)
        return text;

    for (int i = 0; i < CurveRef::numPoints; ++i)
    {
        if (! writablePoint (curve, i))
            continue;

        const auto phase = curve.phaseDeg != nullptr ? (double) curve.phaseDeg[i] : 0.0;
        text << exportNumber (gridFrequencyHz (i), 3) << " " << exportNumber (curve.magnitudeDb[i], 4) << " " << exportNumber (phase, 3) << "\n";
    }

    return text;
}

} // namespace vesperine
