#include "ui/panels/PluginBrowser.h"

#include "hosting/OwnProduct.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
constexpr int headerHeight = 52;
constexpr int footerHeight = 40;
constexpr int recentWidth = 216;
constexpr int segmentWidth = 148;
constexpr int scrollBarThickness = 8;

const char* const categoryTip =
    "By category\nEQ, dynamics, reverb and the rest, from what each plugin says it is (or its name).";
const char* const makerTip = "By maker\nEach company's plugins together.";
const char* const rescanTip =
    "Rescan\nLooks through every plugin folder again, the plugins that failed before included.";
const char* const browseTip = "Browse for a plugin file\nA plugin outside the standard folders: a .vst3 or a .so.";

/** The search words: lower case, split at spaces, empty pieces dropped. */
juce::StringArray searchWords (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text.toLowerCase(), " ", "");

    for (int i = words.size(); --i >= 0;)
        if (words[i].trim().isEmpty())
            words.remove (i);

    return words;
}

/** True when every word occurs in the lower-cased haystack. */
bool containsAll (const juce::String& lowerHaystack, const juce::StringArray& words)
{
    for (const auto& word : words)
        if (! lowerHaystack.contains (word))
            return false;

    return true;
}

bool passesWords (const juce::PluginDescription& d, const juce::StringArray& words)
{
    if (words.isEmpty())
        return true;

    const auto haystack = d.name + " " + d.descriptiveName + " " + d.manufacturerName + " "
                        + PluginBrowser::categoryOf (d) + " " + d.pluginFormatName;
    return containsAll (haystack.toLowerCase(), words);
}

/** "maker · format", or the format alone without a maker. */
juce::String withFormat (const juce::String& first, const juce::String& formatName)
{
    return first.isEmpty() ? formatName : first + palette::separator + formatName;
}

/** The file name of an absolute path; any other text unchanged. */
juce::String fileNamePart (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text).getFileName() : text;
}

/** The magnifier of the search field, in a 24-unit box. */
juce::Path magnifierIcon()
{
    juce::Path path;
    path.addEllipse (3.0f, 3.0f, 16.0f, 16.0f);
    path.startNewSubPath (21.0f, 21.0f);
    path.lineTo (16.65f, 16.65f);
    return path;
}

/** The Return key's arrow, in a 24-unit box. */
juce::Path returnIcon()
{
    juce::Path path;
    path.startNewSubPath (9.0f, 10.0f);
    path.lineTo (4.0f, 15.0f);
    path.lineTo (9.0f, 20.0f);
    path.startNewSubPath (20.0f, 4.0f);
    path.lineTo (20.0f, 11.0f);
    path.quadraticTo (20.0f, 15.0f, 16.0f, 15.0f);
    path.lineTo (4.0f, 15.0f);
    return path;
}

/** A key cap's box: filled, with an outline inset by half a pixel. */
void drawKeyBox (juce::Graphics& g, juce::Rectangle<float> box)
{
    g.setColour (palette::raised);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
}
} // namespace

//==============================================================================
PluginBrowser::PluginBrowser (PluginCatalogue& c, juce::String identifier)
    : PluginBrowser (catalogueForBrowser (c), nullptr, std::move (identifier))
{
}

PluginBrowser::PluginBrowser (BrowserCatalogue& c, juce::String identifier)
    : PluginBrowser (nullptr, &c, std::move (identifier))
{
}

PluginBrowser::PluginBrowser (std::unique_ptr<BrowserCatalogue> owned, BrowserCatalogue* given,
                              juce::String identifier)
    : currentIdentifier (std::move (identifier)),
      ownedCatalogue (std::move (owned)),
      catalogue (given != nullptr ? *given : *ownedCatalogue),
      fonts (VesperineFonts::shared())
{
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
    search.onTextChange = [this] {
        selectedIndex = -1;
        rebuildList();
    };
    addAndMakeVisible (search);

    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::outlineHover);
    addAndMakeVisible (viewport);
    addAndMakeVisible (recent);

    for (auto* button : { &categoryButton, &makerButton })
    {
        setKind (*button, "segment");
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

    catalogue.getChangeBroadcaster().addChangeListener (this);

    // Every opening looks for plug-ins installed since the last scan.
    if (! catalogue.isScanning())
        catalogue.rescan (false);

    rebuildList();
}

PluginBrowser::~PluginBrowser()
{
    catalogue.getChangeBroadcaster().removeChangeListener (this);
}

void PluginBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildList();
}

void PluginBrowser::chooseGrouping (bool maker)
{
    byMaker = maker;
    selectedIndex = -1;
    rebuildList();
}

