#pragma once

#include <juce_core/juce_core.h>

namespace wendmoor
{

/** The files of the update checker: the service's feed and release notes,
    the downloaded installer's folder, and "updates.json", the three values the
    checker keeps between runs.
*/
namespace updateFiles
{
/** The feed that names the newest version, below a feed base. */
inline constexpr const char* feedName = "latest-linux.json";

/** The release notes document, below the same base. */
inline constexpr const char* changelogName = "changelog.json";

/** The checker's state file, in the data folder itself. */
inline constexpr const char* stateFileName = "updates.json";

/** The folder in the data folder that holds only the downloaded installer. */
inline constexpr const char* downloadFolderName = "Updates";

/** The ending of the installer's name while it downloads. */
inline constexpr const char* partialSuffix = ".part";
} // namespace updateFiles

/** What "updates.json" holds; the defaults are what a missing, unreadable or
    malformed file gives.
*/
struct UpdateState
{
    bool automatic = true; ///< daily automatic checks are on
    double lastCheck = 0;  ///< last successful feed read, ms since 1970 UTC; 0: never
    juce::String latest;   ///< the version the feed named at that read
};

/** Reads the state file; any text that does not parse to a JSON object gives
    the defaults, and a missing key its default.
*/
UpdateState loadUpdateState (const juce::File& file);

/** Replaces the state file with one JSON object ("automatic", "lastCheck",
    "latest", in this order; two-space indent, CR LF line breaks, UTF-8
    without a byte-order mark), creating its folder. Returns false when it
    could not be written.
*/
bool saveUpdateState (const juce::File& file, const UpdateState& state);

/** True when a parsed JSON value is an object. (The framework's isObject()
    is also true for arrays.)
*/
bool isJsonObject (const juce::var& value);

/** The installer's local (and download) name for the feed's "file": the text
    made a legal file name. Empty when nothing usable is left ("", "." or
    ".."), so that the installer always lies directly inside its folder.
*/
juce::String installerFileName (const juce::String& feedFile);

/** The feed's "size" in bytes; 0 (as when none is given) unless it is a
    whole number from 0 to 2^53 (a number past the 64-bit range cannot be
    converted at all).
*/
juce::int64 installerSize (const juce::var& feedSize);

} // namespace wendmoor
