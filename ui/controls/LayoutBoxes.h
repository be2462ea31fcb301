#pragma once

#include "VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

//==============================================================================
/** A framed group of buttons (normally of kind "segment") that shares its inner
    width out equally among them; the last one takes what the integer division
    leaves over, so the row ends flush with the frame.

    The components belong to the owner, which keeps them alive for as long as
    the box exists. Message thread only.
*/
class SegmentBox final : public juce::Component
{
public:
    /** Adds every component as a visible child, in order, left to right. */
    explicit SegmentBox (std::vector<juce::Component*> items);

    void paint (juce::Graphics&) override;
    void resized() override;

    const std::vector<juce::Component*> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentBox)
};

//==============================================================================
/** Lays components out left to right, each at its preferred width, 6 px apart;
    when the width runs out the last ones shrink, then get width 0. Draws nothing.

    The components belong to the owner. Message thread only.
*/
class Row final : public juce::Component
{
public:
    struct Item
    {
        juce::Component* component = nullptr;
        int width = 0;
    };

    /** Adds every item's component as a visible child, in order. */
    explicit Row (std::vector<Item> items);

    void resized() override;

    const std::vector<Item> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};

//==============================================================================
/** A caption above a control 30 px high, and optionally a small value text
    under it.

    The control belongs to the owner. Message thread only.

    @code
    Labelled frequency ("Frequency", frequencyDial, 30, 52);
    frequency.valueText = [this] { return frequencyDial.formatter (currentFrequency()); };
    @endcode
*/
class Labelled final : public juce::Component
{
public:
    Labelled (juce::String caption, juce::Component& control, int controlWidth, int minimumWidth);

    /** The width an owner's layout gives this: the largest of the control's
        width, the minimum width and the caption's text width rounded up.
    */
    int preferredWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Replaces the caption and repaints when it changes; the owner lays the
        row out again, as its preferred width may change.
    */
    void setCaption (const juce::String& newCaption);

    juce::String caption;

    /** When set, its text is drawn under the control at every paint. */
    std::function<juce::String()> valueText;

    juce::Component& control;
    const int controlWidth;
    const int minimumWidth; ///< used by the owner's layout, not by this component

private:
    juce::Font captionFont() const;

    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Labelled)
};

} // namespace vesperine
