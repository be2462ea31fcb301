/*
 * Builds icons as outline paths in a 24 by 24 coordinate space, from helper shapes or SVG path
 * data, and wraps them as drawables for menus. Many paths also get two invisible frame points at
 * the corners of that space, so code that scales a path by its bounds keeps the icon's margins.
 * Paths returned without them have bounds that hug the drawing. makeIconDrawable adds the points
 * itself, so it accepts either sort.
 */
#include "Icons.h"

#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

namespace
{
// An empty sub-path draws nothing but still extends the path's bounds. The cross, for example,
// spans 6 to 18 and would have 12 by 12 bounds; with these points they become 24 by 24. The
// current point is left at (24, 24), so whatever is appended later must start its own sub-path.
void addFramePoints (juce::Path& icon)
{
    icon.startNewSubPath (0.0f, 0.0f);
    icon.startNewSubPath (24.0f, 24.0f);
}

/** The icon with the frame points added after what it draws. */
juce::Path framed (juce::Path p)
{
    addFramePoints (p);
    return p;
}

/** The path with one more sub-path: a line from (x1, y1) to (x2, y2). */
juce::Path line (juce::Path p, float x1, float y1, float x2, float y2)
{
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    return p;
}

/** The path with one more sub-path through the points (x, y pairs), open. */
juce::Path polyline (juce::Path p, std::initializer_list<float> xy)
{
    // The list must hold at least one point and an even number of values, since coordinates are
    // read in pairs.
    auto point = xy.begin();
    p.startNewSubPath (point[0], point[1]);

    for (point += 2; point < xy.end(); point += 2)
        p.lineTo (point[0], point[1]);

    return p;
}
} // namespace

juce::Path plugIcon()
{
    auto p = line ({}, 12.0f, 22.0f, 12.0f, 17.0f);                        // cable
    p = line (line (p, 9.0f, 8.0f, 9.0f, 2.0f), 15.0f, 8.0f, 15.0f, 2.0f); // prongs
    p = polyline (p, { 6.0f, 8.0f, 18.0f, 8.0f, 18.0f, 13.0f });           // body
    // Carries on from (18, 13), where polyline left its sub-path open, to round the lower corners
    // before closing back to (6, 8).
    p.quadraticTo (18.0f, 17.0f, 14.0f, 17.0f);
    p.lineTo (10.0f, 17.0f);
    p.quadraticTo (6.0f, 17.0f, 6.0f, 13.0f);
    p.closeSubPath();
    return p;
}

// Its bounds are just the cross, 6 to 18 each way, so when scaled to fit it fills the target,
// unlike crossIcon, which takes up half of it.
juce::Path unframedCrossIcon()
{
    return line (line ({}, 18.0f, 6.0f, 6.0f, 18.0f), 6.0f, 6.0f, 18.0f, 18.0f);
}

juce::Path crossIcon()
{
    return framed (unframedCrossIcon());
}

juce::Path warningIcon()
{
    // The 0.01 long segment becomes a dot when stroked with round line ends.
    return iconPath ({ "m21.73 18-8-14a2 2 0 0 0-3.48 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.73-3", "M12 9v4",
                       "M12 17h.01" });
}

namespace
{
// A circle of radius 10 round (12, 12), made of two half arcs because an SVG arc whose start and
// end coincide draws nothing.
constexpr auto alertCircle = "M22 12a10 10 0 1 1-20 0 10 10 0 0 1 20 0z";
}

juce::Path infoIcon()
{
    return iconPath ({ alertCircle, "M12 16v-4", "M12 8h.01" });
}

juce::Path questionIcon()
{
    return iconPath ({ alertCircle, "M9.09 9a3 3 0 0 1 5.83 1c0 2-3 3-3 3", "M12 17h.01" });
}

juce::Path speakerIcon()
{
    auto p = polyline ({}, { 11.0f, 5.0f, 6.0f, 9.0f, 2.0f, 9.0f, 2.0f, 15.0f, 6.0f, 15.0f, 11.0f, 19.0f });
    p.closeSubPath();

    // The waves: the right-hand quarter of circles round the centre.
    constexpr float from = juce::MathConstants<float>::pi / 4.0f;
    constexpr float to = 3.0f * juce::MathConstants<float>::pi / 4.0f;
    p.addCentredArc (12.0f, 12.0f, 5.0f, 5.0f, 0.0f, from, to, true);
    p.addCentredArc (12.0f, 12.0f, 10.0f, 10.0f, 0.0f, from, to, true);

    addFramePoints (p);
    return p;
}

