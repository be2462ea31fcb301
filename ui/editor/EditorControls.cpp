/*
 * Connects the editor's controls to its action methods, in a header, a body and a standalone shell
 * pass. Button callbacks capture the editor and call into it, while controls bound straight to a
 * parameter use attachments, which keep both sides in step. States taken from settings are applied
 * without notification, so setup triggers no action. Controls added with addChildComponent start
 * hidden. configureShell has to run after the other two, because adding a button makes it visible
 * again and would undo its hiding.
 */
#include "ui/editor/VesperineEditor.h"

#include "engine/record/NumberText.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Palette.h"
#include "ui/editor/ParameterGesture.h"

// The editor's controls set up once: each one's kind, tooltip and action, the
// view tabs and the monitor buttons with their texts, the parameter rows.

namespace vesperine
{

namespace
{
// Label and tooltip of one view tab. Both point at string literals, so nothing is owned. A tooltip
// is written as a title, a line break and then the explanation.
struct TabInfo
{
    const char* text;
    const char* tooltip;
};

// The order matters: tab i takes entry i, and a click on it selects the MeasurementView whose
// number is i. A new view therefore needs its entry at the position the enum gives it, and this
// table must have at least as many entries as there are tabs.
const std::array<TabInfo, 10> viewTabInfo { {
    { "Magnitude",
      "Magnitude\nHow much the plugin raises or cuts each frequency, on pink noise. Below: everything it outputs, and "
      "in rose what it added." },
    { "Phase",
      "Phase\nThe response's phase with the plugin's measured latency taken out, so a delay can't fake comb "
      "filtering." },
    { "Harmonics",
      "Harmonics\nTop: the test sine swept from 25 Hz to 20 kHz, with THD, THD+N and aliasing at each step. Below: "
      "the test sine's own spectrum, harmonics marked." },
    { "Settings",
      "Settings\nOne of the plugin's settings stepped across its range on the bench copy: the response, THD and "
      "level at each step." },
    { "Dynamics",
      "Dynamics\nThe test sine stepping up 20 dB and back: how far the plugin turns it down, how fast (attack), how "
      "fast it lets go (release), and whether release changes after a short burst." },
    { "Levels",
      "Levels\nA sine at each third octave, stepped from -48 to 0 dBFS. Top: the response at each level. Below: how "
      "far each band's gain moves as the level rises, and where it starts (its threshold). Dynamic EQs, multiband "
      "compressors and de-essers show here." },
    { "Hammerstein",
      "Hammerstein\nThe plugin as a power series, each power through its own filter, from one synchronized sweep. "
      "Top: each harmonic against the fundamental, across the band. Below: the filters themselves." },
    { "Reverb",
      "Reverb\nThe impulse response, from a sweep and 12 seconds of tail. Top: how the energy dies away, and its "
      "Schroeder decay. Below: RT60 and EDT in each octave." },
    { "Performance",
      "Performance\nHow long the plugin takes to process one block, at every buffer size from 32 to 16384 samples, "
      "and what share of the block's own time that is." },
    { "Waveshape",
      "Waveshape\nThe test sine through the plugin, sample by sample: what comes out against what went in (the "
      "shape of its clipping, and whether it's lopsided), and both waves over time." },
} };

// Label, dot colour and tooltip of one monitor button. Its position in the table is the index that
// setMonitor receives.
struct MonitorInfo
{
    const char* text;
    juce::Colour dot;
    const char* tooltip;
};
} // namespace

//==============================================================================
void VesperineEditor::configureHeader()
{
    setKind (soloButton, "segment");
    soloButton.setTooltip ("Solo\nOne Vesperine on its own: load a plugin inside it, or read the signal it's given.");
    soloButton.onClick = [this] { setRole (Role::solo); };
    addAndMakeVisible (soloButton);

    pluginPicker.setTooltip ("Plugin\nChoose a VST3 or VST2 effect to analyse inside Vesperine: search for it, or find "
                             "it by category or maker.");
    // Passes -1 and an empty rectangle, since this request comes from the header; browseSlot
    // passes a chain's number and an anchor instead.
    pluginPicker.onClick = [this] { toggleBrowser (-1, {}); };
    addAndMakeVisible (pluginPicker);

    pluginWindowButton.setTooltip ("Plugin window\nOpens the plugin's own window, to change its settings while "
                                   "Vesperine measures.");
    pluginWindowButton.onClick = [this] { openCurrentPluginWindow(); };
    // Added hidden, unlike its neighbours: without a plug-in there is no window to open.
    addChildComponent (pluginWindowButton);

    removeButton.setTooltip ("Remove\nTakes the plugin out. Vesperine goes back to reading its input.");
    removeButton.onClick = [this] { removeChainPlugins(); };
    addAndMakeVisible (removeButton);

    settingsButton.setTooltip (settingsTooltip);
    settingsButton.onClick = [this] { openSettings(); };
    addAndMakeVisible (settingsButton);

    feedbackButton.setTooltip ("Send feedback\nTell us what works, what doesn't, or what Vesperine should do next. "
                               "Only what you write is sent.");
    feedbackButton.onClick = [this] { showFeedback(); };
    addAndMakeVisible (feedbackButton);

    setKind (retryButton, "secondary");
    retryButton.setTooltip ("Retry\nStarts the test bench again, with the plugin as it is now. The bench runs in a "
                            "process of its own, so if the plugin goes down again, Vesperine and your session stay "
                            "up.");
    retryButton.onClick = [this] { retryBench(); };
    // Starts hidden, and retryBench hides it again as soon as it is pressed.
    addChildComponent (retryButton);
}

void VesperineEditor::configureBody()
{
    // Source selector.
    setKind (benchButton, "segment", palette::good, true);
    benchButton.setTooltip ("Test bench\nA private copy of the plugin, measured in the background with pink noise, a "
                            "sine, a level sweep and silence. No music needed.");
    benchButton.onClick = [this] { setSource (Source::testBench); };
    addAndMakeVisible (benchButton);

    setKind (liveButton, "segment", palette::accent, true);
    liveButton.setTooltip ("Live\nWhat the plugin does to the audio playing through it right now.");
    liveButton.onClick = [this] { setSource (Source::live); };
    addAndMakeVisible (liveButton);

    setKind (fileButton, "segment", palette::blue, true);
    fileButton.setTooltip ("Audio file\nA file of your own (a drum loop, a vocal) played through a copy of the "
                           "plugin: how it treats real material, dynamics and all. Up to 30 s.");
    // This may also open the file dialog, because setSource asks for a file when there is none
    // yet.
    fileButton.onClick = [this] { setSource (Source::audioFile); };
    addAndMakeVisible (fileButton);

    setKind (audioFileButton, "secondary");
    audioFileButton.setTooltip ("Audio file\nThe file the bench copy plays through. Its first 30 seconds, mixed to "
                                "mono.");
    // Always opens the dialog, so a file already in use can be replaced; the source button above
    // asks only when there is none.
    audioFileButton.onClick = [this] { chooseProgramFile(); };

    // View tabs.
    for (int i = 0; i < (int) viewTabs.size(); ++i)
    {
        // The same index picks the tab, its text and its view, so the three can't drift apart
        // within the loop.
        auto& tab = viewTabs[(size_t) i];
        tab.setButtonText (viewTabInfo[(size_t) i].text);
        setKind (tab, "segment");
        // Lights the first tab directly, without going through selectView.
        tab.setToggleState (i == 0, juce::dontSendNotification);
        tab.setTooltip (viewTabInfo[(size_t) i].tooltip);
        // The index is captured by value, so each tab keeps its own number after the loop has
        // ended.
        tab.onClick = [this, i] { selectView ((MeasurementView) i); };
        addAndMakeVisible (tab);
    }

    // Dynamics view mode.
    setKind (attackReleaseButton, "segment");
    // Sets the starting look of the pair; from the first click on, setDynamicsMode sets both
    // buttons together.
    attackReleaseButton.setToggleState (true, juce::dontSendNotification);
    attackReleaseButton.setTooltip ("Attack/release\nThe test sine stepping up 20 dB and back: how far the plugin "
                                    "turns it down, and how fast it acts and lets go.");
    attackReleaseButton.onClick = [this] { setDynamicsMode (0); };
    setKind (rampButton, "segment");
    rampButton.setTooltip ("Ramp\nThe test sine from -60 to 0 dBFS in 3 dB steps: output level against input, and the "
                           "gain at each level. Where the line bends is the threshold; how flat it goes, the ratio.");
    rampButton.onClick = [this] { setDynamicsMode (1); };
    addChildComponent (dynamicsModeBox);

    // View options.
    for (int order = 2; order <= 7; ++order)
        orderBox.addItem ("Order: " + juce::String (order), order);
    // Ids equal orders, so the stored setting selects its item directly. The range of 2 to 7 is
    // the one setHammersteinOrder limits to, and both must change together.
    orderBox.setSelectedId (processorRef.getEditorSettings().hammersteinOrders, juce::dontSendNotification);
    orderBox.setTooltip ("Order\nHow many powers of the series to show: x, x squared, x cubed and on.");
    orderBox.onChange = [this] { setHammersteinOrder(); };
    addChildComponent (orderBox);

    // Subtracting from 100 keeps the ids above 0, which a ComboBox reserves for no selection. The
    // levels 0, -6, -12, -18 and -24 get ids 100, 106, 112, 118 and 124; setSweepLevel reverses
    // it, so 112 gives 100 - 112 = -12.
    for (int level = 0; level >= -24; level -= 6)
        sweepLevelBox.addItem ("Sweep at " + formatNumber (level, 0, false) + " dBFS", 100 - level);
    // The setting is a float, so it is rounded before it becomes an id: -12.0 gives 112. A level
    // that isn't in the list matches no item.
    sweepLevelBox.setSelectedId (100 - juce::roundToInt (processorRef.getEditorSettings().hammersteinLevel), juce::dontSendNotification);
    sweepLevelBox.setTooltip ("Sweep level\nHow loud the sweep goes in. Quieter, a plugin's higher orders sink towards "
                              "the noise: the model divides each by the level again for every power.");
    sweepLevelBox.onChange = [this] { setSweepLevel(); };
    addChildComponent (sweepLevelBox);

    // No items are added here, so the box shows this prompt at first. setSweepParameter expects
    // each item's id to be the parameter's index plus 1.
    sweepParameterBox.setTextWhenNothingSelected ("Choose a setting");
    sweepParameterBox.setTooltip ("Setting to sweep\nOne of the plugin's settings, stepped across its range on the "
                                  "bench copy. The one you hear doesn't move.");
    sweepParameterBox.onChange = [this] { setSweepParameter(); };
    addChildComponent (sweepParameterBox);

    // Each id is the number of steps, so setSweepSteps can store it as it is: "9 steps" stores 9.
    for (int steps : { 5, 9, 17 })
        sweepStepsBox.addItem (juce::String (steps) + " steps", steps);
    sweepStepsBox.setTooltip ("Steps\nHow many values across the setting's range. Switches and choices take one per "
                              "option.");
    sweepStepsBox.onChange = [this] { setSweepSteps(); };
    addChildComponent (sweepStepsBox);

    // Curve tools.
    setKind (storeButton, "secondary");
    storeButton.setTooltip ("Store\nKeeps the current curve as a named reference trace, saved with the project.");
    storeButton.onClick = [this] { storeCurve(); };
    addAndMakeVisible (storeButton);

    setKind (normaliseButton, "toggle");
    // A click has to flip the button's state by itself, since the attachment passes that state on
    // to the parameter.
    normaliseButton.setClickingTogglesState (true);
    normaliseButton.setTooltip ("1 kHz = 0 dB\nLines every curve up at 1 kHz, so shapes compare without level "
                                "offsets.");
    // The attachment sets the button from the parameter when it is made and follows it afterwards.
    // It refers to the button, so it must be destroyed first.
    normaliseAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processorRef.getValueTreeState(), ParameterIds::normalise, normaliseButton);
    addAndMakeVisible (normaliseButton);

