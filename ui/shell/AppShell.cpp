/*
 * Points a global at the newest shell; an older shell's destructor leaves that pointer alone.
 */
#include "ui/shell/AppShell.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

AppShell* appShell = nullptr;

AppShell::AppShell()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    appShell = this;
}

AppShell::~AppShell()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (appShell == this)
        appShell = nullptr;
}

} // namespace vesperine
