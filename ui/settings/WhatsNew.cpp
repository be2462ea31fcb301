/*
 * Reads a changelog into dated entries and paints them as a panel: a date heading, then for each
 * note a tag pill beside a column of title, paragraphs and version label. noteHeight() and paint()
 * build their text with the same layout functions, so measured and drawn heights agree. The owning
 * page sets the component's height from noteHeight() and shownEntries() before painting; whatever
 * does not fit that height is clipped. Pressing showEarlierButton sets expanded and asks for a new
 * layout through onLayoutChanged.
 */
#include "ui/settings/WhatsNew.h"

#include "platform/OutsideBytes.h"
#include "platform/ThreadRules.h"
#include "services/VersionAndFolders.h"
#include "ui/settings/PageTexts.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <cmath>

namespace vesperine::settings
{

namespace
{
const juce::String whatsNewTitle = juce::String::fromUTF8 ("What\xe2\x80\x99s new");

constexpr int margin = 18;
constexpr int tagColumnWidth = 84;
constexpr int columnGap = 16;
// With the two margins of 18 this makes the 136 that UpdatesPage::getExtraHeight() takes off the
// width; noteGap below is its 22 between notes.
constexpr int measureInset = 100; // the tag column, its gap
constexpr int paragraphGap = 6;
constexpr int versionLabelHeight = 16;
constexpr int noteGap = 22;

int heightOf (const juce::TextLayout& layout)
{
    // Rounded up, so that a layout 31.2 pixels high gets 32 and drawClipped() does not cut into
    // its last line.
    return (int) std::ceil (layout.getHeight());
}

/** Draws a layout at the top of an area, clipped to the area's height. */
void drawClipped (juce::Graphics& g, const juce::TextLayout& layout, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    // The rectangle is at least as tall as the layout, so text that does not fit keeps its place
    // and loses its lower part to the clip.
    layout.draw (g, area.toFloat().withHeight (juce::jmax (layout.getHeight(), (float) area.getHeight())));
}
} // namespace

// Types are compared exactly, case included; an unknown or empty one falls through to "Improved".
NoteTag noteTagFor (const juce::String& type)
{
    if (type == "breaking")
        return { "Heads up", palette::warn, palette::warnTint };

    if (type == "feature")
        return { "New", palette::accentHover, palette::accentTint };

    if (type == "fix")
        return { "Fixed", palette::good, palette::goodTint };

    return { "Improved", palette::textMuted, palette::hover };
}

// With 0.6.0 running, 0.7.0 gives "Not installed yet", 0.6.0 gives "Your version", and 0.5.0 gives
// an empty text, for which layoutVersionLabel() adds nothing after the version.
juce::String installedText (const juce::String& version)
{
    const auto order = wendmoor::compareVersions (version, wendmoor::currentVersion());
    return order > 0 ? "Not installed yet" : order == 0 ? "Your version"
                                                        : "";
}

//==============================================================================
WhatsNew::WhatsNew() : fonts (VesperineFonts::shared())
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    setKind (showEarlierButton, "secondary");
    // Sets the flag and asks for a layout; the page's getExtraHeight() then measures all entries
    // and hides the button.
    showEarlierButton.onClick = [this] {
        expanded = true;

        if (onLayoutChanged != nullptr)
            onLayoutChanged();
    };
    addChildComponent (showEarlierButton);
}

WhatsNew::~WhatsNew() = default;

std::vector<WhatsNew::Entry> WhatsNew::readChangelog (const juce::String& changelogText)
{
    std::vector<Entry> read;
    const auto document = parseOutsideJson (changelogText);
    // Points into document, which must therefore live until the loop ends.
    const auto* versions = document["versions"].getArray();

    if (versions == nullptr)
        return read;

    for (const auto& version : *versions)
    {
        const auto* notes = version["notes"].getArray();

        // Skipped before the date is looked at, so a version without notes neither opens an entry
        // nor splits two neighbours of the same date.
        if (notes == nullptr || notes->isEmpty())
            continue;

        const auto date = version["date"].toString();

        // Only neighbouring versions with the same date share an entry, as nothing is sorted here.
        // Versions dated A, A and B with 2, 1 and 3 notes give two entries of 3 notes each. Each
        // note carries its own version, since one entry can mix several.
        if (read.empty() || read.back().date != date)
            read.push_back ({ date, {} });

        for (const auto& note : *notes)
            read.back().notes.push_back ({ note["type"].toString(), note["title"].toString(), note["body"].toString(),
                                           version["version"].toString() });
    }

    return read;
}

//==============================================================================
juce::TextLayout WhatsNew::layoutText (const juce::String& text, juce::Font font, juce::Colour colour, int width,
                                       float lineSpacing) const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (lineSpacing);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    // A narrow view can bring in a width of zero or less, which is raised to 1 before wrapping.
    layout.createLayout (attributed, (float) juce::jmax (width, 1));
    return layout;
}

juce::TextLayout WhatsNew::layoutTitle (const Note& note, int width) const
{
    return layoutText (note.title, fonts->font (13.5f, 600), palette::text, width, 2.0f);
}

juce::TextLayout WhatsNew::layoutParagraph (const juce::String& paragraph, int width) const
{
    return layoutText (paragraph, fonts->font (12.5f, 400), palette::textMuted, width, 3.0f);
}

