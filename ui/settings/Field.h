#pragma once

#include "ui/controls/VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesperine
{

/** A text editor that shows a placeholder text while it is empty. Its fonts,
    colours and placeholder are set by whoever lays it out.
*/
class Field final : public juce::TextEditor
{
public:
    Field();

    /** The look of the feedback panel's fields: the 12.5 regular font (also
        for text already there), the field colours of the palette, and the
        placeholder in the same font.
    */
    void applyLook (const VesperineFonts& fonts, const juce::String& placeholderText);

    /** Draws the placeholder over an empty editor, then the editor's own
        overlay.
    */
    void paintOverChildren (juce::Graphics&) override;

    /** Where the placeholder goes: on one line across the whole height, or in
        a multi-line editor one line high at the top indent.
    */
    juce::Rectangle<int> placeholderBounds() const;

    juce::String placeholder;                                ///< shown while the editor is empty
    juce::Font placeholderFont { 14.0f, juce::Font::plain }; ///< the placeholder's font

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Field)
};

} // namespace vesperine
