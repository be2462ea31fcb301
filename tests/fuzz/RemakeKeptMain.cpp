// Writes the kept inputs that are made from a description (MadeInputs.cpp)
// into the source tree, with the record layout of this build, and says which
// check now refuses each. Run after a change of the bench record's layout:
//
//   vesperine_remake_kept_inputs <source tests folder>
//
// (scripts/remake-kept-inputs.sh builds it and runs it on this tree.)

#include "fuzz/FuzzReaders.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <source tests folder>\n", argv[0]);
        return 2;
    }

    const juce::File testsFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto failed = 0;

    for (auto& input : vesperine::fuzz::getMadeInputs())
    {
        const auto* target = vesperine::fuzz::findTarget (input.target);
        const auto file = testsFolder.getChildFile ("fuzz/regressions").getChildFile (input.target).getChildFile (input.file);
        const auto bytes = input.make();

        if (target == nullptr || target->refusedBy == nullptr || bytes.isEmpty() || ! file.getParentDirectory().createDirectory()
            || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::fprintf (stderr, "%s: could not be made\n", file.getFullPathName().toRawUTF8());
            ++failed;
            continue;
        }

        const auto* check = target->refusedBy (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        const auto asKept = check != nullptr && juce::String (check) == input.keptFor;
        std::printf ("%s/%s: %zu bytes, %s%s\n", input.target, input.file, bytes.getSize(),
                     check != nullptr ? "refused: " : "taken in", check != nullptr ? check : "");

        if (! asKept)
        {
            std::fprintf (stderr, "  but it was kept to be refused for: %s\n", input.keptFor);
            ++failed;
        }
    }

    return failed == 0 ? 0 : 1;
}
