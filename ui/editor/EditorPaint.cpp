// Everything the editor paints that is not a child component: background,
// brand, header status, the lines of the control strip, and the measurement
// card with the cards beside it (or role A's setup panel).

#include "ui/editor/VesperineEditor.h"

#include "results/ReadoutInputs.h"
#include "results/StatusLine.h"
#include "ui/controls/Palette.h"
#include "ui/editor/EditorSurface.h"
#include "ui/views/LiveCards.h"
#include "ui/views/MeasurementCard.h"

namespace vesperine
{

namespace
{
void fillSegmentBackground (ViewCanvas& canvas, juce::Rectangle<int> area)
{
    // An area that resized() left empty draws nothing, not even an outline.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    // Moving the edge in by half a pixel centres the 1 px outline on whole pixels and keeps it
    // inside the area.
    const auto r = area.toFloat().reduced (0.5f);
    canvas.setColour (palette::window);
    canvas.fillRoundedRectangle (r, 6.0f);
    canvas.setColour (palette::outline);
    canvas.drawRoundedRectangle (r, 6.0f, 1.0f);
}

// A missing drawable is skipped, and the centred placement keeps the artwork's proportions within
// the box.
void drawBrand (juce::Graphics& g, juce::Drawable* drawable, juce::Rectangle<float> box)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
}

/** "Reading" and the standalone program's open input device, or empty when
    no device is open with an active input.
*/
juce::String openInputDevice (AppShell& shell)
{
    auto& manager = shell.getDeviceManager();
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || device->getActiveInputChannels().countNumberOfSetBits() == 0)
        return {};

    // The name in the device setup comes first; the device's own name stands in when that is
    // empty.
    const auto name = manager.getAudioDeviceSetup().inputDeviceName;
    return name.isNotEmpty() ? name : device->getName();
}
} // namespace

//==============================================================================
void VesperineEditor::paint (juce::Graphics& g)
{
    // The time covers the editor's own drawing only, since JUCE paints child components after
    // paint() returns.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ViewCanvas canvas (g, fonts);
    paintSurface (canvas);
    lastPaintEndMs = juce::Time::getMillisecondCounterHiRes();
    lastPaintMs = lastPaintEndMs - started;
}

// Paints from back to front using the rectangles that resized() stored, so the background has to
// come first and the layout must be up to date. The header shows either the link badge or the
// source switch, and the body either the measurement cards or the setup panel.
void VesperineEditor::paintSurface (ViewCanvas& canvas)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    canvas.setColour (palette::window);
    canvas.fillRect ({ 0.0f, 0.0f, w, h });
    canvas.setColour (palette::grid);
    canvas.fillRect ({ 0.0f, juce::jmin (h, 52.0f) - 1.0f, w, 1.0f });

    // The mark and wordmark end about 123 px right of brandX, within the width that resized() sets
    // aside for the brand.
    drawBrand (canvas.graphics(), markDrawable.get(), { (float) brandX, 14.0f, 24.0f, 24.0f });
    drawBrand (canvas.graphics(), wordmarkDrawable.get(), { (float) brandX + 33.0f, 17.5f, 89.72f, 17.0f });

    fillSegmentBackground (canvas, roleArea);

    const auto role = processorRef.getRole();
    if (role != Role::solo || inputOnly)
    {
        const auto& link = processorRef.getLinkEndpoint();
        // The link values are loaded once into a plain struct, so the badge's content is worked
        // out from one fixed set of values.
        HeaderBadgeInputs in;
        in.role = role;
        in.countA = link.linkCountA.load();
        in.countB = link.linkCountB.load();
        in.bListening = link.bListening.load();
        in.referenceArriving = link.linkFresh.load();
        in.inSync = link.linkInSync.load();
        in.hasShell = shell != nullptr;
        if (shell != nullptr)
            in.inputDevice = openInputDevice (*shell);

        drawHeaderBadge (canvas, headerBadge (in), headerToolsX);
    }
    else
    {
        fillSegmentBackground (canvas, sourceArea);

        if (retryShown)
        {
            // The dot is 6 px wide, ends 6 px before the button and is centred on its height. It
            // takes precedence over the activity indicator.
            const auto r = retryButton.getBounds();
            canvas.setColour (palette::bad);
            canvas.fillEllipse ({ (float) r.getX() - 12.0f, (float) r.getY() + (float) (r.getHeight() / 2) - 3.0f,
                                  6.0f, 6.0f });
        }
        else if ((fromBench || fromFile) && processorRef.getBench().isMeasuring())
        {
            drawActivityIndicator (canvas, sourceArea, juce::Time::getMillisecondCounter());
        }
    }

    if (controlStripArea.getWidth() > 0 && controlStripArea.getHeight() > 0)
    {
        const auto strip = controlStripArea.toFloat();
        canvas.setColour (palette::grid);
        canvas.fillRect (strip.withHeight (1.0f));
        // The x positions come from layoutControlStrip. Each line is 40 px tall around the middle,
        // so in a 76 px strip it runs from 18 to 58.
        for (const auto x : groupDividers)
            canvas.fillRect ({ (float) x, strip.getY() + (float) (controlStripArea.getHeight() / 2) - 20.0f, 1.0f,
                               40.0f });
    }

    if (showsMeasurements)
    {
        // This must run before the cards are painted: they all draw from viewState, and the side
        // cards below rely on this same call.
        prepareViewState();
        paintMeasurementCard (canvas, viewState, graphArea);

        // layoutMeasurementBody leaves sideCards empty for the bench, so there is nothing further
        // to draw.
        if (fromBench)
            return;

        if (inputOnly)
        {
            auto& meters = processorRef.getInputMeter();
            // A copy the audio thread kept writing into keeps the last whole one.
            meters.copyScope (inputScope);
            paintStereoFieldCard (canvas, sideCards[0], { inputScope.left, inputScope.right, inputScope.writePosition }, peakHold,
                                  inputMeters[2]);
            paintLoudnessCard (canvas, sideCards[1], meters.historyCount.load(), meters.historyIndex.load(),
                               meters.peakHistory, meters.loudnessHistory);
        }
        else
        {
            // The qualifier is needed because the member function of the same name would otherwise
            // hide the free one that takes a canvas.
            vesperine::paintDynamicsCard (canvas, viewState, sideCards[0], 0);
            vesperine::paintDynamicsCard (canvas, viewState, sideCards[1], 1);
        }

        vesperine::paintHarmonicsCard (canvas, viewState, sideCards[2]);
    }
    else
    {
        // No card: no plot for the mouse to act on.
        viewState.clearPaintAreas();
        // The stored link value counts from zero and the panel from one, so a stored 2 is passed
        // as 3.
        paintSetupPanel (canvas, setupArea, juce::roundToInt (processorRef.getValues().link->load()) + 1,
                         processorRef.getInputLevelDb());
    }
}

