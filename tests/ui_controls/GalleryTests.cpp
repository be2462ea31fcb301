// Renders every button kind and state, both menu styles, combo boxes, text
// fields and tooltips into PNG files under the build tree's screenshots
// folder, at twice the size, for a person to look at.

#include "Rendering.h"

#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Icons.h"
#include "ui/controls/Palette.h"

using namespace vesperine;

namespace
{
constexpr float scale = 2.0f;

// Returns its results through the references: the image, the graphics context that draws into it,
// and a plain pointer to that context for convenience. The pointer is good until holder is reset,
// which callers do before they hand the image on.
juce::Image makeCanvas (int width, int height, juce::Graphics*& g, std::unique_ptr<juce::Graphics>& holder,
                        juce::Image& image)
{
    image = juce::Image (juce::Image::ARGB, (int) (width * scale), (int) (height * scale), true);
    holder = std::make_unique<juce::Graphics> (image);
    g = holder.get();
    // Filled before the scale is applied, so the fill works on the image's real pixels; drawing
    // after this uses unscaled units.
    g->fillAll (palette::window);
    g->addTransform (juce::AffineTransform::scale (scale));
    return image;
}

void caption (juce::Graphics& g, VesperineLookAndFeel& lookAndFeel, const juce::String& text, int x, int y, int w)
{
    g.setFont (lookAndFeel.fonts->font (10.0f, 500));
    g.setColour (palette::textDim);
    g.drawText (text, x, y, w, 14, juce::Justification::centredLeft, false);
}

// One line of a menu as plain data. The factory functions fill it by position, so the order of the
// fields below has to match their lists. An item without an icon holds a null pointer, which is
// passed on as such when the row is drawn.
struct MenuRow
{
    enum Type
    {
        item,
        separator,
        header
    };

    static MenuRow headerRow (const juce::String& text) { return { header, text, {}, true, false, false, {} }; }
    static MenuRow separatorRow() { return { separator, {}, {}, true, false, false, {} }; }
    static MenuRow itemRow (const juce::String& text, const juce::String& shortcut, bool active, bool highlighted,
                            bool ticked, std::shared_ptr<juce::Drawable> icon = {})
    {
        return { item, text, shortcut, active, highlighted, ticked, std::move (icon) };
    }

    Type type;
    juce::String text;
    juce::String shortcut;
    bool active;
    bool highlighted;
    bool ticked;
    std::shared_ptr<juce::Drawable> icon;
};

/** Draws a menu as the framework lays one out: rows at their ideal heights,
    all as wide as the widest, inside the menu's border.
*/
juce::Rectangle<int> paintMenu (juce::Graphics& g, VesperineLookAndFeel& lookAndFeel,
                                const std::vector<MenuRow>& rows, juce::Point<int> origin)
{
    // Works in two passes, because the width of a row depends on the widest one: the first pass
    // measures and adds up the heights, the second draws each row at the shared width.
    constexpr int border = 2;
    int width = 0;
    int height = 0;
    std::vector<int> heights;

    for (const auto& row : rows)
    {
        int w = 0, h = 0;
        // The framework measures an item with its shortcut text after three spaces.
        const auto measured = row.shortcut.isEmpty() ? row.text : row.text + "   " + row.shortcut;
        lookAndFeel.getIdealPopupMenuItemSize (measured, row.type == MenuRow::separator,
                                               row.type == MenuRow::header ? -1 : 0, w, h);

        if (row.type == MenuRow::header)
        {
            // Headers get half as much height again and a quarter more width, as the framework
            // does for its own section headers. In whole numbers, 40 by 21 becomes 50 by 31.
            h += h / 2;
            w += w / 4;
        }

        width = juce::jmax (width, w);
        height += h;
        heights.push_back (h);
    }

    // The border is added on both sides here, while width and height above cover the rows alone.
    const juce::Rectangle<int> menu (origin.x, origin.y, width + 2 * border, height + 2 * border);
    {
        juce::Graphics::ScopedSaveState state (g);
        // The background is drawn from the origin, so the origin moves to the menu's corner for
        // that one call. The saved state puts it back, since the rows below use canvas
        // coordinates.
        g.setOrigin (menu.getPosition());
        lookAndFeel.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
    }

    auto y = menu.getY() + border;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const juce::Rectangle<int> area (menu.getX() + border, y, width, heights[i]);

        if (row.type == MenuRow::header)
            lookAndFeel.drawPopupMenuSectionHeader (g, area, row.text);
        else
            lookAndFeel.drawPopupMenuItem (g, area, row.type == MenuRow::separator, row.active, row.highlighted,
                                           row.ticked, false, row.text, row.shortcut, row.icon.get(), nullptr);
        // Advances by the row's own height, as headers, separators and items may differ.
        y += heights[i];
    }

    return menu;
}
} // namespace

