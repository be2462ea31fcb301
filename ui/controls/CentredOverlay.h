#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesperine
{

/** Shows one component as a pop-up inside a window: the owner places the
    overlay over the whole window, the overlay darkens what lies beneath and
    keeps its content centred at a fixed width (the content keeps its own
    height; it is re-centred when the overlay is laid out).

    Escape without modifiers, or a press on the darkened area, calls onDismiss;
    removing and deleting the overlay is the owner's business. Message thread
    only.
*/
class CentredOverlay final : public juce::Component
{
public:
    CentredOverlay (std::unique_ptr<juce::Component> content, int contentWidth);
    ~CentredOverlay() override;

    std::function<void()> onDismiss;

    juce::Component& getContent() const { return *content; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    std::unique_ptr<juce::Component> content;
    const int contentWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredOverlay)
};

} // namespace vesperine
