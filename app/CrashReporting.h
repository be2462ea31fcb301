#pragma once

#include "product/ProductConfig.h"

#include <atomic>

namespace vesperine
{

/** True while crash reporting runs in this process. */
extern std::atomic<bool> crashReportingActive;

/** Starts crash reporting for the standalone program, before anything else
    of its start-up. Nothing happens when the configuration names no
    crash-report address or reporting already runs.

    The consent is read (and cached) first, but does not decide whether
    reporting starts: the hooks decide event by event, so that the privacy
    switch applies without a restart. Reports wait in "Crash reports" in the
    per-user data folder.
*/
void startCrashReporting (const ProductConfig& config = productConfig());

/** Stops crash reporting when it runs. */
void stopCrashReporting();

} // namespace vesperine
