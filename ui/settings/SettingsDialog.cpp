/*
 * Shows the settings panel over its parent and swaps pages inside a scrolling viewport. The
 * constructor makes the navigation buttons before it calls showPage, which marks one of them and
 * builds a fresh page; resized then places everything and layoutPage fits the page to the
 * viewport. A page calls layoutPage again through onLayoutChanged when its rows change. The dialog
 * owns the page and the viewport only borrows it, so the page is detached before it is replaced or
 * deleted. The updater's state is read under its lock.
 */
#include "ui/settings/SettingsDialog.h"

#include "platform/ThreadRules.h"
#include "ui/settings/PrivacyPage.h"
#include "ui/settings/UpdatesPage.h"
#include "ui/controls/Icons.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

#include <algorithm>

namespace vesperine
{

namespace
{
struct NavEntry
{
    SettingsPage page;
    const char* name;
    juce::Path (*icon)();
};

// The buttons are made in this order, so it is also their order from top to bottom.
const NavEntry navEntries[] = {
    { SettingsPage::updates, "Updates", updatesIcon },
    { SettingsPage::privacy, "Privacy", privacyIcon },
};

// layoutPage takes this same width off a page that has to scroll.
constexpr int scrollBarThickness = 8;

/** The panel's colour: the raised colour darkened by 0.12, each channel
    multiplied by 1/1.12 and truncated.
*/
juce::Colour panelColour()
{
    const auto c = palette::raised;
    // A channel of 100 gives 89.28 and so becomes 89; the alpha is passed on unchanged.
    const auto darken = [] (juce::uint8 v) { return (juce::uint8) ((float) v * (1.0f / 1.12f)); };
    return juce::Colour (darken (c.getRed()), darken (c.getGreen()), darken (c.getBlue()), c.getAlpha());
}
} // namespace

namespace settings
{
// The name given to the base class is also the label that paintButton draws.
NavButton::NavButton (SettingsPage p, const juce::String& name, juce::Path iconPath)
    : juce::Button (name),
      page (p),
      icon (std::move (iconPath)),
      fonts (VesperineFonts::shared())
{
}

juce::Rectangle<float> NavButton::textArea() const
{
    // At a width of 220, 200 remain inside the margins: 15 for the icon, 10 for the gap and 175
    // for the text, which runs from 35 to 210. A narrower button gives up the text first, then the
    // gap, then the icon.
    const auto avail = std::max (getWidth() - 20, 0);
    const auto iconSize = std::min (avail, 15);
    const auto gap = std::min (avail - iconSize, 10);
    return { (float) (iconSize + 10 + gap), 0.0f, (float) (avail - iconSize - gap), (float) getHeight() };
}

juce::Rectangle<float> NavButton::dotBounds() const
{
    // At a width of 220 the dot spans 203 to 210, over the end of the text area, which isn't
    // shortened for it.
    return { textArea().getRight() - 7.0f, (float) getHeight() / 2.0f - 3.5f, 7.0f, 7.0f };
}

void NavButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = getToggleState();

    if (highlighted || on)
    {
        // A selected entry keeps its own colour even under the mouse.
        g.setColour (on ? palette::pressed : palette::hover);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 9.0f);
    }

    const auto avail = std::max (getWidth() - 20, 0);
    const auto iconSize = std::min (avail, 15);
    // The icon stays 15 wide when its slot is smaller and is centred on it: with a slot of 10 the
    // square starts at 7.5 instead of 10.
    const juce::Rectangle<float> square (10.0f + (float) (iconSize - 15) / 2.0f, (float) (getHeight() - 15) / 2.0f,
                                         15.0f, 15.0f);
    g.setColour (on ? palette::accent : palette::textSubtle);
    g.strokePath (icon, roundedStroke (1.6f), fitIntoSquare (icon, square));

    g.setColour (highlighted || on ? palette::text : palette::textMuted);
    g.setFont (fonts->font (13.0f, on ? 500u : 400u));
    g.drawText (getName(), textArea(), juce::Justification::centredLeft, false);

