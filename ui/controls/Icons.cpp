#include "Icons.h"

#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

namespace
{
void addFramePoints (juce::Path& icon)
{
    icon.startNewSubPath (0.0f, 0.0f);
    icon.startNewSubPath (24.0f, 24.0f);
}
} // namespace

juce::Path plugIcon()
{
    juce::Path p;
    p.startNewSubPath (12.0f, 22.0f); // cable
    p.lineTo (12.0f, 17.0f);
    p.startNewSubPath (9.0f, 8.0f); // prongs
    p.lineTo (9.0f, 2.0f);
    p.startNewSubPath (15.0f, 8.0f);
    p.lineTo (15.0f, 2.0f);
    p.startNewSubPath (6.0f, 8.0f); // body
    p.lineTo (18.0f, 8.0f);
    p.lineTo (18.0f, 13.0f);
    p.quadraticTo (18.0f, 17.0f, 14.0f, 17.0f);
    p.lineTo (10.0f, 17.0f);
    p.quadraticTo (6.0f, 17.0f, 6.0f, 13.0f);
    p.closeSubPath();
    return p;
}

juce::Path crossIcon()
{
    juce::Path p;
    p.startNewSubPath (18.0f, 6.0f);
    p.lineTo (6.0f, 18.0f);
    p.startNewSubPath (6.0f, 6.0f);
    p.lineTo (18.0f, 18.0f);
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (24.0f, 24.0f);
    return p;
}

juce::Path warningIcon()
{
    return iconPath ({ "m21.73 18-8-14a2 2 0 0 0-3.48 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.73-3", "M12 9v4",
                       "M12 17h.01" });
}

juce::Path speakerIcon()
{
    juce::Path p;
    p.startNewSubPath (11.0f, 5.0f);
    p.lineTo (6.0f, 9.0f);
    p.lineTo (2.0f, 9.0f);
    p.lineTo (2.0f, 15.0f);
    p.lineTo (6.0f, 15.0f);
    p.lineTo (11.0f, 19.0f);
    p.closeSubPath();

    // The waves: the right-hand quarter of circles round the centre.
    constexpr float from = juce::MathConstants<float>::pi / 4.0f;
    constexpr float to = 3.0f * juce::MathConstants<float>::pi / 4.0f;
    p.addCentredArc (12.0f, 12.0f, 5.0f, 5.0f, 0.0f, from, to, true);
    p.addCentredArc (12.0f, 12.0f, 10.0f, 10.0f, 0.0f, from, to, true);

    addFramePoints (p);
    return p;
}

juce::Path iconPath (std::initializer_list<const char*> svgPathData)
{
    juce::Path icon;

    for (const auto* data : svgPathData)
        icon.addPath (juce::Drawable::parseSVGPath (juce::String::fromUTF8 (data)));

    addFramePoints (icon);
    return icon;
}

std::unique_ptr<juce::Drawable> makeIconDrawable (juce::Path icon)
{
    addFramePoints (icon);

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (icon));
    drawable->setFill (juce::Colours::transparentBlack);
    drawable->setStrokeFill (palette::textSubtle);
    drawable->setStrokeType (roundedStroke (1.8f));
    return drawable;
}

void addMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text,
                  std::unique_ptr<juce::Drawable> icon, const juce::String& hint, bool enabled)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.image = std::move (icon);
    item.shortcutKeyDescription = hint;
    item.isEnabled = enabled;
    item.isTicked = false;
    menu.addItem (std::move (item));
}

} // namespace vesperine
