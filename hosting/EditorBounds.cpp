/*
 * Limits the size of hosted editors to what the desktop can show, measuring the displays afresh on
 * each call so that a display added or removed counts from then on.
 */
#include "hosting/EditorBounds.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

juce::Rectangle<int> largestEditorArea()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (displays.displays.isEmpty())
        return { 3840, 2160 };

    const auto total = displays.getTotalBounds (false);
    return { juce::jmax (1, total.getWidth()), juce::jmax (1, total.getHeight()) };
}

juce::Rectangle<int> boundedEditorSize (int width, int height, juce::Rectangle<int> minimum)
{
    const auto largest = largestEditorArea();
    // A minimum larger than the desktop gives way, as jlimit needs ordered limits: 800 on a
    // desktop 640 wide becomes 640.
    const auto minWidth = juce::jmin (minimum.getWidth(), largest.getWidth());
    const auto minHeight = juce::jmin (minimum.getHeight(), largest.getHeight());
    return { juce::jlimit (minWidth, largest.getWidth(), width), juce::jlimit (minHeight, largest.getHeight(), height) };
}

} // namespace vesperine
