/*
 * Drives two controls bound to host parameters, a stepper over a choice and a dial over a float,
 * with made-up mouse, wheel and key events. A HostListener on the same parameter counts gesture
 * begins, gesture ends and values, so the tests see both the result and what the host was told.
 * Setting a starting value can count as well, so a test that checks counts resets or creates the
 * counter after that step. An open menu has to be gone before the next release. Painting is
 * checked through recorded text runs or single pixels.
 */
#include "ControlTesting.h"

#include "ui/controls/ChoiceStepper.h"
#include "ui/controls/Dial.h"
#include "ui/controls/Palette.h"

using namespace vesperine;
using ui_test::HostListener;

namespace
{
// The parameter lives in the holder, and the stepper and listener refer to it. Members are built
// in this order and destroyed in reverse, so both are gone before the parameter is.
struct Stepper : public ::testing::Test
{
    Stepper()
    {
        stepper.setSize (140, 30);
        host.reset();
    }

    ui_test::ParameterHolder holder;
    juce::AudioParameterChoice& parameter = holder.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "signal", 1 }, "Signal", juce::StringArray { "Sine", "Noise", "Sweep" }, 0));
    ChoiceStepper stepper { parameter };
    HostListener host { parameter };
};

// Calls mouseUp with no mouseDown before it, so the stepper has to act on the release alone. The y
// of 15 is half the 30 px height.
void releaseAt (juce::Component& c, int x)
{
    const juce::Point<float> at ((float) x, 15.0f);
    c.mouseUp (ui_test::mouseEvent (c, at, at));
}

/** The item ids and ticks of a menu. */
std::vector<std::pair<int, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().isTicked);
    return items;
}
} // namespace

TEST_F (Stepper, EndsStepBackAndForwardAndWrap)
{
    // x 0..23 steps back, 24..116 is the middle, 117..139 steps forward.
    const struct
    {
        // from and to are choice indices, and menu says whether a menu is open after the release.
        // Stepping back from 0 gives 2, and forward from 2 gives 0. The pairs 23/24 and 116/117
        // straddle a border; -1 and 140 lie just outside the width and do nothing.
        int from, x, to;
        bool menu;
    } cases[] = {
        { 0, 5, 2, false },
        { 2, 135, 0, false },
        { 1, 23, 0, false },
        { 1, 24, 1, true },
        { 1, 116, 1, true },
        { 1, 117, 2, false },
        { 1, 139, 2, false },
        { 1, 140, 1, false },
        { 1, -1, 1, false },
    };

    for (const auto& c : cases)
    {
        // Assigning a different index notifies the listeners, so the reset has to follow it, or
        // that value would count as the stepper's.
        parameter = c.from;
        host.reset();
        releaseAt (stepper, c.x);

        EXPECT_EQ (parameter.getIndex(), c.to) << "release at " << c.x;
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent() != nullptr, c.menu) << "release at " << c.x;
        // Closing finishes asynchronously. A menu left over from this case would still be modal
        // when the next one checks.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (ui_test::settleModals());

        // Every change is one gesture; a menu alone changes nothing.
        const auto changed = c.from != c.to;
        EXPECT_EQ (host.begins, changed ? 1 : 0) << "release at " << c.x;
        EXPECT_EQ (host.ends, host.begins);
        EXPECT_EQ (host.values, changed ? 1 : 0);
    }
}

TEST_F (Stepper, MenuListsTheOwnNamesAndTicksTheCurrentChoice)
{
    parameter = 1;
    stepper.choiceText = [] (int, const juce::String& name) { return "Face " + name; };

    // Item ids are the choice index plus one, since a popup menu reports 0 when nothing was
    // chosen. Index 1 is therefore the ticked id 2.
    EXPECT_EQ (itemsOf (stepper.makeMenu()), (std::vector<std::pair<int, bool>> { { 1, false }, { 2, true }, { 3, false } }));
    juce::StringArray names;
    const auto menu = stepper.makeMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);
    EXPECT_EQ (names, (juce::StringArray { "Sine", "Noise", "Sweep" }));
}

TEST_F (Stepper, ChoosingFromTheMenuIsOneGestureAndTheTickedItemNone)
{
    auto chooseWithKeys = [] (int downs) {
        auto* menu = ui_test::topModal();
        ASSERT_NE (menu, nullptr);
        for (int i = 0; i < downs; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The menu answers asynchronously: wait for it to go, however busy the machine.
        EXPECT_TRUE (test::runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));
        EXPECT_TRUE (ui_test::settleModals());
    };

    // The first Down highlights the first item.
    releaseAt (stepper, 70);
    chooseWithKeys (3);
    EXPECT_EQ (parameter.getIndex(), 2);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // The same item again, now the ticked one: the parameter already holds index 2, so the host
    // must hear nothing.
    host.reset();
    releaseAt (stepper, 70);
    chooseWithKeys (3);
    EXPECT_EQ (parameter.getIndex(), 2);
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (host.values, 0);
}

