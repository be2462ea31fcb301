/*
 * Frames the scrolled list of chains with its heading and the two mode buttons. A click only asks
 * the processor for a change; the buttons' states are set in update(), which reads the processor
 * again and has the content rebuild its zones.
 */
#include "ui/panels/ChainRack.h"

#include "platform/ThreadRules.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

ChainRack::ChainRack (VesperineProcessor& p) : processor (p), fonts (VesperineFonts::shared())
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    for (auto* button : { &parallelButton, &differenceButton })
    {
        setKind (*button, "segment");
        // A click must not flip the button itself, as the lit one has to follow the processor's
        // mode.
        button->setClickingTogglesState (false);
    }

    parallelButton.setTooltip ("Parallel\nEach chain measured on its own, all drawn together: the playing chain "
                               "bright, the others in their colours.");
    differenceButton.setTooltip ("Difference\nThe playing chain minus another, as one curve: what one does that "
                                 "the other doesn't. Dial one in to match the other.");

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (6);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::pressed);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    content = std::make_unique<Content> (*this, processor);
    // The false leaves ownership with the content pointer; the viewport would otherwise delete it
    // as well.
    viewport.setViewedComponent (content.get(), false);

    parallelButton.onClick = [this] { processor.setChainMode (ChainMode::parallel); };

    differenceButton.onClick = [this] {
        // A difference needs two chains, so a lone chain gets a partner before the mode changes.
        if (processor.getChains().size() < 2)
            processor.addChain();

        processor.setChainMode (ChainMode::difference);
    };

    addAndMakeVisible (viewport);
    addAndMakeVisible (modeBox);
    update();
}

ChainRack::~ChainRack()
{
    // The content is declared after the viewport and so destroyed before it; it is taken out
    // first.
    viewport.setViewedComponent (nullptr, false);
}

bool ChainRack::differenceShown() const noexcept
{
    // Difference mode with a single chain counts as Parallel, so exactly one button is lit.
    return processor.getChainMode() == ChainMode::difference && processor.getChains().size() >= 2;
}

void ChainRack::update()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    differenceButton.setToggleState (differenceShown(), juce::dontSendNotification);
    parallelButton.setToggleState (! differenceShown(), juce::dontSendNotification);
    // Leaves 8 px for the 6 px scroll bar and a gap; the limit covers a viewport that has no width
    // yet.
    content->setSize (juce::jmax (0, viewport.getWidth() - 8), content->getHeight());
    content->rebuild();
    repaint();
}

void ChainRack::resized()
{
    const auto h = getHeight();
    const auto w = getWidth();
    // Each part takes at most what is left, so no height goes negative: at 40 px the heading gets
    // 20, the buttons 20, the gap and the list 0.
    const auto t = juce::jmin (h, 20);
    const auto modeHeight = juce::jmin (h - t, 28);
    modeBox.setBounds (0, t, w, modeHeight);

    const auto gap = juce::jmin (h - t - modeHeight, 10);
    const auto top = t + modeHeight + gap;
    viewport.setBounds (0, top, w, h - top);
    update();
}

void ChainRack::paint (juce::Graphics& g)
{
    g.setFont (fonts->font (11.0f, 500));
    g.setColour (palette::textDim);
    g.drawText ("Chains", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 16)),
                juce::Justification::centredLeft, true);
}

} // namespace vesperine
