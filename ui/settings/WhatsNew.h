#pragma once

#include "ui/controls/VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine::settings
{

/** The "What’s new" block at the foot of the Updates page: the release notes
    grouped by release date, newest first. Under each date heading, every
    change with a coloured type tag, its title, its body paragraphs and a small
    version label that says whether the change is in the running version or
    not installed yet. Until the user presses "Show earlier changes" it shows
    only the two newest groups.

    The Updates page fills entries from the changelog text, sizes the view and
    places its button; the view paints itself and nothing below its bottom
    edge, however short it is. Message thread only.
*/
class WhatsNew final : public juce::Component
{
public:
    /** One change. */
    struct Note
    {
        juce::String type, title, body, version;
    };

    /** The changes released on one date. */
    struct Entry
    {
        juce::String date;
        std::vector<Note> notes;
    };

    WhatsNew();
    ~WhatsNew() override;

    void paint (juce::Graphics&) override;

    /** The height of one note's block for a text width: its title, each body
        paragraph with a gap of 6 above it, and 22 for the version label; at
        least 20.
    */
    int noteHeight (const Note& note, int textWidth) const;

    /** How many entries are shown: all when expanded, else the first two. */
    size_t shownEntries() const;

    /** Reads a changelog document ("versions", each with "version", "date"
        and "notes" of "type", "title" and "body") into date groups in document
        order. A version without notes is skipped; consecutive versions of the
        same date share one group, each note keeping its own version. Text that
        is not JSON, or has no "versions" array, gives no groups.
    */
    static std::vector<Entry> readChangelog (const juce::String& changelogText);

    //==============================================================================
    std::function<void()> onLayoutChanged; ///< set by the page: the view's content height changed
    juce::TextButton showEarlierButton { "Show earlier changes" };
    juce::String source;        ///< the changelog text last parsed
    std::vector<Entry> entries; ///< release-note groups, in document order
    bool expanded = false;      ///< false: only the first two entries are shown

    std::shared_ptr<VesperineFonts> fonts;

private:
    juce::TextLayout layoutText (const juce::String& text, juce::Font font, juce::Colour colour, int width,
                                 float lineSpacing) const;
    juce::TextLayout layoutTitle (const Note& note, int width) const;
    juce::TextLayout layoutParagraph (const juce::String& paragraph, int width) const;
    juce::TextLayout layoutVersionLabel (const Note& note, int width) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNew)
};

/** A release note type's tag: its text, text colour and fill. "breaking",
    "feature" and "fix" have their own; anything else reads "Improved".
*/
struct NoteTag
{
    juce::String text;
    juce::Colour textColour, fill;
};

NoteTag noteTagFor (const juce::String& type);

/** What a note's version label adds after its version: "Not installed yet"
    for a version newer than the running one, "Your version" for the running
    one, nothing for an older one.
*/
juce::String installedText (const juce::String& version);

} // namespace vesperine::settings