//==============================================================================
void VesperineEditor::prepareViewState()
{
    // Gathers what the painters need into viewState, so that they draw without reaching into the
    // editor or the processor. It also serves the image export through paintResponse, so the state
    // must be complete after each call.
    auto& s = viewState;
    s.soloWithoutPlugin = inputOnly;
    s.onBench = fromBench;
    s.onAudioFile = fromFile;
    s.hasData = hasData;
    s.benchProblem = retryShown;
    s.pluginProblem = pluginProblem.isNotEmpty();
    s.view = currentView;
    s.harmonicsBelowFloor = harmonicsClean;
    s.dynamicsMode = dynamicsRamp ? 1 : 0;
    s.dynamicsModeWidth = (float) dynamicsModeBox.getWidth();
    // The width spans both boxes and the gap between them, 104 + 6 + 156 = 266 as laid out in
    // layoutMeasurementBody. It stays 0 until both boxes have a width.
    s.hammersteinBoxesWidth = orderBox.getWidth() > 0 && sweepLevelBox.getWidth() > 0
                                ? (float) (orderBox.getBounds().getUnion (sweepLevelBox.getBounds()).getWidth())
                                : 0.0f;

    takeSnapshot (s, shownSnapshot);
    takeBenchResults (s, shownResults);

    s.status = statusText (readoutInputs());

    // The position is read from the desktop, not from a mouse event, so it is current even when
    // the repaint has another cause; a null source component means screen coordinates.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    s.pointer = getLocalPoint (nullptr, mouse.getScreenPosition());
    s.pointerOverEditor = hoverReadoutsShown();

    s.eqFit = eqFit;
    s.showEqFit = processorRef.getEditorSettings().showEqFit;
    // Raw parameter values are floats, so the switch is read against the midpoint.
    s.normalise = processorRef.getValueTreeState().getRawParameterValue (ParameterIds::normalise)->load() > 0.5f;
    // The list holds pointers to curves owned elsewhere, so it is rebuilt on each call and the
    // curves must outlive their use in painting. The chain's curves come before the stored ones.
    s.storedCurves.clear();
    for (const auto& curve : chainCurves)
        s.storedCurves.push_back (&curve);
    for (const auto& curve : processorRef.getStoredCurves())
        s.storedCurves.push_back (&curve);

    s.hammersteinOrder = processorRef.getEditorSettings().hammersteinOrders;
    s.sampleRate = processorRef.getPreparedSampleRate();
}

//==============================================================================
// The painters by their editor names, for code that draws with a plain
// juce::Graphics (the image export).
void VesperineEditor::paintResponse (juce::Graphics& g, juce::Rectangle<int> card)
{
    ViewCanvas canvas (g, fonts);
    prepareViewState();
    paintMeasurementCard (canvas, viewState, card);
}

// Unlike paintResponse, this does not refresh viewState and draws whatever it last held. An export
// should therefore paint the response first. The index selects the card as in paintSurface, where
// 0 and 1 are used.
void VesperineEditor::paintDynamicsCard (juce::Graphics& g, juce::Rectangle<int> card, int index)
{
    ViewCanvas canvas (g, fonts);
    vesperine::paintDynamicsCard (canvas, viewState, card, index);
}

// This too relies on viewState having been filled by an earlier paintResponse or paint.
void VesperineEditor::paintHarmonicsCard (juce::Graphics& g, juce::Rectangle<int> card)
{
    ViewCanvas canvas (g, fonts);
    vesperine::paintHarmonicsCard (canvas, viewState, card);
}

// Wraps the plain graphics context in a canvas with the editor's fonts and hands back the
// rectangle that the shared drawCard returns.
juce::Rectangle<float> VesperineEditor::drawCard (juce::Graphics& g, juce::Rectangle<int> bounds,
                                                  const juce::String& title, const juce::String& subtitle)
{
    ViewCanvas canvas (g, fonts);
    return vesperine::drawCard (canvas, bounds, title, subtitle);
}

} // namespace vesperine
