#include "platform/PlatformInfo.h"

#include <dlfcn.h>

namespace vesperine::platform
{

juce::File getOwnModuleFile()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&getOwnModuleFile), &info) != 0
        && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    {
        const juce::File f (juce::String::fromUTF8 (info.dli_fname));
        if (f.existsAsFile())
            return f;
    }

    // For code in the program itself the loader gives the name the program was
    // started by: a bare "vesperine" when started from the search path, which
    // the framework would take as a file in the working folder. The kernel
    // knows the file.
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();
    if (self.existsAsFile())
        return self;

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

} // namespace vesperine::platform
