#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::settings
{

/** Turns a release note's body into the blocks it is shown as. Paragraphs are
    separated by a blank line; each line is trimmed and empty lines dropped. A
    paragraph whose every line starts with "- " or "* " is a list: each line
    gives its own block, "•  " and the item. Any other paragraph gives one
    block, its lines joined with single spaces.
*/
juce::StringArray splitBody (const juce::String& body);

/** A release date "year-month-day" as "14 October 2026": the day without
    leading zeros, the English month name and the year as written. The month is
    the calendar's for that day at 12:00 local time, so a day past the end of
    its month names the next month. Any text that is not three parts joined by
    "-" with a month from 1 to 12 is returned unchanged.
*/
juce::String releaseDateText (const juce::String& date);

/** When the last check ran, in local time, as seen at the moment now:
    "Today, 09:05", "Yesterday, 23:59", or else "3 Mar 2025, 09:05".
*/
juce::String lastCheckText (double lastCheckMs, juce::Time now);

/** The "Last checked" row's note: the time of a last check that had no
    answer followed by ", no answer"; else the time of the last answered
    check; else "Not yet".
*/
juce::String lastCheckedNote (double lastCheckMs, double lastUnansweredMs, juce::Time now);

} // namespace vesperine::settings
