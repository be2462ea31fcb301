/*
 * Tries the base folders in order, the runtime directory first and /tmp last, and returns the
 * first new folder that mkdtemp can make. A base that is relative, missing or holds a blank is
 * passed over, and a failure in one moves on to the next.
 */
#include "platform/PrivateFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vesperine::platform
{

namespace
{
bool isUsableBase (const juce::String& path)
{
    return path.startsWithChar ('/') && ! path.containsAnyOf (" \t\n")
        && juce::File (path).isDirectory();
}

juce::File makeIn (const juce::String& base, const juce::String& prefix)
{
    // mkdtemp writes its random characters over the six X's in place, so the pattern must be a
    // writable copy.
    auto pattern = (base.trimCharactersAtEnd ("/") + "/" + prefix + "XXXXXX").toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    // mkdtemp already gives 0700; set it outright so that no umask or
    // inherited default can loosen it.
    ::chmod (pattern.c_str(), S_IRWXU);
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}
} // namespace

juce::File createPrivateFolder (const juce::String& prefix)
{
    juce::StringArray bases;

    if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"))
        bases.add (juce::String::fromUTF8 (runtime));

    bases.add (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
    bases.add ("/tmp");

    for (auto& base : bases)
    {
        if (! isUsableBase (base))
            continue;

        const auto folder = makeIn (base, prefix);

        if (folder.isDirectory())
            return folder;
    }

    return {};
}

void removePrivateFolder (const juce::File& folder)
{
    // The default File that createPrivateFolder returns on failure is ignored here.
    if (folder != juce::File() && folder.isDirectory())
        folder.deleteRecursively();
}

} // namespace vesperine::platform
