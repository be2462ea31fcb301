/*
 * Draws and edits a caller-owned list of curves as a row of chips. layoutChips derives the
 * geometry from the list on each call, and painting, hit testing and menu placement all use it, so
 * they agree without a cached layout. Clicks go through chipAt to a direct edit, the menu or the
 * rename window. The last two finish asynchronously, so they carry a curve index and check it
 * against the list again before editing. Edits end in changed(), which repaints and then tells the
 * owner.
 */
#include "CurveChips.h"

#include "ComponentKinds.h"
#include "Icons.h"
#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

namespace
{
// Room in a chip besides its name: the name starts 26 px in, after the dot, and paint gives it the
// chip's width minus 50, which is 4 px more than the rounded-up text needs. The rest holds the
// cross.
constexpr float chipPadding = 54.0f;
constexpr float chipGap = 6.0f;
constexpr float crossSize = 14.0f;
constexpr float crossHitGrowth = 3.0f;
constexpr float dimmedAlpha = 0.35f;

const juce::String checkMark = juce::String::fromUTF8 ("\xe2\x9c\x93");

juce::Font nameFont (const VesperineFonts& fonts, unsigned int weight)
{
    return fonts.font (11.5f, weight);
}

// Keeps the dot from fading out: a visible curve at opacity 0.6 gives 153, but one at 0.3, or a
// hidden one, gets the floor of 0.35, which is 89.
juce::uint8 dotAlpha (const StoredCurve& curve)
{
    if (curve.visible && curve.opacity > dimmedAlpha)
        return curve.opacity >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (curve.opacity * 255.0f);

    return (juce::uint8) juce::roundToInt (dimmedAlpha * 255.0f);
}
} // namespace

// The position in this table fixes the menu id (100 + index), so the table must stay shorter than
// 100 entries to keep clear of the opacity ids. makeMenu matches a curve by its exact ARGB value,
// so a curve whose colour is not listed here shows no mark.
const std::array<CurveChips::CurveColour, 7> CurveChips::colours { {
    { "Blue", 0xff3987e5 },
    { "Lavender", 0xffa395ff },
    { "Aqua", 0xff199e70 },
    { "Orange", 0xffd95926 },
    { "Green", 0xff6fbd5e },
    { "Rose", 0xffef6f9c },
    { "Chalk", 0xffc9ced6 },
} };

CurveChips::CurveChips (std::vector<StoredCurve>& curvesToEdit)
    : curves (&curvesToEdit),
      fonts (VesperineFonts::shared())
{
    setRepaintsOnMouseActivity (true);
}

CurveChips::~CurveChips() = default;

void CurveChips::changed()
{
    repaint();

    if (onChange)
        onChange();
}

std::vector<CurveChips::ChipBox> CurveChips::layoutChips() const
{
    std::vector<ChipBox> boxes;
    boxes.reserve (curves->size());

    const auto font = nameFont (*fonts, 500);
    const auto height = (float) getHeight() - 2.0f;
    auto x = 0.0f;

    for (const auto& curve : *curves)
    {
        // Rounding up keeps a fractional text width from shrinking the space the name is drawn in.
        const auto width = std::ceil (textWidth (font, curve.name)) + chipPadding;
        const juce::Rectangle<float> chip (x, 1.0f, width, height);
        const juce::Rectangle<float> cross (x + width - 18.0f, 1.0f + (height - crossSize) / 2.0f, crossSize, crossSize);
        boxes.push_back ({ chip, cross });
        x += width + chipGap;
    }

    return boxes;
}

// Tests whole rectangles, rounded corners included. Points in the gaps between chips give -1, and
// onCross is reset first, so it is false whenever nothing is hit.
int CurveChips::chipAt (juce::Point<float> position, bool& onCross) const
{
    onCross = false;
    const auto boxes = layoutChips();

    for (size_t i = 0; i < boxes.size(); ++i)
    {
        if (boxes[i].chip.contains (position))
        {
            onCross = boxes[i].cross.expanded (crossHitGrowth).contains (position);
            return (int) i;
        }
    }

    return -1;
}