    if (showDot)
    {
        g.setColour (palette::accent);
        g.fillEllipse (dotBounds());
    }
}
} // namespace settings

//==============================================================================
juce::Path SettingsDialog::crossIcon()
{
    // The namespace is needed here: a plain crossIcon() would find this same method and recurse
    // without end.
    return vesperine::crossIcon();
}

SettingsDialog::SettingsDialog (wendmoor::Updater& u, SettingsPage pageToShow)
    : updater (u),
      currentPage (pageToShow),
      fonts (VesperineFonts::shared()),
      closeButton ("Close settings", crossIcon())
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Without keyboard focus, keyPressed would not get the Escape key.
    setWantsKeyboardFocus (true);

    closeButton.setTooltip ("Close\nCloses Settings (Esc).");
    // onClose is looked up at the click because the opener can set it only after construction.
    closeButton.onClick = [this] {
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);

    for (const auto& entry : navEntries)
    {
        auto button = std::make_unique<settings::NavButton> (entry.page, entry.name, entry.icon());
        button->onClick = [this, p = entry.page] { showPage (p); };
        addAndMakeVisible (*button);
        navButtons.push_back (std::move (button));
    }

    // Has to follow the loop above: entryFor returns null until the Updates button exists.
    entryFor (SettingsPage::updates)->showDot = updateReady();

    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::outlineHover);
    addAndMakeVisible (viewport);

    // The viewport has no size yet, so the layoutPage call inside returns early; the first real
    // layout comes with resized.
    showPage (pageToShow);
}

SettingsDialog::~SettingsDialog()
{
    // The viewport lets go of the page before the page is deleted.
    viewport.setViewedComponent (nullptr, false);
    page.reset();
}

settings::NavButton* SettingsDialog::entryFor (SettingsPage p) const
{
    for (auto& button : navButtons)
        if (button->page == p)
            return button.get();

    return nullptr;
}

bool SettingsDialog::updateReady() const
{
    // Held until the return, so state is read under the updater's lock.
    const juce::ScopedLock sl (updater.lock);
    return updater.state == wendmoor::Updater::readyToInstall;
}

void SettingsDialog::showPage (SettingsPage pageToShow)
{
    currentPage = pageToShow;

    // With a notification, the toggle would count as a click and call showPage again.
    for (auto& button : navButtons)
        button->setToggleState (button->page == pageToShow, juce::dontSendNotification);

    // Detaches the old page while it still exists; it is deleted at the move below.
    viewport.setViewedComponent (nullptr, false);

    std::unique_ptr<settings::Page> next;

    if (pageToShow == SettingsPage::privacy)
        next = std::make_unique<settings::PrivacyPage>();
    else
        next = std::make_unique<settings::UpdatesPage> (updater);

    // The old page goes only once the new one exists.
    page = std::move (next);
    page->onLayoutChanged = [this] { layoutPage(); };

    // false leaves ownership with the unique_ptr; with true, the viewport would delete the page as
    // well.
    viewport.setViewedComponent (page.get(), false);
    layoutPage();
    repaint();
}

void SettingsDialog::layoutPage()
{
    // Covers calls made before the dialog has a size, such as the one from the constructor.
    if (page == nullptr || viewport.getWidth() <= 0)
        return;

    if (auto* updates = entryFor (SettingsPage::updates))
    {
        updates->showDot = updateReady();
        updates->repaint();
    }

    const auto width = viewport.getWidth();
    // Measured at full width first, since only a page taller than the viewport needs the scroll
    // bar. Such a page is laid out a second time 8 narrower, and those row bounds are the ones
    // that stay. In a viewport 700 wide the page becomes 692. Keeping the page's x and y keeps the
    // scroll position.
    const auto height = page->layoutRows (width);
    const auto viewHeight = viewport.getHeight();

    if (viewHeight < height)
        page->setBounds (page->getX(), page->getY(), width - scrollBarThickness,
                         std::max (viewHeight, page->layoutRows (width - scrollBarThickness)));
    else
        page->setBounds (page->getX(), page->getY(), width, viewHeight);

    page->repaint();
}

