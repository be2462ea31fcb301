// The feedback panel: what Send allows, the field limits, its layout in each
// state, a send against a loopback service, and how the editor's overlay
// opens and closes it.

#include "OverlayTestKit.h"

namespace vesperine::settings_test
{
namespace
{
using wendmoor::FeedbackPanel;

// Gives each test a panel whose feedback goes to its own loopback server. The member order
// matters: the panel's initialiser needs the running server, and since members are destroyed in
// reverse, the panel goes before the look-and-feel and the server.
class FeedbackPanelTest : public ::testing::Test
{
protected:
    FeedbackPanelTest()
    {
        panel.setLookAndFeel (&lookAndFeel);
    }

    ~FeedbackPanelTest() override
    {
        panel.setLookAndFeel (nullptr);
    }

    ProductConfig configFor (const juce::String& dsn)
    {
        auto c = productForTests();
        c.crashReportDsn = dsn;
        return c;
    }

    /** Types into a field and lets its (posted) change message arrive. */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        // Inserting at the caret passes through the field's input filter, which setText would
        // bypass, so the length limits apply as they do to typing. Repeated calls add to the text
        // already there.
        field.insertTextAtCaret (text);
        test::runPostedMessages();
    }

    // Runs the message loop until the panel reaches the state, and gives false if that takes more
    // than 30 seconds.
    bool settlesIn (FeedbackPanel& p, int state)
    {
        return test::runMessageLoopUntil ([&] { return p.state == state; }, 30000);
    }

    test::LoopbackHttpServer server;
    VesperineLookAndFeel lookAndFeel;
    FeedbackPanel panel { configFor (dsnFor (server)), "help@example.org" };
};
} // namespace

TEST_F (FeedbackPanelTest, SendNeedsAMessageThatIsNotBlank)
{
    EXPECT_FALSE (panel.sendButton.isEnabled());

    type (panel.messageField, "   \n\n  ");
    EXPECT_FALSE (panel.sendButton.isEnabled());
    type (panel.emailField, "me@example.org");
    // Calls the Return handler directly, since it could start a send without going through the
    // disabled button.
    panel.emailField.onReturnKey();
    EXPECT_EQ (panel.state, FeedbackPanel::idle);
    // Leaves time for a wrongly started request to reach the server before the count is taken.
    test::runMessageLoopFor (200);
    EXPECT_TRUE (server.requests().empty());

    // This is added to the blanks typed earlier, so leading white space alone does not keep the
    // button disabled.
    type (panel.messageField, "It works");
    EXPECT_TRUE (panel.sendButton.isEnabled());
}

TEST_F (FeedbackPanelTest, FieldsRefuseTextBeyondTheirLimits)
{
    // 1400 repeats of three characters make 4200, which is 200 over the limit. The field keeps the
    // first part that fits instead of refusing the whole insertion.
    type (panel.messageField, juce::String::repeatedString ("ab\n", 1400));
    EXPECT_EQ (panel.messageField.getTotalNumChars(), 4000);
    type (panel.emailField, juce::String::repeatedString ("x", 250));
    EXPECT_EQ (panel.emailField.getTotalNumChars(), 200);
    EXPECT_TRUE (panel.messageField.isMultiLine());
    EXPECT_TRUE (panel.messageField.getReturnKeyStartsNewLine());
}

TEST_F (FeedbackPanelTest, LayoutInEachState)
{
    ASSERT_EQ (panel.getWidth(), 520);
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (480, 10, 28, 28));
    // The height is set to zero on both sides because only the position and width are fixed here.
    // The right edge is 374 + 130 = 504, which leaves a margin of 16 in a panel 520 wide; Cancel
    // ends at 286 + 80 = 366, 8 short of Send.
    EXPECT_EQ (panel.sendButton.getBounds().withHeight (0), juce::Rectangle<int> (374, panel.sendButton.getY(), 130, 0));
    EXPECT_EQ (panel.cancelButton.getX(), 286);
    EXPECT_EQ (panel.cancelButton.getWidth(), 80);
    EXPECT_EQ (panel.introArea.getPosition(), juce::Point<int> (16, 65));
    // From here down each item is placed relative to the bottom of the one above, so the test
    // holds whatever height the intro text needs with the font in use.
    EXPECT_EQ (panel.messageField.getBounds(), juce::Rectangle<int> (16, panel.introArea.getBottom() + 12, 488, 132));
    EXPECT_EQ (panel.emailField.getY(), panel.messageField.getBottom() + 10);
    EXPECT_EQ (panel.sendButton.getY(), panel.emailField.getBottom() + 12);
    EXPECT_EQ (panel.getHeight(), panel.sendButton.getBottom() + 16);
    EXPECT_TRUE (panel.errorArea.isEmpty());

    const auto idleHeight = panel.getHeight();
    int layouts = 0;
    // Set only after the first layout, so the count covers state changes alone. The overlay tests
    // below rely on a state change leading to the panel being centred again.
    panel.onLayoutChanged = [&] { ++layouts; };

    panel.setState (FeedbackPanel::failed);
    EXPECT_EQ (layouts, 1);
    EXPECT_EQ (panel.errorArea.getY(), panel.emailField.getBottom() + 12);
    EXPECT_EQ (panel.sendButton.getY(), panel.errorArea.getBottom() + 10);
    // The failed state adds just the error text and its gap of 10; everything above stays where it
    // was.
    EXPECT_EQ (panel.getHeight(), idleHeight + panel.errorArea.getHeight() + 10);

    panel.setState (FeedbackPanel::sent);
    // Done ends at 424 + 80 = 504, the same right edge as Send has in the other states.
    EXPECT_EQ (panel.doneButton.getBounds(), juce::Rectangle<int> (424, panel.sentArea.getBottom() + 16, 80, 32));
    EXPECT_EQ (panel.getHeight(), panel.doneButton.getBottom() + 16);
}

