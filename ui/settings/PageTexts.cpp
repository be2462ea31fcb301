/*
 * Turns release notes, dates and check times into the strings shown to the user. These are pure
 * functions with no shared state: the present moment is passed in as now, and times are read in
 * the local zone. lastCheckedNote picks which time counts and has lastCheckText word it.
 */
#include "ui/settings/PageTexts.h"

#include <algorithm>

namespace vesperine::settings
{

namespace
{
bool isListItem (const juce::String& line)
{
    return line.startsWith ("- ") || line.startsWith ("* ");
}

bool sameDay (const juce::Time& a, const juce::Time& b)
{
    return a.getYear() == b.getYear() && a.getMonth() == b.getMonth() && a.getDayOfMonth() == b.getDayOfMonth();
}
} // namespace

juce::StringArray splitBody (const juce::String& body)
{
    juce::StringArray blocks;
    // Dropping carriage returns first lets a "\r\n\r\n" gap match the "\n\n" search below.
    const auto text = body.removeCharacters ("\r");
    int start = 0;

    while (start <= text.length())
    {
        auto end = text.indexOf (start, "\n\n");

        // The last paragraph has no blank line after it, so it runs to the end; start then passes
        // the length and the loop stops.
        if (end < 0)
            end = text.length();

        juce::StringArray lines;
        lines.addTokens (text.substring (start, end), "\n", {});
        lines.trim();
        lines.removeEmptyStrings();

        if (! lines.isEmpty())
        {
            // lines must not be empty here, since all_of is true for an empty range.
            const auto allItems = std::all_of (lines.begin(), lines.end(), isListItem);

            if (allItems)
                for (auto& line : lines)
                    blocks.add (juce::String::fromUTF8 ("\xe2\x80\xa2  ") + line.substring (2).trim());
            else
                blocks.add (lines.joinIntoString (" "));
        }

        start = end + 2;
    }

    return blocks;
}

juce::String releaseDateText (const juce::String& date)
{
    juce::StringArray parts;
    parts.addTokens (date, "-", {});

    if (parts.size() != 3)
        return date;

    const auto month = parts[1].getIntValue();

    if (month < 1 || month > 12)
        return date;

    const auto day = parts[2].getIntValue();
    // juce::Time counts months from 0. The day shown comes from the text, not from this time, so
    // "2026-04-31" gives "31 May 2026".
    const juce::Time noon (parts[0].getIntValue(), month - 1, day, 12, 0, 0, 0, true);
    return juce::String (day) + " " + noon.getMonthName (false) + " " + parts[0];
}

juce::String lastCheckText (double lastCheckMs, juce::Time now)
{
    const juce::Time when ((juce::int64) lastCheckMs);
    const auto clock = juce::String (when.getHours()).paddedLeft ('0', 2) + ":"
                     + juce::String (when.getMinutes()).paddedLeft ('0', 2);

    if (sameDay (when, now))
        return "Today, " + clock;

    // Calendar days are compared, not elapsed hours: at 00:30, a check made at 23:59 is already
    // "Yesterday".
    if (sameDay (when, now - juce::RelativeTime::milliseconds (86400000)))
        return "Yesterday, " + clock;

    return juce::String (when.getDayOfMonth()) + " " + when.getMonthName (true) + " " + juce::String (when.getYear()).paddedLeft ('0', 4)
         + ", " + clock;
}

juce::String lastCheckedNote (double lastCheckMs, double lastUnansweredMs, juce::Time now)
{
    // A check that went unanswered is the last one made, whatever an earlier
    // one found: its time stands, and the note says that it had no answer.
    if (lastUnansweredMs > 0)
        return lastCheckText (lastUnansweredMs, now) + ", no answer";

    return lastCheckMs > 0 ? lastCheckText (lastCheckMs, now) : juce::String ("Not yet");
}

} // namespace vesperine::settings
