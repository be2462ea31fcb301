/*
 * Passes drawing hints from the code that builds a component to the code that paints it, using the
 * component's own property set as the shared store. The setters write a style word and an optional
 * colour, and the readers turn them back into typed values.
 */
#include "ComponentKinds.h"

namespace vesperine
{

namespace
{
const juce::Identifier kindProperty { "kind" };
const juce::Identifier dotProperty { "dot" };
} // namespace

void setKind (juce::Component& component, const char* kind, juce::Colour dot, bool withDot)
{
    auto& properties = component.getProperties();
    // A null word is stored as an empty string, which buttonKindOf reads as secondary.
    properties.set (kindProperty, kind != nullptr ? juce::String (kind) : juce::String());

    if (withDot)
        properties.set (dotProperty, (int) dot.getARGB());
}

void setKind (juce::Component& component, const char* kind)
{
    setKind (component, kind, {}, false);
}

ButtonKind buttonKindOf (const juce::Component& component)
{
    const auto word = component.getProperties()[kindProperty].toString();

    if (word == "primary")
        return ButtonKind::primary;
    if (word == "ghost")
        return ButtonKind::ghost;
    if (word == "segment")
        return ButtonKind::segment;
    if (word == "light")
        return ButtonKind::light;
    if (word == "toggle")
        return ButtonKind::toggle;

    return ButtonKind::secondary;
}

std::optional<juce::Colour> dotColourOf (const juce::Component& component)
{
    const auto* value = component.getProperties().getVarPointer (dotProperty);

    if (value == nullptr)
        return std::nullopt;

    // The colour was stored as a signed int, so opaque colours are negative: 0xff000000 is held as
    // -16777216. Narrowing to 32 unsigned bits restores the same pattern.
    return juce::Colour ((juce::uint32) (juce::int64) *value);
}

juce::Point<int> mousePositionIn (const juce::Component& component)
{
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return component.getLocalPoint (nullptr, screen).roundToInt();
}

} // namespace vesperine