TEST (StepperAlone, ASingleChoiceSendsNoGesture)
{
    ui_test::ParameterHolder holder;
    auto& parameter = holder.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "one", 1 }, "One", juce::StringArray { "Only" }, 0));
    ChoiceStepper stepper (parameter);
    stepper.setSize (140, 30);
    HostListener host (parameter);

    // With one choice, a step either way wraps from index 0 to itself, so there is no change to
    // report.
    releaseAt (stepper, 5);
    releaseAt (stepper, 135);
    EXPECT_EQ (parameter.getIndex(), 0);
    EXPECT_EQ (host.begins + host.ends + host.values, 0);
}

TEST_F (Stepper, TextIsPaleOnlyAwayFromTheDefaultAndAbsentBelow48Pixels)
{
    std::vector<ui_test::RecordingRenderer::Run> runs;
    ui_test::renderComponent (stepper, &runs);
    ASSERT_FALSE (runs.empty());
    EXPECT_EQ (runs.back().colour, palette::text);
    EXPECT_EQ (runs.back().typeface, VesperineFonts::shared()->semibold.get());

    releaseAt (stepper, 135);
    ui_test::renderComponent (stepper, &runs);
    ASSERT_FALSE (runs.empty());
    EXPECT_EQ (runs.back().colour, palette::accentPale);

    // One pixel under the limit. The vector still holds the runs of the last render, so
    // renderComponent has to replace them for it to end up empty.
    stepper.setSize (47, 30);
    ui_test::renderComponent (stepper, &runs);
    EXPECT_TRUE (runs.empty());
}

TEST_F (Stepper, AMenuThatClosesAfterTheStepperWentChangesNothing)
{
    // A second stepper on the fixture's parameter, owned by a pointer so that it can be destroyed
    // while its menu is open. The fixture's listener still watches that parameter.
    auto doomed = std::make_unique<ChoiceStepper> (parameter);
    doomed->setSize (140, 30);
    releaseAt (*doomed, 70);
    auto* menu = ui_test::topModal();
    ASSERT_NE (menu, nullptr);
    doomed.reset();

    juce::Component::SafePointer<juce::Component> stillOpen (menu);
    if (stillOpen != nullptr)
    {
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (parameter.getIndex(), 0);
    EXPECT_EQ (host.begins, 0);
}

//==============================================================================
namespace
{
struct DialTest : public ::testing::Test
{
    DialTest()
    {
        logDial.setSize (40, 40);
        linearDial.setSize (40, 40);
    }

    ui_test::ParameterHolder holder;
    juce::AudioParameterFloat& tone = holder.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "tone", 1 }, "Tone", juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.19885f),
        1000.0f));
    juce::AudioParameterFloat& trim = holder.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "trim", 1 }, "Trim", juce::NormalisableRange<float> (-40.0f, 0.0f), -40.0f));

    Dial logDial { tone, 1, [] (float v) { return juce::String (v, 1) + " Hz"; } };
    Dial linearDial { trim, 0, [] (float v) { return juce::String (v, 1) + " dB"; } };

    // A dial position is not the parameter's normalised value: the dial turns the position into a
    // plain value, and the parameter's own range normalises that. The call notifies listeners, so
    // a counter has to be attached or reset afterwards.
    static void setPosition (Dial& dial, float position)
    {
        auto& p = dial.parameter;
        p.setValueNotifyingHost (p.convertTo0to1 (dial.valueAtPosition (position)));
    }
};

const juce::Point<float> centre { 20.0f, 20.0f };
} // namespace