    setKind (eqFitButton, "toggle");
    // The state flips before onClick runs, so setEqFit reads the new value.
    eqFitButton.setClickingTogglesState (true);
    // This option lives in the editor settings and has no parameter or attachment, so its saved
    // state is put on the button by hand.
    eqFitButton.setToggleState (processorRef.getEditorSettings().showEqFit, juce::dontSendNotification);
    eqFitButton.setTooltip ("EQ fit\nThe response described as a simple EQ (bells, shelves, filters), drawn dashed. "
                            "What a 'warmth' or 'air' knob really is.");
    eqFitButton.onClick = [this] { setEqFit(); };
    addAndMakeVisible (eqFitButton);

    setKind (exportButton, "secondary");
    exportButton.setTooltip ("Export\nThe curves as CSV, or everything measured as JSON.");
    exportButton.onClick = [this] { showExportMenu(); };
    addAndMakeVisible (exportButton);

    menuLook.menuIconColumn = true;
    // Only a pointer is handed over, so menuLook must outlive the chips' use of it.
    curveChips.menuLookAndFeel = &menuLook;
    curveChips.setTooltip ("Stored curves\nClick to show or hide; the cross deletes. Right-click for colour, opacity, "
                           "order and name.");
    // A change to a stored curve alters the plots too, so the whole editor is repainted and not
    // just the chips.
    curveChips.onChange = [this] { repaint(); };
    addAndMakeVisible (curveChips);

