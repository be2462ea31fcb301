#pragma once

#include "results/ReadoutInputs.h"

namespace vesperine
{

//==============================================================================
/** The state of the measurement in one text, for the response view and the
    editor's tooltip. The first that applies:
    - a measured plug-in that faulted and was silenced;
    - the bench's problem, while the editor shows Retry for one;
    - the program's start-up notice, until there is a result;
    - with the audio-file source and no result yet: the file stage's message,
      "Playing the file through the plugin…" while an existing file is chosen,
      or the prompt to choose one;
    - the summary paragraph once there is a result (or with the audio-file
      source), unchanged even when empty;
    - "Measuring the plugin…" on the test bench;
    - "Waiting for instance A on this link."

    Message thread; never fails.
*/
juce::String statusText (const ReadoutInputs& inputs);

/** The first two of statusText's texts: what went wrong with the measurement
    (a measured plug-in that faulted, the bench's problem while Retry is
    shown); empty while all is well. The exports carry it.
*/
juce::String problemText (const ReadoutInputs& inputs);

/** A level for the hover read-outs: one decimal with the minus sign U+2212
    ("−12.5", "0.0", "3.0"), and "<−150" at −150 dB and below.
*/
juce::String formatLevelDb (float levelDb);

} // namespace vesperine
