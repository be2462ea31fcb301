/*
 * Ties the crash reporter's lifetime to the product configuration, with one atomic flag recording
 * whether it runs.
 */
#include "app/CrashReporting.h"

#include "app/CrashReporter.h"
#include "app/CrashScrubber.h"
#include "services/CrashConsent.h"
#include "services/VersionAndFolders.h"

namespace vesperine
{

std::atomic<bool> crashReportingActive { false };

void startCrashReporting (const ProductConfig& config)
{
    if (config.crashReportDsn.isEmpty() || crashReportingActive.load())
        return;

    crashReportsAllowed();
    // Must be set before crash::init, whose worker may call the hooks at once and reads it without
    // a lock.
    CrashScrubber::homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    crash::Options options;
    options.dsn = config.crashReportDsn;
    options.release = config.id + "@" + config.version;
    options.environment = "production";
    options.databasePath = wendmoor::appDataFolder (config).getChildFile ("Crash reports");
    options.beforeSend = CrashScrubber::beforeSend;
    options.onCrash = CrashScrubber::onCrash;

    crashReportingActive.store (crash::init (options));
}

void stopCrashReporting()
{
    // The exchange lets just one of several concurrent callers reach close; the others see false.
    if (crashReportingActive.exchange (false))
        crash::close();
}

} // namespace vesperine
