#pragma once

#include "support/Images.h"
#include "support/Screenshots.h"
#include "ui/controls/VesperineLookAndFeel.h"

#include <gtest/gtest.h>

namespace vesperine::ui_test
{

/** The state a button is painted in. */
struct ButtonState
{
    bool over = false;
    bool down = false;
    bool on = false;
    bool enabled = true;
};

/** Paints a text button as the framework would, into g at its origin. */
inline void paintButton (juce::Graphics& g, VesperineLookAndFeel& lookAndFeel, juce::TextButton& button,
                         ButtonState state)
{
    button.setToggleState (state.on, juce::dontSendNotification);
    button.setEnabled (state.enabled);
    lookAndFeel.drawButtonBackground (g, button, {}, state.over, state.down);
    lookAndFeel.drawButtonText (g, button, state.over, state.down);
}

/** A button painted alone on a transparent image of its size. */
inline juce::Image renderButton (VesperineLookAndFeel& lookAndFeel, juce::TextButton& button, ButtonState state)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    paintButton (g, lookAndFeel, button, state);
    return image;
}

using test::sameImages;

using test::expectScreenshot;
using test::writeScreenshot;

} // namespace vesperine::ui_test
