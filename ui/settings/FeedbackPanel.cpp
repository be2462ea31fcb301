/*
 * Lets the user write a message and follows it through four states: idle, sending, then sent or
 * failed, from which Send can start again. send() hands the trimmed text to the shared sender, and
 * the result comes back through setState(), which switches the widgets, resizes the panel, tells
 * its owner and lays it out again. resized() stores the text areas that paint() fills. The heights
 * in getPreferredHeight() repeat the sums of resized(), so a change to one needs the same change
 * in the other.
 */
#include "ui/settings/FeedbackPanel.h"

#include "ProductSettings.h"
#include "platform/ThreadRules.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Icons.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <cmath>

namespace wendmoor
{

namespace palette = vesperine::palette;

namespace
{
constexpr int headerHeight = 49;
// The 16 px margins on both sides leave 488, the same width resized() gives the texts when the
// panel is 520 wide.
constexpr int measureWidth = FeedbackPanel::width - 32;

const juce::String sentHeading = "Feedback sent. Thank you.";

/** The panel's running texts: 12 px regular, wrapped by word, 3 px
    between lines.
*/
juce::AttributedString bodyText (const vesperine::VesperineFonts& fonts, const juce::String& text,
                                 juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.append (text, fonts.font (12.0f, 400), colour);
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (3.0f);
    return attributed;
}

// Measures with the same attributed text that paint() draws, so wrapping and line spacing agree;
// the colour has no effect on the height. Rounded up so that the last line is not cut.
int heightOf (const vesperine::VesperineFonts& fonts, const juce::String& text, int wrapWidth)
{
    juce::TextLayout layout;
    layout.createLayout (bodyText (fonts, text, palette::textDim), (float) std::max (wrapWidth, 1));
    return (int) std::ceil (layout.getHeight());
}

void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> square, float thickness,
                 juce::Colour colour)
{
    g.setColour (colour);
    g.strokePath (icon, vesperine::roundedStroke (thickness), vesperine::fitIntoSquare (icon, square));
}
} // namespace

juce::String FeedbackPanel::buildSupportAddress()
{
    return VESPERINE_SUPPORT_EMAIL;
}

juce::String FeedbackPanel::sentText()
{
    return "Every message is read. If you left an email, you may hear back about it.";
}

juce::String FeedbackPanel::introText() const
{
    // The pieces with a curly apostrophe or other non-ASCII characters need fromUTF8, since a
    // String made from a plain literal expects ASCII.
    return juce::String::fromUTF8 ("Tell us what works, what doesn\u2019t, or what ") + productName
         + " should do next. Only what you write here is sent, with " + productName
         + juce::String::fromUTF8 ("\u2019s version") + " and your operating system. No audio, no plugin settings, "
         + "nothing from your projects.";
}

juce::String FeedbackPanel::failureText() const
{
    // Without a support address to write to, the advice stops at retrying.
    if (supportAddress.isEmpty())
        return "That couldn't be sent. Check your connection and try again.";

    return "That couldn't be sent. Check your connection and try again, or email " + supportAddress + ".";
}

