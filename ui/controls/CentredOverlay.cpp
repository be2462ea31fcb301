/*
 * Owns one child component and routes dismissal: layout places the child, while a press on the
 * backdrop or an unmodified Escape ends in the owner's callback.
 */
#include "CentredOverlay.h"

namespace vesperine
{

CentredOverlay::CentredOverlay (std::unique_ptr<juce::Component> contentToShow, int widthOfContent)
    : content (std::move (contentToShow)),
      contentWidth (widthOfContent)
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*content);
}

CentredOverlay::~CentredOverlay()
{
    content.reset();
}

void CentredOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x66000000));
}

void CentredOverlay::resized()
{
    const auto height = content->getHeight();
    // Half the leftover space goes on each side: 300 px content in a 500 px overlay sits at x =
    // 100. In a 200 px overlay x is -50 and the content overhangs both edges.
    content->setBounds ((getWidth() - contentWidth) / 2, (getHeight() - height) / 2, contentWidth, height);
}

void CentredOverlay::mouseDown (const juce::MouseEvent& event)
{
    // A press relayed here from another component fails this test, so clicks inside the content do
    // not dismiss.
    if (event.eventComponent == this && event.originalComponent == this && onDismiss)
        onDismiss();
}

bool CentredOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto plainEscape = key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown()
                          && ! modifiers.isCtrlDown() && ! modifiers.isCommandDown() && ! modifiers.isAltDown();

    if (plainEscape && onDismiss)
    {
        onDismiss();
        return true;
    }

    return false;
}

} // namespace vesperine
