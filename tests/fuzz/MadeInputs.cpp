// The kept inputs that are made from a description (see MadeInput): each
// says what it holds and which check of the reader must refuse it.

#include "fuzz/FuzzReaders.h"

#include "engine/record/BenchResults.h"
#include "support/RecordWireText.h"

#include <cstring>
#include <memory>

namespace vesperine::fuzz
{
namespace
{
juce::String& sweepParameterName (BenchResults& r)
{
    return r.settingSweep.parameterName;
}

void setBits (float& value, std::uint32_t bits)
{
    std::memcpy (&value, &bits, sizeof (value));
}

/** The default record with the setting sweep's parameter name as the bytes
    F0 C2: a four-byte lead cut short.
*/
juce::MemoryBlock recordWithTextNotUtf8()
{
    return test::wireWithRawText (*std::make_unique<BenchResults>(), sweepParameterName, "\xf0\xc2");
}

/** The record as the fuzzer found it: the same text, in a record whose raw
    blocks hold bytes of the fuzzer's (the sidechain key's levels and times
    zero, a NaN pattern in its gain curve, a stray byte in the step
    response's gain curve). The reader of that time took it, and the writer,
    counting the text's bytes as the framework counts them, wrote it again
    without its terminating zero, so that the record written back was
    refused.
*/
juce::MemoryBlock foundRecordWrittenBackWithoutItsTerminator()
{
    auto record = std::make_unique<BenchResults>();
    auto& key = record->sidechainKey;
    key.mainDbfs = key.stepHighDbfs = key.attackMs = key.releaseMs = 0.0f;
    setBits (key.stepGainDb[317], 0xffff0000u);
    setBits (record->stepResponse.gainDb[2750], 0x00000010u);
    return test::wireWithRawText (*record, sweepParameterName, "\xf0\xc2");
}
} // namespace

const std::vector<MadeInput>& getMadeInputs()
{
    static const std::vector<MadeInput> inputs {
        { "bench_results", "bench-results-text-not-utf8.bin", describeRecordRefusal (RecordRefusal::textNotUtf8),
          recordWithTextNotUtf8 },
        { "bench_results", "bench-results-rewrite-refused.bin", describeRecordRefusal (RecordRefusal::textNotUtf8),
          foundRecordWrittenBackWithoutItsTerminator },
    };

    return inputs;
}

const MadeInput* findMadeInput (const juce::String& target, const juce::String& file)
{
    for (auto& input : getMadeInputs())
        if (target == input.target && file == input.file)
            return &input;

    return nullptr;
}

} // namespace vesperine::fuzz
