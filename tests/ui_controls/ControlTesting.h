#pragma once

#include "hosting/ProcessorDefaults.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace vesperine::ui_test
{

//==============================================================================
// Synthetic mouse events, handed straight to a component's handlers.

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> downPosition, juce::ModifierKeys mods = {}, int clicks = 1,
                                    bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downPosition, now, clicks, dragged };
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** A press and release at one point. */
inline void click (juce::Component& component, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    component.mouseDown (mouseEvent (component, at, at, mods));
    component.mouseUp (mouseEvent (component, at, at, mods));
}

/** A press at one point, a release at another, without drag events between. */
inline void pressAndRelease (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    component.mouseDown (mouseEvent (component, from, from, leftButton));
    component.mouseUp (mouseEvent (component, to, from, leftButton));
}

/** A press, drag events through the given points, and a release at the last. */
inline void drag (juce::Component& component, juce::Point<float> from, std::vector<juce::Point<float>> through,
                  juce::ModifierKeys mods = leftButton)
{
    component.mouseDown (mouseEvent (component, from, from, mods));

    for (const auto point : through)
        component.mouseDrag (mouseEvent (component, point, from, mods, 1, true));

    const auto end = through.empty() ? from : through.back();
    component.mouseUp (mouseEvent (component, end, from, mods, 1, ! through.empty()));
}

/** A double click as the framework delivers one: two presses and releases
    (the second with a click count of 2), then the double-click call.
*/
inline void doubleClick (juce::Component& component, juce::Point<float> at)
{
    click (component, at);
    component.mouseDown (mouseEvent (component, at, at, leftButton, 2));
    component.mouseUp (mouseEvent (component, at, at, leftButton, 2));
    component.mouseDoubleClick (mouseEvent (component, at, at, leftButton, 2));
}

//==============================================================================
/** A processor that only holds parameters, so that they can talk to a host. */
struct ParameterHolder final : public ProcessorDefaults<>
{
    const juce::String getName() const override { return "holder"; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    template <typename Parameter>
    Parameter& add (std::unique_ptr<Parameter> parameter)
    {
        auto& reference = *parameter;
        addParameter (parameter.release());
        return reference;
    }
};

/** Counts what a host hears of one parameter: gestures and values. */
struct HostListener final : public juce::AudioProcessorParameter::Listener
{
    explicit HostListener (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostListener() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    void reset() { values = begins = ends = 0; }

    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
};

//==============================================================================
/** Renders like the software renderer and records the glyphs drawn: runs of
    glyphs sharing a typeface, a height and a colour.
*/
class RecordingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    struct Run
    {
        const juce::Typeface* typeface;
        float height;
        juce::Colour colour;
        int glyphs;
        float x;
    };

    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void setFont (const juce::Font& newFont) override
    {
        font = newFont;
        juce::LowLevelGraphicsSoftwareRenderer::setFont (newFont);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto* typeface = font.getTypefacePtr().get();

        if (runs.empty() || runs.back().typeface != typeface || runs.back().height != font.getHeight()
            || runs.back().colour != colour)
            runs.push_back ({ typeface, font.getHeight(), colour, 0, transform.getTranslationX() });

        ++runs.back().glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Run> runs;

private:
    juce::Font font;
    juce::Colour colour;
};

/** Paints a component into a transparent image of its size. */
inline juce::Image renderComponent (juce::Component& component, std::vector<RecordingRenderer::Run>* runs = nullptr)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        component.paintEntireComponent (g, false);
    }

    if (runs != nullptr)
        *runs = renderer.runs;

    return image;
}

/** Waits until no menu or alert window is modal and what closing it posted
    (its callback) has been delivered. Returns whether both happened in time.
*/
inline bool settleModals()
{
    return test::runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000)
        && test::runPostedMessages();
}

/** The modal component on top (a menu or an alert window), once the message
    loop has shown it.
*/
inline juce::Component* topModal()
{
    juce::Component* modal = nullptr;
    test::runMessageLoopUntil ([&] { return (modal = juce::Component::getCurrentlyModalComponent()) != nullptr; },
                               2000);
    return modal;
}

} // namespace vesperine::ui_test
