/*
 * Turns the standard folders and VST_PATH into one search path, standard folders first.
 * getVst2SearchFolders reads the environment and the home folder, then joins the entries with
 * colons again, because buildVst2SearchFolders takes them as one text and splits it itself.
 */
#include "platform/Vst2SearchFolders.h"

#include "platform/OutsideBytes.h"

#include <cstdlib>
#include <cstring>

namespace vesperine::platform
{

juce::StringArray buildVst2SearchFolders (const juce::String& homeFolder,
                                          const juce::String& vstPath,
                                          const std::function<bool (const juce::String&)>& isFolder)
{
    juce::StringArray candidates;

    if (homeFolder.startsWithChar ('/'))
    {
        // A home of "/" trims to nothing and so gives "/.vst", not "//.vst".
        const auto home = homeFolder.trimCharactersAtEnd ("/");
        candidates.add (home + "/.vst");
        candidates.add (home + "/.lxvst");
    }

    candidates.addArray ({ "/usr/local/lib/vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst" });

    juce::StringArray folders;

    for (auto& candidate : candidates)
        if (isFolder (candidate))
            folders.add (candidate);

    for (auto entry : juce::StringArray::fromTokens (vstPath, ":", {}))
    {
        // Tested before isFolder, so that it is asked about absolute paths only: of "/a::b:/c",
        // just "/a" and "/c" get that far.
        if (entry.isEmpty() || ! entry.startsWithChar ('/') || entry.getNumBytesAsUTF8() > maxVstPathEntryBytes)
            continue;

        // A repeated "/usr/lib/vst" is dropped here, but "/usr/lib/vst/" differs as text and is
        // kept.
        if (isFolder (entry) && ! folders.contains (entry, false))
            folders.add (entry);
    }

    return folders;
}

juce::FileSearchPath getVst2SearchFolders()
{
    // Taken from the environment as bytes: entries that are not UTF-8 (or are
    // longer than any path) are left out before they become strings.
    const auto* vstPath = std::getenv ("VST_PATH");
    const auto entries = vstPath != nullptr ? splitOutsideList (vstPath, std::strlen (vstPath), ':', maxVstPathEntryBytes)
                                            : juce::StringArray();
    const auto folders = buildVst2SearchFolders (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(),
        entries.joinIntoString (":"),
        [] (const juce::String& path) { return juce::File (path).isDirectory(); });

    juce::FileSearchPath result;

    for (auto& folder : folders)
        result.add (juce::File (folder));

    return result;
}

} // namespace vesperine::platform
