/*
 * Opens JACK's client library at run time and passes one empty callback to its two message
 * setters, on every call.
 */
#include "platform/JackLibrary.h"

#include "platform/ThreadRules.h"

#include <dlfcn.h>

namespace vesperine::platform
{

namespace
{
using MessageHandler = void (*) (const char*);
using SetHandler = void (*) (MessageHandler);

void ignoreMessage (const char*) {}
} // namespace

bool quietJackLibrary()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The names the framework opens, so that both share one loaded library.
    static void* const library = [] {
        auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        return handle != nullptr ? handle : dlopen ("libjack.so", RTLD_LAZY);
    }();

    // A failed load is kept too, so later calls return false without retrying.
    if (library == nullptr)
        return false;

    for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* set = reinterpret_cast<SetHandler> (dlsym (library, name)))
            set (ignoreMessage);

    // True even if a setter was missing and skipped.
    return true;
}

} // namespace vesperine::platform