//==============================================================================
FeedbackPanel::FeedbackPanel (const vesperine::ProductConfig& config, const juce::String& support)
    : dsn (config.crashReportDsn),
      closeButton ("Close", vesperine::SettingsDialog::crossIcon()),
      fonts (vesperine::VesperineFonts::shared()),
      sender (feedback::Sender::instance()),
      productName (config.name),
      supportAddress (support)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    messageField.applyLook (*fonts, "What's on your mind?");
    messageField.setMultiLine (true, true);
    // Return starts a new line here, whereas in the e-mail field it sends.
    messageField.setReturnKeyStartsNewLine (true);
    messageField.setInputRestrictions (4000);
    messageField.setIndents (10, 8);
    messageField.onTextChange = [this] { updateSendButton(); };

    emailField.applyLook (*fonts, "Your email (optional, only if you want a reply)");
    emailField.setIndents (10, 8);
    emailField.setInputRestrictions (200);
    emailField.onReturnKey = [this] { send(); };

    // Escape closes the panel while the user types, too: the fields pass it
    // on to the overlay instead of keeping it.
    for (auto* field : { &messageField, &emailField })
        field->setEscapeAndReturnKeysConsumed (false);

    vesperine::setKind (cancelButton, "secondary");
    vesperine::setKind (sendButton, "primary");
    vesperine::setKind (doneButton, "primary");

    // Looks at onClose when pressed, not now, so the owner can set it after construction.
    const auto close = [this] {
        if (onClose != nullptr)
            onClose();
    };
    cancelButton.onClick = close;
    doneButton.onClick = close;
    closeButton.onClick = close;
    sendButton.onClick = [this] { send(); };

    // The message starts empty, and updateSendButton() runs on a text or state change, neither of
    // which has happened yet.
    sendButton.setEnabled (false);
    closeButton.setTooltip ("Close\nCloses Send feedback (Esc). Nothing is sent.");

    for (auto* child : std::initializer_list<juce::Component*> { &messageField, &emailField, &cancelButton, &sendButton,
                                                                 &closeButton })
        addAndMakeVisible (child);

    // Added hidden, as it belongs to the sent state; setState() shows it.
    addChildComponent (doneButton);
    // Comes last because a change of size runs resized(), which places the children.
    setSize (width, getPreferredHeight());
}

FeedbackPanel::~FeedbackPanel()
{
    // A result still on its way must find no panel.
    masterReference.clear();
}

// Trims just as send() does, so a message of spaces and line breaks keeps the button disabled.
bool FeedbackPanel::messageIsBlank() const
{
    return messageField.getText().trim().isEmpty();
}

void FeedbackPanel::updateSendButton()
{
    // The message can still be edited while it is being sent; without the state test, typing would
    // enable the button again.
    sendButton.setEnabled (state != sending && ! messageIsBlank());
}

// The constants add up the fixed blocks of resized() plus a 16 px bottom margin. Sent: 49 + 16 +
// 30 + 16 + 32 + 16 = 159. Writing: 49 + 16 + 12 + 132 + 10 + 32 + 12 + 32 + 16 = 311. A failure
// adds its text and a 10 px gap, hence 321.
int FeedbackPanel::getPreferredHeight() const
{
    if (state == sent)
        return heightOf (*fonts, sentText(), measureWidth) + 159;

    const auto intro = heightOf (*fonts, introText(), measureWidth);

    if (state == failed)
        return intro + heightOf (*fonts, failureText(), measureWidth) + 321;

    return intro + 311;
}

void FeedbackPanel::send()
{
    const auto message = messageField.getText().trim();

    // Return in the e-mail field gets here without the button, so its conditions are tested again.
    if (message.isEmpty() || state == sending)
        return;

    // Set before the call, so that even an immediate result is not overwritten by the sending
    // state.
    setState (sending);

    sender->send (message, emailField.getText().trim(), dsn,
                  [panel = juce::WeakReference<FeedbackPanel> (this)] (feedback::Result result) {
        // The weak reference yields null once the panel is destroyed. A result other than sent
        // counts as a failure; the fields are not cleared, so the text can be sent again.
        if (auto* living = panel.get())
            living->setState (result == feedback::Result::sent ? sent : failed);
    });
}

void FeedbackPanel::setState (int newState)
{
    state = newState;

    const auto writing = state != sent;

    for (auto* child : std::initializer_list<juce::Component*> { &messageField, &emailField, &cancelButton, &sendButton })
        child->setVisible (writing);

    doneButton.setVisible (! writing);

    const juce::String sendText = state == sending ? juce::String::fromUTF8 ("Sending\u2026") : "Send feedback";

    if (sendButton.getButtonText() != sendText)
        sendButton.setButtonText (sendText);

    // Reads state and so has to follow its assignment.
    updateSendButton();

    // The new height must be in place before onLayoutChanged runs, because the owner centres the
    // panel by it.
    setSize (width, getPreferredHeight());

    if (onLayoutChanged != nullptr)
        onLayoutChanged();

    // setSize does no layout when the size stays the same, as from idle to sending, where both
    // heights are intro + 311.
    resized();
    repaint();

    // The widgets that may have held the focus are hidden now, so it moves to Done, which was made
    // visible above.
    if (state == sent)
        doneButton.grabKeyboardFocus();
}

