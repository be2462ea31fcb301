/*
 * Forwards drawing calls to juce::Graphics and, when a log was given, records each with the
 * colour, font and clip in force. Colour, font and clip are mirrored in the canvas so that a
 * record can be filled without asking the graphics context, which means changes made directly
 * through graphics() are absent from the records. Text takes one of two roads: JUCE's own drawing,
 * or glyph by glyph with special characters as paths when the current font lacks one of them.
 */
#include "ViewCanvas.h"

#include "GlyphCoverage.h"

namespace vesperine
{

//==============================================================================
std::vector<const DrawingLog::Text*> DrawingLog::textsEqualTo (const juce::String& text) const
{
    // The pointers lead into the texts vector, so they hold only until another text is recorded or
    // the log is cleared.
    std::vector<const Text*> found;
    for (const auto& t : texts)
        if (t.text == text)
            found.push_back (&t);
    return found;
}

const DrawingLog::Text* DrawingLog::findText (const juce::String& text) const
{
    for (const auto& t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

const DrawingLog::Text* DrawingLog::findTextStarting (const juce::String& prefix) const
{
    // Useful for captions whose end varies, such as a progress count. The comparison is
    // case-sensitive.
    for (const auto& t : texts)
        if (t.text.startsWith (prefix))
            return &t;
    return nullptr;
}

void DrawingLog::clear()
{
    texts.clear();
    fills.clear();
    strokes.clear();
}

//==============================================================================
ViewCanvas::ViewCanvas (juce::Graphics& graphics, std::shared_ptr<VesperineFonts> fonts, DrawingLog* drawingLog)
    : g (graphics), fontSet (std::move (fonts)), log (drawingLog)
{
    jassert (fontSet != nullptr);
    // The first entry is the clip the context arrives with. The stack is never empty after this,
    // which clip() relies on.
    clipStack.push_back (g.getClipBounds().toFloat());
}

void ViewCanvas::setColour (juce::Colour c)
{
    colour = c;
    g.setColour (c);
}

void ViewCanvas::setFont (const juce::Font& f)
{
    // Kept here as well because the choice of text road depends on the current font's typeface.
    font = f;
    g.setFont (f);
}

void ViewCanvas::fillRect (juce::Rectangle<float> area)
{
    g.fillRect (area);
    if (log != nullptr)
        log->fills.push_back ({ DrawingLog::Fill::Shape::rectangle, area, colour, 0.0f, clip() });
}

void ViewCanvas::fillRoundedRectangle (juce::Rectangle<float> area, float corner)
{
    g.fillRoundedRectangle (area, corner);
    if (log != nullptr)
        log->fills.push_back ({ DrawingLog::Fill::Shape::roundedRectangle, area, colour, corner, clip() });
}

void ViewCanvas::drawRoundedRectangle (juce::Rectangle<float> area, float corner, float thickness)
{
    g.drawRoundedRectangle (area, corner, thickness);
    if (log != nullptr)
    {
        // JUCE strokes this outline with mitered joints and butt ends by default, so the record
        // describes the same stroke.
        juce::Path outline;
        outline.addRoundedRectangle (area, corner);
        log->strokes.push_back ({ outline, colour, thickness, juce::PathStrokeType::mitered,
                                  juce::PathStrokeType::butt, clip() });
    }
}

void ViewCanvas::fillEllipse (juce::Rectangle<float> area)
{
    g.fillEllipse (area);
    if (log != nullptr)
        log->fills.push_back ({ DrawingLog::Fill::Shape::ellipse, area, colour, 0.0f, clip() });
}

void ViewCanvas::fillPath (const juce::Path& path)
{
    g.fillPath (path);
    // Only the path's bounds are recorded, unlike strokePath, which stores the whole path.
    if (log != nullptr)
        log->fills.push_back ({ DrawingLog::Fill::Shape::path, path.getBounds(), colour, 0.0f, clip() });
}

void ViewCanvas::strokePath (const juce::Path& path, const juce::PathStrokeType& type)
{
    g.strokePath (path, type);
    if (log != nullptr)
        log->strokes.push_back ({ path, colour, type.getStrokeThickness(), type.getJointStyle(),
                                  type.getEndStyle(), clip() });
}

//==============================================================================
bool ViewCanvas::lacksSpecialCharacter (const juce::String& text) const
{
    // The weight is found by comparing typeface pointers with the three in the font set. Any other
    // typeface returns false and takes JUCE's own drawing.
    const auto typeface = font.getTypefacePtr();
    unsigned int weight = 0;

    if (typeface == fontSet->regular)
        weight = 400;
    else if (typeface == fontSet->medium)
        weight = 500;
    else if (typeface == fontSet->semibold)
        weight = 600;
    else
        return false;

    for (auto c : viewSpecialCharacters())
        if (text.containsChar (c) && ! geistHasCharacter (weight, c))
            return true;

    return false;
}

void ViewCanvas::drawText (const juce::String& text, juce::Rectangle<float> box, juce::Justification justification,
                           bool useEllipsis)
{
    if (lacksSpecialCharacter (text))
    {
        // This road writes its own record; returning here keeps the text from being drawn and
        // logged twice.
        drawTextWithSpecialsAsPaths (text, box, justification, useEllipsis);
        return;
    }

    g.drawText (text, box, justification, useEllipsis);

    if (log != nullptr)
        log->texts.push_back ({ text, box, colour, font, justification, 1, clip() });
}

void ViewCanvas::drawTextWithSpecialsAsPaths (const juce::String& text, juce::Rectangle<float> box,
                                              juce::Justification justification, bool useEllipsis)
{
    if (log != nullptr)
        log->texts.push_back ({ text, box, colour, font, justification, 1, clip() });

    // One character replaces one character, so glyph i below can be matched with text[i].
    juce::String replaced;
    for (auto c : text)
        replaced << juce::String::charToString (specialCharacterStandIn (c));

    juce::GlyphArrangement glyphs;
    // Laid out at the origin, then moved into the box. The justification must come before the
    // loop, as the special paths are placed by the glyphs' final bounds.
    glyphs.addCurtailedLineOfText (font, replaced, 0.0f, 0.0f, box.getWidth(), useEllipsis);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          justification);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // Curtailing can add dots, so an index past the text falls back to the glyph's own
        // character and is drawn normally.
        const auto original = i < text.length() ? text[i] : glyph.getCharacter();

        if (original != glyph.getCharacter() && glyph.getCharacter() == specialCharacterStandIn (original))
            g.fillPath (specialCharacterPath (original, glyph.getBounds(), font));
        else
            glyph.draw (g);
    }
}

void ViewCanvas::drawFittedText (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification,
                                 int maxLines, float minimumHorizontalScale)
{
    g.drawFittedText (text, box, justification, maxLines, minimumHorizontalScale);
    if (log != nullptr)
        log->texts.push_back ({ text, box.toFloat(), colour, font, justification, maxLines, clip() });
}

//==============================================================================
void ViewCanvas::saveState()
{
    g.saveState();
    // Pushes a copy of the current clip, so later reductions change only the copy and the outer
    // clip returns on restore.
    clipStack.push_back (clipStack.back());
}

void ViewCanvas::restoreState()
{
    g.restoreState();
    // The bottom entry stays even after one restore too many, so clip() still has a value.
    if (clipStack.size() > 1)
        clipStack.pop_back();
}

void ViewCanvas::reduceClipRegion (juce::Rectangle<int> area)
{
    g.reduceClipRegion (area);
    clipStack.back() = clipStack.back().getIntersection (area.toFloat());
}

// Goes through a path to keep fractional edges, such as a clip ending 1.5 px above a plot's
// bottom, which whole-pixel rectangles cannot express.
void ViewCanvas::reduceClipRegion (juce::Rectangle<float> area)
{
    juce::Path region;
    region.addRectangle (area);
    g.reduceClipRegion (region);
    clipStack.back() = clipStack.back().getIntersection (area);
}

} // namespace vesperine
