// The settings dialog: its geometry, how the editor opens and closes it, and
// the update dot on the settings button and on the Updates entry.

#include "OverlayTestKit.h"

#include "ui/settings/PrivacyPage.h"
#include "ui/settings/UpdatesPage.h"
#include "ui/controls/Icons.h"

namespace vesperine::settings_test
{
namespace
{
// Opens the settings dialog over a fake editor through the same functions that the editor calls,
// with a temporary home folder. Tests change the updater's state by hand and let the message loop
// run where the dialog closes later.
class SettingsDialogTest : public ::testing::Test
{
protected:
    // The consent is a global that outlives each test. At -1 the next Privacy page reads the
    // privacy file again instead of keeping an earlier test's choice.
    SettingsDialogTest() { crashReportsConsent = -1; }
    ~SettingsDialogTest() override { crashReportsConsent = -1; }

    void open (std::optional<SettingsPage> page = std::nullopt)
    {
        openSettings (editor, editor.settingsDialog, updater, page, [this] { ++otherPopupsClosed; });
    }

    // Changes the state under the updater's lock. This does not notify the dialog or the settings
    // button; a test has to cause the update itself.
    void setState (wendmoor::Updater::State state)
    {
        const juce::ScopedLock sl (updater.lock);
        updater.state = state;
    }

    // Runs the message loop until the editor's pointer is empty. False means that the dialog was
    // still open after the given time, which one test uses to show that a press did not close it.
    bool dialogClosesWithin (int ms)
    {
        return test::runMessageLoopUntil ([this] { return editor.settingsDialog == nullptr; }, ms);
    }

    test::TempHome home;
    wendmoor::Updater updater { productForTests() };
    // Declared after the updater so that it is destroyed first, together with a dialog still open
    // that was given that updater.
    FakeEditor editor { 1000, 700 };
    int otherPopupsClosed = 0;
};
} // namespace

TEST_F (SettingsDialogTest, PanelHeaderNavigationAndContentGeometry)
{
    const struct
    {
        int width, height;
        // The small window leaves 24 on each side: 600 - 48 = 552 and 500 - 48 = 452. In the large
        // one the panel stops at 980 by 720 and is centred: (2000 - 980) / 2 = 510 and (1200 -
        // 720) / 2 = 240.
        juce::Rectangle<int> panel;
    } cases[] = { { 600, 500, { 24, 24, 552, 452 } }, { 2000, 1200, { 510, 240, 980, 720 } } };

    for (const auto& c : cases)
    {
        SettingsDialog dialog (updater, SettingsPage::updates);
        dialog.setSize (c.width, c.height);
        EXPECT_EQ (dialog.panelBounds, c.panel) << c.width;
        EXPECT_EQ (dialog.headerBounds, c.panel.withHeight (52)) << c.width;
        EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (c.panel.getRight() - 42, c.panel.getY() + 10, 32, 32));
        // The 60 is the header's 52 and a margin of 8 at the bottom. The content starts 10 to the
        // right of the navigation: 12 + 220 + 10 = 242.
        EXPECT_EQ (dialog.navBounds, juce::Rectangle<int> (c.panel.getX() + 12, c.panel.getY() + 52, 220, c.panel.getHeight() - 60));
        EXPECT_EQ (dialog.contentBounds.getX(), c.panel.getX() + 242);
        EXPECT_EQ (dialog.contentBounds.getRight(), c.panel.getRight() - 8);
        EXPECT_EQ (dialog.navButtons[0]->getBounds(), juce::Rectangle<int> (c.panel.getX() + 12, c.panel.getY() + 54, 220, 34));
        // The entries are 34 high with 1 between them.
        EXPECT_EQ (dialog.navButtons[1]->getY(), c.panel.getY() + 54 + 35);
        EXPECT_EQ (dialog.viewport.getBounds(), dialog.contentBounds.withTrimmedTop (6).withTrimmedBottom (6));
    }

