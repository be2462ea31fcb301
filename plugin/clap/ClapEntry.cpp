/*
 * Exports the symbol a host looks up after loading the library, and leads it from there to the
 * factory and a new adapter. Init and deinit calls are counted under entryLock, and the count
 * alone decides when the message loop stops.
 */
#include "plugin/clap/ClapAdapter.h"
#include "plugin/clap/ClapMessageLoop.h"

#include <cstring>
#include <mutex>

namespace vesperine::clap
{
namespace
{
std::mutex entryLock;
int entryUsers = 0;

uint32_t pluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor() : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp (id, descriptor().id) != 0
        || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    // Ownership passes to the host here: the destroy entry of the returned table deletes the
    // adapter.
    return (new Adapter (host))->table();
}

const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

// Hosts may initialise the entry more than once; the framework's message
// loop ends with the last deinit (every instance must be destroyed by then).
bool entryInit (const char*)
{
    const std::lock_guard<std::mutex> guard (entryLock);
    ++entryUsers;
    return true;
}

void entryDeinit()
{
    const std::lock_guard<std::mutex> guard (entryLock);

    // After two inits the first deinit leaves 1 and the second stops the loop; a surplus deinit
    // finds 0 and does nothing.
    if (entryUsers > 0 && --entryUsers == 0)
        MessageLoop::stop();
}

const void* entryFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace
} // namespace vesperine::clap

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry {
    CLAP_VERSION,
    vesperine::clap::entryInit,
    vesperine::clap::entryDeinit,
    vesperine::clap::entryFactory,
};
