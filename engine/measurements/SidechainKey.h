#pragma once

#include "engine/record/BenchResultBlocks.h"
#include "engine/measurements/StageContext.h"

namespace vesperine
{

//==============================================================================
/**
    Gives input bus 1 (a sidechain or key input) a layout the plug-in accepts:
    switching on tries the main input's channel set, then mono, then stereo;
    switching off disables it. The plug-in is released and prepared again at the
    context's rate and block size whenever its layout is changed.

    Returns whether the plug-in now has the wanted layout on input bus 1; always
    false for a plug-in with fewer than two input buses.
*/
bool enableKeyBus (const StageContext& context, bool on);

/**
    What a key signal does to the main signal's gain: a 1 kHz sine on the main
    input 20 dB below the test level while a 2 kHz key rises from -60 to 0 dBFS
    in 21 steps of 3 dB (threshold and ratio), then a key step at the test level
    from 0.5 s to 2 s (attack and release).

    Fills result (its initial values first). A plug-in that accepts no key
    layout leaves result at its initial values and the stage succeeds. The key
    bus is switched off again on every way out. Returns false when a render
    stopped or a full pass was overtaken.
*/
MeasuringStage<SidechainKeyResult> measureSidechainKey;

/** The upper median of the key step's gain envelope between t0 and t1 seconds. */
float keyMedianGainBetween (const SidechainKeyResult& result, double sampleRate, int hop, double t0, double t1);

} // namespace vesperine