TEST (Gallery, Buttons)
{
    VesperineLookAndFeel lookAndFeel;

    // One row of the picture per entry. The loop below refers to the "light" entry by its index,
    // 6, so inserting or moving entries before it has to be matched there.
    const struct
    {
        const char* label;
        const char* kind;
        bool dot;
    } kinds[] = {
        { "primary", "primary", false },
        { "secondary", "secondary", false },
        { "secondary+dot", "secondary", true },
        { "ghost", "ghost", false },
        { "segment", "segment", false },
        { "segment+dot", "segment", true },
        { "light", "light", false },
        { "toggle", "toggle", false },
        { "toggle+dot", "toggle", true },
        { "\"bogus\"", "bogus", false },
        { "primary+dot", "primary", true },
    };

    // One column per entry. Members that aren't named keep the defaults of ButtonState, and those
    // that are must follow the order in which it declares them.
    const struct
    {
        const char* label;
        ui_test::ButtonState state;
    } states[] = {
        { "normal", {} },
        { "over", { .over = true } },
        { "down", { .over = true, .down = true } },
        { "on", { .on = true } },
        { "on, over", { .over = true, .on = true } },
        { "disabled", { .enabled = false } },
        { "disabled, over", { .over = true, .enabled = false } },
    };

    constexpr int labelW = 90, cellW = 104, cellH = 38, buttonW = 92, buttonH = 26;
    // With 7 states and 11 kinds this gives 90 + 7 * 104 + 8 = 826 by 24 + 11 * 38 + 40 = 482
    // units. The last 40 hold the extra row with the narrow button and the text fields.
    const int width = labelW + cellW * (int) std::size (states) + 8;
    const int height = 24 + cellH * (int) std::size (kinds) + 40;

    juce::Image image;
    juce::Graphics* g = nullptr;
    std::unique_ptr<juce::Graphics> holder;
    makeCanvas (width, height, g, holder, image);

    for (size_t s = 0; s < std::size (states); ++s)
        caption (*g, lookAndFeel, states[s].label, labelW + (int) s * cellW, 4, cellW);

    for (size_t k = 0; k < std::size (kinds); ++k)
    {
        const auto y = 24 + (int) k * cellH;
        caption (*g, lookAndFeel, kinds[k].label, 6, y + (buttonH - 14) / 2, labelW);

        for (size_t s = 0; s < std::size (states); ++s)
        {
            // A new button for each cell, so no kind or state carries over from its neighbour. The
            // "light" kind in its normal state is given an empty text, which shows how it looks
            // without a label.
            juce::TextButton button (k == 6 && s == 0 ? juce::String() : juce::String ("Measure"));
            button.setSize (buttonW, buttonH);

            if (kinds[k].dot)
                setKind (button, kinds[k].kind, palette::blue, true);
            else
                setKind (button, kinds[k].kind);

            // Restores the origin at the end of each cell. Without it the offsets would add up
            // from one cell to the next.
            juce::Graphics::ScopedSaveState state (*g);
            g->setOrigin ({ labelW + (int) s * cellW, y });
            ui_test::paintButton (*g, lookAndFeel, button, states[s].state);
        }
    }

    // A button narrower than its text, and text fields.
    const auto bottom = 24 + cellH * (int) std::size (kinds);
    {
        juce::TextButton narrow ("Export everything");
        narrow.setSize (60, buttonH);
        juce::Graphics::ScopedSaveState state (*g);
        // Nothing clips this button, because it is painted outside a component tree, so its 60
        // pixels are enforced here. The clip comes before the origin is moved because its
        // rectangle is in canvas coordinates.
        g->reduceClipRegion (labelW, bottom, 60, buttonH);
        g->setOrigin ({ labelW, bottom });
        ui_test::paintButton (*g, lookAndFeel, narrow, {});
    }

    juce::TextEditor field;
    // The field has no parent to inherit a look-and-feel from, so it is given one directly.
    field.setLookAndFeel (&lookAndFeel);
    field.setColour (juce::TextEditor::backgroundColourId, palette::window);
    field.setColour (juce::TextEditor::outlineColourId, palette::outline);
    field.setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    field.setColour (juce::TextEditor::textColourId, palette::text);
    field.setText ("Chain 1");
    field.setBounds (0, 0, 180, 26);
    {
        juce::Graphics::ScopedSaveState state (*g);
        g->setOrigin ({ labelW + cellW, bottom });
        field.paintEntireComponent (*g, false);
    }
    // The same field is painted a second time, now disabled, two cells further right: the first
    // spans x from 194 to 374 and this one starts at 402.
    field.setEnabled (false);
    {
        juce::Graphics::ScopedSaveState state (*g);
        g->setOrigin ({ labelW + 3 * cellW, bottom });
        field.paintEntireComponent (*g, false);
    }
    field.setLookAndFeel (nullptr);

    // Ends the drawing before the image is read.
    holder.reset();
    ui_test::expectScreenshot (image, "look-buttons.png");
}

