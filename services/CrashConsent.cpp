/*
 * Keeps the crash-report choice in one atomic, filled from the privacy file on first use and
 * answered from memory afterwards.
 */
#include "services/CrashConsent.h"

#include "platform/OutsideBytes.h"
#include "services/VersionAndFolders.h"

namespace vesperine
{

std::atomic<int> crashReportsConsent { -1 };

// An atomic built on a lock could hang the handler if the crashed thread held that lock.
static_assert (std::atomic<int>::is_always_lock_free, "the crash handler reads the consent");

bool crashReportsAllowed()
{
    if (const auto cached = crashReportsConsent.load(); cached >= 0)
        return cached != 0;

    const auto file = wendmoor::privacyFile();
    const auto allowed = readCrashConsent (readOutsideTextFile (file, 64 * 1024));
    crashReportsConsent.store (allowed ? 1 : 0);
    return allowed;
}

bool readCrashConsent (const juce::String& privacyText)
{
    const auto parsed = parseOutsideJson (privacyText);

    // JSON whose top level is not an object gives a null pointer here and falls through to
    // consent.
    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty ("crashReports"))
        return (bool) object->getProperty ("crashReports");

    return true;
}

} // namespace vesperine