TEST_F (FeedbackPanelTest, FailureTextNamesTheSupportAddressWhenThereIsOne)
{
    EXPECT_EQ (panel.failureText(),
               "That couldn't be sent. Check your connection and try again, or email help@example.org.");
    // With an empty support address the sentence ends after "try again", without the "or email"
    // part.
    FeedbackPanel withoutSupport (productForTests(), {});
    EXPECT_EQ (withoutSupport.failureText(), "That couldn't be sent. Check your connection and try again.");
    EXPECT_TRUE (panel.introText().contains (juce::String::fromUTF8 ("Vesperine\u2019s version")));
}

TEST_F (FeedbackPanelTest, ASentMessageLeavesOnlyDoneAndTheCloseButton)
{
    server.serve (envelopePath, "{}");
    // A component can take keyboard focus only when it is showing in a window, and the focus check
    // on Done further down depends on that.
    panel.addToDesktop (0);
    panel.setVisible (true);

    // The blanks around both entries must be gone from the body that the server receives.
    type (panel.messageField, "  It works \n");
    type (panel.emailField, " me@example.org ");
    // triggerClick only posts the click, so the panel is still idle when it returns and the loop
    // has to run before the state changes.
    panel.sendButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel.state != FeedbackPanel::idle; }, 2000));
    // The loopback answer can arrive before the wait above looks again, so the sending state may
    // already be over. Its look is checked only when it is caught.
    if (panel.state == FeedbackPanel::sending)
    {
        EXPECT_EQ (panel.sendButton.getButtonText(), juce::String::fromUTF8 ("Sending\u2026"));
        EXPECT_FALSE (panel.sendButton.isEnabled());
    }

    ASSERT_TRUE (settlesIn (panel, FeedbackPanel::sent));
    // Exactly one request, so a single click did not send the message twice.
    ASSERT_EQ (server.received().size(), 1u);
    const auto body = juce::String (server.received()[0].body);
    EXPECT_TRUE (body.contains ("\"message\": \"It works\"")) << body;
    EXPECT_TRUE (body.contains ("\"contact_email\": \"me@example.org\""));

    for (auto* hidden : std::initializer_list<juce::Component*> { &panel.messageField, &panel.emailField,
                                                                  &panel.cancelButton, &panel.sendButton })
        EXPECT_FALSE (hidden->isVisible());

    EXPECT_TRUE (panel.doneButton.isVisible());
    EXPECT_TRUE (panel.closeButton.isVisible());
    // The field or button that had the focus is now hidden, so Done must hold it itself; false
    // means that focus on a child does not count.
    EXPECT_TRUE (panel.doneButton.hasKeyboardFocus (false));
    saveScreenshot (panel, "feedback-panel-2-sent");
    panel.removeFromDesktop();
}

TEST_F (FeedbackPanelTest, ARefusedOrUnansweredSendShowsTheFailureAndAllowsAnotherTry)
{
    server.setReply (envelopePath, { 500, "{}", false });
    type (panel.messageField, "It works");
    panel.send();
    ASSERT_TRUE (settlesIn (panel, FeedbackPanel::failed));
    EXPECT_TRUE (panel.sendButton.isEnabled());
    EXPECT_EQ (panel.sendButton.getButtonText(), "Send feedback");
    // The text must survive a failure, or the user would have to write it again before another
    // try.
    EXPECT_EQ (panel.messageField.getText(), "It works");
    EXPECT_FALSE (panel.errorArea.isEmpty());
    saveScreenshot (panel, "feedback-panel-3-failed");

    // No service at all: a port that nothing listens on any more.
    juce::String closedDsn;
    {
        // The server lives only inside this block, so its port is closed by the time the DSN is
        // used. Taking the port from a real server gives a well-formed address without a fixed
        // number.
        test::LoopbackHttpServer gone;
        closedDsn = dsnFor (gone);
    }
    FeedbackPanel unanswered (configFor (closedDsn), {});
    type (unanswered.messageField, "Hello");
    unanswered.send();
    ASSERT_TRUE (settlesIn (unanswered, FeedbackPanel::failed));
    EXPECT_TRUE (unanswered.sendButton.isEnabled());
}

