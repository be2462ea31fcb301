#pragma once

#include "product/ProductConfig.h"

namespace wendmoor
{

/** Where the per-user files live, which version runs, and how two version
    texts compare. None of these touches a file or creates a folder: writers
    create the folders they need.
*/

/** The user's application-data folder, then "Wendmoor", then the product's
    name from the configuration (~/.config/Wendmoor/Vesperine).
*/
juce::File appDataFolder (const vesperine::ProductConfig& config);
juce::File appDataFolder();

/** "privacy.json" in ~/.config/Wendmoor/Vesperine. The product folder is a
    fixed name here: it does not follow the configured product name.
*/
juce::File privacyFile();

/** The configured version, or "0.0.0" when the configuration holds none. */
juce::String currentVersion (const vesperine::ProductConfig& config);
juce::String currentVersion();

/** Compares two version texts: -1 when a is older than b, 0 when they count as
    equal, 1 when a is newer.

    Everything from the first "-" is ignored (1.2.0-beta counts as 1.2.0); the
    rest is split at each "." and compared field by field as integers, a
    missing or non-numeric field counting 0. So 1.10 is newer than 1.9, and
    1.2 equals 1.2.0.
*/
int compareVersions (const juce::String& a, const juce::String& b);

} // namespace wendmoor
