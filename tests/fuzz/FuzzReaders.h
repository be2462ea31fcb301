#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** The readers of outside bytes that the fuzz targets drive, one per target.

    Each takes any bytes and must end in a plain refusal or a sound result:
    no crash, hang, over-read or unbounded allocation. Where a reader's answer
    can be checked against itself (a record written back and read again) the
    check stops the program on a mismatch, so a fuzzer reports it. Plug-ins
    that the bytes ask for are made only by an in-process fixture format:
    nothing here loads a module that the bytes name.

    The readers run on the framework's message thread (the caller starts the
    framework first).
*/
namespace vesperine::fuzz
{

struct Target
{
    const char* name;
    /** Reads the bytes; true when they were taken in as a whole (a record
        accepted, a rig built, a state restored with its plug-ins).
    */
    bool (*read) (const std::uint8_t* data, size_t size);

    /** Valid inputs that the code's own writers make: the corpus to start from. */
    std::vector<juce::MemoryBlock> (*makeSeeds)();

    /** Valid inputs damaged where a reader must take care (may be null); they
        join the corpus too.
    */
    std::vector<juce::MemoryBlock> (*makeDamaged)();

    /** Inputs kept below tests/ (paths relative to it) that once broke this
        reader, besides the files in tests/fuzz/regressions/<name>/.
    */
    std::vector<const char*> sharedRegressions;

    /** Names the reader's check that refused the bytes, or null when they
        were taken in (may be null: a reader that says no more than yes or
        no). For such a target every kept input is made from a description
        that names the check it was kept for (getMadeInputs), and the replay
        holds it to that check.
    */
    const char* (*refusedBy) (const std::uint8_t* data, size_t size) = nullptr;
};

const std::vector<Target>& getTargets();

/** The target of that name, or null. */
const Target* findTarget (const juce::String& name);

/** Every input kept for a target: its files in tests/fuzz/regressions/<name>/
    and its shared regressions. testsFolder is the source tree's tests/.
*/
juce::Array<juce::File> findRegressionInputs (const Target&, const juce::File& testsFolder);

/** A kept input made from a description rather than kept as it was found: a
    bench record carries its layout value, so a record kept as found would be
    refused at its header after the next change of the layout, and no longer
    reach the check it was kept for. These are written again with the layout
    of the day by scripts/remake-kept-inputs.sh.
*/
struct MadeInput
{
    const char* target;
    const char* file;    ///< in tests/fuzz/regressions/<target>/
    const char* keptFor; ///< the check that must refuse it, as the target's refusedBy names it
    juce::MemoryBlock (*make)();
};

const std::vector<MadeInput>& getMadeInputs();

/** The made input kept in that file for the target, or null. */
const MadeInput* findMadeInput (const juce::String& target, const juce::String& file);

/** Stops the program with a message when a reader's answer contradicts itself. */
void check (bool condition, const char* what);

} // namespace vesperine::fuzz
