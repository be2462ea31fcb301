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

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

} // namespace vesperine::platform
