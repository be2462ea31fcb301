#pragma once

#include "services/Updater.h"
#include "ui/settings/SettingsPage.h"
#include "ui/controls/PickerAndIconButtons.h"
#include "ui/controls/VesperineFonts.h"

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The pages of the settings dialog, in the order of its navigation. */
enum class SettingsPage
{
    updates,
    privacy
};

namespace settings
{
/** One entry of the settings dialog's navigation: an icon, the page's
    name, and an accent dot at its right end while showDot is set. It is
    toggled on while its page is shown.
*/
class NavButton final : public juce::Button
{
public:
    NavButton (SettingsPage page, const juce::String& name, juce::Path icon);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Where the name goes for the button's present size; the dot ends at
        its right edge.
    */
    juce::Rectangle<float> textArea() const;

    /** Where the dot goes when shown. */
    juce::Rectangle<float> dotBounds() const;

    const SettingsPage page;
    bool showDot = false;
    const juce::Path icon;
    const std::shared_ptr<VesperineFonts> fonts;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavButton)
};
} // namespace settings

//==============================================================================
/** The settings overlay of the editor: it covers the whole editor with a
    dimmed backdrop and shows a centred panel with the title, a close button,
    the navigation (Updates, Privacy) and the page shown, scrolling vertically.

    It never deletes itself: the close button, Escape and a press beside the
    panel call onClose, and the opener deletes the dialog later. Each page
    switch builds a fresh page. Message thread only.
*/
class SettingsDialog final : public juce::Component
{
public:
    SettingsDialog (wendmoor::Updater& updater, SettingsPage pageToShow);
    ~SettingsDialog() override;

    /** Selects the page's entry and replaces the page with a new one. */
    void showPage (SettingsPage pageToShow);

    /** Sizes the page to the viewport: 8 px narrower, leaving room for the
        scroll bar, when it is taller than the viewport. Also refreshes the
        Updates entry's dot.
    */
    void layoutPage();

    void mouseDown (const juce::MouseEvent&) override;
    void parentSizeChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    //==============================================================================
    std::function<void()> onClose; ///< set by the opener: close the dialog (later)
    wendmoor::Updater& updater;
    SettingsPage currentPage;
    std::shared_ptr<VesperineFonts> fonts;
    IconButton closeButton;
    std::vector<std::unique_ptr<settings::NavButton>> navButtons;
    juce::Viewport viewport;
    std::unique_ptr<settings::Page> page;
    juce::Rectangle<int> panelBounds, headerBounds, navBounds, contentBounds;

    /** The dialog's cross: two lines in the 24-unit icon box. */
    static juce::Path crossIcon();

private:
    settings::NavButton* entryFor (SettingsPage) const;
    bool updateReady() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};

} // namespace vesperine