// setRepaintsOnMouseActivity covers entering, leaving and pressing but not plain movement, so the
// hover look needs this to follow the mouse from chip to chip.
void CurveChips::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void CurveChips::mouseUp (const juce::MouseEvent& event)
{
    // The second release of a double click also arrives here, before mouseDoubleClick. Handling it
    // would toggle the curve a second time.
    if (event.getNumberOfClicks() > 1)
        return;

    bool onCross = false;
    const auto index = chipAt (event.position, onCross);

    if (index < 0)
        return;

    // Tested before the cross, so a right click there opens the menu rather than deleting the
    // curve.
    if (event.mods.isPopupMenu())
    {
        showMenu (index);
        return;
    }

    if (onCross)
        curves->erase (curves->begin() + index);
    else
        (*curves)[(size_t) index].visible = ! (*curves)[(size_t) index].visible;

    changed();
}

void CurveChips::mouseDoubleClick (const juce::MouseEvent& event)
{
    bool onCross = false;
    const auto index = chipAt (event.position, onCross);

    if (index < 0 || onCross)
        return;

    // The double click's first click hid the curve: show it again.
    (*curves)[(size_t) index].visible = true;
    // Reported before renaming because the rename window returns at once; its result comes later,
    // or the user may cancel, and the visibility change must reach the owner either way.
    changed();
    rename (index);
}

// The current colour and opacity are marked with a check character in the hint column, since
// addMenuItem leaves the menu's own tick off. An index outside the list gives an empty menu.
juce::PopupMenu CurveChips::makeMenu (int index) const
{
    juce::PopupMenu menu;

    if (menuLookAndFeel != nullptr)
        menu.setLookAndFeel (menuLookAndFeel);

    if (! juce::isPositiveAndBelow (index, (int) curves->size()))
        return menu;

    const auto& curve = (*curves)[(size_t) index];

    menu.addSectionHeader ("Colour");
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const juce::Colour colour (colours[i].argb);
        addMenuItem (menu, 100 + (int) i, colours[i].name, makeSwatch (colour),
                     curve.colour.getARGB() == colours[i].argb ? checkMark : juce::String(), true);
    }

    menu.addSectionHeader ("Opacity");
    for (size_t i = 0; i < opacities.size(); ++i)
    {
        const auto level = opacities[i];
        // A tolerance is used because opacity is a float: a stored 0.595 still marks 60%.
        addMenuItem (menu, 200 + (int) i, juce::String (juce::roundToInt (level * 100.0f)) + "%", nullptr,
                     std::abs (curve.opacity - level) < 0.01f ? checkMark : juce::String(), true);
    }

    menu.addSeparator();
    addMenuItem (menu, 300, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), nullptr, {}, true);
    // The end chips cannot move outwards; with a single curve both moves are disabled.
    addMenuItem (menu, 301, "Move left", nullptr, {}, index > 0);
    addMenuItem (menu, 302, "Move right", nullptr, {}, index + 1 < (int) curves->size());
    addMenuItem (menu, 303, "Delete", makeCrossIcon(), {}, true);
    return menu;
}

void CurveChips::showMenu (int index)
{
    const auto boxes = layoutChips();

    if (! juce::isPositiveAndBelow (index, (int) boxes.size()))
        return;

    const auto area = localAreaToGlobal (boxes[(size_t) index].chip.toNearestInt());
    juce::Component::SafePointer<CurveChips> safeThis (this);

    // Only the index is captured, not the curve. If the list changes while the menu is open, the
    // choice applies to whichever curve then holds that index.
    makeMenu (index).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area),
                                    [safeThis, index] (int result) {
        if (safeThis != nullptr)
            safeThis->applyMenuResult (index, result);
    });
}

