#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesperine::platform
{

/** The folders searched for VST2 plug-ins: the standard Linux VST2 folders that
    exist (~/.vst, ~/.lxvst, /usr/local/lib/vst, /usr/lib/vst, /usr/local/lib/lxvst,
    /usr/lib/lxvst), then each entry of the colon-separated VST_PATH variable that
    is UTF-8, absolute, no longer than a path can be, names an existing folder and
    is not listed yet (paths compared exactly).
*/
juce::FileSearchPath getVst2SearchFolders();

/** The longest VST_PATH entry taken, in bytes (the system's longest path). */
inline constexpr size_t maxVstPathEntryBytes = 4096;

/** The rule behind getVst2SearchFolders(), with the home folder, the VST_PATH text
    and the folder test given, so that it can be checked without touching the system.
*/
juce::StringArray buildVst2SearchFolders (const juce::String& homeFolder,
                                          const juce::String& vstPath,
                                          const std::function<bool (const juce::String&)>& isFolder);

} // namespace vesperine::platform
