/*
 * Builds the editor around a processor and takes it apart again. The constructor binds steppers
 * and dials to parameters, hooks itself into the processor, sets up header, optional chain rack,
 * body and shell, works out the mode flags and size, and finally refreshes the controls and starts
 * the timer. The destructor first cuts the callbacks and listeners that point into the editor,
 * then drops windows, timer and look. The remaining functions open or close pop-ups through toggle
 * helpers that work on the editor's own pointers.
 */
#include "ui/editor/VesperineEditor.h"

#include "platform/ThreadRules.h"
#include "ui/controls/Icons.h"
#include "ui/editor/EditorBrand.h"
#include "ui/settings/EditorOverlays.h"

namespace vesperine
{

namespace
{
// Returns a reference, so the id must name a parameter registered in the processor's value tree
// state; the assertion checks this in debug builds.
juce::RangedAudioParameter& parameterOf (VesperineProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// The id must belong to a choice parameter: for a float parameter the cast yields null.
juce::AudioParameterChoice& choiceOf (VesperineProcessor& processor, const char* id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameterOf (processor, id));
    jassert (choice != nullptr);
    return *choice;
}
// Gives an empty pointer when the text does not parse as XML, so whoever draws the result has to
// test for null.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* svgText)
{
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svgText)))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}
} // namespace

//==============================================================================
VesperineEditor::VesperineEditor (VesperineProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      catalogue (PluginCatalogue::shared()),
      processorRef (processor),
      markDrawable (drawableFromSvg (brand::markSvg)),
      wordmarkDrawable (drawableFromSvg (brand::wordmarkSvg)),
      fonts (VesperineFonts::shared()),
      pluginPicker ({}, plugIcon()),
      pluginWindowButton ("Plugin window", windowIcon()),
      removeButton ("Remove", crossIcon()),
      updater (processor.getUpdater()),
      settingsButton ("Settings", gearIcon()),
      feedbackButton ("Send feedback", speechBubbleIcon()),
      shell (appShell),
      audioButton ("Audio", speakerIcon()),
      curveChips (processor.getStoredCurves()),
      matchStepper (choiceOf (processor, ParameterIds::match)),
      probeStepper (choiceOf (processor, ParameterIds::probe)),
      matchTimeDial (parameterOf (processor, ParameterIds::matchTime), 1, &VesperineEditor::formatSeconds),
      deltaTrimDial (parameterOf (processor, ParameterIds::deltaTrim), 0, &VesperineEditor::formatDb),
      toneDial (parameterOf (processor, ParameterIds::toneHz), 1, &VesperineEditor::formatFrequency),
      probeLevelDial (parameterOf (processor, ParameterIds::probeLevel), 0, &VesperineEditor::formatDbfs),
      remeasureButton ("Re-measure", turningArrowIcon()),
      listenRow ("Listen", monitorBox, 246, 0),
      gainMatchRow ("Gain match", matchStepper, 140, 0),
      matchTimeRow ("Match time", matchTimeDial, 30, 52),
      deltaTrimRow ("Delta trim", deltaTrimDial, 30, 52),
      alignmentRow ("Alignment", alignmentControls, 112, 0),
      testSignalRow ("Test signal", probeStepper, 120, 0),
      frequencyRow ("Frequency", toneDial, 30, 52),
      levelRow ("Level", probeLevelDial, 30, 52),
      audioFileRow ("Audio file", audioFileButton, 200, 0)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    configureHeader();

    // The update check on opening: at most once a day, never while automatic
    // checks are off.
    updater->checkIfDue();

    // Both hooks capture a bare this, and the processor lives longer than the editor, so the
    // destructor has to empty them.
    processorRef.onChainsChanged = [this] { onRigChanged(); };
    processorRef.onPluginRemoving = [this] (juce::AudioPluginInstance* instance) { closePluginWindow (instance); };

    if (processorRef.multiChain())
    {
        chainRack = std::make_unique<ChainRack> (processorRef);
        chainRack->onAddPlugin = [this] (int chain, juce::Rectangle<int> anchor) { browseSlot (chain, anchor); };
        chainRack->onOpenPlugin = [this] (juce::AudioPluginInstance* instance) { showPluginWindow (instance); };
        // Added without being made visible, so the rack stays hidden until it is shown explicitly.
        addChildComponent (*chainRack);
    }

    configureBody();
    tooltipWindow.setOpaque (false);

    if (shell != nullptr)
        configureShell();

    setLookAndFeel (&look);
    look.becomeDefault();

    // Sets the mode flags before the first refresh and timer tick. Solo with no measured plug-in
    // makes all three true, role B sets just showsMeasurements, and role a leaves all false.
    const auto role = processorRef.getRole();
    showsMeasurements = role != Role::a;
    solo = role == Role::solo;
    inputOnly = solo && processorRef.getMeasured() == nullptr;

    applyRestoredSize();
    // Read after the size has been applied, so it holds the opening size.
    initialSize = { getWidth(), getHeight() };

    refreshControls();
    // An interval of 33 ms gives about 30 ticks a second.
    startTimer (33);
}

VesperineEditor::~VesperineEditor()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (shell != nullptr)
        shell->isCaptionAt = nullptr;

    // The editor's listener list holds plain pointers, so each closer is unregistered while its
    // object still exists.
    if (audioPanelCloser != nullptr)
        removeMouseListener (audioPanelCloser.get());

    if (browserCloser != nullptr)
        removeMouseListener (browserCloser.get());

    processorRef.onChainsChanged = nullptr;
    processorRef.onPluginRemoving = nullptr;

    hostedWindows.clear();
    stopTimer();
    // The look is a member and is destroyed before the component base class, so the editor must
    // let go of it here.
    setLookAndFeel (nullptr);

    // The browser listens to the catalogue, which is declared after it and so
    // would go first: close it while the catalogue is certainly alive.
    browser.reset();
}

//==============================================================================
void VesperineEditor::openSettings()
{
    toggleSettings (*this, settingsDialog, *updater, [this] { closePopups(); });
}

void VesperineEditor::showFeedback()
{
    toggleFeedback (*this, feedbackOverlay);
}

void VesperineEditor::closePopups()
{
    // Toggling a closed panel would open it, hence the null test before each call.
    if (audioPanel != nullptr)
        toggleAudioPanel();

    if (browser != nullptr)
        toggleBrowser (browserChain, {});
}

//==============================================================================
juce::AudioProcessorEditor* VesperineProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new VesperineEditor (*this);
}

} // namespace vesperine
