#include "ui/shell/AppShell.h"

namespace vesperine
{

AppShell* appShell = nullptr;

AppShell::AppShell()
{
    appShell = this;
}

AppShell::~AppShell()
{
    if (appShell == this)
        appShell = nullptr;
}

} // namespace vesperine
