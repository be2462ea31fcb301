/*
 * Paints two buttons that share one framed field and one way of fitting a line icon into a square.
 * Each paint starts with the frame, then strokes the icons, then adds what lies on top: text for
 * the picker, an optional dot for the icon button. Open, value and dot states are plain flags read
 * during painting, so a change shows only at the next repaint.
 */
#include "PickerAndIconButtons.h"

#include "Icons.h"
#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

namespace
{
constexpr float cornerRadius = 6.0f;
constexpr int margin = 10;
constexpr int iconColumn = 14;
constexpr int chevronColumn = 12;
constexpr int gapAfterIcon = 8;
constexpr int gapBeforeChevrons = 6;

juce::Rectangle<float> frameOf (const juce::Button& button)
{
    return insetHalfPixel (button.getLocalBounds().toFloat());
}

/** The inset field both buttons draw; returns the frame. */
void paintFrame (juce::Graphics& g, const juce::Button& button, bool down, bool highlighted, bool brightOutline)
{
    const auto frame = frameOf (button);
    // Pressed wins over highlighted, as a button held down under the mouse is usually both.
    g.setColour (down ? palette::pressed : highlighted ? palette::hover
                                                       : palette::window);
    g.fillRoundedRectangle (frame, cornerRadius);
    g.setColour (brightOutline ? palette::outlineHover : palette::outline);
    g.drawRoundedRectangle (frame, cornerRadius, 1.0f);
}

void strokeIntoSquare (juce::Graphics& g, const juce::Path& path, juce::Point<float> centre, float size,
                       float thickness, juce::Colour colour)
{
    // An empty path has no extent to scale by, so there is nothing to fit or stroke.
    if (path.isEmpty())
        return;

    const auto square = juce::Rectangle<float> (size, size).withCentre (centre);
    g.setColour (colour);
    // The transform applies to the path's points before stroking, so thickness stays in target
    // pixels: a 24-unit icon shrinks to 14 px while its line remains 1.4 px wide.
    g.strokePath (path, roundedStroke (thickness), fitIntoSquare (path, square));
}

/** Takes up to the given width from the left or right of an area (the
    whole of it when less is left).
*/
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft (juce::jmin (width, area.getWidth()));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)
{
    return area.removeFromRight (juce::jmin (width, area.getWidth()));
}

struct PickerColumns
{
    juce::Rectangle<int> icon, chevrons, text;
};

// Splits the width for both painting and textArea(), so the two agree. The columns are taken
// before the gaps, and the text gets the rest: at width 200 the icon spans 10 to 24, the chevrons
// 178 to 190 and the text 32 to 172. Margins, columns and gaps use 60 px, so at width 60 or less
// the text area is empty.
PickerColumns pickerColumns (int width, int height)
{
    juce::Rectangle<int> content (margin, 0, juce::jmax (0, width - 2 * margin), height);
    PickerColumns columns;
    columns.icon = takeLeft (content, iconColumn);
    columns.chevrons = takeRight (content, chevronColumn);
    takeLeft (content, gapAfterIcon);
    takeRight (content, gapBeforeChevrons);
    columns.text = content;
    return columns;
}
} // namespace

//==============================================================================
PickerButton::PickerButton (const juce::String& name, juce::Path iconPath)
    : juce::Button (name),
      icon (std::move (iconPath)),
      fonts (VesperineFonts::shared())
{
}

PickerButton::~PickerButton() = default;

juce::Rectangle<int> PickerButton::textArea() const
{
    return pickerColumns (getWidth(), getHeight()).text;
}

void PickerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintFrame (g, *this, down, highlighted, popupOpen || highlighted);

    const auto columns = pickerColumns (getWidth(), getHeight());
    // The square is always 14 px around the column's centre, so the icon doesn't shrink when a
    // narrow button cuts its column short.
    strokeIntoSquare (g, icon, columns.icon.toFloat().getCentre(), (float) iconColumn, 1.4f, palette::textSubtle);

    // Built at the first paint and then shared by every picker, as the path never changes.
    static const auto chevrons = chevronsIcon();
    strokeIntoSquare (g, chevrons, columns.chevrons.toFloat().getCentre(), (float) chevronColumn, 1.3f,
                      palette::textSubtle);

    if (columns.text.isEmpty())
        return;

    // Only hasValue changes the weight. Hovering or opening the pop-up brightens the text without
    // altering its width.
    g.setFont (fonts->font (12.0f, hasValue ? 500u : 400u));
    g.setColour (popupOpen || hasValue || highlighted ? palette::text : palette::textMuted);
    g.drawText (getButtonText(), columns.text, juce::Justification::centredLeft, true);
}

//==============================================================================
IconButton::IconButton (const juce::String& name, juce::Path iconPath)
    : juce::Button (name),
      icon (std::move (iconPath))
{
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintFrame (g, *this, down, highlighted, highlighted);
    // The half-pixel inset is equal on all sides, so the frame's centre is also the button's: 15
    // for a width of 30.
    strokeIntoSquare (g, icon, frameOf (*this).getCentre(), 14.0f, 1.4f,
                      highlighted ? palette::text : palette::textSubtle);

    // Drawn last, so the dot lies over the frame and the icon.
    if (showDot)
    {
        g.setColour (palette::accent);
        g.fillEllipse (dotBounds());
    }
}

juce::Rectangle<float> IconButton::dotBounds() const
{
    // The 9 is the dot's 6 px plus the 3 px margin: at width 30 it spans x 21 to 27.
    return { (float) getWidth() - 9.0f, 3.0f, 6.0f, 6.0f };
}

} // namespace vesperine
