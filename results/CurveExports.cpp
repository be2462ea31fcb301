#include "results/CurveExports.h"

namespace vesperine
{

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
        text << "," << quoteCsvField (curve.name + " magnitude_db") << "," << quoteCsvField (curve.name + " phase_deg");

    text << "\n";

    for (int i = 0; i < CurveRef::numPoints; ++i)
    {
        text << exportNumber (gridFrequencyHz (i), 2);

        for (const auto& curve : curves)
        {
            text << ",";

            if (curve.isValid (i) && curve.magnitudeDb != nullptr)
                text << exportNumber (curve.magnitudeDb[i], 3);

            text << ",";

            if (curve.isValid (i) && curve.phaseDeg != nullptr)
                text << exportNumber (curve.phaseDeg[i], 2);
        }

        text << "\n";
    }

    return text;
}

juce::String frdText (const CurveRef& curve, const juce::String& label, const juce::String& source)
{
    juce::String text;
    text << "* Vesperine: " << label << " (" << source << ")\n"
         << "* Frequency (Hz), magnitude (dB), phase (degrees)\n";

    if (curve.magnitudeDb == nullptr)
        return text;

    for (int i = 0; i < CurveRef::numPoints; ++i)
    {
        if (! curve.isValid (i))
            continue;

        const auto phase = curve.phaseDeg != nullptr ? (double) curve.phaseDeg[i] : 0.0;
        text << exportNumber (gridFrequencyHz (i), 3) << " " << exportNumber (curve.magnitudeDb[i], 4) << " " << exportNumber (phase, 3) << "\n";
    }

    return text;
}

} // namespace vesperine
