#include "standalone/ProgramRun.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

TEST (EndToEnd, Placeholder)
{
    PrivateXServer server;
    XScreen screen { server.displayName() };
    std::cerr << "display " << server.displayName() << " open " << screen.isOpen() << "\n";
}

} // namespace vesperine::test