//==============================================================================
TEST (FeedbackOverlay, TheHeaderButtonToggles_EscapeAndAPressBesideCloseLater)
{
    using ui_test::mouseEvent;
    FakeEditor editor (1000, 700);
    // Looks at the editor's own pointer on each call, so it also works as the condition for the
    // message loop.
    const auto closed = [&] { return editor.feedbackOverlay == nullptr; };

    toggleFeedback (editor, editor.feedbackOverlay, productForTests());
    ASSERT_NE (editor.feedbackOverlay, nullptr);
    EXPECT_EQ (editor.feedbackOverlay->getBounds(), editor.getLocalBounds());
    auto& panel = dynamic_cast<wendmoor::FeedbackPanel&> (editor.feedbackOverlay->getContent());
    // Centred in 1000 by 700: the left edge is (1000 - 520) / 2 = 240, and the top follows from
    // the panel's current height.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (240, (700 - panel.getHeight()) / 2, 520, panel.getHeight()));
    saveScreenshot (editor, "feedback-panel-0-idle");

    // A taller panel is centred again.
    panel.setState (wendmoor::FeedbackPanel::failed);
    EXPECT_EQ (panel.getY(), (700 - panel.getHeight()) / 2);

    // Closing through the toggle takes effect at once, unlike the key, mouse and button cases
    // below, which have to wait for the message loop.
    toggleFeedback (editor, editor.feedbackOverlay);
    EXPECT_TRUE (closed());

    toggleFeedback (editor, editor.feedbackOverlay);
    // The key counts as used although the overlay is still there. Destroying it here would delete
    // the component whose handler is still running, so the closing is left to a later message.
    EXPECT_TRUE (editor.feedbackOverlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (closed()) << "closed inside its own handler";
    ASSERT_TRUE (test::runMessageLoopUntil (closed, 2000));

    // Escape typed into a field reaches the overlay; with Shift it does not close.
    // The key is routed as a window routes it to the focused field: up the
    // parents until one uses it (no real window, so X focus cannot interfere).
    const auto typeInto = [] (juce::Component& focused, const juce::KeyPress& key) {
        for (auto* target = &focused; target != nullptr; target = target->getParentComponent())
            if (target->keyPressed (key))
                return true;
        return false;
    };
    toggleFeedback (editor, editor.feedbackOverlay);
    // This reference is good only until the overlay closes. Each opening builds a new panel, so
    // the later steps fetch theirs again.
    auto& typing = dynamic_cast<wendmoor::FeedbackPanel&> (editor.feedbackOverlay->getContent()).messageField;
    // False means that neither the field nor a parent used the key. The short loop run after it
    // makes sure that no closing was posted either.
    EXPECT_FALSE (typeInto (typing, juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (test::runMessageLoopUntil (closed, 200));
    EXPECT_TRUE (typeInto (typing, juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (test::runMessageLoopUntil (closed, 2000));

    toggleFeedback (editor, editor.feedbackOverlay);
    // The panel starts at x = 240, so this point lies on the overlay beside it.
    const juce::Point<float> beside (5.0f, 5.0f);
    editor.feedbackOverlay->mouseDown (mouseEvent (*editor.feedbackOverlay, beside, beside));
    ASSERT_TRUE (test::runMessageLoopUntil (closed, 2000));

    toggleFeedback (editor, editor.feedbackOverlay);
    dynamic_cast<wendmoor::FeedbackPanel&> (editor.feedbackOverlay->getContent()).cancelButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil (closed, 2000));
}

TEST (FeedbackOverlay, ClosingWhileSendingIgnoresTheLateResult)
{
    test::LoopbackHttpServer server;
    server.serve (envelopePath, "{}");
    auto config = productForTests();
    config.crashReportDsn = dsnFor (server);

    auto sender = wendmoor::feedback::Sender::instance();
    FakeEditor editor (1000, 700);
    toggleFeedback (editor, editor.feedbackOverlay, config);
    auto& panel = dynamic_cast<wendmoor::FeedbackPanel&> (editor.feedbackOverlay->getContent());
    // No messages are run between this and the send, so send has to read the field itself and not
    // wait for a change message.
    panel.messageField.insertTextAtCaret ("Closing at once");
    panel.send();
    // The state changes inside send, before any message is handled, so the overlay is certain to
    // be closed in the middle of a send.
    ASSERT_EQ (panel.state, wendmoor::FeedbackPanel::sending);

    // Destroys the panel while its request is under way; the panel reference above must not be
    // used after this.
    toggleFeedback (editor, editor.feedbackOverlay);
    ASSERT_EQ (editor.feedbackOverlay, nullptr);

    // The sender still delivers, and its result finds no panel.
    ASSERT_TRUE (server.waitForRequests (1, 20000));
    // The request's arrival does not mean that its result is back, so the loop runs a little
    // longer to let a late callback arrive while the test can still notice its effects.
    test::runMessageLoopFor (300);
    EXPECT_EQ (editor.feedbackOverlay, nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

} // namespace vesperine::settings_test
