#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vesperine
{

/** The user's crash-report choice for this process: -1 not read yet, 0
    refused, 1 given. crashReportsAllowed() fills it from "privacy.json"; the
    privacy page's switch stores into it directly, so a change applies to the
    very next report. Lock-free, so the crash handler may read it.
*/
extern std::atomic<int> crashReportsConsent;

/** Whether crash reports may be sent. Reads "privacy.json" once per process
    and caches the answer: its "crashReports" taken as a truth value (false, 0
    and null refuse); a missing, empty or malformed file, or one without that
    key, gives consent.
*/
bool crashReportsAllowed();

/** The choice that a "privacy.json" text holds (see crashReportsAllowed). */
bool readCrashConsent (const juce::String& privacyText);

} // namespace vesperine