//==============================================================================
void PluginBrowser::addHeading (const juce::String& title, int& y)
{
    Entry entry;
    entry.kind = heading;
    entry.title = title;
    entry.y = y;
    entry.height = entries.empty() ? 24 : 30;
    y += entry.height;
    entries.push_back (std::move (entry));
}

void PluginBrowser::rebuildList()
{
    juce::String remembered;

    if (juce::isPositiveAndBelow (selectedIndex, (int) entries.size()) && entries[(size_t) selectedIndex].kind == plugin)
        remembered = entries[(size_t) selectedIndex].description.createIdentifierString();

    const auto words = searchWords (search.getText());
    auto& knownList = catalogue.getKnownList();

    std::vector<GroupedPlugin> pairs;

    for (const auto& description : knownList.getTypes())
        if (! isOwnProduct (description) && passesWords (description, words))
            pairs.emplace_back (groupNameOf (description), description);

    std::sort (pairs.begin(), pairs.end(), sortsBefore);

    entries.clear();
    recentEntries.clear();

    const auto isCurrent = [this] (const juce::PluginDescription& d) { return currentIdentifier.isNotEmpty() && d.createIdentifierString() == currentIdentifier; };

    juce::StringArray recentLines;
    recentLines.addLines (catalogue.getDataFolder().getChildFile ("recent.txt").loadFileAsString());

    for (const auto& line : recentLines)
    {
        const auto found = knownList.getTypeForIdentifierString (line.trim());

        if (found == nullptr || isOwnProduct (*found) || found->isInstrument || recentEntries.size() >= 8
            || ! passesWords (*found, words))
            continue;

        Entry entry;
        entry.kind = plugin;
        entry.title = found->name;
        entry.detail = withFormat (found->manufacturerName, found->pluginFormatName);
        entry.description = *found;
        entry.enabled = true;
        entry.current = isCurrent (*found);
        recentEntries.push_back (std::move (entry));
    }

    int y = 0;

    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& [group, description] = pairs[i];

        if (i == 0 || group != pairs[i - 1].first)
            addHeading (group, y);

        Entry entry;
        entry.kind = plugin;
        entry.title = description.name;
        entry.description = description;
        entry.enabled = ! description.isInstrument;
        entry.current = isCurrent (description);

        if (! entry.enabled)
            entry.detail = "instrument";
        else if (byMaker)
            entry.detail = withFormat (categoryOf (description), description.pluginFormatName);
        else
            entry.detail = withFormat (description.manufacturerName, description.pluginFormatName);

        entry.y = y;
        entry.height = 28;
        y += entry.height;
        entries.push_back (std::move (entry));
    }

    if (pairs.empty())
    {
        Entry entry;
        entry.kind = message;
        entry.y = y;
        entry.height = 44;

        if (! words.isEmpty())
            entry.title = juce::String::fromUTF8 ("No plugin matches \xe2\x80\x9c") + search.getText().trim()
                        + juce::String::fromUTF8 ("\xe2\x80\x9d.");
        else if (catalogue.isScanning())
            entry.title = "Looking for your plugins" + palette::ellipsis;
        else
            entry.title = "No VST3 or VST2 plugins found in the standard folders. Browse for a file, or Rescan.";

        y += entry.height;
        entries.push_back (std::move (entry));
    }

    bool failedHeadingAdded = false;

    for (const auto& file : knownList.getBlacklistedFiles())
    {
        if (! containsAll (file.toLowerCase(), words))
            continue;

        if (! std::exchange (failedHeadingAdded, true))
            addHeading ("Couldn't scan", y);

        Entry entry;
        entry.kind = failedFile;
        entry.title = fileNamePart (file);
        entry.detail = "skipped";
        entry.y = y;
        entry.height = 28;
        y += entry.height;
        entries.push_back (std::move (entry));
    }

    contentHeight = y + 4;

    selectedIndex = -1;

    if (remembered.isNotEmpty())
        for (int i = 0; i < (int) entries.size(); ++i)
            if (entries[(size_t) i].isChoosable()
                && entries[(size_t) i].description.createIdentifierString() == remembered)
                selectedIndex = i;

    if (selectedIndex < 0)
    {
        const auto first = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.isChoosable(); });

        if (first != entries.end())
            selectedIndex = (int) std::distance (entries.begin(), first);
    }

    categoryButton.setToggleState (! byMaker, juce::dontSendNotification);
    makerButton.setToggleState (byMaker, juce::dontSendNotification);
    rescanButton.setEnabled (! catalogue.isScanning());

    if (onContentChanged != nullptr)
        onContentChanged();

    resized();
    list.repaint();
    repaint();
}

