#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace vesperine
{

/** The Geist typeface in its three weights, made once from the embedded font
    files and shared by every window of the process.

    Hold the pointer from shared() for as long as you draw text (a window or
    component keeps it in a member set in its constructor); the typefaces go
    when the last holder lets go, and the next call to shared() makes them
    again.

    @code
    fonts = VesperineFonts::shared();
    ...
    g.setFont (fonts->font (11.0f, 600));
    @endcode
*/
class VesperineFonts final
{
public:
    /** Makes the three typefaces from the embedded font files. Use shared(). */
    VesperineFonts();

    /** The living instance, or a new one when none is held. Any thread. */
    static std::shared_ptr<VesperineFonts> shared();

    /** A font of the given height (ascent plus descent, in logical pixels;
        fractions are kept) in the weight's typeface: below 500 regular, 500 to
        599 medium, 600 and above semibold. Cheap enough for paint routines.
    */
    juce::Font font (float height, unsigned int weight) const;

    /** The typeface serving a weight, as font() chooses it. */
    juce::Typeface::Ptr typefaceFor (unsigned int weight) const;

    const juce::Typeface::Ptr regular;  ///< weight 400
    const juce::Typeface::Ptr medium;   ///< weight 500
    const juce::Typeface::Ptr semibold; ///< weight 600

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineFonts)
};

/** The width of a text set on one line in a font: the width of the bounds of
    its laid-out glyphs. Every rule that sizes or places something by the width
    of its text measures with this.
*/
float textWidth (const juce::Font& font, const juce::String& text);

} // namespace vesperine
