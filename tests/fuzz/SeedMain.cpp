// Writes the seed corpus of every fuzz target, made by the code's own writers,
// into <folder>/<target>/, together with the inputs kept as regressions.
//
//   vesperine_fuzz_seeds <folder> <source tests folder>

#include "fuzz/FuzzReaders.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Returns 2 for a wrong number of arguments and 1 at the first folder or file that can't be
// written, leaving what was already written in place. A file of the same name is replaced, but
// others left in the folder by an earlier run stay.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <corpus folder> <source tests folder>\n", argv[0]);
        return 2;
    }

    // Must come before any seeds are made and live until the end of main, since the targets need
    // the framework running.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File testsFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    for (auto& target : vesperine::fuzz::getTargets())
    {
        const auto targetFolder = folder.getChildFile (target.name);

        if (! targetFolder.createDirectory())
        {
            std::fprintf (stderr, "cannot make %s\n", targetFolder.getFullPathName().toRawUTF8());
            return 1;
        }

        // Counts on through both loops: after three seeds the first damaged input is damaged-4.
        auto n = 0;

        for (auto& seed : target.makeSeeds())
            if (! targetFolder.getChildFile ("seed-" + juce::String (++n)).replaceWithData (seed.getData(), seed.getSize()))
                return 1;

        if (target.makeDamaged != nullptr)
            for (auto& input : target.makeDamaged())
                if (! targetFolder.getChildFile ("damaged-" + juce::String (++n)).replaceWithData (input.getData(), input.getSize()))
                    return 1;

        for (auto& file : vesperine::fuzz::findRegressionInputs (target, testsFolder))
            if (! file.copyFileTo (targetFolder.getChildFile ("kept-" + file.getFileName())))
                return 1;
    }

    return 0;
}
