/*
 * Ties this process's life to its parent's through a wait on a handle, with polling as the
 * fallback.
 */
#include "platform/ParentWatch.h"

#include "platform/AlternateSignalStack.h"
#include "platform/SpawnedProcess.h"

#include <thread>
#include <unistd.h>

namespace vesperine::platform
{

void endWhenParentEnds()
{
    const auto parent = ::getppid();
    const auto handle = openProcessHandle ((int) parent);

    // A parent gone before the open could leave the handle on a stranger that reused its id.
    if (::getppid() != parent)
        ::_exit (0);

    std::thread ([parent, handle] {
        ensureAlternateSignalStack();

        if (handle >= 0 && waitForProcessHandle (handle, -1))
            ::_exit (0);

        while (::getppid() == parent)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        ::_exit (0);
    }).detach();
}

} // namespace vesperine::platform
