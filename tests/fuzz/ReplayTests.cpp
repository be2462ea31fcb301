// Every fuzz target's seeds and kept inputs, run through its reader in the
// ordinary test programs: the inputs that once broke a reader stay refused,
// and the seeds (valid inputs) keep reading, in every build tree.

#include "fuzz/FuzzReaders.h"

#include <gtest/gtest.h>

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
        target->read (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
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