    // A panel under 52 px high is all header; everything below clamps at 0.
    SettingsDialog tiny (updater, SettingsPage::privacy);
    tiny.setSize (300, 90);
    // The margins leave 90 - 48 = 42, less than the header's 52, so subtracting the header without
    // a clamp would give negative heights.
    EXPECT_EQ (tiny.panelBounds, juce::Rectangle<int> (24, 24, 252, 42));
    EXPECT_EQ (tiny.headerBounds, tiny.panelBounds);
    EXPECT_EQ (tiny.navBounds.getHeight(), 0);
    EXPECT_EQ (tiny.contentBounds.getHeight(), 0);
    EXPECT_EQ (tiny.viewport.getHeight(), 0);

    for (auto& entry : tiny.navButtons)
        EXPECT_EQ (entry->getHeight(), 0);
}

TEST_F (SettingsDialogTest, ATallPageIsLaidOutNarrowerAndScrollsOnlyVertically)
{
    SettingsDialog dialog (updater, SettingsPage::updates);
    dialog.setSize (800, 400);
    const auto viewWidth = dialog.viewport.getWidth();
    // The test needs a page too tall for the viewport at full width; otherwise no scroll bar would
    // appear and the widths below would not apply.
    ASSERT_GT (dialog.page->layoutRows (viewWidth), dialog.viewport.getHeight());
    // The vertical scroll bar takes 8. The height has to come from a layout at the narrower width,
    // since text may wrap onto more lines there.
    EXPECT_EQ (dialog.page->getWidth(), viewWidth - 8);
    EXPECT_EQ (dialog.page->getHeight(), dialog.page->layoutRows (viewWidth - 8));
    EXPECT_TRUE (dialog.viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (dialog.viewport.isHorizontalScrollBarShown());
    EXPECT_FALSE (dialog.viewport.getHorizontalScrollBar().isVisible());

    // The Privacy page fits a large window: full width, the viewport's height.
    dialog.showPage (SettingsPage::privacy);
    dialog.setSize (2000, 1200);
    ASSERT_NE (dynamic_cast<settings::PrivacyPage*> (dialog.page.get()), nullptr);
    EXPECT_EQ (dialog.page->getBounds().getWidth(), dialog.viewport.getWidth());
    // A page shorter than the viewport is stretched to its height.
    EXPECT_EQ (dialog.page->getHeight(), dialog.viewport.getHeight());
    EXPECT_TRUE (dialog.navButtons[1]->getToggleState());
    EXPECT_FALSE (dialog.navButtons[0]->getToggleState());
}

TEST_F (SettingsDialogTest, OpensInFrontOfFeedbackAndClosesTheOtherPopups)
{
    toggleFeedback (editor, editor.feedbackOverlay);
    open();

    ASSERT_NE (editor.settingsDialog, nullptr);
    EXPECT_EQ (otherPopupsClosed, 1);
    EXPECT_NE (editor.feedbackOverlay, nullptr);
    EXPECT_EQ (editor.settingsDialog->getBounds(), editor.getLocalBounds());
    // JUCE paints the last child in front, so the dialog covers the feedback overlay, which stays
    // open.
    EXPECT_EQ (editor.getIndexOfChildComponent (editor.settingsDialog.get()), editor.getNumChildComponents() - 1);
    EXPECT_EQ (editor.settingsDialog->currentPage, SettingsPage::updates);

    // Opening again switches the open dialog; without a page it keeps its own.
    auto* dialog = editor.settingsDialog.get();
    open (SettingsPage::privacy);
    // This call names no page, so the Privacy page chosen just before must survive it.
    open();
    EXPECT_EQ (editor.settingsDialog.get(), dialog);
    EXPECT_EQ (dialog->currentPage, SettingsPage::privacy);

    // The dialog follows the editor's size.
    editor.setSize (700, 600);
    EXPECT_EQ (dialog->getBounds(), editor.getLocalBounds());

    // The settings button toggles: a second press deletes it at once.
    toggleSettings (editor, editor.settingsDialog, updater, {});
    // No message loop runs here: unlike the closing from within the dialog, the toggle deletes it
    // before it returns.
    EXPECT_EQ (editor.settingsDialog, nullptr);
    toggleSettings (editor, editor.settingsDialog, updater, {});
    EXPECT_NE (editor.settingsDialog, nullptr);
}

TEST_F (SettingsDialogTest, EscapeCloseButtonAndPressesBesideThePanelCloseLater)
{
    using ui_test::mouseEvent;
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);
    const auto shiftEscape = juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);

    open();
    auto& dialog = *editor.settingsDialog;
    // Plain Escape is the one key of these that the dialog takes; for the others it returns false,
    // so they can go on to other components.
    EXPECT_FALSE (dialog.keyPressed (shiftEscape));
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('a')));
    const auto inside = dialog.panelBounds.getCentre().toFloat();
    dialog.mouseDown (mouseEvent (dialog, inside, inside));
    EXPECT_FALSE (dialogClosesWithin (100));

    EXPECT_TRUE (dialog.keyPressed (escape));
    // The handler still runs on the dialog's own object, so deleting it there would leave the rest
    // of the call on freed memory. The dialog must therefore outlive the call and go later. After
    // that the reference above is dead, and the following steps use the editor's pointer.
    EXPECT_NE (editor.settingsDialog, nullptr) << "closed inside its own handler";
    EXPECT_TRUE (dialogClosesWithin (2000));

    open();
    // The panel starts at 24, 24 in this editor, so the point lies in the margin beside it.
    const juce::Point<float> beside (5.0f, 5.0f);
    editor.settingsDialog->mouseDown (mouseEvent (*editor.settingsDialog, beside, beside));
    EXPECT_NE (editor.settingsDialog, nullptr);
    EXPECT_TRUE (dialogClosesWithin (2000));

    open();
    editor.settingsDialog->closeButton.triggerClick();
    EXPECT_TRUE (dialogClosesWithin (2000));
}

