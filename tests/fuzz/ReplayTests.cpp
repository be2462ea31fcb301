// Every fuzz target's seeds and kept inputs, run through its reader in the
// ordinary test programs: the inputs that once broke a reader stay refused,
// and the seeds (valid inputs) keep reading, in every build tree.

#include "fuzz/FuzzReaders.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vesperine::fuzz
{
namespace
{

class FuzzInputs : public testing::TestWithParam<const char*>
{
};

TEST_P (FuzzInputs, SeedsAndKeptInputsReadSoundly)
{
    const auto* target = findTarget (GetParam());
    ASSERT_NE (target, nullptr);

    for (auto& seed : target->makeSeeds())
    {
        EXPECT_TRUE (target->read (static_cast<const std::uint8_t*> (seed.getData()), seed.getSize()))
            << "a seed made by the code's own writer is not taken in: " << seed.getSize() << " bytes";
    }

    if (target->makeDamaged != nullptr)
        for (auto& input : target->makeDamaged())
            target->read (static_cast<const std::uint8_t*> (input.getData()), input.getSize());

    const auto kept = findRegressionInputs (*target, juce::File (VESPERINE_TESTS_DIR));

    for (auto& file : kept)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
        target->read (data, bytes.getSize());

        if (target->refusedBy == nullptr)
            continue;

        // Which check refused it, said for every kept input: a change of the
        // format must not quietly turn a kept input into a test of the header.
        const auto* check = target->refusedBy (data, bytes.getSize());
        std::printf ("kept %s/%s: %s%s\n", target->name, file.getFileName().toRawUTF8(),
                     check != nullptr ? "refused: " : "taken in", check != nullptr ? check : "");

        const auto* made = findMadeInput (target->name, file.getFileName());

        if (made == nullptr)
        {
            ADD_FAILURE() << "kept without the check it was kept for: describe it in tests/fuzz/MadeInputs.cpp";
            continue;
        }

        EXPECT_STREQ (check, made->keptFor) << "refused for another reason than the one it was kept for; "
                                               "after a change of the record layout, run scripts/remake-kept-inputs.sh";
        EXPECT_TRUE (bytes == made->make()) << "not what its description makes now: run scripts/remake-kept-inputs.sh";
    }

    const auto keptFolder = juce::File (VESPERINE_TESTS_DIR).getChildFile ("fuzz/regressions").getChildFile (target->name);

    for (auto& made : getMadeInputs())
    {
        if (juce::String (made.target) == target->name)
        {
            EXPECT_TRUE (kept.contains (keptFolder.getChildFile (made.file)))
                << made.file << " is described but not kept: run scripts/remake-kept-inputs.sh";
        }
    }
}

std::vector<const char*> targetNames()
{
    std::vector<const char*> names;

    for (auto& target : getTargets())
        names.push_back (target.name);

    return names;
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzInputs, testing::ValuesIn (targetNames()),
                          [] (const testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

} // namespace
} // namespace vesperine::fuzz
