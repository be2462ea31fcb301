/*
 * Draws text buttons, alert boxes and text fields in the palette's colours, and manages which
 * instance serves as the framework's default. The constructor takes hold of the shared typefaces
 * and maps framework colour identifiers onto the palette. A button's background and text are drawn
 * by separate methods, and each reads the kind, toggle state and enabled state afresh, so a change
 * to one kind usually touches both. Instances that call becomeDefault() enter one shared list, and
 * the destructor takes them out again and hands the default on. Nothing locks that list, so those
 * calls belong on the message thread.
 */
#include "VesperineLookAndFeel.h"

#include "ComponentKinds.h"
#include "Icons.h"
#include "LookAndFeelDrawing.h"
#include "Palette.h"

#include <algorithm>
#include <vector>

namespace vesperine
{

namespace
{
// The instances that became the framework's default, oldest first, so
// that the default can pass back when the newest goes (message thread).
std::vector<VesperineLookAndFeel*>& defaultInstances()
{
    // Plain pointers that own nothing: becomeDefault() adds an instance and its destructor takes
    // it out, so no entry outlives the object it points to.
    static std::vector<VesperineLookAndFeel*> instances;
    return instances;
}

void setFrameworkDefault (juce::LookAndFeel* lookAndFeel)
{
    // The default changes before the cache is cleared, so that a font looked up afterwards
    // resolves through the new one. A null pointer brings back the framework's own look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    // Fonts made by name keep the typeface they were first resolved to;
    // let them look it up again through the new default.
    juce::Typeface::clearTypefaceCache();
}
} // namespace

VesperineLookAndFeel::VesperineLookAndFeel()
    : fonts (VesperineFonts::shared())
{
    setDefaultSansSerifTypeface (fonts->regular);

    setColour (juce::ResizableWindow::backgroundColourId, palette::window);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::backgroundColourId, palette::window);
    setColour (juce::ComboBox::outlineColourId, palette::outline);
    // An alpha of 254 out of 255 looks solid but does not count as opaque, which lets the
    // framework make the menu window transparent at its rounded corners.
    setColour (juce::PopupMenu::backgroundColourId, palette::raised.withAlpha ((juce::uint8) 0xfe));
    setColour (juce::PopupMenu::textColourId, palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::hover);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::text);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::TooltipWindow::backgroundColourId, palette::tipFill.withAlpha ((juce::uint8) 0));
    setColour (juce::TooltipWindow::textColourId, palette::tipText);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour());
}

VesperineLookAndFeel::~VesperineLookAndFeel()
{
    auto& instances = defaultInstances();
    const auto found = std::find (instances.begin(), instances.end(), this);

    // An instance that never called becomeDefault() is not in the list and has nothing to hand on.
    if (found == instances.end())
        return;

    // Erased before the hand-over, so that back() is the newest survivor. With A then B in the
    // list, destroying B makes A the default; destroying A first only shortens the list and B
    // stays.
    instances.erase (found);

    // Never leave the framework's default pointing at a destroyed instance.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        setFrameworkDefault (instances.empty() ? nullptr : instances.back());
}

void VesperineLookAndFeel::becomeDefault()
{
    auto& instances = defaultInstances();
    // Removing first keeps each instance in the list once and moves a repeated caller to the
    // newest place: A, B becomes B, A when A calls again.
    instances.erase (std::remove (instances.begin(), instances.end(), this), instances.end());
    instances.push_back (this);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != this)
        setFrameworkDefault (this);
}