TEST_F (SettingsDialogTest, AReadyUpdateShowsOnTheSettingsButtonAndTheUpdatesEntry)
{
    const juce::String ordinary = "Settings\nVesperine's version and updates.";
    IconButton settingsButton ("Settings", iconPath ({ "M3 3h18v18H3z" }));
    settingsButton.setTooltip (ordinary);
    settingsButton.setSize (28, 28);

    open();
    auto& entry = *editor.settingsDialog->navButtons[0];
    EXPECT_FALSE (entry.showDot);

    setState (wendmoor::Updater::readyToInstall);
    showUpdateReady (settingsButton, ordinary, updater);
    EXPECT_TRUE (settingsButton.showDot);
    EXPECT_EQ (settingsButton.getTooltip(), "Settings\nAn update is ready: Settings opens on it.");
    // The point lies in the top right of the 28 by 28 button, where the dot is drawn; the last
    // check finds another colour there once the dot is gone.
    EXPECT_EQ (ui_test::renderComponent (settingsButton).getPixelAt (22, 6), palette::accent);

    // The entry follows at the dialog's next layout.
    EXPECT_FALSE (entry.showDot);
    // One pixel more is enough to make the dialog lay itself out again.
    editor.setSize (1001, 700);
    EXPECT_TRUE (entry.showDot);
    const auto dot = entry.dotBounds();
    EXPECT_EQ (dot.getRight(), entry.textArea().getRight());
    EXPECT_EQ (ui_test::renderComponent (entry).getPixelAt ((int) dot.getCentreX(), (int) dot.getCentreY()), palette::accent);

    setState (wendmoor::Updater::idle);
    // The ordinary tooltip is passed in on each call, so it can be put back when no update is
    // ready.
    showUpdateReady (settingsButton, ordinary, updater);
    EXPECT_FALSE (settingsButton.showDot);
    EXPECT_EQ (settingsButton.getTooltip(), ordinary);
    EXPECT_NE (ui_test::renderComponent (settingsButton).getPixelAt (22, 6), palette::accent);
}

TEST_F (SettingsDialogTest, Screenshots)
{
    // With a shell present the Privacy page is drawn as in the standalone program, with its
    // switch.
    FakeShell shell;
    open (SettingsPage::updates);
    saveScreenshot (editor, "settings-dialog-updates");
    // The dialog is still open, so this switches its page instead of making a second one.
    open (SettingsPage::privacy);
    saveScreenshot (editor, "settings-dialog-privacy");
    SUCCEED();
}

} // namespace vesperine::settings_test