juce::Path chevronsIcon()
{
    return framed (polyline (polyline ({}, { 7.0f, 15.0f, 12.0f, 20.0f, 17.0f, 15.0f }),
                             { 7.0f, 9.0f, 12.0f, 4.0f, 17.0f, 9.0f }));
}

juce::Path magnifierIcon()
{
    juce::Path p;
    p.addEllipse (3.0f, 3.0f, 16.0f, 16.0f);
    // The handle meets the lens at its rim: the circle has centre (11, 11) and radius 8, and 11 +
    // 8 * 0.707 is about 16.65.
    return line (p, 21.0f, 21.0f, 16.65f, 16.65f);
}

juce::Path returnIcon()
{
    auto p = polyline ({}, { 9.0f, 10.0f, 4.0f, 15.0f, 9.0f, 20.0f });
    p.startNewSubPath (20.0f, 4.0f);
    p.lineTo (20.0f, 11.0f);
    p.quadraticTo (20.0f, 15.0f, 16.0f, 15.0f);
    // Ends the shaft on the arrowhead's tip at (4, 15).
    p.lineTo (4.0f, 15.0f);
    return p;
}

juce::Path subtractIcon()
{
    juce::Path p;
    p.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
    return framed (line (p, 8.0f, 12.0f, 16.0f, 12.0f));
}

juce::Path powerIcon()
{
    auto p = line ({}, 12.0f, 2.0f, 12.0f, 12.0f);
    constexpr auto pi = juce::MathConstants<float>::pi;
    // Runs clockwise from about 40 to 320 degrees, leaving a gap of about 80 degrees at the top
    // for the vertical bar.
    p.addCentredArc (12.0f, 13.0f, 8.0f, 8.0f, 0.0f, 0.22f * pi, 1.78f * pi, true);
    return framed (p);
}

juce::Path windowIcon()
{
    juce::Path p;
    p.addRoundedRectangle (2.0f, 4.0f, 20.0f, 16.0f, 2.0f);
    p = line (p, 2.0f, 8.0f, 22.0f, 8.0f);
    p = line (p, 6.0f, 4.0f, 6.0f, 8.0f);
    return framed (line (p, 10.0f, 4.0f, 10.0f, 8.0f));
}

juce::Path plusIcon()
{
    return framed (line (line ({}, 12.0f, 5.0f, 12.0f, 19.0f), 5.0f, 12.0f, 19.0f, 12.0f));
}

juce::Path pencilIcon()
{
    auto p = polyline ({}, { 17.0f, 3.0f, 21.0f, 7.0f, 7.5f, 20.5f, 3.0f, 21.0f, 3.5f, 16.5f });
    p.closeSubPath();
    // Runs parallel to the pencil's end edge, from (17, 3) to (21, 7), and marks off the end of
    // the shaft.
    return framed (line (p, 15.0f, 5.0f, 19.0f, 9.0f));
}

juce::Path gearIcon()
{
    auto p = iconPath ({ "M12.22 2h-.44a2 2 0 0 0-2 2v.18a2 2 0 0 1-1 1.73l-.43.25a2 2 0 0 1-2 0l-.15-.08a2 2 0 0 0-2.73.73"
                         "l-.22.38a2 2 0 0 0 .73 2.73l.15.1a2 2 0 0 1 1 1.72v.51a2 2 0 0 1-1 1.74l-.15.09a2 2 0 0 0-.73 "
                         "2.73l.22.38a2 2 0 0 0 2.73.73l.15-.08a2 2 0 0 1 2 0l.43.25a2 2 0 0 1 1 1.73V20a2 2 0 0 0 2 2h.44"
                         "a2 2 0 0 0 2-2v-.18a2 2 0 0 1 1-1.73l.43-.25a2 2 0 0 1 2 0l.15.08a2 2 0 0 0 2.73-.73l.22-.39a2 2 "
                         "0 0 0-.73-2.73l-.15-.08a2 2 0 0 1-1-1.74v-.5a2 2 0 0 1 1-1.74l.15-.09a2 2 0 0 0 .73-2.73l-.22-.38"
                         "a2 2 0 0 0-2.73-.73l-.15.08a2 2 0 0 1-2 0l-.43-.25a2 2 0 0 1-1-1.73V4a2 2 0 0 0-2-2z" });
    // The ellipse opens its own sub-path, so it is not joined to the frame points that iconPath
    // has already added.
    p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
    return p;
}

