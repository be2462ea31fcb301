#pragma once

#include "services/Updater.h"
#include "ui/settings/FeedbackPanel.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/controls/CentredOverlay.h"
#include "ui/controls/PickerAndIconButtons.h"

#include <functional>
#include <memory>
#include <optional>

namespace vesperine
{

/** How the editor opens and closes its two header overlays, the settings
    dialog and the feedback panel. The editor keeps each overlay in a member of
    its own and passes it in; these functions add it over the whole editor and
    close it later (posted, and only while the editor still exists), so that no
    overlay is deleted inside one of its own handlers. Message thread only.

    @code
    settingsButton.onClick = [this] { toggleSettings (*this, settingsDialog, *updater, closeAudioPanelAndBrowser); };
    feedbackButton.onClick = [this] { toggleFeedback (*this, feedbackOverlay); };
    @endcode
*/

/** Opens the settings dialog on the page given (Updates when none), or, when
    it is open, switches it to that page (its current page when none).
    closeOtherPopups closes the audio panel and the plug-in browser first; the
    feedback panel stays, behind the dialog.
*/
void openSettings (juce::Component& editor, std::unique_ptr<SettingsDialog>& dialog, wendmoor::Updater& updater,
                   std::optional<SettingsPage> page, const std::function<void()>& closeOtherPopups);

/** The settings button: deletes an open dialog at once, else opens one. */
void toggleSettings (juce::Component& editor, std::unique_ptr<SettingsDialog>& dialog, wendmoor::Updater& updater,
                     const std::function<void()>& closeOtherPopups);

/** The editor timer's look at the Updater: while an installer is ready the
    settings button shows its dot and says so in its tooltip; otherwise it
    goes back to its ordinary tooltip. Repaints only on a change.
*/
void showUpdateReady (IconButton& settingsButton, const juce::String& ordinaryTooltip, wendmoor::Updater& updater);

/** The feedback button: closes an open feedback panel at once, else opens a
    new one centred over the editor. Its close button, Cancel, Done, Escape and
    a press beside it close it later.
*/
void toggleFeedback (juce::Component& editor, std::unique_ptr<CentredOverlay>& overlay,
                     const ProductConfig& config = productConfig());

/** The tooltip of the settings button while an update is ready. */
extern const char* const updateReadyTooltip;

} // namespace vesperine