//==============================================================================
void FeedbackPanel::resized()
{
    const auto w = getWidth();
    auto y = 0;
    auto room = getHeight();

    // Every block takes what it needs, or what is left.
    const auto take = [&] (int wanted) {
        // When 20 px are left and 32 are wanted, the block gets 20 and those after it get 0, so a
        // panel that is too short squeezes its last blocks instead of running over its edge.
        const auto taken = std::clamp (wanted, 0, std::max (room, 0));
        y += taken;
        room -= taken;
        return taken;
    };

    headerArea = { 0, 0, w, take (headerHeight) };
    closeButton.setBounds (w - 12 - 28, (headerHeight - 28) / 2, 28, 28);

    const auto x = 16;
    const auto d = w < 33 ? 0 : w - 32;
    take (16);

    // Emptied first, so that an area the current state does not use keeps nothing from an earlier
    // one.
    introArea = errorArea = sentArea = {};

    const auto block = [&] (int wanted) {
        // Saved before take() moves y on; with both in one argument list the order of evaluation
        // would be open.
        const auto top = y;
        return juce::Rectangle<int> (x, top, d, take (wanted));
    };

    if (state == sent)
    {
        // The extra 30 is the 20 px heading row and the 10 px gap that paint() cuts off the top of
        // this area.
        sentArea = block (heightOf (*fonts, sentText(), d) + 30);
        take (16);
        doneButton.setBounds (block (32).withTrimmedLeft (d - 80));
        return;
    }

    introArea = block (heightOf (*fonts, introText(), d));
    take (12);
    messageField.setBounds (block (132));
    take (10);
    emailField.setBounds (block (32));
    take (12);

    if (state == failed)
    {
        errorArea = block (heightOf (*fonts, failureText(), d));
        take (10);
    }

    const auto row = block (32);
    // Send takes the right 130 px and Cancel 80 px to its left with an 8 px gap. At width 520, d
    // is 488: Send starts at 16 + 358 = 374 and Cancel spans 286 to 366.
    sendButton.setBounds (row.withTrimmedLeft (std::max (d - 130, 0)));
    cancelButton.setBounds (sendButton.getX() - 8 - 80, row.getY(), 80, row.getHeight());
}

void FeedbackPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette::raised);
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (vesperine::insetHalfPixel (bounds), 12.0f, 1.0f);

    g.setColour (palette::grid);
    g.fillRect (0, headerHeight, getWidth(), 1);

    // Built on the first paint and shared by all panels.
    static const auto bubble = vesperine::speechBubbleIcon();
    strokeIcon (g, bubble, { 16.0f, (float) (headerHeight - 14) / 2.0f, 14.0f, 14.0f }, 1.6f, palette::accent);

    const auto contentRight = 16 + std::max (getWidth() - 32, 0);
    g.setColour (palette::text);
    g.setFont (fonts->font (13.5f, 600));
    // The text starts at 38: the 16 px margin, the 14 px icon and an 8 px gap.
    g.drawText ("Send feedback", juce::Rectangle<int> (38, 0, std::max (contentRight - 38, 0), headerArea.getHeight()),
                juce::Justification::centredLeft, true);

    if (state == sent)
    {
        // The heading row gets up to 20 px, less if resized() had to shorten the area.
        const auto row = sentArea.withHeight (std::min (sentArea.getHeight(), 20));

        static const auto tick = vesperine::tickIcon();
        strokeIcon (g, tick, juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ (float) row.getX() + 7.0f, (float) row.getCentreY() }),
                    2.0f, palette::good);

        g.setColour (palette::text);
        g.setFont (fonts->font (13.0f, 500));
        g.drawText (sentHeading, row.withTrimmedLeft (14 + 8), juce::Justification::centredLeft, true);

        bodyText (*fonts, sentText(), palette::textDim)
            .draw (g, sentArea.withTrimmedTop (row.getHeight() + 10).toFloat());
        return;
    }

    bodyText (*fonts, introText(), palette::textDim).draw (g, introArea.toFloat());

    if (state == failed)
        bodyText (*fonts, failureText(), palette::bad).draw (g, errorArea.toFloat());
}

} // namespace wendmoor