void PluginBrowser::moveSelection (int delta)
{
    if (delta == 0)
        return;

    const auto step = delta > 0 ? 1 : -1;
    auto count = std::abs (delta);
    auto position = selectedIndex;

    for (auto i = selectedIndex + step; count > 0 && juce::isPositiveAndBelow (i, (int) entries.size()); i += step)
    {
        if (entries[(size_t) i].isChoosable())
        {
            position = i;
            --count;
        }
    }

    if (position == selectedIndex || position < 0)
        return;

    selectedIndex = position;
    list.repaint();

    const auto& row = entries[(size_t) position];
    const auto top = viewport.getViewPositionY();
    const auto visible = viewport.getViewHeight();

    if (row.y - 30 < top)
        viewport.setViewPosition (0, juce::jmax (row.y - 30, 0));
    else if (row.y + row.height + 4 > top + visible)
        viewport.setViewPosition (0, row.y + row.height + 4 - visible);
}

//==============================================================================
bool PluginBrowser::Search::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return juce::TextEditor::keyPressed (key);

    const auto code = key.getKeyCode();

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
    segmentArea = header.removeFromRight (segmentWidth).withSizeKeepingCentre (segmentWidth, 28);
    categoryButton.setBounds (segmentArea.getX() + 2, segmentArea.getY() + 2, 72, 24);
    makerButton.setBounds (segmentArea.getX() + 74, segmentArea.getY() + 2, 72, 24);
    searchArea = { 12, 10, juce::jmax (0, w - 182), headerArea.getHeight() - 20 };
    search.setBounds (44, 10, juce::jmax (searchArea.getWidth() - 82, 0), searchArea.getHeight());

    const auto bodyTop = headerArea.getBottom() + 1;
    const auto remaining = juce::jmax (0, h - bodyTop);
    const auto footerH = juce::jmin (remaining, footerHeight);
    footerArea = { 0, h - footerH, w, footerH };
    const auto bodyHeight = juce::jmax (0, remaining - footerH - 1);

    recentArea = { w - juce::jmin (w, recentWidth), bodyTop, juce::jmin (w, recentWidth), bodyHeight };
    recent.setBounds (recentArea.getX() + 1, bodyTop, juce::jmax (0, recentArea.getWidth() - 1), bodyHeight);
    viewport.setBounds (0, bodyTop, juce::jmax (0, w - recentWidth), bodyHeight);

    const auto listWidth = viewport.getWidth() - (contentHeight > bodyHeight ? scrollBarThickness : 0);
    list.setSize (juce::jmax (0, listWidth), juce::jmax (contentHeight, bodyHeight));

    auto footer = footerArea.reduced (12, 7);
    browseButton.setBounds (footer.removeFromRight (84).withHeight (26));
    footer.removeFromRight (6);
    rescanButton.setBounds (footer.removeFromRight (72).withHeight (26));
}

//==============================================================================
float PluginBrowser::scanProgress() const
{
    const auto state = catalogue.getScanState();

    if (! state.hasScanner || state.numFormats <= 0)
        return 1.0f;

    return ((float) state.formatIndex + state.scannerProgress) / (float) state.numFormats;
}

juce::String PluginBrowser::statusText() const
{
    if (catalogue.isScanning())
    {
        const auto name = catalogue.getScanState().itemName;
        return "Scanning, " + juce::String (juce::roundToInt (scanProgress() * 100.0f)) + "%"
             + (name.isEmpty() ? palette::ellipsis : palette::separator + fileNamePart (name));
    }

    auto& knownList = catalogue.getKnownList();
    const auto types = knownList.getTypes();
    const auto n = (int) std::count_if (types.begin(), types.end(), [] (const auto& d) { return ! isOwnProduct (d); });
    auto text = juce::String (n) + (n == 1 ? " plugin" : " plugins");

    if (const auto m = knownList.getBlacklistedFiles().size(); m > 0)
        text << ", " << m << " couldn't be scanned";

    return text;
}

float PluginBrowser::drawKeyCap (juce::Graphics& g, float x, float middle, const juce::String& text) const
{
    const auto font = fonts->font (10.5f, 500);
    const auto w = textWidth (font, text) + 10.0f;
    const juce::Rectangle<float> box { x, middle - 9.0f, w, 18.0f };
    drawKeyBox (g, box);
    g.setFont (font);
    g.setColour (palette::textDim);
    g.drawText (text, box, juce::Justification::centred, false);
    return x + w;
}

