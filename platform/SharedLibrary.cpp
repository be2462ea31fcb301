#include "platform/SharedLibrary.h"

#include <atomic>
#include <dlfcn.h>

namespace vesperine::platform
{

namespace
{
std::atomic<juce::int64> openCount { 0 };
}

void* openSharedLibrary (const juce::File& file, juce::String& error)
{
    // dlerror() is per thread: clear an old message so that ours is the one read.
    dlerror();
    auto* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const auto* reason = dlerror();
        error = "Linux couldn't load " + file.getFileName() + "."
              + (reason != nullptr ? " " + juce::String::fromUTF8 (reason) : juce::String());
        return nullptr;
    }

    ++openCount;
    return handle;
}

void* findLibrarySymbol (void* library, const char* name)
{
    return library != nullptr ? dlsym (library, name) : nullptr;
}

void closeSharedLibrary (void* library)
{
    if (library != nullptr)
        dlclose (library);
}

juce::int64 getSharedLibraryOpenCount()
{
    return openCount.load();
}

} // namespace vesperine::platform