//==============================================================================
void VesperineLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool over, bool down)
{
    const auto kind = buttonKindOf (button);
    const auto on = button.getToggleState();
    // The 1-pixel outline is stroked centred on its path, so without the inset half its thickness
    // would fall outside the button and be clipped.
    const auto r = insetHalfPixel (button.getLocalBounds().toFloat());

    const auto fill = [&g] (juce::Rectangle<float> area, juce::Colour colour, float radius) {
        g.setColour (colour);
        g.fillRoundedRectangle (area, radius);
    };

    const auto outline = [&g, r] (juce::Colour colour, float radius) {
        g.setColour (colour);
        g.drawRoundedRectangle (r, radius, 1.0f);
    };

    switch (kind)
    {
        // Off, a segment paints nothing and what lies behind shows through. It has no outline, so
        // its fill takes the full bounds.
        case ButtonKind::segment:
            if (on)
                fill (button.getLocalBounds().toFloat(), palette::hover, 5.0f);
            return;

        case ButtonKind::ghost:
            if (button.isEnabled() && (over || down))
                fill (r, down ? palette::pressed : palette::hover, 5.0f);
            return;

        case ButtonKind::primary:
            if (! button.isEnabled())
                fill (r, withHalfAlpha (palette::accent), 6.0f);
            else
                fill (r, over ? palette::accentHover : palette::accent, 6.0f);
            return;

        case ButtonKind::light:
            fill (r, on ? palette::accentTint : palette::window, 6.0f);
            // Being on outranks hovering, and the enabled state is not looked at for this kind.
            outline (on ? palette::accent : (over ? palette::outlineHover : palette::outline), 6.0f);
            return;

        case ButtonKind::toggle:
            if (on)
            {
                fill (r, palette::accentTint, 5.0f);
                outline (palette::accent.withAlpha ((juce::uint8) 0x99), 5.0f);
                return;
            }
            // A toggle that is off leaves the switch and is drawn below as an ordinary button; one
            // that is on has returned with its accent look, enabled or not.
            break;

        case ButtonKind::secondary:
            break;
    }

    // A disabled button keeps its fill; its outline fades as its text does.
    if (! button.isEnabled())
    {
        fill (r, palette::card, 5.0f);
        outline (withHalfAlpha (palette::outline), 5.0f);
        return;
    }

    fill (r, down ? palette::pressed : (over ? palette::hover : palette::card), 5.0f);
    outline (over ? palette::outlineHover : palette::outline, 5.0f);
}

void VesperineLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool)
{
    const auto kind = buttonKindOf (button);
    const auto on = button.getToggleState();
    const auto text = button.getButtonText();
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();

    // Text is never shortened: it gets a box a little wider than itself, and a
    // button narrower than its text simply clips it.
    const auto drawTextAt = [&] (const juce::Font& font, juce::Colour colour, float x, float textW) {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, textW + 2.0f, height),
                    juce::Justification::centredLeft, false);
    };

    if (kind == ButtonKind::primary)
    {
        const auto font = fonts->font (12.0f, 600);
        const auto t = textWidth (font, text);
        g.setFont (font);
        g.setColour (button.isEnabled() ? palette::onAccent : withHalfAlpha (palette::onAccent));
        // The box is centred with its 2 spare pixels: in a button 100 wide, text of 40 gets a box
        // from 29 to 71.
        g.drawText (text, juce::Rectangle<float> (width / 2.0f - (t + 2.0f) / 2.0f, 0.0f, t + 2.0f, height),
                    juce::Justification::centred, false);
        return;
    }

    if (kind == ButtonKind::light)
    {
        const auto font = fonts->font (11.0f, 600);
        const auto t = textWidth (font, text);
        // Dot and text are centred as one group: 6 for the dot, 8 of gap, then the text. Width 100
        // and text 36 put the dot at 25 and the text from 39 to 75.
        const auto x0 = width / 2.0f - (14.0f + t) / 2.0f;
        const auto y0 = height / 2.0f - 3.0f;

        if (on)
        {
            g.setColour (palette::good.withAlpha ((juce::uint8) 0x47));
            // A translucent halo, 3 pixels larger on each side than the dot and painted first so
            // that the dot lies on top.
            g.fillEllipse (x0 - 3.0f, y0 - 3.0f, 12.0f, 12.0f);
            g.setColour (palette::good);
        }
        else
        {
            g.setColour (palette::outlineHover);
        }

        g.fillEllipse (x0, y0, 6.0f, 6.0f);
        drawTextAt (font, over || on ? palette::text : palette::textDim, x0 + 14.0f, t);
        return;
    }

    juce::Font font = fonts->font (12.0f, 400);
    juce::Colour colour = over ? palette::text : palette::textMuted;

    if (kind == ButtonKind::segment)
    {
        font = fonts->font (11.0f, 600);
        colour = over || on ? palette::text : palette::textDim;
    }
    else if (kind == ButtonKind::toggle && on)
    {
        colour = palette::accent;
    }

    // Disabled ordinary and ghost buttons (and toggles that are off, which
    // draw as ordinary ones) fade their dot and text as a disabled primary
    // button fades its text, so they no longer look clickable.
    const auto faded = ! button.isEnabled()
                    && (kind == ButtonKind::secondary || kind == ButtonKind::ghost
                        || (kind == ButtonKind::toggle && ! on));

    // Replaces the hover colour too, so a disabled button's text does not react to the pointer.
    if (faded)
        colour = withHalfAlpha (palette::textMuted);

    const auto t = textWidth (font, text);
    const auto dot = dotColourOf (button);
    // The optional dot takes 6 pixels and a gap of 6. Width 80 and text 38 with a dot give x0 = 40
    // - 25 = 15, and the text starts at 27.
    auto x0 = width / 2.0f - ((dot ? 12.0f : 0.0f) + t) / 2.0f;

    if (dot)
    {
        const auto dotColour = on ? *dot : dot->withAlpha ((juce::uint8) 0x66);
        g.setColour (faded ? withHalfAlpha (dotColour) : dotColour);
        g.fillEllipse (x0, height / 2.0f - 3.0f, 6.0f, 6.0f);
        x0 += 12.0f;
    }

    drawTextAt (font, colour, x0, t);
}

//==============================================================================
void VesperineLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                         juce::TextLayout& textLayout)
{
    // The framework's alert lays its text out 80 px from the left when there
    // is an icon, and below a 30 px top margin.
    constexpr int iconColumn = 80, textTop = 30;
    constexpr float iconSize = 36.0f;

    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    const auto type = alert.getAlertType();
    auto textLeft = 1;

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto icon = type == juce::MessageBoxIconType::WarningIcon ? warningIcon()
                        : type == juce::MessageBoxIconType::InfoIcon    ? infoIcon()
                                                                        : questionIcon();

        // Centred in the icon column, level with the title.
        const juce::Rectangle<float> square { ((float) iconColumn - iconSize) / 2.0f, (float) textTop - 4.0f,
                                              iconSize, iconSize };
        g.setColour (type == juce::MessageBoxIconType::WarningIcon ? palette::warn : palette::textMuted);
        // The transform acts on the path's points before stroking, so the line stays 2 pixels
        // thick at any icon scale. The square runs from 22 to 58 across and 26 to 62 down.
        g.strokePath (icon, roundedStroke (2.0f),
                      icon.getTransformToScaleToFit (square, true));
        textLeft += iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The layout arrives with its lines already broken; drawing only places it, from x 1 without
    // an icon and 81 with one.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, textTop, alert.getWidth() - 2,
                                              alert.getHeight() - getAlertWindowButtonHeight() - 22)
                            .toFloat());
}

//==============================================================================
void VesperineLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (insetHalfPixel ({ (float) width, (float) height }), 6.0f);
}

void VesperineLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true counts focus held by a child component. A read-only or disabled editor keeps
    // the plain outline even when focused.
    const auto focused = editor.isEnabled() && ! editor.isReadOnly() && editor.hasKeyboardFocus (true);

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetHalfPixel ({ (float) width, (float) height }), 6.0f, 1.0f);
}

} // namespace vesperine
