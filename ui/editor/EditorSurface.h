#pragma once

#include "processor/ProcessorParameters.h"
#include "ui/views/ViewCanvas.h"

#include <atomic>

namespace vesperine
{

/** The pieces of the editor's own surface that do not belong to a view: the
    status badge of the header, the bench activity indicator, the two input
    cards of Solo without a plug-in and role A's setup panel. Each draws from
    plain inputs, so that tests can record them without an editor. Message
    thread.
*/

//==============================================================================
/** What the header's status badge tells: in roles A and B the state of the
    link, in Solo without a plug-in what the input is.
*/
struct HeaderBadge
{
    juce::String text;
    juce::Colour accent, tint;
};

/** What the badge is chosen from. */
struct HeaderBadgeInputs
{
    Role role = Role::solo;         ///< Solo only without a plug-in
    int countA = 0, countB = 0;     ///< instances of each role on the link
    bool bListening = false;        ///< A: a B has read the link since A's last block
    bool referenceArriving = false; ///< B: A's signal arrives
    bool inSync = false;            ///< B: and in step with B's blocks
    bool hasShell = false;          ///< the standalone program, which opens its own input
    juce::String inputDevice;       ///< its open input device; empty when none is open with an input
};

HeaderBadge headerBadge (const HeaderBadgeInputs& inputs);

/** Draws the badge with its right edge at headerToolsX: a 24 px pill at most
    260 px wide, a dot and the text, cut with an ellipsis when too long.
*/
void drawHeaderBadge (ViewCanvas& canvas, const HeaderBadge& badge, int headerToolsX);

/** "Measuring…" with a pulsing dot, left of the source segment. nowMs is the
    millisecond counter that drives the pulse.
*/
void drawActivityIndicator (ViewCanvas& canvas, juce::Rectangle<int> sourceArea, juce::uint32 nowMs);

/** The dot's alpha at nowMs: between 0.4 and 1, about 1.3 pulses a second. */
float activityPulse (juce::uint32 nowMs) noexcept;

//==============================================================================
/** The input's left and right scope, 2048 samples each, the next one to be
    written at writePosition.
*/
struct StereoScope
{
    static constexpr int size = 2048;
    const float* left = nullptr;
    const float* right = nullptr;
    int writePosition = 0;
};

/** The "Stereo field" card: mid up, side across, scaled to the decaying peak
    held in peakHold (which this updates: 0.97 of itself a paint, or the new
    peak, never below 0.0001). The subtitle gives the held peak while the input's
    RMS is above -100 dB.
*/
void paintStereoFieldCard (ViewCanvas& canvas, juce::Rectangle<int> card, const StereoScope& scope, float& peakHold,
                           float inputRmsDb);

/** The "Loudness" card over the last 12 s: the peak history, then the
    momentary loudness over it, on a 0 to -60 dB scale.
*/
void paintLoudnessCard (ViewCanvas& canvas, juce::Rectangle<int> card, int historyCount, int historyIndex,
                        const std::atomic<float>* peakHistory, const std::atomic<float>* loudnessHistory);

//==============================================================================
/** Role A's panel: what the tap instance is, the four steps of setting up a
    pair, and its input level (dB RMS) on a meter.
*/
void paintSetupPanel (ViewCanvas& canvas, juce::Rectangle<int> area, int linkNumber, float inputLevelDb);

} // namespace vesperine
