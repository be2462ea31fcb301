#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** Loads a shared library (dlopen with RTLD_NOW | RTLD_LOCAL; under AddressSanitizer
    also RTLD_NODELETE, see the source). Returns its handle,
    or null with a plain-words error that carries the system's own reason.
    Thread-safe.
*/
void* openSharedLibrary (const juce::File& file, juce::String& error);

/** Looks up an exported symbol; null when the library does not export it. */
void* findLibrarySymbol (void* library, const char* name);

/** Releases a handle from openSharedLibrary (dlclose); null is ignored. */
void closeSharedLibrary (void* library);

/** How many libraries openSharedLibrary has loaded successfully in this process
    (each successful call counts once, also when the system already had it open).
*/
juce::int64 getSharedLibraryOpenCount();

} // namespace vesperine::platform
