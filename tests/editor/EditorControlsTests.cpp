/*
 * Checks how the editor's controls look just after it opens, and how opening it affects the
 * processor. What the editor reads at that moment, such as stored settings and the role, has to be
 * in place beforehand, so these tests build the rig without an editor, prepare the processor and
 * only then call openEditor. A listener on the processor counts the gestures and changes this
 * causes for the role parameter.
 */
#include "EditorRig.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

namespace
{
/** Counts the gestures and changes a processor reports for one parameter. */
struct GestureCounter final : juce::AudioProcessorListener
{
    // Registers itself for its lifetime, so it has to be declared after the rig and destroyed
    // before the processor it listens to.
    GestureCounter (juce::AudioProcessor& p, int index) : processor (p), parameterIndex (index)
    {
        processor.addListener (this);
    }

    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changes += index == parameterIndex ? 1 : 0;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begins += index == parameterIndex ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ends += index == parameterIndex ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int parameterIndex;
    int begins = 0, ends = 0, changes = 0;
};

int roleIndex (VesperineProcessor& processor)
{
    return processor.getValueTreeState().getParameter (ParameterIds::role)->getParameterIndex();
}
} // namespace

TEST (EditorControls, StoredViewOptionsSelectTheirItems)
{
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    // An id of 0 with an empty text stands for a stored value that no item matches.
    struct Case
    {
        float level;
        int orders;
        int levelId;
        juce::String levelText;
        int orderId;
    };

    // A level's item id is 100 minus the rounded level: -12 gives 112, and -24.4 rounds to -24 and
    // gives 124. No item exists for -9 dBFS or for 9 orders, so those boxes stay without a
    // selection instead of taking a near value.
    const Case cases[] = {
        { -12.0f, 4, 112, "Sweep at " + minus + "12 dBFS", 4 },
        { 0.0f, 7, 100, "Sweep at 0 dBFS", 7 },
        { -24.4f, 2, 124, "Sweep at " + minus + "24 dBFS", 2 },
        { -9.0f, 9, 0, "", 0 },
    };

    for (const auto& c : cases)
    {
        // Opened without an editor because the stored options have to be there before the boxes
        // are filled and selected.
        EditorRig rig ({ .openEditor = false });
        rig.processor->getEditorSettings().hammersteinLevel = c.level;
        rig.processor->getEditorSettings().hammersteinOrders = c.orders;
        rig.openEditor();
        auto& e = *rig.editor;
        EXPECT_EQ (inside (e).sweepLevelBox.getSelectedId(), c.levelId) << c.level;
        EXPECT_EQ (inside (e).sweepLevelBox.getText(), c.levelText) << c.level;
        EXPECT_EQ (inside (e).orderBox.getSelectedId(), c.orderId) << c.orders;
        EXPECT_EQ (inside (e).orderBox.getText(), c.orderId > 0 ? "Order: " + juce::String (c.orders) : "") << c.orders;
    }

    EditorRig rig;
    EXPECT_EQ (inside (*rig.editor).sweepLevelBox.getNumItems(), 5);
    EXPECT_EQ (inside (*rig.editor).sweepStepsBox.getNumItems(), 3);
    // The index counts from 0, so index 7 is the eighth item.
    EXPECT_EQ (inside (*rig.editor).linkBox.getItemText (7), "Link 8");
}