//==============================================================================
void SettingsDialog::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // Leaves at least 24 free on each side and limits the panel to 980 by 720.
    const auto pw = std::min (width, 1028) - 48;
    const auto ph = std::min (height, 768) - 48;
    panelBounds = { (width - pw) / 2, (height - ph) / 2, pw, ph };

    const auto hh = std::min (ph, 52);
    headerBounds = panelBounds.withHeight (hh);

    // A 32 square, 10 from the panel's right edge and centred in the header.
    closeButton.setBounds (panelBounds.getRight() - 42, panelBounds.getY() + hh / 2 - 16, 32, 32);

    // In a panel 980 wide, iw is 960: 220 for the navigation, 10 for the gap and 730 for the
    // content, which ends 8 before the panel's right edge.
    const auto iw = std::max (pw - 20, 0);
    const auto bh = ph - hh;
    const auto nw = std::min (iw, 220);
    const auto columnHeight = std::max (bh - 8, 0);
    navBounds = { panelBounds.getX() + 12, headerBounds.getBottom(), nw, columnHeight };

    const auto gap = std::min (iw - nw, 10);
    contentBounds = { panelBounds.getX() + 12 + nw + gap, headerBounds.getBottom(), iw - nw - gap, columnHeight };

    auto y = headerBounds.getBottom() + 2;
    // The entries start 2 below the header and end with the column, which is bh - 8 high, so bh -
    // 10 is left for them. Entries that find no room get a height of 0.
    auto room = std::max (bh - 10, 0);

    for (auto& button : navButtons)
    {
        const auto entryHeight = std::min (room, 34);
        button->setBounds (navBounds.getX(), y, nw, entryHeight);
        y += entryHeight;
        room -= entryHeight;

        if (room > 0)
        {
            ++y;
            --room;
        }
    }

    // Leaves 6 of the content card visible above and below the page.
    viewport.setBounds (contentBounds.getX(), contentBounds.getY() + 6, std::max (contentBounds.getWidth(), 0),
                        std::max (contentBounds.getHeight() - 12, 0));
    // Only now does the viewport have the size that the page is fitted to.
    layoutPage();
}

void SettingsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x73));

    const auto panel = panelBounds.toFloat();
    g.setColour (panelColour());
    g.fillRoundedRectangle (panel, 16.0f);

    g.setColour (palette::outline);
    g.drawRoundedRectangle (insetHalfPixel (panel), 16.0f, 1.0f);

    g.setColour (palette::text);
    g.setFont (fonts->font (15.0f, 600));
    g.drawText ("Settings",
                juce::Rectangle<int> (headerBounds.getX() + 20, headerBounds.getY(),
                                      std::max (headerBounds.getWidth() - 20, 0), headerBounds.getHeight()),
                juce::Justification::centredLeft, false);

    // The navigation, the close button and the viewport are children, so they are drawn on top of
    // this.
    g.setColour (palette::card);
    g.fillRoundedRectangle (contentBounds.toFloat(), 12.0f);
}

void SettingsDialog::mouseDown (const juce::MouseEvent& event)
{
    // The position is relative to the component that was pressed, so it can be compared with
    // panelBounds only when that is the dialog itself.
    if (event.eventComponent == this && ! panelBounds.contains (event.getPosition()) && onClose != nullptr)
        onClose();
}

bool SettingsDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        if (onClose != nullptr)
            onClose();

        // Escape counts as handled even when onClose is not set; with Shift, Ctrl or Alt it is
        // passed on.
        return true;
    }

    return false;
}

void SettingsDialog::parentSizeChanged()
{
    // Keeps the dialog over its whole parent; a changed size leads to resized and so to a new
    // layout.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

} // namespace vesperine
