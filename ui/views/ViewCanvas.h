#pragma once

#include "ui/controls/VesperineFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace vesperine
{

//==============================================================================
/** What a paint drew, in the order it drew it, for tests to read: texts with
    their boxes, colours and fonts, filled shapes and stroked paths, each with
    the clip in force when it was drawn.
*/
struct DrawingLog
{
    struct Text
    {
        juce::String text;
        juce::Rectangle<float> box;
        juce::Colour colour;
        juce::Font font;
        juce::Justification justification { juce::Justification::centredLeft };
        int maxLines = 1; ///< above 1 for fitted texts
        juce::Rectangle<float> clip;
    };

    struct Fill
    {
        enum class Shape
        {
            rectangle,
            roundedRectangle,
            ellipse,
            path
        };

        Shape shape = Shape::rectangle;
        juce::Rectangle<float> bounds;
        juce::Colour colour;
        float corner = 0.0f;
        juce::Rectangle<float> clip;
    };

    struct Stroke
    {
        juce::Path path; ///< a rounded-rectangle outline is recorded as its path
        juce::Colour colour;
        float thickness = 1.0f;
        juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
        juce::PathStrokeType::EndCapStyle end = juce::PathStrokeType::butt;
        juce::Rectangle<float> clip;
    };

    std::vector<Text> texts;
    std::vector<Fill> fills;
    std::vector<Stroke> strokes;

    /** The texts equal to text, in drawing order. */
    std::vector<const Text*> textsEqualTo (const juce::String& text) const;

    /** The first text equal to text, or nullptr. */
    const Text* findText (const juce::String& text) const;

    /** The first text starting with prefix, or nullptr. */
    const Text* findTextStarting (const juce::String& prefix) const;

    void clear();
};

//==============================================================================
/**
    The graphics context every view painter draws through: it draws into a
    juce::Graphics and, when given a log, records each text, fill and stroke
    as it draws it.

    It keeps a current colour and font like juce::Graphics, and mirrors the
    clip so that a record knows what of it could show. Text takes the fonts of
    VesperineFonts; a special character (− … · ° —) that the font lacks is
    drawn as a path of its own.

    Message thread; lives for one paint.
*/
class ViewCanvas final
{
public:
    ViewCanvas (juce::Graphics& g, std::shared_ptr<VesperineFonts> fonts, DrawingLog* log = nullptr);

    juce::Graphics& graphics() noexcept { return g; }
    const VesperineFonts& fonts() const noexcept { return *fontSet; }

    //==============================================================================
    void setColour (juce::Colour colour);
    void setFont (const juce::Font& font);
    juce::Colour getColour() const noexcept { return colour; }
    const juce::Font& getFont() const noexcept { return font; }

    //==============================================================================
    void fillRect (juce::Rectangle<float> area);
    void fillRoundedRectangle (juce::Rectangle<float> area, float corner);
    void drawRoundedRectangle (juce::Rectangle<float> area, float corner, float thickness);
    void fillEllipse (juce::Rectangle<float> area);
    void fillPath (const juce::Path& path);
    void strokePath (const juce::Path& path, const juce::PathStrokeType& type);

    /** One line, cut with an ellipsis when it does not fit (unless told not to). */
    void drawText (const juce::String& text, juce::Rectangle<float> box, juce::Justification justification,
                   bool useEllipsis = true);

    /** drawText with every special character (− … · ° —) drawn as a path of
        its own in the place of a stand-in glyph; drawText takes this road when
        the font lacks one of them.
    */
    void drawTextWithSpecialsAsPaths (const juce::String& text, juce::Rectangle<float> box,
                                      juce::Justification justification, bool useEllipsis = true);

    /** Text fitted into a box in at most maxLines lines, squeezed down to
        minimumHorizontalScale (JUCE's default when 0) before it is cut.
    */
    void drawFittedText (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification,
                         int maxLines, float minimumHorizontalScale = 0.0f);

    //==============================================================================
    void saveState();
    void restoreState();
    void reduceClipRegion (juce::Rectangle<int> area);
    void reduceClipRegion (juce::Rectangle<float> area);
    juce::Rectangle<float> clip() const noexcept { return clipStack.back(); }

private:
    juce::Graphics& g;
    std::shared_ptr<VesperineFonts> fontSet;
    DrawingLog* log;
    juce::Colour colour { juce::Colours::black };
    juce::Font font;
    std::vector<juce::Rectangle<float>> clipStack;

    bool lacksSpecialCharacter (const juce::String& text) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewCanvas)
};

} // namespace vesperine
