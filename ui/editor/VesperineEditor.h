#pragma once

#include "ui/shell/AppShell.h"
#include "engine/dsp/EqFit.h"
#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"
#include "hosting/PluginCatalogue.h"
#include "processor/StoredCurve.h"
#include "processor/VesperineProcessor.h"
#include "results/CurveRef.h"
#include "results/ExportRunner.h"
#include "results/LiveSummary.h"
#include "services/Updater.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/controls/CentredOverlay.h"
#include "ui/controls/ChoiceStepper.h"
#include "ui/controls/CurveChips.h"
#include "ui/controls/Dial.h"
#include "ui/controls/LayoutBoxes.h"
#include "ui/controls/PickerAndIconButtons.h"
#include "ui/controls/ReadoutStrip.h"
#include "ui/controls/VesperineFonts.h"
#include "ui/controls/VesperineLookAndFeel.h"
#include "ui/panels/AudioPanel.h"
#include "ui/panels/ChainRack.h"
#include "ui/panels/PluginBrowser.h"
#include "ui/editor/BundleFileDialog.h"
#include "ui/editor/PlotNavigation.h"
#include "ui/views/ViewCanvas.h"
#include "ui/views/ViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vesperine
{

struct ReadoutInputs;

/** A hosted plug-in's own window (defined with the code that opens it). */
class HostedWindow;

/** Deletes a HostedWindow where its type is complete. */
struct HostedWindowDeleter
{
    void operator() (HostedWindow* window) const noexcept;
};

//==============================================================================
/**
    The one window of the measuring plug-in, in a DAW and in the standalone
    program: the header (role, plug-in picker, source, settings), the
    measurement card with its view tabs and curve tools, the live cards, the
    readout strip and the strip of parameter controls.

    The processor creates it on the host's request and outlives it. Everything
    it shows is a member: controls directly, pop-ups as unique pointers that are
    empty while closed. Members go in reverse order of declaration, so the
    look-and-feel objects and the fonts are declared before the controls that
    draw with them, and each parameter attachment after the control it binds.

    The catalogue, the fonts and the update checker are shared with every other
    editor of the process; the editor holds each by a shared pointer.

    The editor sets the processor's onChainsChanged and onPluginRemoving hooks
    and, in the standalone program, the shell's isCaptionAt, and empties them
    again before it goes.

    Its data is private: the processor, the shell and the framework reach it
    through the member functions below, and tests through
    VesperineEditorTestAccess (beside them). Message thread only. The object is
    large (it keeps two results records), so it is always made on the heap.
*/
class VesperineEditor final : public juce::AudioProcessorEditor,
                              public juce::TooltipClient,
                              public juce::Timer
{
public:
    explicit VesperineEditor (VesperineProcessor& processor);
    ~VesperineEditor() override;

    //==============================================================================
    // Framework overrides.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;

    //==============================================================================
    // Size rules.

    /** What the restored size is worked out from: the usable areas of the
        displays, the pointer and the size saved with the processor.
    */
    struct SizeInputs
    {
        struct Display
        {
            juce::Rectangle<int> area;   ///< the whole display
            juce::Rectangle<int> usable; ///< less the task bars
        };

        std::vector<Display> displays; ///< in the framework's order
        juce::Point<int> pointer;
        int savedWidth = 0; ///< 0 or less: never saved
        int savedHeight = 0;
        bool hasRack = false;
    };

    /** The editor's size when it opens: the saved size (or the minimum width
        and the default height) within the limits and within the usable area
        of the display under the pointer.
    */
    static juce::Point<int> restoredSize (const SizeInputs& inputs);

    /** The smallest width: wider when the chain rack is shown beside the card. */
    static int minimumWidth (bool hasRack) noexcept { return hasRack ? 1340 : 1080; }

    static constexpr int minimumHeight = 783;
    static constexpr int maximumWidth = 2560;
    static constexpr int maximumHeight = 1600;
    static constexpr int defaultHeight = 863;

    //==============================================================================
    // Visibility and texts.

    /** Shows the controls of the current role, source and plug-in, gives the
        readout strip the readings of the current source (trimming the stored
        choice to them), sets the picker, audio-file and test-signal texts, and
        lays the editor out again.
    */
    void refreshControls();

    /** Shows the options of the open view, and refills the setting list when
        the measured chain changed.
    */
    void updateViewControls();

    //==============================================================================
    // Actions of the controls.
    void setRole (Role role);
    void setSource (Source source);
    void setMonitor (int index);
    void selectView (MeasurementView view);
    void setDynamicsMode (int mode);
    void setHammersteinOrder();
    void setSweepLevel();
    void setSweepParameter();
    void setSweepSteps();
    void storeCurve();
    void setEqFit();
    void removeChainPlugins();
    void retryBench();
    void requestRemeasure();
    void openCurrentPluginWindow();
    void openSettings();
    void showFeedback();

    /** Closes the audio panel and the plug-in browser when they are open. */
    void closePopups();

    /** The settings button's tooltip while no update waits. */
    static constexpr const char* settingsTooltip = "Settings\nVesperine's version and updates.";

    /** The processor's onChainsChanged hook. */
    void onRigChanged();

    /** The processor's onPluginRemoving hook: closes that plug-in's window. */
    void closePluginWindow (juce::AudioPluginInstance* instance);

    /** The shell's isCaptionAt: whether a window point is bare header background. */
    bool isBackgroundAt (juce::Point<int> windowPoint);

    /** The chain rack's onAddPlugin: the browser for a chain, by its button. */
    void browseSlot (int chain, juce::Rectangle<int> anchor);

    //==============================================================================
    // Texts that controls label themselves with.
    static juce::String formatSeconds (float value);
    static juce::String formatDb (float value);
    static juce::String formatFrequency (float value);
    static juce::String formatDbfs (float value);
    juce::String alignmentText() const;
    juce::String testSignalRouteText() const;
    juce::String filePlaybackText() const;
    static juce::String matchModeText (int index, const juce::String& choiceText);

    /** The processor's audio file when its path names an existing file; else none. */
    juce::File existingProgramFile() const;

    //==============================================================================
    // Readings, summaries and exports.
    Reading readingFor (Rd id) const;
    float responseDeviation() const;
    juce::String benchSummary() const;
    juce::String liveSummary (const LiveReadings& readings) const;

    /** What the summaries and the status line read: the timer's copies and flags. */
    ReadoutInputs readoutInputs() const;
    std::vector<CurveRef> collectCurves() const;
    void showExportMenu();
    void handleExportMenuResult (int result);
    void chooseProgramFile();

    //==============================================================================
    // Pop-ups and plug-in windows.
    void toggleAudioPanel();
    void toggleBrowser (int chain, juce::Rectangle<int> anchor);
    void browseForPluginFile();
    void showPluginWindow (juce::AudioPluginInstance* instance);

    //==============================================================================
    // Painting.
    void paintResponse (juce::Graphics&, juce::Rectangle<int> card);
    void paintDynamicsCard (juce::Graphics&, juce::Rectangle<int> card, int index);
    void paintHarmonicsCard (juce::Graphics&, juce::Rectangle<int> card);
    juce::Rectangle<float> drawCard (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                                     const juce::String& subtitle);
    juce::Rectangle<float> plotAreaAt (juce::Point<float> point) const;

    /** The editor's own tooltip with the pointer at point (editor coordinates). */
    juce::String tooltipAt (juce::Point<int> point) const;

    /** Whether the views draw their hover read-outs: only while the pointer is
        over the editor's window now, with no tooltip showing and nothing
        modal (the settings or feedback panel, a dialog) over the editor.
    */
    bool hoverReadoutsShown() const;

    /** Everything paint() draws, through a canvas that tests can record. */
    void paintSurface (ViewCanvas& canvas);

    /** Hands the views this paint's copies, mode flags, status and pointer. */
    void prepareViewState();

private:
    friend struct VesperineEditorTestAccess; // the tests' way in, defined beside them

    //==============================================================================
    // Members, in the order they are built.

    std::unique_ptr<PluginBrowser> browser;
    std::unique_ptr<juce::MouseListener> browserCloser;
    int browserChain = -1; ///< the chain the browser was opened for; -1 the header picker

    std::shared_ptr<PluginCatalogue> catalogue;
    std::unique_ptr<ChainRack> chainRack; ///< only where several chains are offered

    std::vector<StoredCurve> chainCurves; ///< one comparison curve per chain on the test bench
    BenchResults chainScratch;            ///< each chain's own bench result, in turn

    static constexpr LiveReadings restingReadings { 0.0f, 0.0f, -120.0f, -120.0f, -120.0f, 1.0f, 0.0f };
    LiveReadings smoothedReadings = restingReadings;
    LiveReadings shownReadings = restingReadings;
    bool readingsReady = false;
    int tickCount = 0;
    double lastPaintMs = 0.0, lastPaintEndMs = 0.0; ///< how long the surface last took to draw, and when it ended
    juce::String summaryText, pendingSummary;
    int pendingRepeats = 0;

    VesperineProcessor& processorRef;

    std::unique_ptr<juce::Drawable> markDrawable;     ///< the small product mark
    std::unique_ptr<juce::Drawable> wordmarkDrawable; ///< the product name as outlines

    VesperineLookAndFeel look;
    VesperineLookAndFeel menuLook; ///< roomier command menus: curve chips, readout strip, export
    std::shared_ptr<VesperineFonts> fonts;

    juce::TextButton soloButton { "Solo" }, preButton { "A  Pre" }, postButton { "B  Post" };
    PickerButton pluginPicker;
    IconButton pluginWindowButton, removeButton;
    juce::TextButton retryButton { "Retry" };

    std::shared_ptr<wendmoor::Updater> updater; ///< the processor's, which keeps it for its whole life
    int brandX = 16;
    IconButton settingsButton, feedbackButton;
    std::unique_ptr<CentredOverlay> feedbackOverlay;
    std::unique_ptr<SettingsDialog> settingsDialog;

    AppShell* shell = nullptr; ///< the standalone program's shell; null in a DAW
    IconButton audioButton;
    std::unique_ptr<AudioPanel> audioPanel;
    std::unique_ptr<juce::MouseListener> audioPanelCloser;

    juce::TextButton benchButton { "Test bench" }, fileButton { "File" }, liveButton { "Live" };
    juce::TextButton audioFileButton;
    std::array<juce::TextButton, measurementViewCount> viewTabs;
    juce::TextButton attackReleaseButton { "Attack/release" }, rampButton { "Ramp" };
    SegmentBox dynamicsModeBox { { &attackReleaseButton, &rampButton } };
    bool dynamicsRamp = false;

    juce::ComboBox orderBox, sweepLevelBox, sweepParameterBox, sweepStepsBox;
    juce::TextButton storeButton { "Store" }, normaliseButton { "1 kHz = 0 dB" }, eqFitButton { "EQ fit" },
        exportButton { "Export" };
    EqFit eqFit;
    int fitGeneration = -1;
    CurveChips curveChips;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> normaliseAttachment;

    std::vector<std::pair<juce::AudioPluginInstance*, std::unique_ptr<HostedWindow, HostedWindowDeleter>>>
        hostedWindows;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<BundleFileDialog> bundleDialog;

    /** Opens a file dialog and later hands over the chosen file (an empty one
        when cancelled): fileDialog when set, else the platform's dialog held in
        fileChooser, or, where flags take files and folders alike, the
        framework's own held in bundleDialog. Opening one destroys any dialog
        still held, with its callback.
    */
    void openFileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                         std::function<void (const juce::File&)> onChosen);

    /** Replaces the platform's file dialogs when set (tests hand over files). */
    std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                        std::function<void (const juce::File&)> onChosen)>
        fileDialog;

    /** Shows a pop-up menu and later hands over the chosen id, 0 when dismissed:
        menuShower when set (tests), else the framework's asynchronous menu.
    */
    void showPopupMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult);

    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> menuShower;

    /** Runs the chosen exports; made at the first one. */
    std::unique_ptr<ExportRunner> exports;

    juce::ComboBox linkBox;
    std::array<juce::TextButton, 3> monitorButtons;
    SegmentBox monitorBox { { &monitorButtons[0], &monitorButtons[1], &monitorButtons[2] } };
    ChoiceStepper matchStepper, probeStepper;
    Dial matchTimeDial, deltaTrimDial, toneDial, probeLevelDial;
    juce::TextButton lockButton { "Lock" };
    IconButton remeasureButton;
    Row alignmentControls { { { &lockButton, 76 }, { &remeasureButton, 30 } } };

    Labelled listenRow, gainMatchRow, matchTimeRow, deltaTrimRow, alignmentRow, testSignalRow, frequencyRow,
        levelRow, audioFileRow;
    std::vector<int> groupDividers; ///< x of each line between control groups

    ReadoutStrip readoutStrip;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> linkAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lockAttachment;

    //==============================================================================
    // What the timer keeps.
    AnalysisSnapshot shownSnapshot;
    bool showsMeasurements = false; ///< role B or Solo
    bool solo = false;              ///< role Solo
    bool inputOnly = false;         ///< Solo without a plug-in
    bool fromBench = false;         ///< Solo with a plug-in on the test bench
    bool fromFile = false;          ///< Solo with a plug-in on an audio file
    juce::Point<int> initialSize { -1, -1 };
    bool userResized = false;
    int lastFileGeneration = 0;
    bool hasData = false;
    MeasurementView currentView = MeasurementView::response; ///< the open view tab
    BenchResults shownResults;
    int lastBenchGeneration = 0;
    std::array<float, 6> inputMeters { -120.0f, -120.0f, -120.0f, 0.0f, 1.0f, -120.0f };
    bool harmonicsClean = false;
    bool sweepComplete = false;
    bool retryShown = false;

    /** pluginFaultText for the measured plug-in that faulted; empty while none
        did. Kept by the timer, with the count of faulted slots in the chains
        and of slots a stopped bench was stuck in (the rack marks them).
    */
    juce::String pluginProblem;
    int faultedSlots = 0;

    /** Where the timer copies results from: a bench's latest record and the
        analyser's publication. Tests point them at known records.
    */
    std::function<void (const Bench&, BenchResults&)> copyBenchRecord { [] (const Bench& bench, BenchResults& out) {
        bench.copyResults (out);
    } };
    std::function<void (AnalysisSnapshot&)> copyLiveSnapshot { [this] (AnalysisSnapshot& out) {
        processorRef.getAnalyzer().copyPublished (out);
    } };

    //==============================================================================
    // Layout (written by resized()).
    int headerToolsX = 0; ///< 8 px left of the leftmost header icon button
    juce::Rectangle<int> roleArea, pickerArea, sourceArea, controlStripArea, readoutArea, graphArea, toolbarArea,
        tabsArea, setupArea;
    std::array<juce::Rectangle<int>, 3> sideCards;

    //==============================================================================
    // Painting and navigation: what the views read and leave behind.
    ViewState viewState;
    float peakHold = 0.1f;
    /** The input scope as last copied whole from the audio thread's meter. */
    InputMeter::ScopeCopy inputScope;
    PlotNavigation navigation; ///< the drag under way; the zoom itself is in viewState

    /** The measured chain's signature the setting list was last filled for. */
    juce::String sweepListSignature;

    /** The timer's work in roles B and Solo: copies what to draw, keeps the
        chain curves, readings, EQ fit and summary.
    */
    void followResults (Role role);
    void followLiveSummary();

    /** The main plot's dB gestures apply everywhere but on the bench's phase
        view, whose plot has no dB scale to change.
    */
    bool levelGestures() const noexcept;

    /** Loads a plug-in where the browser was last opened for (in place of the
        played chain's plug-ins from the header, else at the end of that chain),
        puts it first in the recent list when asked, then opens its window;
        shows why when it fails.
    */
    void loadIntoBrowserChain (const juce::PluginDescription& description, const juce::String& failureTitle,
                               const juce::String& fallback, bool remember);

    /** Sets the resize limits and the size the editor opens at. */
    void applyRestoredSize();

    void configureHeader();
    void configureBody();
    void configureShell();

    /** The rows of the control strip in the current mode, in groups. */
    std::vector<std::vector<Labelled*>> controlStripGroups();
    void layoutControlStrip (juce::Rectangle<int> strip);
    void layoutMeasurementBody (int left, int top, int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineEditor)
};

} // namespace vesperine
