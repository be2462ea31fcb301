#include "ui/editor/PluginWindows.h"
#include "ui/editor/PopupGeometry.h"
#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

void HostedWindowDeleter::operator() (HostedWindow* window) const noexcept
{
    delete window;
}

namespace
{
using SafeEditor = juce::Component::SafePointer<VesperineEditor>;

//==============================================================================
/** Closes a pop-up of the editor after a press outside it and outside its
    opener. It listens to the editor and everything inside it; the closing is
    posted, since the press may be on something the closing deletes, and runs
    only while the editor and the same pop-up are still there.
*/
class PopupCloser final : public juce::MouseListener
{
public:
    PopupCloser (VesperineEditor& owner, std::function<juce::Component*()> openPopup, juce::Component& opener,
                 std::function<void (VesperineEditor&)> close)
        : editor (owner), popup (std::move (openPopup)), exempt (opener), closeIt (std::move (close))
    {
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        auto* open = popup();
        auto* pressed = e.eventComponent;

        if (open == nullptr || pressed == nullptr)
            return;

        if (pressed == open || open->isParentOf (pressed) || pressed == &exempt || exempt.isParentOf (pressed))
            return;

        juce::MessageManager::callAsync ([safe = SafeEditor (&editor), popup = popup, close = closeIt] {
            // A late close of a pop-up that is already closed would open it again.
            if (safe != nullptr && popup() != nullptr)
                close (*safe);
        });
    }

private:
    VesperineEditor& editor;
    std::function<juce::Component*()> popup;
    juce::Component& exempt;
    std::function<void (VesperineEditor&)> closeIt;
};

void showLoadFailure (const juce::String& title, const juce::String& error, const juce::String& fallback)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                            error.isNotEmpty() ? error : fallback);
}

} // namespace

void VesperineEditor::loadIntoBrowserChain (const juce::PluginDescription& description, const juce::String& failureTitle,
                                            const juce::String& fallback, bool remember)
{
    auto& processor = processorRef;
    const auto chain = browserChain;
    juce::String error;

    const auto loaded = chain < 0 ? processor.hostPlugin (description, error)
                                  : processor.addPluginToChain (chain, description, error);

    if (! loaded)
    {
        showLoadFailure (failureTitle, error, fallback);
        return;
    }

    if (remember)
        catalogue->addRecent (description);

    showPluginWindow (chain < 0 ? firstPluginOf (processor.getChains(), processor.playedIndex())
                                : lastPluginOf (processor.getChains(), chain));
}

//==============================================================================
void VesperineEditor::toggleAudioPanel()
{
    if (audioPanel != nullptr)
    {
        removeMouseListener (audioPanelCloser.get());
        audioPanel.reset();
        return;
    }

    if (shell == nullptr)
        return;

    auto* monitor = processorRef.getValueTreeState().getParameter (ParameterIds::monitor);
    audioPanel = std::make_unique<AudioPanel> (*shell, monitor);

    auto* panel = audioPanel.get();
    panel->onContentChanged = [this, panel] {
        panel->setBounds (popupGeometry::audioPanelBounds (audioButton.getBounds(), AudioPanel::width,
                                                           panel->getContentHeight()));
    };
    panel->onContentChanged();

    addAndMakeVisible (*panel);
    panel->toFront (false);

    if (audioPanelCloser != nullptr)
        removeMouseListener (audioPanelCloser.get());

    audioPanelCloser = std::make_unique<PopupCloser> (
        *this, [this]() -> juce::Component* { return audioPanel.get(); }, audioButton,
        [] (VesperineEditor& e) { e.toggleAudioPanel(); });
    addMouseListener (audioPanelCloser.get(), true);
}

