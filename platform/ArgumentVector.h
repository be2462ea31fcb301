#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vesperine::platform
{

/** A program's arguments as the null-terminated vector that exec and spawn
    take, prepared in full before a process is started (the child side of a
    fork or spawn must not allocate).
*/
class ArgumentVector final
{
public:
    explicit ArgumentVector (const juce::StringArray& arguments)
    {
        for (auto& a : arguments)
            storage.push_back (a.toStdString());

        for (auto& s : storage)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
    }

    char* const* get() noexcept { return pointers.data(); }
    const char* program() const { return pointers.front(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

} // namespace vesperine::platform
