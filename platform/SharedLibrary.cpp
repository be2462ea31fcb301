#include "platform/SharedLibrary.h"

#include <atomic>
#include <dlfcn.h>

namespace vesperine::platform
{

namespace
{
std::atomic<juce::int64> openCount { 0 };

#if defined(__SANITIZE_ADDRESS__)
#define VESPERINE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESPERINE_LEAK_CHECKED 1
#endif
#endif

// Under AddressSanitizer a library stays loaded after its last close. Its leak
// check runs at exit: it can name the library of a leak's frames (which is what
// a suppression matches) only while that library is mapped, and it counts the
// library's globals as roots only then, as they are while the library is in use.
#if defined(VESPERINE_LEAK_CHECKED)
constexpr int extraOpenFlags = RTLD_NODELETE;
#else
constexpr int extraOpenFlags = 0;
#endif
} // namespace

void* openSharedLibrary (const juce::File& file, juce::String& error)
{
    // dlerror() is per thread: clear an old message so that ours is the one read.
    dlerror();
    auto* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | extraOpenFlags);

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
