#pragma once

namespace vesperine::platform
{

/** Ends this process at once (exit code 0, no clean-up) when its parent
    process ends, from a detached thread that lives as long as the process.

    The parent is opened with pidfd_open (getppid()); getppid() is read again
    afterwards, so a parent that ended in between is seen and ends this
    process at once. Where pidfd_open is not available the thread checks
    getppid() for a change every 100 ms instead.

    Only for programs: the thread runs code of this module until the process
    exits, so a loadable module must never start it.
*/
void endWhenParentEnds();

} // namespace vesperine::platform
