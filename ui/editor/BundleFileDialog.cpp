#include "ui/editor/BundleFileDialog.h"

#include <utility>

namespace vesperine
{

namespace
{
constexpr int browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::canSelectDirectories;

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* inside = findButton (*child, text))
            return inside;
    }

    return nullptr;
}
} // namespace

BundleFileDialog::BundleFileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                    std::function<void (const juce::File&)> chosen)
    : filter (patterns, "*", {}),
      browser (browserFlags, start, &filter, nullptr),
      onChosen (std::move (chosen))
{
    // Listeners are called last-added first: added before the dialog's own,
    // this one has the last word on the Open button.
    browser.addListener (this);

    box = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), browser, false,
                                                        browser.findColour (juce::AlertWindow::backgroundColourId));
    openButton = findButton (*box, browser.getActionVerb());
    selectionChanged();

    box->centreWithDefaultSize (nullptr);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<juce::Component> (box.get()), this] (int r) {
                              // The box lives as long as this object: while it is there, so is this.
                              if (safe != nullptr)
                                  finished (r);
                          }),
                          false);
}

BundleFileDialog::~BundleFileDialog()
{
    browser.removeListener (this);
    box.reset();
}

bool BundleFileDialog::takes (const juce::WildcardFileFilter& patterns, const juce::File& file)
{
    // A name that is all extension (the folder ~/.vst3) matches no pattern.
    const auto matches = [&patterns] (const juce::File& f) {
        return patterns.isFileSuitable (f) && f.getFileName().length() > f.getFileExtension().length();
    };

    if (file.existsAsFile())
        return matches (file);

    if (! file.isDirectory())
        return false;

    for (auto folder = file;; folder = folder.getParentDirectory())
    {
        if (matches (folder))
            return true;

        if (folder.getParentDirectory() == folder)
            return false;
    }
}

void BundleFileDialog::selectionChanged()
{
    if (openButton != nullptr)
        openButton->setEnabled (takes (filter, browser.getSelectedFile (0)));
}

void BundleFileDialog::finished (int result)
{
    const auto picked = browser.getSelectedFile (0);
    const auto chosen = result != 0 && takes (filter, picked) ? picked : juce::File();

    // The dialog goes at once, as the framework's own chooser's does.
    browser.removeListener (this);
    box.reset();

    if (auto call = std::exchange (onChosen, nullptr))
        call (chosen);
}

} // namespace vesperine
