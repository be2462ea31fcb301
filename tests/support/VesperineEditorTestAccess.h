/*
 * Gives tests named references to an editor's private members, so that they can read and change
 * its state without public methods for it. inside() takes an editor and returns a
 * VesperineEditorTestAccess whose members are bound to that editor's own; nothing is copied, so
 * both sides see the same objects. The editor must therefore outlive the returned struct and the
 * references taken from it. The editor class has to grant this struct access, because the types
 * and the initialisers below both name its private members; inside() needs no such grant, since it
 * touches only the struct.
 */
#pragma once

#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

//==============================================================================
/**
    The tests' way into an editor's private state: its controls, the layout
    resized() wrote, what the timer keeps and the seams a test replaces (the
    file dialogs, the menus, where the timer copies records from), each under
    the editor's own name for it.
*/
struct VesperineEditorTestAccess
{
    // This has to stay the first member. inside() gives a value for it alone, and the initialisers
    // after it run in order of declaration, each reading editor; a member placed before it would
    // take the brace value or read a reference not yet bound. Because its members are references,
    // the struct can be copied, the copy naming the same editor, but it cannot be assigned to
    // point at another.
    VesperineEditor& editor;

    // decltype takes the type from the editor's declaration, so a changed type needs no edit here,
    // while a renamed or removed member stops the build at its line. The type matches exactly,
    // const included, so the reference binds to the member itself and not to a converted
    // temporary. A new entry repeats the member's name three times in this pattern.
    decltype (VesperineEditor::browser)& browser = editor.browser;
    decltype (VesperineEditor::browserCloser)& browserCloser = editor.browserCloser;
    decltype (VesperineEditor::browserChain)& browserChain = editor.browserChain;
    decltype (VesperineEditor::catalogue)& catalogue = editor.catalogue;
    decltype (VesperineEditor::chainRack)& chainRack = editor.chainRack;
    decltype (VesperineEditor::chainCurves)& chainCurves = editor.chainCurves;
    decltype (VesperineEditor::chainScratch)& chainScratch = editor.chainScratch;
    decltype (VesperineEditor::smoothedReadings)& smoothedReadings = editor.smoothedReadings;
    decltype (VesperineEditor::shownReadings)& shownReadings = editor.shownReadings;
    decltype (VesperineEditor::readingsReady)& readingsReady = editor.readingsReady;
    // Read again through the struct, a member shows its present value. To compare a value before
    // and after a tick, a test has to copy it: const auto keeps the old value, whereas auto& would
    // change along with the editor and compare equal to itself.
    decltype (VesperineEditor::tickCount)& tickCount = editor.tickCount;
    decltype (VesperineEditor::lastPaintMs)& lastPaintMs = editor.lastPaintMs;
    decltype (VesperineEditor::lastPaintEndMs)& lastPaintEndMs = editor.lastPaintEndMs;
    decltype (VesperineEditor::summaryText)& summaryText = editor.summaryText;
    decltype (VesperineEditor::pendingSummary)& pendingSummary = editor.pendingSummary;
    decltype (VesperineEditor::pendingRepeats)& pendingRepeats = editor.pendingRepeats;
    // Where an editor member is itself a reference, the added & collapses into it, and the entry
    // refers straight to the outside object. The lifetime that counts is then that object's as
    // well as the editor's.
    decltype (VesperineEditor::processorRef)& processorRef = editor.processorRef;
    decltype (VesperineEditor::markDrawable)& markDrawable = editor.markDrawable;
    decltype (VesperineEditor::wordmarkDrawable)& wordmarkDrawable = editor.wordmarkDrawable;
    decltype (VesperineEditor::look)& look = editor.look;
    decltype (VesperineEditor::menuLook)& menuLook = editor.menuLook;
    decltype (VesperineEditor::fonts)& fonts = editor.fonts;
    decltype (VesperineEditor::soloButton)& soloButton = editor.soloButton;
    decltype (VesperineEditor::preButton)& preButton = editor.preButton;
    decltype (VesperineEditor::postButton)& postButton = editor.postButton;
    decltype (VesperineEditor::pluginPicker)& pluginPicker = editor.pluginPicker;
    decltype (VesperineEditor::pluginWindowButton)& pluginWindowButton = editor.pluginWindowButton;
    decltype (VesperineEditor::removeButton)& removeButton = editor.removeButton;
    decltype (VesperineEditor::retryButton)& retryButton = editor.retryButton;
    decltype (VesperineEditor::updater)& updater = editor.updater;
    decltype (VesperineEditor::brandX)& brandX = editor.brandX;
    decltype (VesperineEditor::settingsButton)& settingsButton = editor.settingsButton;
    decltype (VesperineEditor::feedbackButton)& feedbackButton = editor.feedbackButton;
    decltype (VesperineEditor::feedbackOverlay)& feedbackOverlay = editor.feedbackOverlay;
    decltype (VesperineEditor::settingsDialog)& settingsDialog = editor.settingsDialog;
    decltype (VesperineEditor::shell)& shell = editor.shell;
    decltype (VesperineEditor::audioButton)& audioButton = editor.audioButton;
    decltype (VesperineEditor::audioPanel)& audioPanel = editor.audioPanel;
    decltype (VesperineEditor::audioPanelCloser)& audioPanelCloser = editor.audioPanelCloser;
    decltype (VesperineEditor::benchButton)& benchButton = editor.benchButton;
    decltype (VesperineEditor::fileButton)& fileButton = editor.fileButton;
    decltype (VesperineEditor::liveButton)& liveButton = editor.liveButton;
    decltype (VesperineEditor::audioFileButton)& audioFileButton = editor.audioFileButton;
    decltype (VesperineEditor::viewTabs)& viewTabs = editor.viewTabs;
    decltype (VesperineEditor::attackReleaseButton)& attackReleaseButton = editor.attackReleaseButton;
    decltype (VesperineEditor::rampButton)& rampButton = editor.rampButton;
    decltype (VesperineEditor::dynamicsRamp)& dynamicsRamp = editor.dynamicsRamp;
    decltype (VesperineEditor::orderBox)& orderBox = editor.orderBox;
    decltype (VesperineEditor::sweepLevelBox)& sweepLevelBox = editor.sweepLevelBox;
    decltype (VesperineEditor::sweepParameterBox)& sweepParameterBox = editor.sweepParameterBox;
    decltype (VesperineEditor::sweepStepsBox)& sweepStepsBox = editor.sweepStepsBox;
    decltype (VesperineEditor::storeButton)& storeButton = editor.storeButton;
    decltype (VesperineEditor::normaliseButton)& normaliseButton = editor.normaliseButton;
    decltype (VesperineEditor::eqFitButton)& eqFitButton = editor.eqFitButton;
    decltype (VesperineEditor::exportButton)& exportButton = editor.exportButton;
    decltype (VesperineEditor::eqFit)& eqFit = editor.eqFit;
    decltype (VesperineEditor::fitGeneration)& fitGeneration = editor.fitGeneration;
    decltype (VesperineEditor::curveChips)& curveChips = editor.curveChips;
    decltype (VesperineEditor::normaliseAttachment)& normaliseAttachment = editor.normaliseAttachment;
    decltype (VesperineEditor::hostedWindows)& hostedWindows = editor.hostedWindows;
    // Where an editor member is a smart pointer, the entry names the pointer and not the object it
    // holds. It may be null, so a test checks it before following it, and it shows the new object
    // once the editor replaces the old one. A plain reference to the pointed-to object would
    // dangle at that moment.
    decltype (VesperineEditor::fileChooser)& fileChooser = editor.fileChooser;
    // A replacement assigned through a reference is stored in the editor and stays there until
    // something assigns it again, even after the access struct is gone. Whatever a test's
    // replacement captures by reference must therefore live as long as the editor may still call
    // it.
    decltype (VesperineEditor::bundleDialog)& bundleDialog = editor.bundleDialog;
    decltype (VesperineEditor::fileDialog)& fileDialog = editor.fileDialog;
    decltype (VesperineEditor::menuShower)& menuShower = editor.menuShower;
    decltype (VesperineEditor::exports)& exports = editor.exports;
    decltype (VesperineEditor::linkBox)& linkBox = editor.linkBox;
    decltype (VesperineEditor::monitorButtons)& monitorButtons = editor.monitorButtons;
    decltype (VesperineEditor::matchStepper)& matchStepper = editor.matchStepper;
    decltype (VesperineEditor::probeStepper)& probeStepper = editor.probeStepper;
    decltype (VesperineEditor::matchTimeDial)& matchTimeDial = editor.matchTimeDial;
    decltype (VesperineEditor::deltaTrimDial)& deltaTrimDial = editor.deltaTrimDial;
    decltype (VesperineEditor::toneDial)& toneDial = editor.toneDial;
    decltype (VesperineEditor::probeLevelDial)& probeLevelDial = editor.probeLevelDial;
    decltype (VesperineEditor::lockButton)& lockButton = editor.lockButton;
    decltype (VesperineEditor::remeasureButton)& remeasureButton = editor.remeasureButton;
    decltype (VesperineEditor::listenRow)& listenRow = editor.listenRow;
    decltype (VesperineEditor::gainMatchRow)& gainMatchRow = editor.gainMatchRow;
    decltype (VesperineEditor::matchTimeRow)& matchTimeRow = editor.matchTimeRow;
    decltype (VesperineEditor::deltaTrimRow)& deltaTrimRow = editor.deltaTrimRow;
    decltype (VesperineEditor::alignmentRow)& alignmentRow = editor.alignmentRow;
    decltype (VesperineEditor::testSignalRow)& testSignalRow = editor.testSignalRow;
    decltype (VesperineEditor::frequencyRow)& frequencyRow = editor.frequencyRow;
    decltype (VesperineEditor::levelRow)& levelRow = editor.levelRow;
    decltype (VesperineEditor::audioFileRow)& audioFileRow = editor.audioFileRow;
    decltype (VesperineEditor::groupDividers)& groupDividers = editor.groupDividers;
    decltype (VesperineEditor::readoutStrip)& readoutStrip = editor.readoutStrip;
    decltype (VesperineEditor::tooltipWindow)& tooltipWindow = editor.tooltipWindow;
    decltype (VesperineEditor::linkAttachment)& linkAttachment = editor.linkAttachment;
    decltype (VesperineEditor::lockAttachment)& lockAttachment = editor.lockAttachment;
    // Writing to state through these references is a bare assignment that goes past the editor's
    // own methods. The write alone does not refresh controls, layout or anything else the editor
    // works out from the value; a test that needs this must then call whatever normally does it.
    decltype (VesperineEditor::shownSnapshot)& shownSnapshot = editor.shownSnapshot;
    decltype (VesperineEditor::showsMeasurements)& showsMeasurements = editor.showsMeasurements;
    decltype (VesperineEditor::solo)& solo = editor.solo;
    decltype (VesperineEditor::inputOnly)& inputOnly = editor.inputOnly;
    decltype (VesperineEditor::fromBench)& fromBench = editor.fromBench;
    decltype (VesperineEditor::fromFile)& fromFile = editor.fromFile;
    decltype (VesperineEditor::initialSize)& initialSize = editor.initialSize;
    decltype (VesperineEditor::userResized)& userResized = editor.userResized;
    decltype (VesperineEditor::lastFileGeneration)& lastFileGeneration = editor.lastFileGeneration;
    decltype (VesperineEditor::hasData)& hasData = editor.hasData;
    decltype (VesperineEditor::currentView)& currentView = editor.currentView;
    decltype (VesperineEditor::shownResults)& shownResults = editor.shownResults;
    decltype (VesperineEditor::lastBenchGeneration)& lastBenchGeneration = editor.lastBenchGeneration;
    decltype (VesperineEditor::inputMeters)& inputMeters = editor.inputMeters;
    decltype (VesperineEditor::harmonicsClean)& harmonicsClean = editor.harmonicsClean;
    decltype (VesperineEditor::sweepComplete)& sweepComplete = editor.sweepComplete;
    decltype (VesperineEditor::retryShown)& retryShown = editor.retryShown;
    decltype (VesperineEditor::pluginProblem)& pluginProblem = editor.pluginProblem;
    decltype (VesperineEditor::faultedSlots)& faultedSlots = editor.faultedSlots;
    decltype (VesperineEditor::headerToolsX)& headerToolsX = editor.headerToolsX;
    // The areas hold what the last layout wrote, so a test sizes the editor before reading them.
    // After another resize the same reference shows the new rectangle, while a copy taken earlier
    // still has the old one.
    decltype (VesperineEditor::roleArea)& roleArea = editor.roleArea;
    decltype (VesperineEditor::pickerArea)& pickerArea = editor.pickerArea;
    decltype (VesperineEditor::sourceArea)& sourceArea = editor.sourceArea;
    decltype (VesperineEditor::controlStripArea)& controlStripArea = editor.controlStripArea;
    decltype (VesperineEditor::readoutArea)& readoutArea = editor.readoutArea;
    decltype (VesperineEditor::graphArea)& graphArea = editor.graphArea;
    decltype (VesperineEditor::toolbarArea)& toolbarArea = editor.toolbarArea;
    decltype (VesperineEditor::tabsArea)& tabsArea = editor.tabsArea;
    decltype (VesperineEditor::setupArea)& setupArea = editor.setupArea;
    decltype (VesperineEditor::sideCards)& sideCards = editor.sideCards;
    decltype (VesperineEditor::viewState)& viewState = editor.viewState;
    decltype (VesperineEditor::peakHold)& peakHold = editor.peakHold;
    decltype (VesperineEditor::inputScope)& inputScope = editor.inputScope;
    decltype (VesperineEditor::navigation)& navigation = editor.navigation;
    decltype (VesperineEditor::sweepListSignature)& sweepListSignature = editor.sweepListSignature;
    decltype (VesperineEditor::dynamicsModeBox)& dynamicsModeBox = editor.dynamicsModeBox;
    decltype (VesperineEditor::monitorBox)& monitorBox = editor.monitorBox;
    decltype (VesperineEditor::alignmentControls)& alignmentControls = editor.alignmentControls;
    // Binding this source and the next one calls neither. A test replaces them before the tick it
    // wants to feed, because a tick that has already run has used the earlier source. They are
    // separate members, so replacing one leaves the other as it was.
    decltype (VesperineEditor::copyBenchRecord)& copyBenchRecord = editor.copyBenchRecord;
    decltype (VesperineEditor::copyLiveSnapshot)& copyLiveSnapshot = editor.copyLiveSnapshot;
};

/** The private side of an editor, for a test. */
inline VesperineEditorTestAccess inside (VesperineEditor& editor) noexcept
{
    // Aggregate initialisation: only the first member is given, and the default initialisers bind
    // the rest. Adding a constructor to the struct would end that. The result is usually a
    // temporary, yet a reference taken from it, such as inside (editor).solo, stays valid after
    // the statement because it refers to the editor's member and not to the struct. Binding
    // references cannot throw, hence noexcept.
    return { editor };
}

} // namespace vesperine