    // Role pair and link.
    setKind (preButton, "segment", palette::green, true);
    preButton.setTooltip ("A, pre\nTaps the signal before your chain. Keep it first.");
    preButton.onClick = [this] { setRole (Role::a); };
    addAndMakeVisible (preButton);

    setKind (postButton, "segment", palette::accent, true);
    postButton.setTooltip ("B, post\nCompares your chain's output with what A captured.");
    postButton.onClick = [this] { setRole (Role::b); };
    addAndMakeVisible (postButton);

    // Ids run from 1 to 8 and match the numbers shown, as 0 can't be an item's id.
    for (int link = 1; link <= 8; ++link)
        linkBox.addItem ("Link " + juce::String (link), link);
    linkBox.setTooltip ("Link\nPairs an A with a B. Give each chain its own link.");
    // Made after the items on purpose. The attachment finds the selected item by scaling the
    // parameter's normalised value to the number of items, so with eight items 1.0 selects index
    // 7, "Link 8". With an empty box it would have nothing to select.
    linkAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.getValueTreeState(), ParameterIds::link, linkBox);
    addAndMakeVisible (linkBox);

    // Monitor.
    const std::array<MonitorInfo, 3> monitors { {
        { "Reference", palette::green,
          "Reference\nThe input, delayed to line up with the output: a true, level-matched bypass." },
        { "Processed", palette::accent,
          "Processed\nYour chain's output, level-matched to its input and latency-compensated." },
        { "Delta", palette::pink, "Delta\nOutput minus input: only what the chain added or took away." },
    } };

    // The table is local to this method, but texts and tooltips become juce::Strings in the
    // buttons and the callback captures just the index.
    for (int i = 0; i < 3; ++i)
    {
        auto& button = monitorButtons[(size_t) i];
        button.setButtonText (monitors[(size_t) i].text);
        setKind (button, "segment", monitors[(size_t) i].dot, true);
        button.setTooltip (monitors[(size_t) i].tooltip);
        // The index is the button's position, not the parameter's choice. setMonitor translates
        // it, so reordering the table above means changing choiceOfButton as well.
        button.onClick = [this, i] { setMonitor (i); };
    }

    // Parameter controls.
    matchStepper.setTooltip ("Gain match\nLevels the output to the input before you compare, so louder can't pass for "
                             "better.");
    matchStepper.menuLookAndFeel = &look;
    // Changes what is displayed and not the parameter's choices: entries 1 and 3 get shorter names
    // and the others keep their text.
    matchStepper.choiceText = [] (int index, const juce::String& text) { return matchModeText (index, text); };

    probeStepper.setTooltip ("Test signal\nReplaces what goes into the plugin. Pink noise measures response, latency "
                             "and noise; a sine reads exact harmonics.");
    probeStepper.menuLookAndFeel = &look;

    matchTimeDial.setTooltip ("Match time\nHow long the level match averages. Longer leaves a compressor's movement "
                              "alone.");
    deltaTrimDial.setTooltip ("Delta trim\nRaises the delta so quiet differences are audible. Listening only.");
    toneDial.setTooltip ("Frequency\nThe test sine's frequency. Sweep it up to hunt aliasing: products that fold back "
                         "off Nyquist.");
    probeLevelDial.setTooltip ("Level\nA sine's peak, or the noise's RMS. Push it to walk a saturator up its curve.");

    setKind (lockButton, "light");
    // Needed for the attachment below, which carries the toggled state to the parameter.
    lockButton.setClickingTogglesState (true);
    lockButton.setTooltip ("Lock\nHolds the measured latency and polarity where they are.");
    // The button also follows changes made elsewhere, such as by host automation. alignmentText
    // relies on this, because it reads the button's state and not the parameter.
    lockAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processorRef.getValueTreeState(), ParameterIds::lock, lockButton);

    remeasureButton.setTooltip ("Re-measure\nForgets the alignment and measures the chain again.");
    // This only raises the analyzer's request flag, so the callback returns at once.
    remeasureButton.onClick = [this] { requestRemeasure(); };

    // Rows.
    for (auto dialRow : { std::pair<Labelled*, Dial*> { &matchTimeRow, &matchTimeDial },
                          std::pair<Labelled*, Dial*> { &deltaTrimRow, &deltaTrimDial },
                          std::pair<Labelled*, Dial*> { &frequencyRow, &toneDial },
                          std::pair<Labelled*, Dial*> { &levelRow, &probeLevelDial } })
    {
        // Copies the pointer out of the loop's pair, which is gone after this pass while the
        // callback stays with the row.
        auto* dial = dialRow.second;
        // The formatter is looked up at each call, so it may be assigned after this point, but it
        // must be there before the row first asks for its text.
        dialRow.first->valueText = [dial] { return dial->formatter (dial->currentValue()); };
    }

    // These three rows have no dial to read; their texts are worked out from the editor's current
    // state at each call.
    alignmentRow.valueText = [this] { return alignmentText(); };
    testSignalRow.valueText = [this] { return testSignalRouteText(); };
    audioFileRow.valueText = [this] { return filePlaybackText(); };

    // The audio file row is left out because this loop makes its rows visible, and that one starts
    // hidden.
    for (auto* row : { &listenRow, &gainMatchRow, &matchTimeRow, &deltaTrimRow, &alignmentRow, &testSignalRow,
                       &frequencyRow, &levelRow })
        addAndMakeVisible (*row);

    addChildComponent (audioFileRow);

    // Readout strip.
    readoutStrip.menuLookAndFeel = &menuLook;
    // The strip asks for a reading by its id when it needs one, so no values have to be pushed to
    // it.
    readoutStrip.readingFor = [this] (Rd id) { return readingFor (id); };
    readoutStrip.onChange = [this] { repaint(); };
    addAndMakeVisible (readoutStrip);
}

void VesperineEditor::configureShell()
{
    audioButton.setTooltip ("Audio\nThe input Vesperine reads, the output, the sample rate and the buffer, and "
                            "whether you hear the plugin.");
    audioButton.onClick = [this] { toggleAudioPanel(); };
    addAndMakeVisible (audioButton);

    // The shell must exist before this method is called, as it is used without a test. The point
    // is taken in the editor's own coordinates, and it counts as caption only in the empty part of
    // the top strip.
    shell->isCaptionAt = [this] (juce::Point<int> point) { return isBackgroundAt (point); };

    // The standalone program always hosts its plug-in itself: no A or B.
    soloButton.setVisible (false);
    preButton.setVisible (false);
    postButton.setVisible (false);

    // A restored state may still say A or B, and the buttons that could change it are now hidden.
    // The test avoids a needless gesture when the role is solo already.
    if (processorRef.getRole() != Role::solo)
        setChoiceAsGesture (processorRef.getValueTreeState(), ParameterIds::role, (int) Role::solo);
}

} // namespace vesperine