TEST_F (DialTest, PositionsFollowTheMappingNotTheParameterSkew)
{
    // On a logarithmic scale the middle of 20 to 20000 is the geometric mean, sqrt(20 * 20000) =
    // 632.46.
    tone = 632.5f;
    EXPECT_NEAR (logDial.positionOfValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (logDial.valueAtPosition (0.5f), 632.46f, 0.01f);

    const struct
    {
        float value, position;
    } linear[] = { { -40.0f, 0.0f }, { 0.0f, 1.0f }, { -10.0f, 0.75f } };
    for (const auto& c : linear)
    {
        trim = c.value;
        EXPECT_NEAR (linearDial.positionOfValue(), c.position, 1.0e-6f) << c.value;
    }
}

TEST_F (DialTest, DragCoversTheRangeIn220PixelsAndShiftGivesATenth)
{
    const struct
    {
        // Entries of dys are offsets from the press, not from the move before, and up is negative.
        // 110 px up adds 110 / 220 = 0.5, with Shift 110 / 2200 = 0.05. From 0.5, 400 px up asks
        // for 2.32 and stops at 1.0; back at 120 it still asks for 1.05, and at 55 it gives 0.75.
        float start;
        std::vector<float> dys;
        bool shift;
        float end;
    } cases[] = {
        { 0.0f, { -220.0f }, false, 1.0f },
        { 0.0f, { -110.0f }, false, 0.5f },
        { 0.5f, { -110.0f }, true, 0.55f },
        { 0.5f, { 55.0f }, false, 0.25f },
        { 0.5f, { -400.0f }, false, 1.0f },          // stops at the end...
        { 0.5f, { -400.0f, -120.0f }, false, 1.0f }, // ...and moves again only back within range
        { 0.5f, { -400.0f, -55.0f }, false, 0.75f },
    };

    for (const auto& c : cases)
    {
        setPosition (linearDial, c.start);
        std::vector<juce::Point<float>> through;
        for (const auto dy : c.dys)
            through.push_back (centre.translated (3.0f, dy));

        HostListener host (trim);
        ui_test::drag (linearDial, centre, through,
                       c.shift ? ui_test::leftButton.withFlags (juce::ModifierKeys::shiftModifier) : ui_test::leftButton);
        EXPECT_NEAR (linearDial.positionOfValue(), c.end, 1.0e-5f) << c.start << " by " << c.dys.back();
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
}

TEST_F (DialTest, ADragThatChangesNothingStillBeginsAndEndsItsGesture)
{
    setPosition (linearDial, 1.0f);
    HostListener host (trim);
    // From the top, 50 px up asks for 1 + 50 / 220 = 1.23 and is held at 1.0, so no value goes
    // out.
    ui_test::drag (linearDial, centre, { centre.translated (0.0f, -50.0f) });
    EXPECT_EQ (host.values, 0);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
}

TEST_F (DialTest, OneWheelNotchIsAFortyEighthClampedAtTheEnds)
{
    const struct
    {
        // Only the sign of deltaY counts: 0.1 and 3.0 both move by 1 / 48, about 0.021. From 0.99
        // that would pass 1.0, so it stops there. A notch down at 0.0 changes nothing and, unlike
        // a drag, opens no gesture.
        float start, deltaY, end;
    } cases[] = {
        { 0.5f, 0.1f, 0.5f + 1.0f / 48.0f },
        { 0.5f, 3.0f, 0.5f + 1.0f / 48.0f },
        { 0.5f, -0.01f, 0.5f - 1.0f / 48.0f },
        { 0.99f, 1.0f, 1.0f },
        { 0.0f, -1.0f, 0.0f },
        { 0.5f, 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        setPosition (logDial, c.start);
        HostListener host (tone);
        juce::MouseWheelDetails wheel { 0.3f, c.deltaY, false, false, false };
        logDial.mouseWheelMove (ui_test::mouseEvent (logDial, centre, centre), wheel);
        EXPECT_NEAR (logDial.positionOfValue(), c.end, 1.0e-4f) << c.start << " " << c.deltaY;
        const auto moved = c.start != c.end;
        EXPECT_EQ (host.begins, moved ? 1 : 0);
        EXPECT_EQ (host.ends, moved ? 1 : 0);
    }
}

TEST_F (DialTest, DoubleClickReturnsToTheDefaultAndSendsNothingThere)
{
    HostListener host (tone);
    const auto event = ui_test::mouseEvent (logDial, centre, centre, ui_test::leftButton, 2);

    logDial.mouseDoubleClick (event);
    EXPECT_EQ (host.begins + host.values, 0) << "already at the default";

    setPosition (logDial, 0.9f);
    host.reset();
    logDial.mouseDoubleClick (event);
    EXPECT_NEAR (tone.get(), 1000.0f, 0.01f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
}

TEST_F (DialTest, KnobBoxIsCentredAndThePointerFollowsThePosition)
{
    // Pointer tips at 225 degrees (lower left), straight up, and 495 degrees (lower right).
    const struct
    {
        // The pointer sweeps 270 degrees from 225, so 0.5 lies at 225 + 135 = 360, straight up.
        float position;
        juce::Point<int> tip;
    } cases[] = {
        { 0.0f, { 16, 23 } },
        { 0.5f, { 19, 15 } },
        { 1.0f, { 23, 23 } },
    };

    for (const auto& c : cases)
    {
        setPosition (linearDial, c.position);
        const auto image = ui_test::renderComponent (linearDial);
        const auto pixel = image.getPixelAt (c.tip.x, c.tip.y);
        EXPECT_GT (pixel.getBrightness(), 0.8f) << c.position << " " << pixel.toDisplayString (true);
    }

    // The body is centred: its fill at the box centre of a 40 and a 31 px dial.
    EXPECT_EQ (ui_test::renderComponent (linearDial).getPixelAt (14, 20), palette::raised);
    linearDial.setSize (31, 31);
    setPosition (linearDial, 0.5f);
    EXPECT_EQ (ui_test::renderComponent (linearDial).getPixelAt (10, 15), palette::raised);
}
