#pragma once

#include "VesperineFonts.h"
#include "processor/StoredCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The row of stored comparison curves: one rounded chip per curve with a
    colour dot, its name and a cross.

    A click shows or hides the curve, the cross deletes it, a double click
    renames it and a right click opens a menu for its colour, opacity, place and
    name. The chips edit the given list (the processor's) in place and then call
    onChange; they keep no copy, so they follow changes made elsewhere at their
    next repaint. The menu and the rename window reach the control through safe
    pointers: closing them after the control is gone changes nothing. Message
    thread only.
*/
class CurveChips final : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    /** The list must outlive the control. */
    explicit CurveChips (std::vector<StoredCurve>& curves);
    ~CurveChips() override;

    /** Called after every change made through the control; may be empty. */
    std::function<void()> onChange;

    /** When set, the pop-up menu draws with it. */
    juce::LookAndFeel* menuLookAndFeel = nullptr;

    /** The geometry of one chip, in component coordinates. */
    struct ChipBox
    {
        juce::Rectangle<float> chip;
        juce::Rectangle<float> cross;
    };

    /** The chips in curve order: each its name's width + 54 wide, 6 px apart,
        one pixel inside the top and bottom edges.
    */
    std::vector<ChipBox> layoutChips() const;

    /** The index of the chip under a point, or -1; onCross tells whether the
        point lies within 3 px of the chip's cross.
    */
    int chipAt (juce::Point<float> position, bool& onCross) const;

    /** The menu of a chip. Item ids: 100 + colour index, 200..202 opacity,
        300 rename, 301 move left, 302 move right, 303 delete.
    */
    juce::PopupMenu makeMenu (int index) const;

    /** What choosing a menu item does to the curve at index (see makeMenu). */
    void applyMenuResult (int index, int result);

    //==============================================================================
    struct CurveColour
    {
        const char* name;
        juce::uint32 argb;
    };

    /** The colours offered by the menu, in menu order. */
    static const std::array<CurveColour, 7> colours;

    /** The opacity levels offered by the menu, in menu order. */
    static constexpr std::array<float, 3> opacities { 1.0f, 0.6f, 0.3f };

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void showMenu (int index);
    void rename (int index);
    void changed();

    std::vector<StoredCurve>* const curves;
    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveChips)
};


} // namespace vesperine
