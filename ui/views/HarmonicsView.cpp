#include "ViewPainters.h"

#include "ui/controls/NumberText.h"

namespace vesperine
{

// Until the distortion sweep is drawn: its frame alone.
void paintDistortionSweepPlot (CardPaint& card, juce::Rectangle<float> outer)
{
    card.state.distortionSweepPlotArea = card.plotFrame (outer, "Swept", true);
}

SpectrumPlotStyle harmonicsSpectrumStyle (const CardPaint& card)
{
    const auto& state = card.state;
    const auto& r = card.results;
    SpectrumPlotStyle style;
    style.caption = "The test sine's spectrum, dBFS, at " + formatNumber (card.snapshot.fundamentalHz, 0, false) + " Hz, "
                    + formatNumber (r.testLevelDbfs, 0, false) + " dBFS";
    style.bottomDb = -140.0f;
    style.step = 35.0f;
    style.curve = emptyCurve();

    if (state.hasData || state.soloWithoutPlugin)
    {
        if (r.fineSpectrum.binCount > 0)
        {
            style.binSpectrum = true;
            style.bottomDb = -180.0f;
            style.step = 30.0f;
            style.strokeWidth = 1.0f;
        }
        else
        {
            style.curve = card.snapshot.spectrumDb;
        }
    }

    return style;
}

} // namespace vesperine