TEST (EditorControls, ControlsStartAsBuilt)
{
    EditorRig rig;
    auto& e = *rig.editor;

    EXPECT_EQ (inside (e).preButton.getButtonText(), "A  Pre");
    EXPECT_EQ (inside (e).postButton.getButtonText(), "B  Post");
    EXPECT_EQ (inside (e).monitorButtons[0].getButtonText(), "Reference");
    EXPECT_EQ (inside (e).viewTabs[6].getButtonText(), "Hammerstein");
    EXPECT_TRUE (inside (e).viewTabs[0].getToggleState());
    EXPECT_TRUE (inside (e).attackReleaseButton.getToggleState());
    EXPECT_EQ (inside (e).eqFitButton.getToggleState(), rig.processor->getEditorSettings().showEqFit);
    EXPECT_TRUE (inside (e).normaliseButton.getClickingTogglesState());
    EXPECT_FALSE (inside (e).retryButton.isVisible());
    EXPECT_EQ (inside (e).monitorButtons[1].getParentComponent(), &inside (e).monitorBox);
    EXPECT_EQ (inside (e).lockButton.getParentComponent(), &inside (e).alignmentControls);
    // The same typeface object from both shows that the editor really uses its own look and not
    // the default one.
    EXPECT_EQ (e.getLookAndFeel().getTypefaceForFont ({}).get(), inside (e).look.getTypefaceForFont ({}).get());
    EXPECT_TRUE (inside (e).menuLook.menuIconColumn);
    EXPECT_EQ (inside (e).readoutStrip.menuLookAndFeel, &inside (e).menuLook);
    EXPECT_EQ (inside (e).curveChips.menuLookAndFeel, &inside (e).menuLook);
    EXPECT_NE (inside (e).markDrawable, nullptr);
    EXPECT_NE (inside (e).wordmarkDrawable, nullptr);

    // The attached controls follow their parameters.
    rig.setParameter (ParameterIds::link, 5.0f);
    rig.setParameter (ParameterIds::lock, 1.0f);
    rig.setParameter (ParameterIds::normalise, 1.0f);
    // The attachment numbers items from 1 and the parameter counts from 0, so the value 5 selects
    // id 6.
    EXPECT_EQ (inside (e).linkBox.getSelectedId(), 6);
    EXPECT_TRUE (inside (e).lockButton.getToggleState());
    EXPECT_TRUE (inside (e).normaliseButton.getToggleState());
}

TEST (EditorControls, StandaloneHidesTheRolesAndSwitchesARestoredRoleToSolo)
{
    for (auto role : { Role::a, Role::b, Role::solo })
    {
        EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .withShell = true, .openEditor = false, .role = role });
        // Has to listen before the editor opens, because the role is switched during the opening.
        GestureCounter counter (*rig.processor, roleIndex (*rig.processor));
        rig.openEditor();
        auto& e = *rig.editor;

        EXPECT_EQ (ParameterValues::nearest (rig.processor->getValues().role), (int) Role::solo);
        // A role that is already solo must not be written again, as a host would see that as an
        // edit. Roles a and b take exactly one gesture with one change.
        const auto expected = role == Role::solo ? 0 : 1;
        EXPECT_EQ (counter.begins, expected) << (int) role;
        EXPECT_EQ (counter.ends, expected) << (int) role;
        EXPECT_EQ (counter.changes, expected) << (int) role;

        EXPECT_TRUE (inside (e).audioButton.isVisible());
        EXPECT_EQ (inside (e).audioButton.getParentComponent(), &e);
        EXPECT_FALSE (inside (e).soloButton.isVisible());
        EXPECT_FALSE (inside (e).preButton.isVisible());
        EXPECT_FALSE (inside (e).postButton.isVisible());
    }
}

TEST (EditorControls, InADawTheRoleStaysAndThereIsNoAudioButton)
{
    EditorRig rig ({ .openEditor = false, .role = Role::a });
    GestureCounter counter (*rig.processor, roleIndex (*rig.processor));
    rig.openEditor();

    EXPECT_EQ (ParameterValues::nearest (rig.processor->getValues().role), (int) Role::a);
    // Neither count can fall below zero, so a sum of zero means that both are zero.
    EXPECT_EQ (counter.begins + counter.changes, 0);
    // Without a parent the button was never added to the editor, which is more than being hidden.
    EXPECT_EQ (inside (*rig.editor).audioButton.getParentComponent(), nullptr);
    EXPECT_TRUE (inside (*rig.editor).preButton.isVisible());
    EXPECT_EQ (inside (*rig.editor).shell, nullptr);
}

} // namespace vesperine::test
