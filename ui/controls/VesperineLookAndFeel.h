#pragma once

#include "VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesperine
{

/** The product's look: the framework's colour identifiers mapped onto the
    palette, Geist Regular as the default typeface, and its own drawing of text
    buttons, text fields, pop-up menus, combo boxes and tooltips.

    Text buttons take their style from the component property "kind" (see
    setKind): "primary", "ghost", "segment", "light" or "toggle"; anything else,
    and no property at all, draws the ordinary ("secondary") style. A "dot"
    property (an ARGB integer) puts a small dot before the text of ordinary,
    "ghost", "toggle" and "segment" buttons. Disabled, a "primary" button
    halves the alpha of its fill and text; ordinary and "ghost" ones halve that
    of their text, dot and outline.

    A window owns its instances and installs one on itself, so that its children
    and the pop-ups they open draw with it. Menus come in two styles: set
    menuIconColumn on a second instance, before it is used, for menus of
    commands (an icon or tick column and a right-hand shortcut text); choice
    lists and combo boxes use the plain style.

    Framework components that make their fonts by name (labels, text editors,
    alert windows) find the default typeface only through the framework's
    default look-and-feel; call becomeDefault() on the instance a window
    installs. Everything runs on the message thread.
*/
class VesperineLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VesperineLookAndFeel();
    ~VesperineLookAndFeel() override;

    /** Makes this instance the framework's default look-and-feel until it is
        destroyed. When it goes while it is the default, the default passes back
        to the newest other living instance that became default, or to the
        framework's own when there is none, so two open windows can close in
        either order.
    */
    void becomeDefault();

    /** The shared typefaces, held for this instance's whole lifetime. */
    const std::shared_ptr<VesperineFonts> fonts;

    /** False: plain menu items (a ring or a filled dot before the text). True:
        command menu items (an icon or tick column and a shortcut text). Set it
        once, before the instance is used.
    */
    bool menuIconColumn = false;

    //==============================================================================
    // Buttons and text fields
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    // Pop-up menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    /** Items, separators and section headers. The framework sizes a section
        header by asking here with a standard item height of -1 and then adding
        half the height and a quarter of the width; the answer to that call is
        chosen so that the header comes out 24 pixels high and its text width
        plus 18 wide (within a pixel). Any other standard height is not used.
    */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    //==============================================================================
    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    //==============================================================================
    // Alert windows: the framework's text layout, with the look's own line icon
    // in the column the framework leaves for it (the stock triangle reaches
    // into the text).
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    //==============================================================================
    // Tooltips: the text up to the first line feed is a semibold title, the
    // rest a softer body below it.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout layoutTooltipText (const juce::String& text) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineLookAndFeel)
};

} // namespace vesperine
