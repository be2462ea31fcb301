#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** Starts a program that is meant to outlive this process, such as an
    installer: the program named by the first argument (a full path) is run
    directly, with all the arguments as its argument vector and no shell in
    between, so no text in them is ever read as a command.

    The program runs in a session of its own and is not this process's child:
    nothing here waits for it, and the system reaps it when it ends. It
    inherits standard input, output and error and no other descriptor, with
    default signal handling. Returns true once the program has started, false
    when it could not be started (no such file, not executable, out of
    processes).
*/
bool startDetachedProcess (const juce::StringArray& arguments);

/** Adds the owner's execute permission to a file, leaving its other
    permissions as they are. Returns false when the file's mode cannot be read
    or changed.
*/
bool allowOwnerToExecute (const juce::File& file);

} // namespace vesperine::platform
