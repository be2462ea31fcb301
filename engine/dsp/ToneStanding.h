#pragma once

namespace vesperine
{

//==============================================================================
/*
    Whether a figure read from a test tone holds: the one rule that every
    measuring stage puts its tones to (the test sine, the level ramp, the step
    response, the two-tone test, the distortion sweep and the level map).

    A tone the plug-in cut deep, or removed (a filter's stop band, a mute),
    leaves the analysis' floor where its figures are read: a ratio read from a
    ramp that sinks into that floor flattens or steepens by itself, and
    harmonics, aliasing or intermodulation read against such a tone are the
    floor over nothing. The floor is absolute, in dB re a full-scale sine, so
    that the same tone holds or not whatever level went in.
*/

/** The analysis floor, in dB re a full-scale sine: what a single-precision
    signal carries at full level besides its tones (its rounding and the
    products of that rounding) lies below it.
*/
inline constexpr float analysisFloorDbfs = -150.0f;

/** What a figure reads from its tone, and so how much room it needs above the floor. */
enum class ToneFigure
{
    /** The tone's own level or gain (a ramp, a step, a level map): 40 dB
        above the floor reads it to about 0.1 dB.
    */
    level,

    /** What the plug-in adds beside the tone (harmonics, THD+N, aliasing,
        intermodulation): such a figure is read down to 100 dB under its tone,
        where nothing is said of it any more, so the tone needs that much
        room above the floor.
    */
    products
};

/** The room a figure needs between its tone and the floor, in dB. */
float roomAboveFloorDb (ToneFigure figure) noexcept;

/** How far a tone must stand above the output's own noise in its band, in dB. */
inline constexpr float roomAboveNoiseDb = 20.0f;

/** Whether a tone that came out of the plug-in at toneDbfs (dB re a full-scale
    sine) stands clearly above the floor under it, for a figure of that kind:
    the analysis floor, and the output's own noise in the tone's band
    (noiseDbfs, in the same unit; pass a value at or below the analysis floor
    where the stage does not read it). False for a tone that is not a number.
*/
bool toneStands (float toneDbfs, float noiseDbfs, ToneFigure figure) noexcept;

} // namespace vesperine
