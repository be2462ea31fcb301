#include "services/CrashConsent.h"

#include "services/VersionAndFolders.h"

namespace vesperine
{

std::atomic<int> crashReportsConsent { -1 };

static_assert (std::atomic<int>::is_always_lock_free, "the crash handler reads the consent");

bool crashReportsAllowed()
{
    if (const auto cached = crashReportsConsent.load(); cached >= 0)
        return cached != 0;

    const auto file = wendmoor::privacyFile();
    const auto parsed = juce::JSON::parse (file.existsAsFile() ? file.loadFileAsString() : juce::String());
    auto allowed = true;

    if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty ("crashReports"))
        allowed = (bool) object->getProperty ("crashReports");

    crashReportsConsent.store (allowed ? 1 : 0);
    return allowed;
}

} // namespace vesperine