// Decodes the ids made by makeMenu: 102 selects colours[2] and 201 selects opacities[1], which is
// 0.6. A result of 0 means the menu was dismissed. For rename, changed() runs once here as the
// window opens and again when the new name is confirmed.
void CurveChips::applyMenuResult (int index, int result)
{
    if (result <= 0 || ! juce::isPositiveAndBelow (index, (int) curves->size()))
        return;

    auto& list = *curves;
    const auto i = (size_t) index;

    if (result >= 100 && result < 100 + (int) colours.size())
        list[i].colour = juce::Colour (colours[(size_t) (result - 100)].argb);
    else if (result >= 200 && result < 200 + (int) opacities.size())
        list[i].opacity = opacities[(size_t) (result - 200)];
    else if (result == 300)
        rename (index);
    else if (result == 301 && index > 0)
        std::swap (list[i], list[i - 1]);
    else if (result == 302 && i + 1 < list.size())
        std::swap (list[i], list[i + 1]);
    else if (result == 303)
        list.erase (list.begin() + index);

    changed();
}

void CurveChips::rename (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) curves->size()))
        return;

    // The final true passed to enterModalState makes the window delete itself when dismissed, so
    // no owner is kept here. Return gives result 1 and Escape gives 0.
    auto* window = new juce::AlertWindow ("Rename curve", {}, juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", (*curves)[(size_t) index].name, {});
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<CurveChips> safeThis (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, safeWindow, index] (int result) {
        if (result != 1 || safeThis == nullptr
            || ! juce::isPositiveAndBelow (index, (int) safeThis->curves->size()))
            return;

        juce::String name;
        if (safeWindow != nullptr)
            if (auto* field = safeWindow->getTextEditor ("name"))
                name = field->getText().trim();

        // Whichever curve holds the index now takes the name.
        if (name.isNotEmpty())
            (*safeThis->curves)[(size_t) index].name = name;

        safeThis->changed();
                             }),
                             true);
}

void CurveChips::paint (juce::Graphics& g)
{
    if (curves->empty())
    {
        g.setFont (nameFont (*fonts, 400));
        g.setColour (palette::textFaint);
        g.drawText ("Store a curve to compare against it.", getLocalBounds(), juce::Justification::centredLeft,
                    true);
        return;
    }

    const auto mouse = mousePositionIn (*this).toFloat();
    const auto mouseOver = isMouseOver (false);
    const auto boxes = layoutChips();
    const auto font = nameFont (*fonts, 500);

    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const auto& curve = (*curves)[i];
        const auto chip = boxes[i].chip;

        // Chips run left to right, so once one starts beyond the right edge the later ones do too.
        if (chip.getX() > (float) getWidth())
            break;

        const auto hovered = mouseOver && chip.contains (mouse);
        const auto corner = chip.getHeight() / 2.0f;

        g.setColour (curve.visible ? palette::raised : juce::Colours::transparentBlack);
        g.fillRoundedRectangle (chip, corner);
        g.setColour (hovered ? palette::outlineHover : palette::outline);
        g.drawRoundedRectangle (insetHalfPixel (chip), corner, 1.0f);

        g.setColour (curve.colour.withAlpha (dotAlpha (curve)));
        g.fillEllipse (chip.getX() + 10.0f, chip.getY() + chip.getHeight() / 2.0f - 4.0f, 8.0f, 8.0f);

        g.setFont (font);
        g.setColour (curve.visible ? palette::textSoft : palette::textFaint);
        g.drawText (curve.name,
                    juce::Rectangle<float> (chip.getX() + 26.0f, chip.getY(), juce::jmax (0.0f, chip.getWidth() - 50.0f),
                                            chip.getHeight()),
                    juce::Justification::centredLeft, true);

        // Uses the same 3 px growth as chipAt, so the cross lights up exactly where a click would
        // delete.
        const auto crossLit = hovered && boxes[i].cross.expanded (crossHitGrowth).contains (mouse);
        strokeCross (g, boxes[i].cross.getCentre(), 3.5f, 1.6f, crossLit ? palette::text : palette::textSubtle);
    }
}

} // namespace vesperine