juce::TextLayout WhatsNew::layoutVersionLabel (const Note& note, int width) const
{
    juce::AttributedString label;
    label.setJustification (juce::Justification::topLeft);
    label.setWordWrap (juce::AttributedString::byWord);

    if (note.version.isNotEmpty())
        label.append (note.version, fonts->font (11.0f, 400), palette::textDim);

    const auto installed = installedText (note.version);

    if (installed.isNotEmpty())
        label.append (palette::separator + installed, fonts->font (11.5f, 400),
                      wendmoor::compareVersions (note.version, wendmoor::currentVersion()) > 0 ? palette::accentHover
                                                                                               : palette::textDim);

    juce::TextLayout layout;

    // An empty label leaves the layout without lines, which paint() tests through getNumLines()
    // before drawing.
    if (label.getText().isNotEmpty())
        layout.createLayout (label, (float) juce::jmax (width, 1));

    return layout;
}

size_t WhatsNew::shownEntries() const
{
    return expanded ? entries.size() : std::min<size_t> (entries.size(), 2);
}

int WhatsNew::noteHeight (const Note& note, int textWidth) const
{
    // A title of 18 pixels and one paragraph of 32 give 18 + 6 + 32 + 6 + 16 = 78. The final gap
    // and version label are counted even when the label is empty. paint() steps through the same
    // parts in the same order.
    auto height = note.title.isEmpty() ? 0 : heightOf (layoutTitle (note, textWidth));

    for (const auto& paragraph : splitBody (note.body))
        height += paragraphGap + (paragraph.isEmpty() ? 0 : heightOf (layoutParagraph (paragraph, textWidth)));

    return std::max (height + paragraphGap + versionLabelHeight, 20);
}

//==============================================================================
void WhatsNew::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // The 16 is the inset above the title, which no band accounts for.
    auto remaining = std::max (getHeight() - 16, 0);

    // Every band takes what it needs, or what is left of the view.
    const auto take = [&remaining] (int wanted) {
        const auto taken = std::min (std::max (wanted, 0), remaining);
        remaining -= taken;
        return taken;
    };

    g.setColour (palette::raised);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto contentWidth = std::max (w - 36, 0);
    const auto titleHeight = take (20);
    g.setColour (palette::text);
    g.setFont (fonts->font (13.0f, 600));
    g.drawText (whatsNewTitle, juce::Rectangle<int> (margin, 16, contentWidth, titleHeight),
                juce::Justification::centredLeft, false);
    auto y = 16 + titleHeight;

    if (entries.empty())
    {
        const auto band = take (24);
        g.setColour (palette::textDim);
        g.setFont (fonts->font (12.5f, 400));
        g.drawText ("No release notes yet.", juce::Rectangle<int> (margin, y + 4, contentWidth, band >= 5 ? band - 4 : 0),
                    juce::Justification::centredLeft, false);
        y += band;
    }

    const auto tagWidth = std::min (tagColumnWidth, contentWidth);
    const auto gap = std::min (columnGap, contentWidth - tagWidth);
    const auto textX = margin + tagWidth + gap;
    const auto textColumn = contentWidth - tagWidth - gap;
    // Uses the plain difference rather than the clamped textColumn, to agree with
    // getExtraHeight(): at 600 wide both are 464, at 60 wide this is -76 and textColumn 0.
    const auto measureWidth = contentWidth - measureInset;

    for (size_t e = 0; e < shownEntries(); ++e)
    {
        const auto& entry = entries[e];
        const auto above = take (28);
        const auto band = take (26);

        g.setColour (palette::text);
        g.setFont (fonts->font (15.0f, 600));
        g.drawText (releaseDateText (entry.date),
                    juce::Rectangle<int> (margin, y + above, contentWidth, std::max (band - 8, 0)),
                    juce::Justification::centredLeft, false);

        if (band > 0)
        {
            g.setColour (palette::outline);
            g.fillRect (margin, y + above + band - 1, contentWidth, 1);
        }

        y += above + band;
        y += take (16);

        for (size_t n = 0; n < entry.notes.size(); ++n)
        {
            const auto& note = entry.notes[n];

            if (n > 0)
                y += take (noteGap);

            // The whole note is reserved at once and left counts down inside it, so a note that
            // meets the bottom edge loses its last lines first, and y still moves by exactly what
            // was taken.
            const auto blockHeight = take (noteHeight (note, measureWidth));
            auto left = blockHeight;

            const auto tag = noteTagFor (note.type);
            const auto tagFont = fonts->font (11.0f, 500);
            const juce::Rectangle<float> pill ((float) margin, (float) y, textWidth (tagFont, tag.text) + 18.0f,
                                               (float) std::min (20, blockHeight));

            if (! pill.isEmpty())
            {
                g.setColour (tag.fill);
                g.fillRoundedRectangle (pill, 10.0f);
                g.setColour (tag.textColour);
                g.setFont (tagFont);
                g.drawText (tag.text, pill, juce::Justification::centred, false);
            }

            auto textY = y;
            // Draws at textY and moves it on, so the calls must keep the order of noteHeight():
            // the title, a gap and a layout for each paragraph, then a gap and the version label.
            const auto place = [&] (const juce::TextLayout& layout, int height) {
                const auto shown = std::min (height, left);
                drawClipped (g, layout, { textX, textY, textColumn, shown });
                textY += shown;
                left -= shown;
            };
            const auto skip = [&] (int wanted) {
                const auto skipped = std::min (wanted, left);
                textY += skipped;
                left -= skipped;
            };

            if (note.title.isNotEmpty())
            {
                const auto title = layoutTitle (note, measureWidth);
                place (title, heightOf (title));
            }

            for (const auto& paragraph : splitBody (note.body))
            {
                skip (paragraphGap);
                const auto layout = layoutParagraph (paragraph, measureWidth);
                place (layout, heightOf (layout));
            }

            skip (paragraphGap);
            const auto label = layoutVersionLabel (note, textColumn);

            if (label.getNumLines() > 0)
                drawClipped (g, label, { textX, textY, textColumn, std::min (versionLabelHeight, left) });

            y += blockHeight;
        }
    }
}

} // namespace vesperine::settings