juce::Path speechBubbleIcon()
{
    return iconPath ({ "M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" });
}

juce::Path turningArrowIcon()
{
    // Its sub-paths follow the frame points, as gearIcon's do.
    auto p = iconPath ({});
    // A 315 degree sweep with radius 9 that starts at the upper left, where 12 - 9 * 0.707 is
    // about 5.64. The next line joins that start to the arrowhead's corner at (3, 8).
    p.addCentredArc (12.0f, 12.0f, 9.0f, 9.0f, 0.0f, juce::degreesToRadians (-45.0f), juce::degreesToRadians (270.0f),
                     true);
    p = line (p, 5.64f, 5.64f, 3.0f, 8.0f);
    return polyline (p, { 3.0f, 3.0f, 3.0f, 8.0f, 8.0f, 8.0f });
}

juce::Path tickIcon()
{
    return iconPath ({ "M20 6 9 17l-5-5" });
}

juce::Path updatesIcon()
{
    return iconPath ({ "M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8", "M21 3v5h-5",
                       "M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16", "M8 16H3v5" });
}

juce::Path privacyIcon()
{
    return iconPath ({ "M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 4.5-1.2 "
                       "6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z",
                       "m9 12 2 2 4-4" });
}

juce::Path tableIcon()
{
    juce::Path p;
    p.addRoundedRectangle (3.0f, 3.0f, 18.0f, 18.0f, 2.0f);
    p = line (p, 3.0f, 9.0f, 21.0f, 9.0f);
    p = line (p, 3.0f, 15.0f, 21.0f, 15.0f);
    // The column lines start at y = 9, below the top row, which stays undivided.
    p = line (p, 9.0f, 9.0f, 9.0f, 21.0f);
    return line (p, 15.0f, 9.0f, 15.0f, 21.0f);
}

juce::Path bracesIcon()
{
    juce::Path p;
    p.startNewSubPath (8.0f, 3.0f);
    p.lineTo (7.0f, 3.0f);
    p.quadraticTo (5.0f, 3.0f, 5.0f, 5.0f);
    p.lineTo (5.0f, 10.0f);
    // The two curves meet at (3, 12) to form the brace's point.
    p.quadraticTo (5.0f, 12.0f, 3.0f, 12.0f);
    p.quadraticTo (5.0f, 12.0f, 5.0f, 14.0f);
    p.lineTo (5.0f, 19.0f);
    p.quadraticTo (5.0f, 21.0f, 7.0f, 21.0f);
    p.lineTo (8.0f, 21.0f);

    // The closing brace: the opening one turned half round the centre, exactly
    // (x, y to 24 - x, 24 - y).
    auto closing = p;
    // The point at (3, 12) lands on (21, 12). The copy is taken before anything is added to p, so
    // it holds the opening brace alone.
    closing.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 24.0f, 0.0f, -1.0f, 24.0f));
    p.addPath (closing);
    return p;
}

juce::Path dotIcon()
{
    juce::Path p;
    // Half the frame's width, so a swatch keeps a margin of a quarter of the box on each side.
    p.addEllipse (6.0f, 6.0f, 12.0f, 12.0f);
    return framed (p);
}

// Each string is parsed separately, so one icon can combine several SVG paths. An empty list gives
// just the frame points, which turningArrowIcon uses as its starting path.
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
    // Adding the points to an already framed icon does not change its bounds. It has to happen
    // before the path is moved into the drawable.
    addFramePoints (icon);

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (icon));
    // These are line icons: the fill is transparent and only the stroke shows.
    drawable->setFill (juce::Colours::transparentBlack);
    drawable->setStrokeFill (palette::textSubtle);
    drawable->setStrokeType (roundedStroke (1.8f));
    return drawable;
}

std::unique_ptr<juce::Drawable> makeCrossIcon()
{
    return makeIconDrawable (crossIcon());
}

// The reverse of makeIconDrawable: the colour goes into the fill, and the stroke is transparent
// with zero width.
std::unique_ptr<juce::Drawable> makeSwatch (juce::Colour colour)
{
    auto swatch = std::make_unique<juce::DrawablePath>();
    swatch->setPath (dotIcon());
    swatch->setFill (colour);
    swatch->setStrokeFill (juce::Colours::transparentBlack);
    swatch->setStrokeType (juce::PathStrokeType (0.0f));
    return swatch;
}

// Takes ownership of the icon; a null one leaves the item without an image. The id is what the
// menu reports when the item is chosen, so it must not be 0, the result for a dismissed menu.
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
