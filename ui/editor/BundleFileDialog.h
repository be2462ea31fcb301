#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesperine
{

/** The framework's own open dialog, set to take as one choice either a file
    that matches the patterns or a folder that matches them (a bundle, such as
    a VST3 plug-in's "Name.vst3") or lies inside such a folder.

    The platform's dialogs (zenity, kdialog) pick files or folders, never
    both, so a choice that may be either needs this one. Every folder is
    listed so that the user can walk into it; Open is enabled only while the
    selection is something the patterns take.

    It shows as soon as it is made. onChosen is called once, later, with the
    choice, or with an empty file when the user cancels, after the dialog has
    closed; destroying this object first closes it and calls nothing. Message
    thread only.
*/
class BundleFileDialog final : private juce::FileBrowserListener
{
public:
    BundleFileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns,
                      std::function<void (const juce::File&)> onChosen);
    ~BundleFileDialog() override;

    /** True for an existing file whose name matches the patterns, and for a
        folder that matches them or lies inside one that does.
    */
    static bool takes (const juce::WildcardFileFilter& patterns, const juce::File& file);

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    void finished (int result);

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
    juce::Button* openButton = nullptr;
    std::function<void (const juce::File&)> onChosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleFileDialog)
};

} // namespace vesperine
