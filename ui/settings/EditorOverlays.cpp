/*
 * Creates and removes the editor's overlays through unique_ptr members that the editor owns. A
 * press on a header button deletes an open overlay at once, while a close request from inside an
 * overlay is posted. The closing callbacks keep references to those members, so the pointer passed
 * in must live as long as the editor.
 */
#include "ui/settings/EditorOverlays.h"

namespace vesperine
{

const char* const updateReadyTooltip = "Settings\nAn update is ready: Settings opens on it.";

namespace
{
/** Resets an overlay member of the editor on a later turn of the message
    loop, unless the editor has gone meanwhile.
*/
template <typename Overlay>
std::function<void()> closeLater (juce::Component& editor, std::unique_ptr<Overlay>& overlay)
{
    // The reference to the member dangles once the editor is gone, so the safe pointer is tested
    // before the member is touched.
    return [safeEditor = juce::Component::SafePointer<juce::Component> (&editor), &overlay] {
        juce::MessageManager::callAsync ([safeEditor, &overlay] {
            if (safeEditor != nullptr)
                overlay.reset();
        });
    };
}

// Visibility is set by hand because addChildComponent leaves it as it is. Focus comes last, when
// the overlay is visible, in the editor and sized.
void coverAndFocus (juce::Component& editor, juce::Component& overlay)
{
    overlay.setVisible (true);
    editor.addChildComponent (overlay);
    overlay.setBounds (editor.getLocalBounds());
    overlay.toFront (true);
}
} // namespace

void openSettings (juce::Component& editor, std::unique_ptr<SettingsDialog>& dialog, wendmoor::Updater& updater,
                   std::optional<SettingsPage> page, const std::function<void()>& closeOtherPopups)
{
    if (closeOtherPopups != nullptr)
        closeOtherPopups();

    if (dialog != nullptr)
    {
        dialog->showPage (page.value_or (dialog->currentPage));
        return;
    }

    dialog = std::make_unique<SettingsDialog> (updater, page.value_or (SettingsPage::updates));
    dialog->onClose = closeLater (editor, dialog);
    coverAndFocus (editor, *dialog);
}

void toggleSettings (juce::Component& editor, std::unique_ptr<SettingsDialog>& dialog, wendmoor::Updater& updater,
                     const std::function<void()>& closeOtherPopups)
{
    // Deletes synchronously, so this must not be called from one of the dialog's own handlers.
    if (dialog != nullptr)
    {
        dialog.reset();
        return;
    }

    openSettings (editor, dialog, updater, std::nullopt, closeOtherPopups);
}

void showUpdateReady (IconButton& settingsButton, const juce::String& ordinaryTooltip, wendmoor::Updater& updater)
{
    bool ready;

    {
        // The lock covers just the read of the state; the button is changed after it is released.
        const juce::ScopedLock sl (updater.lock);
        ready = updater.state == wendmoor::Updater::readyToInstall;
    }

    // The dot doubles as the memory of the last state shown, so a new ordinaryTooltip alone is not
    // applied until readiness changes.
    if (ready == settingsButton.showDot)
        return;

    settingsButton.showDot = ready;
    settingsButton.setTooltip (ready ? juce::String (updateReadyTooltip) : ordinaryTooltip);
    settingsButton.repaint();
}

void toggleFeedback (juce::Component& editor, std::unique_ptr<CentredOverlay>& overlay, const ProductConfig& config)
{
    if (overlay != nullptr)
    {
        overlay.reset();
        return;
    }

    auto panel = std::make_unique<wendmoor::FeedbackPanel> (config);
    // Taken before the move, which empties the pointer but leaves the panel itself where it is.
    auto& panelRef = *panel;
    overlay = std::make_unique<CentredOverlay> (std::move (panel), wendmoor::FeedbackPanel::width);

    const auto close = closeLater (editor, overlay);
    overlay->onDismiss = close;
    panelRef.onClose = close;

    // The overlay centres its content whenever it is laid out.
    panelRef.onLayoutChanged = [&overlay] {
        if (overlay != nullptr)
            overlay->resized();
    };

    coverAndFocus (editor, *overlay);
}

} // namespace vesperine
