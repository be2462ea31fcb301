#pragma once

#include "VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesperine
{

//==============================================================================
/** A wide button that opens a picker, drawn like a drop-down field: an icon at
    the left, the button's text, and up and down chevrons at the right.

    The owner sets the text, and sets popupOpen while its pop-up is shown and
    hasValue while the text is a real choice rather than a placeholder, then
    repaints. Message thread only.
*/
class PickerButton final : public juce::Button
{
public:
    /** The icon is scaled to fit a 14 px square. */
    PickerButton (const juce::String& name, juce::Path icon);
    ~PickerButton() override;

    bool popupOpen = false;
    bool hasValue = false;

    const juce::Path icon;

    /** Where the text goes: what is left of the width after the 10 px margins,
        the icon and chevron columns and their gaps (possibly empty).
    */
    juce::Rectangle<int> textArea() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickerButton)
};

//==============================================================================
/** A small button that shows only an icon, centred in a 14 px square. Its name
    and tooltip are the owner's. Message thread only.
*/
class IconButton final : public juce::Button
{
public:
    IconButton (const juce::String& name, juce::Path icon);
    ~IconButton() override;

    const juce::Path icon;

    /** When set, a small accent dot sits at the top-right corner (say, an
        update waits behind the button). The owner repaints after changing it.
    */
    bool showDot = false;

    /** Where the dot goes: 6 by 6, 3 px in from the top and the right edge. */
    juce::Rectangle<float> dotBounds() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace vesperine
