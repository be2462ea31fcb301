/*
 * Shows a catalogue of plugins as a list that can be searched and grouped, and reports the outcome
 * through onChoose, onBrowse and onClose. Typing, regrouping, a rescan and a change announced by
 * the catalogue all lead to rebuildList(). The search field also steers the list: its key handler
 * moves the selection and makes the choice. resized() divides the area into header, list, side
 * column and footer, and sizes the list from contentHeight.
 */
#include "ui/panels/PluginBrowser.h"

#include "platform/ThreadRules.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

namespace
{
constexpr int headerHeight = 52;
constexpr int footerHeight = 40;
constexpr int recentWidth = 216;
// Two buttons of 72 with a 2 px margin at either end: 2 + 72 + 72 + 2.
constexpr int segmentWidth = 148;
constexpr int scrollBarThickness = 8;

const char* const categoryTip =
    "By category\nEQ, dynamics, reverb and the rest, from what each plugin says it is (or its name).";
const char* const makerTip = "By maker\nEach company's plugins together.";
const char* const rescanTip =
    "Rescan\nLooks through every plugin folder again, the plugins that failed before included.";
const char* const browseTip = "Browse for a plugin file\nA plugin outside the standard folders: a .vst3 or a .so.";
} // namespace

//==============================================================================
PluginBrowser::PluginBrowser (PluginCatalogue& c, juce::String identifier)
    : PluginBrowser (catalogueForBrowser (c), nullptr, std::move (identifier))
{
}

// The caller keeps ownership here, and its catalogue has to outlive the browser, whose destructor
// still uses it.
PluginBrowser::PluginBrowser (BrowserCatalogue& c, juce::String identifier)
    : PluginBrowser (nullptr, &c, std::move (identifier))
{
}

// One of the two pointers has to be set, since a reference is bound to it. The reference is taken
// from ownedCatalogue, as owned has been moved from, so that member must be declared before
// catalogue.
PluginBrowser::PluginBrowser (std::unique_ptr<BrowserCatalogue> owned, BrowserCatalogue* given,
                              juce::String identifier)
    : currentIdentifier (std::move (identifier)),
      ownedCatalogue (std::move (owned)),
      catalogue (given != nullptr ? *given : *ownedCatalogue),
      fonts (VesperineFonts::shared())
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    search.setFont (fonts->font (13.0f, 400));
    search.setTextToShowWhenEmpty ("Search plugins", palette::textFaint);
    search.setIndents (0, 0);
    search.setJustification (juce::Justification::centredLeft);
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::textColourId, palette::text);
    search.setColour (juce::CaretComponent::caretColourId, palette::text);
    search.setColour (juce::TextEditor::highlightColourId, palette::hover);
    // The selection is a position in the entries, and a new search changes what stands there, so
    // it is dropped first.
    search.onTextChange = [this] {
        selectedIndex = -1;
        rebuildList();
    };
    addAndMakeVisible (search);

    // The false leaves ownership here: the list is a member and the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::outlineHover);
    addAndMakeVisible (viewport);
    addAndMakeVisible (recent);

    for (auto* button : { &categoryButton, &makerButton })
    {
        setKind (*button, "segment");
        // A click does not flip the button by itself; it only calls chooseGrouping().
        button->setClickingTogglesState (false);
        addAndMakeVisible (*button);
    }

    categoryButton.setTooltip (categoryTip);
    makerButton.setTooltip (makerTip);
    categoryButton.onClick = [this] { chooseGrouping (false); };
    makerButton.onClick = [this] { chooseGrouping (true); };

    setKind (rescanButton, "ghost");
    rescanButton.setTooltip (rescanTip);
    rescanButton.onClick = [this] {
        // True for a rescan asked for by hand, false for the one made on opening.
        catalogue.rescan (true);
        rebuildList();
    };
    addAndMakeVisible (rescanButton);

    browseButton.setButtonText ("Browse" + palette::ellipsis);
    setKind (browseButton, "secondary");
    browseButton.setTooltip (browseTip);
    browseButton.onClick = [this] {
        if (onBrowse != nullptr)
            onBrowse();
    };
    addAndMakeVisible (browseButton);

    // Registered before the scan below can start, so none of its announcements is missed.
    catalogue.getChangeBroadcaster().addChangeListener (this);

    // Every opening looks for plug-ins installed since the last scan.
    if (! catalogue.isScanning())
        catalogue.rescan (false);

    // A first fill that does not wait for the catalogue to announce a change.
    rebuildList();
}

PluginBrowser::~PluginBrowser()
{
    // Without this the catalogue would go on calling a browser that is gone. An owned catalogue is
    // still alive here, as members are destroyed after this body.
    catalogue.getChangeBroadcaster().removeChangeListener (this);
}

void PluginBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildList();
}

// Regrouping reorders the entries, so an old selection would point at another plugin.
void PluginBrowser::chooseGrouping (bool maker)
{
    byMaker = maker;
    selectedIndex = -1;
    rebuildList();
}

//==============================================================================
bool PluginBrowser::Search::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // With a modifier held the key belongs to the text: Shift with an arrow selects, for example.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return juce::TextEditor::keyPressed (key);

    const auto code = key.getKeyCode();

    // Up and Down step by one and the page keys by eight, moving the list's selection while the
    // focus stays in the field.
    if (code == juce::KeyPress::upKey)
        browser.moveSelection (-1);
    else if (code == juce::KeyPress::downKey)
        browser.moveSelection (1);
    else if (code == juce::KeyPress::pageUpKey)
        browser.moveSelection (-8);
    else if (code == juce::KeyPress::pageDownKey)
        browser.moveSelection (8);
    else if (code == juce::KeyPress::returnKey)
    {
        const auto index = browser.selectedIndex;

        // The range check also covers -1, no selection. When nothing can be chosen, Return does
        // nothing but still counts as handled.
        if (juce::isPositiveAndBelow (index, (int) browser.entries.size())
            && browser.entries[(size_t) index].isChoosable() && browser.onChoose != nullptr)
            browser.onChoose (browser.entries[(size_t) index].description);
    }
    else if (code == juce::KeyPress::escapeKey)
    {
        if (browser.onClose != nullptr)
            browser.onClose();
    }
    else
    {
        return juce::TextEditor::keyPressed (key);
    }

    // The key is used up here, so it goes no further to the parent components.
    return true;
}

void PluginBrowser::Search::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    browser.repaint();
}

void PluginBrowser::Search::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    browser.repaint();
}

//==============================================================================
void PluginBrowser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    headerArea = { 0, 0, w, juce::jmin (h, headerHeight) };
    auto header = headerArea.reduced (12, 10);
    // The header is 52 - 20 = 32 high after its margins, which leaves 2 px above and below the 28.
    segmentArea = header.removeFromRight (segmentWidth).withSizeKeepingCentre (segmentWidth, 28);
    categoryButton.setBounds (segmentArea.getX() + 2, segmentArea.getY() + 2, 72, 24);
    makerButton.setBounds (segmentArea.getX() + 74, segmentArea.getY() + 2, 72, 24);
    // 182 is the left margin of 12, a gap of 10, the segment's 148 and the right margin of 12. At
    // w = 700 the box spans 12 to 530 and the segment starts at 540.
    searchArea = { 12, 10, juce::jmax (0, w - 182), headerArea.getHeight() - 20 };
    // Leaves 32 px free inside the box before the text and 50 after it.
    search.setBounds (44, 10, juce::jmax (searchArea.getWidth() - 82, 0), searchArea.getHeight());

    // One pixel stays free between header and body, and another above the footer. At h = 500 the
    // body spans 53 to 459 and the footer starts at 460.
    const auto bodyTop = headerArea.getBottom() + 1;
    const auto remaining = juce::jmax (0, h - bodyTop);
    const auto footerH = juce::jmin (remaining, footerHeight);
    footerArea = { 0, h - footerH, w, footerH };
    const auto bodyHeight = juce::jmax (0, remaining - footerH - 1);

    // In a narrow window the column shrinks to the full width and the list's viewport gets 0.
    recentArea = { w - juce::jmin (w, recentWidth), bodyTop, juce::jmin (w, recentWidth), bodyHeight };
    recent.setBounds (recentArea.getX() + 1, bodyTop, juce::jmax (0, recentArea.getWidth() - 1), bodyHeight);
    viewport.setBounds (0, bodyTop, juce::jmax (0, w - recentWidth), bodyHeight);

    // Makes room for the scroll bar only when there is something to scroll: 484 wide becomes 476
    // once the content is taller than the body.
    const auto listWidth = viewport.getWidth() - (contentHeight > bodyHeight ? scrollBarThickness : 0);
    // At least as high as the body, so a short list still fills the viewport.
    list.setSize (juce::jmax (0, listWidth), juce::jmax (contentHeight, bodyHeight));

    auto footer = footerArea.reduced (12, 7);
    // Taken from the right: at w = 700 Browse spans 604 to 688 and, after a gap of 6, Rescan 526
    // to 598.
    browseButton.setBounds (footer.removeFromRight (84).withHeight (26));
    footer.removeFromRight (6);
    rescanButton.setBounds (footer.removeFromRight (72).withHeight (26));
}

} // namespace vesperine
