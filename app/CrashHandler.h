#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::crash
{

/** The report file's first line; a file that does not begin with it is not
    a crash report of ours.
*/
constexpr const char* reportMagic = "vesperine-crash-report 1";

/** Installs the process's crash handlers (see crash::init). Everything the
    handler needs is prepared here: the report's path (and the ".part" path it
    is written to first), the report's header lines (written as given, after
    the magic line), an alternate stack for the calling thread, and the stack
    walker. Returns false when the paths are too long or a handler could not
    be installed (then none stays installed).
*/
bool installCrashHandler (const juce::File& reportFile, const juce::String& headerLines);

/** Puts back the handlers that were there before, where ours is still the
    one installed.
*/
void uninstallCrashHandler();

} // namespace vesperine::crash