//==============================================================================
void VesperineEditor::toggleBrowser (int chain, juce::Rectangle<int> anchor)
{
    if (browser != nullptr)
    {
        removeMouseListener (browserCloser.get());
        browser.reset();
        pluginPicker.popupOpen = false;
        pluginPicker.repaint();

        if (chain < 0 || chain == browserChain)
            return;
    }

    browserChain = chain;

    if (audioPanel != nullptr)
        toggleAudioPanel();

    // From the header the browser marks the played chain's first plug-in; a
    // chain's "Add plugin" adds to what is there, so nothing is marked.
    juce::String current;

    if (chain < 0)
        if (auto* first = firstPluginOf (processorRef.getChains(), processorRef.playedIndex()))
            current = first->getPluginDescription().createIdentifierString();

    browser = std::make_unique<PluginBrowser> (*catalogue, current);
    auto* b = browser.get();

    // Placed again at every change of its size: a list that grows (as during
    // the first scan) must not carry the footer past the editor's bottom.
    b->onContentChanged = [this, b, chain, anchor] {
        b->setSize (popupGeometry::browserWidth,
                    popupGeometry::browserHeight ((int) b->recentEntries.size(), b->contentHeight, b->maxHeight));

        if (chain < 0)
            b->setTopLeftPosition (pluginPicker.getX(), popupGeometry::popupTop);
        else
            b->setTopLeftPosition (popupGeometry::browserPositionBeside (anchor, getHeight(), b->getHeight()));
    };

    b->onChoose = [safe = SafeEditor (this)] (const juce::PluginDescription& description) {
        juce::MessageManager::callAsync ([safe, description] {
            if (safe == nullptr)
                return;

            if (safe->browser != nullptr)
                safe->toggleBrowser (-1, {});

            safe->loadIntoBrowserChain (description, "Couldn't load " + description.name, "It failed to start.", true);
        });
    };

    b->onBrowse = [safe = SafeEditor (this)] {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->browseForPluginFile();
        });
    };

    b->onClose = [safe = SafeEditor (this)] {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr && safe->browser != nullptr)
                safe->toggleBrowser (-1, {});
        });
    };

    b->maxHeight = popupGeometry::browserMaxHeight (getHeight());
    b->onContentChanged();

    if (chain < 0)
    {
        pluginPicker.popupOpen = true;
        pluginPicker.repaint();
    }

    addAndMakeVisible (*b);
    b->toFront (false);

    if (b->search.isShowing())
        b->search.grabKeyboardFocus();

    if (browserCloser != nullptr)
        removeMouseListener (browserCloser.get());

    browserCloser = std::make_unique<PopupCloser> (
        *this, [this]() -> juce::Component* { return browser.get(); }, pluginPicker,
        [] (VesperineEditor& e) { e.toggleBrowser (-1, {}); });
    addMouseListener (browserCloser.get(), true);
}

void VesperineEditor::browseForPluginFile()
{
    if (browser != nullptr)
        toggleBrowser (-1, {});

    // On Linux a VST3 plug-in is a folder: the bundle itself is a choice, and
    // so is a file or folder inside it, of which the outermost bundle loads. A
    // VST2 plug-in is a module file, a .so.
    const auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");

    openFileDialog ("Choose a plugin (VST3 or VST2)", start, "*.vst3;*.so",
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::canSelectDirectories,
                    [safe = SafeEditor (this)] (const juce::File& picked) {
        if (safe == nullptr)
            return;

        const auto file = pluginFileToLoad (picked);

        if (file.getFullPathName().isEmpty() || ! file.exists())
            return;

        const juce::String title ("Couldn't load the plugin");
        const juce::String fallback ("It may not be a VST3 or VST2 effect, or it failed to start.");
        juce::String error;

        // A plug-in from a file stays out of the recent list.
        if (const auto description = pluginInFile (safe->processorRef.getFormatManager(), file, error))
            safe->loadIntoBrowserChain (*description, title, fallback, false);
        else
            showLoadFailure (title, error, fallback);
    });
}

//==============================================================================
void VesperineEditor::showPluginWindow (juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;

    if (auto* open = findHostedWindow (hostedWindows, instance))
    {
        open->toFront (true);
        return;
    }

    auto window = makeHostedWindow (*instance);

    // The window never goes from inside its own close button: the erase is posted.
    window->onClose = [safe = SafeEditor (this), instance] {
        juce::MessageManager::callAsync ([safe, instance] {
            if (safe != nullptr)
                eraseHostedWindow (safe->hostedWindows, instance);
        });
    };

    hostedWindows.emplace_back (instance, window.release());
}

} // namespace vesperine