void PluginBrowser::drawKeyHint (juce::Graphics& g, float& x, float middle, const juce::String& key,
                                 const juce::String& label) const
{
    const auto labelFont = fonts->font (11.0f, 400);
    const auto k = key.isEmpty() ? 28.0f : textWidth (fonts->font (10.5f, 500), key) + 10.0f + 6.0f;
    const auto l = textWidth (labelFont, label);

    if (x + k + l + 14.0f > (float) (rescanButton.getX() - 10))
        return;

    if (key.isNotEmpty())
    {
        x = drawKeyCap (g, x, middle, key);
    }
    else
    {
        drawKeyBox (g, { x, middle - 9.0f, 22.0f, 18.0f });
        const auto arrow = returnIcon();
        const auto square = juce::Rectangle<float> (11.0f, 11.0f).withCentre ({ x + 11.0f, middle });
        g.setColour (palette::textDim);
        g.strokePath (arrow, roundedStroke (1.6f), fitIntoSquare (arrow, square));
        x += 22.0f;
    }

    x += 6.0f;
    g.setFont (labelFont);
    g.setColour (palette::textFaint);
    g.drawText (label, juce::Rectangle<float> (x, middle - 8.0f, l + 2.0f, 16.0f), juce::Justification::centredLeft,
                false);
    x += l + 2.0f + 12.0f;
}

void PluginBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto panel = insetHalfPixel (getLocalBounds().toFloat());
    g.setColour (palette::raised);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);

    const auto field = insetHalfPixel (searchArea.toFloat());

    if (search.hasKeyboardFocus (true))
    {
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x24));
        g.fillRoundedRectangle (field.expanded (2.5f), 9.5f);
        g.setColour (palette::window);
        g.fillRoundedRectangle (field, 7.0f);
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0xbf));
    }
    else
    {
        g.setColour (palette::window);
        g.fillRoundedRectangle (field, 7.0f);
        g.setColour (palette::outline);
    }

    g.drawRoundedRectangle (field, 7.0f, 1.0f);

    const auto magnifier = magnifierIcon();
    const auto fieldMiddle = field.getCentreY();
    const juce::Rectangle<float> magnifierSquare { (float) searchArea.getX() + 10.0f, fieldMiddle - 7.0f, 14.0f, 14.0f };
    g.setColour (palette::textSubtle);
    g.strokePath (magnifier, roundedStroke (1.4f), fitIntoSquare (magnifier, magnifierSquare));

    const auto escWidth = textWidth (fonts->font (10.5f, 500), "esc") + 10.0f;
    drawKeyCap (g, field.getRight() - 8.0f - escWidth, fieldMiddle, "esc");

    g.setColour (palette::card);
    g.fillRect (recentArea);
    g.setColour (palette::grid);
    g.fillRect (recentArea.withWidth (juce::jmin (1, recentArea.getWidth())));

    const auto segment = insetHalfPixel (segmentArea.toFloat());
    g.setColour (palette::window);
    g.fillRoundedRectangle (segment, 6.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (segment, 6.0f, 1.0f);

    g.setColour (palette::grid);
    g.fillRect (0, headerArea.getBottom(), getWidth(), 1);
    g.fillRect (0, footerArea.getY() - 1, getWidth(), 1);

    const auto scanning = catalogue.isScanning();

    if (scanning)
    {
        g.setColour (palette::accent);
        g.fillRect (juce::Rectangle<float> (1.0f, (float) footerArea.getY() - 1.0f,
                                            juce::jlimit (0.02f, 1.0f, scanProgress()) * (w - 2.0f), 2.0f));
    }

    const auto status = statusText();
    const auto statusFont = fonts->font (11.5f, 400);
    const juce::Rectangle<float> statusBox { 14.0f, (float) footerArea.getY(),
                                             juce::jmax (0.0f, (float) (rescanButton.getX() - 10) - 14.0f),
                                             (float) footerArea.getHeight() };
    g.setFont (statusFont);
    g.setColour (palette::textDim);
    g.drawText (status, statusBox, juce::Justification::centredLeft, true);

    if (! scanning)
    {
        auto x = 14.0f + textWidth (statusFont, status) + 14.0f;
        const auto middle = footerArea.toFloat().getCentreY();
        g.setFont (fonts->font (11.0f, 400));
        drawKeyHint (g, x, middle, juce::String::fromUTF8 ("\xe2\x86\x91\xe2\x86\x93"), "navigate");
        drawKeyHint (g, x, middle, {}, "insert");
    }
}

} // namespace vesperine
