#pragma once

#include "services/FeedbackSender.h"
#include "ui/settings/Field.h"
#include "ui/controls/PickerAndIconButtons.h"
#include "ui/controls/VesperineFonts.h"

#include <functional>
#include <memory>

namespace wendmoor
{

/** The card where the user writes to the maker: a message, an optional
    e-mail address for a reply, and Send. It sends through the process-wide
    feedback::Sender and shows the sending, the success or the failure in
    place; the typed text stays after a failure so that Send can be pressed
    again.

    It never closes itself: Cancel, Done and the close button call onClose.
    A result that arrives after the panel has gone is dropped. Message thread
    only.
*/
class FeedbackPanel final : public juce::Component
{
public:
    enum State
    {
        idle = 0,
        sending = 1,
        sent = 2,
        failed = 3
    };

    static constexpr int width = 520;

    /** The product's name and service address come from the configuration;
        the support address ends the failure text (none when empty).
    */
    explicit FeedbackPanel (const vesperine::ProductConfig& config = vesperine::productConfig(),
                            const juce::String& supportAddress = buildSupportAddress());
    ~FeedbackPanel() override;

    /** The panel's height for its state, its texts measured at width 488. */
    int getPreferredHeight() const;

    /** Sends the trimmed message and e-mail address, unless the message is
        blank or a send is under way.
    */
    void send();

    /** Shows a state: the widgets of it, Send's text and whether it may be
        pressed; then resizes to the preferred height and tells onLayoutChanged.
    */
    void setState (int newState);

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The texts the panel shows (the intro names the product). */
    juce::String introText() const;
    juce::String failureText() const;
    static juce::String sentText();

    /** The support address of this build (empty when none is set). */
    static juce::String buildSupportAddress();

    //==============================================================================
    std::function<void()> onClose;         ///< asked by Cancel, Done and the close button
    std::function<void()> onLayoutChanged; ///< called after the panel changed its own height
    const juce::String dsn;
    int state = idle;
    vesperine::Field messageField, emailField;
    juce::TextButton cancelButton { "Cancel" }, sendButton { "Send feedback" }, doneButton { "Done" };
    vesperine::IconButton closeButton;
    const std::shared_ptr<vesperine::VesperineFonts> fonts;
    const std::shared_ptr<feedback::Sender> sender;
    juce::Rectangle<int> headerArea, introArea, errorArea, sentArea;

private:
    bool messageIsBlank() const;
    void updateSendButton();

    const juce::String productName, supportAddress;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FeedbackPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackPanel)
};

} // namespace wendmoor
