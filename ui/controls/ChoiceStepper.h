#pragma once

#include "VesperineFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesperine
{

/** A compact control for a choice parameter: a rounded field showing the
    current choice between two chevrons. The left end steps back, the right end
    steps forward (both wrap round), the middle opens a menu of every choice.

    Every change reaches the host as one complete gesture; choosing the choice
    already shown sends nothing. A choice other than the parameter's default is
    drawn in the pale accent. Message thread only.
*/
class ChoiceStepper final : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    /** The parameter must have at least one choice and outlive the stepper. */
    explicit ChoiceStepper (juce::AudioParameterChoice& parameter);
    ~ChoiceStepper() override;

    /** When set, the pop-up menu draws with it. */
    juce::LookAndFeel* menuLookAndFeel = nullptr;

    /** When set, decides the face's text from the choice index and name; the
        menu always lists the parameter's own names.
    */
    std::function<juce::String (int index, const juce::String& name)> choiceText;

    /** The parameter's value as a choice index, and its default. */
    int currentIndex() const;
    int defaultIndex() const;

    /** The menu a click on the middle opens: item id = choice index + 1. */
    juce::PopupMenu makeMenu() const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void setIndex (int index);
    void drawArrow (juce::Graphics&, juce::Rectangle<int> area, bool pointsRight, juce::Point<int> mouse) const;

    juce::AudioParameterChoice& parameter;
    juce::ParameterAttachment attachment;
    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceStepper)
};

} // namespace vesperine