TEST (Gallery, MenusComboBoxesAndTooltips)
{
    // Two instances that differ in menuIconColumn alone, so the same drawing code shows both menu
    // styles side by side.
    VesperineLookAndFeel plain;
    VesperineLookAndFeel commands;
    commands.menuIconColumn = true;

    juce::Image image;
    juce::Graphics* g = nullptr;
    std::unique_ptr<juce::Graphics> holder;
    makeCanvas (760, 560, g, holder, image);

    caption (*g, plain, "plain menu", 12, 4, 200);
    paintMenu (*g, plain,
               { MenuRow::headerRow ("Compare against"),
                 MenuRow::itemRow ("Nothing", {}, true, false, false),
                 MenuRow::itemRow ("Chain 1 (ticked)", {}, true, false, true),
                 MenuRow::itemRow ("Chain 2 (highlighted)", {}, true, true, false),
                 MenuRow::itemRow ("Chain 3 (inactive)", {}, false, true, false),
                 MenuRow::separatorRow(),
                 MenuRow::itemRow ("A rather long item that is still drawn whole", {}, true, false, false) },
               { 12, 22 });

    // Shared pointers, as a row shares ownership of its icon and rows are copied into the list
    // passed to paintMenu.
    std::shared_ptr<juce::Drawable> speaker = makeIconDrawable (speakerIcon());
    std::shared_ptr<juce::Drawable> plug = makeIconDrawable (plugIcon());
    std::shared_ptr<juce::Drawable> square = makeIconDrawable (iconPath ({ "M5 5h14v14H5z", "M9 12h6" }));

    // The mark is passed as shortcut text and not through the ticked flag, so it is drawn where a
    // shortcut would be. The row "Ticked, no icon" uses the flag for comparison.
    const auto check = juce::String::fromUTF8 ("\xe2\x9c\x93");
    caption (*g, commands, "icon-column menu", 320, 4, 200);
    paintMenu (*g, commands,
               { MenuRow::headerRow ("Export"),
                 MenuRow::itemRow ("Curves as CSV", "Ctrl+E", true, false, false, speaker),
                 MenuRow::itemRow ("Image as PNG (highlighted)", "Ctrl+P", true, true, false, plug),
                 MenuRow::itemRow ("Inactive with icon", {}, false, false, false, square),
                 MenuRow::separatorRow(),
                 MenuRow::headerRow ("Colour"),
                 MenuRow::itemRow ("Amber", check, true, false, false),
                 MenuRow::itemRow ("Blue", {}, true, false, false),
                 MenuRow::itemRow ("Ticked, no icon", {}, true, false, true),
                 MenuRow::itemRow ("60%", check, true, true, false) },
               { 320, 22 });

    // Combo boxes: a chosen item, the placeholder, and one under the mouse.
    juce::ComboBox chosen, empty;
    for (auto* box : { &chosen, &empty })
    {
        box->setLookAndFeel (&plain);
        // Ids count up from 1, since 0 means that nothing is chosen. Id 2 below therefore selects
        // "96000 Hz", and the box left without a selection shows its placeholder.
        box->addItemList ({ "48000 Hz", "96000 Hz" }, 1);
        box->setTextWhenNothingSelected ("Sample rate");
        box->setSize (150, 26);
    }
    chosen.setSelectedId (2, juce::dontSendNotification);

    caption (*g, plain, "combo boxes", 12, 300, 200);
    for (auto [box, x] : { std::pair { &chosen, 12 }, std::pair { &empty, 180 } })
    {
        juce::Graphics::ScopedSaveState state (*g);
        g->setOrigin ({ x, 318 });
        box->paintEntireComponent (*g, false);
    }

    // Tooltips: a title with a body, and a title alone.
    caption (*g, plain, "tooltips", 400, 300, 200);
    // The whole canvas in unscaled units, given as the area in which the tooltips are to be
    // placed.
    const juce::Rectangle<int> parent (0, 0, 760, 560);
    auto y = 318;

    // The first line break separates title and body, so the text that begins with one has an empty
    // title. The last entry is long enough to show how a body wraps.
    for (const auto& tip : { juce::String ("Latency\nMeasured by cross-correlating the input and the output."),
                             juce::String ("Title only"),
                             juce::String ("\nA body without a title"),
                             juce::String ("Reverb decay\nRT60 is the time the impulse response takes to fall by 60 dB, "
                                           "extrapolated from the first 20 dB of its backward-integrated energy.") })
    {
        const auto bounds = plain.getTooltipBounds (tip, { 388, y - 18 }, parent);
        juce::Graphics::ScopedSaveState state (*g);
        g->setOrigin (bounds.getPosition());
        plain.drawTooltip (*g, tip, bounds.getWidth(), bounds.getHeight());
        // Each tip starts below the one before it by that tip's real height plus 8, so they stay
        // apart however many lines the text takes.
        y += bounds.getHeight() + 8;
    }

    holder.reset();
    // The boxes are still alive here, so they are detached from the look-and-feel before either is
    // destroyed.
    chosen.setLookAndFeel (nullptr);
    empty.setLookAndFeel (nullptr);
    ui_test::expectScreenshot (image, "look-menus.png");
}
