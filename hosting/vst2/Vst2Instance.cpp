#include "hosting/vst2/Vst2Instance.h"

#include "hosting/HostedLayout.h"
#include "hosting/vst2/Vst2Editor.h"
#include "platform/FaultGuard.h"

#include <cmath>
#include <cstring>
#include <cxxabi.h>
#include <new>

namespace vesperine
{

using namespace vst2;

namespace
{

/** The largest chunk a plug-in's state may be (what the bench link carries). */
constexpr std::intptr_t maxChunkBytes = 256 << 20;

juce::AudioChannelSet channelSetFor (int channels)
{
    if (channels == 1)
        return juce::AudioChannelSet::mono();
    if (channels == 2)
        return juce::AudioChannelSet::stereo();
    return juce::AudioChannelSet::discreteChannels (channels);
}

/** Marks this thread as inside a processBlock for audioMasterGetCurrentProcessLevel. */
struct ScopedProcessing
{
    ScopedProcessing() : previous (threadState().insideProcessBlock) { threadState().insideProcessBlock = true; }
    ~ScopedProcessing() { threadState().insideProcessBlock = previous; }
    const bool previous;
};

} // namespace

//==============================================================================
/** One parameter of a VST2 effect; reads and writes go straight to the plug-in. */
class Vst2Parameter final : public juce::HostedAudioProcessorParameter
{
public:
    Vst2Parameter (Vst2Instance& ownerIn, int indexIn, juce::String nameIn, juce::String labelIn, float defaultIn)
        : owner (ownerIn), index (indexIn), name (std::move (nameIn)), label (std::move (labelIn)), defaultValue (defaultIn)
    {
    }

    float getValue() const override { return owner.getParameterGuarded (index); }
    void setValue (float newValue) override { owner.setParameterGuarded (index, newValue); }
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maximumLength) const override { return maximumLength > 0 ? name.substring (0, maximumLength) : juce::String(); }
    juce::String getLabel() const override { return label; }

    juce::String getText (float value, int maximumLength) const override
    {
        if (std::abs (value - getValue()) < 1.0e-6f)
            return maximumLength > 0 ? owner.getPluginText (effGetParamDisplay, index).substring (0, maximumLength)
                                     : juce::String();

        return juce::String (value, 3);
    }

    float getValueForText (const juce::String& text) const override { return juce::jlimit (0.0f, 1.0f, text.getFloatValue()); }
    juce::String getParameterID() const override { return juce::String (index); }

private:
    Vst2Instance& owner;
    const int index;
    const juce::String name, label;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Parameter)
};

//==============================================================================
Vst2Instance::Counts Vst2Instance::countsOf (const Effect& record)
{
    return { juce::jmax (0, record.numInputs), juce::jmax (0, record.numOutputs), juce::jmax (0, record.numParams) };
}

juce::String Vst2Instance::refusalFor (const Counts& counts)
{
    if (counts.parameters > maxParameters)
        return "The plugin reports " + juce::String (counts.parameters) + " parameters. Vesperine loads plugins with up to "
             + juce::String (maxParameters) + ".";

    if (counts.inputs > maxChannels || counts.outputs > maxChannels)
        return "The plugin reports " + juce::String (counts.inputs) + " inputs and " + juce::String (counts.outputs)
             + " outputs. Vesperine loads plugins with up to " + juce::String (maxChannels) + " of each.";

    return {};
}

juce::AudioProcessor::BusesProperties Vst2Instance::busesFor (const Counts& counts)
{
    BusesProperties buses;

    if (counts.inputs > 0)
        buses.addBus (true, "Input", channelSetFor (counts.inputs), true);
    if (counts.outputs > 0)
        buses.addBus (false, "Output", channelSetFor (counts.outputs), true);

    return buses;
}

namespace
{
Vst2Instance::Counts heldToLimits (Vst2Instance::Counts counts)
{
    return { juce::jlimit (0, Vst2Instance::maxChannels, counts.inputs),
             juce::jlimit (0, Vst2Instance::maxChannels, counts.outputs),
             juce::jlimit (0, Vst2Instance::maxParameters, counts.parameters) };
}
} // namespace

Vst2Instance::Vst2Instance (std::shared_ptr<Module> moduleIn, Effect* effectIn, const juce::PluginDescription& descriptionIn)
    : Vst2Instance (std::move (moduleIn), effectIn, descriptionIn, countsOf (*effectIn))
{
}

Vst2Instance::Vst2Instance (std::shared_ptr<Module> moduleIn, Effect* effectIn, const juce::PluginDescription& descriptionIn,
                            Counts counts)
    : AudioPluginInstance (busesFor (heldToLimits (counts))),
      module (std::move (moduleIn)),
      effect (effectIn),
      description (descriptionIn),
      numInputs (heldToLimits (counts).inputs),
      numOutputs (heldToLimits (counts).outputs),
      useReplacing ((effectIn->flags & effFlagsCanReplacing) != 0 || effectIn->process == nullptr),
      faultMessage ("Vesperine: " + descriptionIn.name + " faulted inside the plugin and has been silenced."),
      soundValues (std::make_unique<std::atomic<float>[]> ((size_t) heldToLimits (counts).parameters)),
      numSoundValues (heldToLimits (counts).parameters)
{
    effect->user = this;

    // The count the plug-in was checked with, whatever its record says while it
    // names its parameters: a count raised now would make objects without end.
    for (int i = 0; i < numSoundValues; ++i)
    {
        auto name = getPluginText (effGetParamName, i);

        if (name.isEmpty())
            name = "Parameter " + juce::String (i + 1);

        auto label = getPluginText (effGetParamLabel, i);
        addHostedParameter (std::make_unique<Vst2Parameter> (*this, i, name, label, getParameterGuarded (i)));
    }

    updateLatency();
}

Vst2Instance::~Vst2Instance()
{
    flushPendingFaultReport();

    // The editor must go first: it calls into the effect as it closes.
    jassert (editor == nullptr);

    releaseResources();
    dispatch (effClose);

    // A faulted effect is never closed, so it lives on, and a thread of the
    // plug-in's own may still call the host with it: the host callback must not
    // find this instance there once it is gone. (A closed effect is the
    // plug-in's to free.)
    if (faulted.load())
    {
        auto* const abandoned = effect;
        platform::runGuarded ([abandoned] { abandoned->user = nullptr; });
    }

    effect = nullptr;
    module.reset();
}

//==============================================================================
/** Runs one call into the plug-in under the fault guard; false, with the
    instance faulted, when it faulted. The unwinding of a cancellation of the
    thread passes on, with the instance faulted as well: the plug-in was left
    in the middle of the call.
*/
template <typename Call>
bool Vst2Instance::callPlugin (Call&& call)
{
    bool completed = false;

    try
    {
        completed = platform::runGuarded (call);
    }
    catch (abi::__forced_unwind&)
    {
        markFaulted();
        throw;
    }

    if (! completed)
        markFaulted();

    return completed;
}

void Vst2Instance::markFaulted() noexcept
{
    faulted = true;

    if (module != nullptr)
        module->keepLoadedForGood();
}

std::intptr_t Vst2Instance::dispatch (std::int32_t opcode, std::intptr_t value, void* ptr, float opt)
{
    if (effect == nullptr || faulted.load() || effect->dispatcher == nullptr)
        return 0;

    // These calls come from the message thread (the editor's timer among
    // them) or whoever prepares the instance, never from processing: the
    // place to look whether a host has put its own fault handlers above ours.
    if (! threadState().insideProcessBlock)
        platform::installFaultHandlers();

    std::intptr_t result = 0;

    if (! callPlugin ([&] { result = effect->dispatcher (effect, opcode, 0, value, ptr, opt); }))
    {
        reportFault();
        return 0;
    }

    return result;
}

void Vst2Instance::reportFault()
{
    juce::Logger::outputDebugString (faultMessage);
}

void Vst2Instance::flushPendingFaultReport()
{
    if (faultReportPending.exchange (false))
        reportFault();
}

juce::String Vst2Instance::getPluginText (std::int32_t opcode, int index)
{
    if (effect == nullptr || faulted.load() || effect->dispatcher == nullptr)
        return {};

    char buffer[512] = {};

    if (! callPlugin ([&] { effect->dispatcher (effect, opcode, index, 0, buffer, 0.0f); }))
        return {};

    buffer[511] = 0;
    return vstTextToString (buffer);
}

float Vst2Instance::getParameterGuarded (int index)
{
    const auto known = juce::isPositiveAndBelow (index, numSoundValues);

    if (effect == nullptr || faulted.load() || effect->getParameter == nullptr)
        return known ? soundValues[(size_t) index].load() : 0.0f;

    float value = 0.0f;

    if (! callPlugin ([&] { value = effect->getParameter (effect, index); }))
        return known ? soundValues[(size_t) index].load() : 0.0f;

    if (known)
        soundValues[(size_t) index] = value;

    return value;
}

void Vst2Instance::setParameterGuarded (int index, float value)
{
    if (effect == nullptr || faulted.load() || effect->setParameter == nullptr)
        return;

    if (juce::isPositiveAndBelow (index, numSoundValues))
        soundValues[(size_t) index] = value;

    if (! callPlugin ([&] { effect->setParameter (effect, index, value); }))
        reportFault();
}

bool Vst2Instance::getEditorSize (int& width, int& height)
{
    EditorRect* rect = nullptr;

    if (dispatch (effEditGetRect, 0, &rect) == 0 || rect == nullptr)
        return false;

    EditorRect copy {};

    if (! callPlugin ([&] { copy = *rect; }))
        return false;

    if (copy.left >= copy.right || copy.top >= copy.bottom)
        return false;

    width = copy.right - copy.left;
    height = copy.bottom - copy.top;
    return true;
}

void Vst2Instance::editorResized (int width, int height) noexcept
{
    // The plug-in may ask from any thread of its own, where neither the editor
    // nor the message queue may be touched; the editor's timer takes it.
    editorSizeRequest = ((std::uint64_t) (std::uint32_t) width << 32) | (std::uint32_t) height;
}

std::optional<juce::Point<int>> Vst2Instance::takeEditorSizeRequest() noexcept
{
    const auto request = editorSizeRequest.exchange (noSizeRequest);

    if (request == noSizeRequest)
        return {};

    return juce::Point<int> ((int) (std::uint32_t) (request >> 32), (int) (std::uint32_t) request);
}

void Vst2Instance::updateLatency()
{
    if (effect != nullptr)
        setLatencySamples (juce::jmax (0, effect->initialDelay));
}

//==============================================================================
void Vst2Instance::prepareToPlay (double sampleRate, int blockSize)
{
    flushPendingFaultReport();
    releaseResources();
    preparedBlockSize = hostedBlockSize (blockSize);
    setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);

    dispatch (effSetSampleRate, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, preparedBlockSize);

    scratch.setSize (juce::jmax (1, numOutputs), preparedBlockSize);
    silence.assign ((size_t) preparedBlockSize, 0.0f);
    inputPointers.assign ((size_t) juce::jmax (1, numInputs), nullptr);
    outputPointers.assign ((size_t) juce::jmax (1, numOutputs), nullptr);

    dispatch (effMainsChanged, 1);
    dispatch (effStartProcess);
    updateLatency();
    prepared = true;
}

void Vst2Instance::releaseResources()
{
    flushPendingFaultReport();

    if (! prepared)
        return;

    dispatch (effStopProcess);
    dispatch (effMainsChanged, 0);
    prepared = false;
}

void Vst2Instance::reset()
{
    if (! prepared)
        return;

    dispatch (effStopProcess);
    dispatch (effMainsChanged, 0);
    dispatch (effMainsChanged, 1);
    dispatch (effStartProcess);
}

void Vst2Instance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared || faulted.load() || numOutputs == 0 || effect == nullptr)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    const ScopedProcessing processing;
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (numSamples - start, preparedBlockSize);

        for (int i = 0; i < numInputs; ++i)
            inputPointers[(size_t) i] = i < numChannels ? buffer.getWritePointer (i, start) : silence.data();

        for (int i = 0; i < numOutputs; ++i)
            outputPointers[(size_t) i] = scratch.getWritePointer (i);

        // The accumulating call adds into its outputs; a plug-in without the call
        // it claims gets silence rather than the previous block.
        if (! useReplacing || effect->processReplacing == nullptr)
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::clear (scratch.getWritePointer (i), n);

        const auto call = useReplacing ? effect->processReplacing : effect->process;
        auto** inputs = inputPointers.data();
        auto** outputs = outputPointers.data();

        if (call != nullptr && ! callPlugin ([&] { call (effect, inputs, outputs, n); }))
        {
            faultReportPending = true;
            buffer.clear();
            return;
        }

        for (int i = 0; i < numChannels; ++i)
        {
            if (i < numOutputs)
                buffer.copyFrom (i, start, scratch, i, 0, n);
            else
                buffer.clear (i, start, n);
        }
    }
}

double Vst2Instance::getTailLengthSeconds() const
{
    const auto tail = const_cast<Vst2Instance*> (this)->dispatch (effGetTailSize);
    const auto rate = getSampleRate();
    return tail >= 2 && rate > 0.0 ? (double) tail / rate : 0.0;
}

//==============================================================================
int Vst2Instance::getNumPrograms()
{
    return juce::jmax (1, effect != nullptr ? effect->numPrograms : 0);
}

int Vst2Instance::getCurrentProgram()
{
    const auto program = (int) dispatch (effGetProgram);

    if (faulted.load())
        return soundProgram.load();

    soundProgram = program;
    return program;
}

void Vst2Instance::setCurrentProgram (int index)
{
    if (faulted.load())
        return;

    soundProgram = index;
    dispatch (effSetProgram, index);
}

const juce::String Vst2Instance::getProgramName (int index)
{
    if (index != getCurrentProgram())
        return {};

    return getPluginText (effGetProgramName, 0);
}

//==============================================================================
namespace
{
constexpr char stateMagic[4] = { 'V', 'S', '2', 'D' };
constexpr int stateVersion = 1;

/** Sizes the block for a chunk; false, with the block empty, when a size that
    only the plug-in vouches for cannot be had (it then counts as no data).
*/
bool reserveChunk (juce::MemoryBlock& chunk, size_t size)
{
    try
    {
        chunk.setSize (size);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        chunk.reset();
        return false;
    }
}

void writeStateHeader (juce::OutputStream& out, bool chunkForm)
{
    out.write (stateMagic, 4);
    out.writeInt (stateVersion);
    out.writeByte (chunkForm ? 1 : 0);
}

/** A saved state in chunk form: header, chunk size, chunk, program. */
juce::MemoryBlock chunkFormState (const juce::MemoryBlock& chunk, int program)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    writeStateHeader (out, true);
    out.writeInt64 ((juce::int64) chunk.getSize());
    out.write (chunk.getData(), chunk.getSize());
    out.writeInt (program);
    out.flush();
    return block;
}
} // namespace

void Vst2Instance::getStateInformation (juce::MemoryBlock& block)
{
    flushPendingFaultReport();
    block.reset();

    if (effect == nullptr || (effect->flags & effFlagsProgramChunks) == 0)
    {
        // The parameters this instance holds, not what the record states now.
        const auto count = effect != nullptr ? numSoundValues : 0;
        juce::MemoryOutputStream out (block, false);
        writeStateHeader (out, false);
        out.writeInt (count);

        // A faulted plug-in's values and program are those it last had while sound.
        for (int i = 0; i < count; ++i)
            out.writeFloat (getParameterGuarded (i));

        out.writeInt (getCurrentProgram());
        return;
    }

    void* data = nullptr;
    const auto size = dispatch (effGetChunk, 0, &data);
    juce::MemoryBlock chunk;

    // Its size is only the plug-in's word: one past any real state is refused
    // rather than allocated.
    if (data != nullptr && size > 0 && size <= maxChunkBytes && reserveChunk (chunk, (size_t) size))
    {
        // The plug-in's memory, copied under the guard: its size is only its word.
        if (! callPlugin ([&] { std::memcpy (chunk.getData(), data, (size_t) size); }))
        {
            reportFault();
            chunk.reset();
        }
    }

    block = chunkFormState (chunk, getCurrentProgram());

    // A faulted plug-in hands back no chunk: the state it last had while
    // sound stands in for it.
    const juce::ScopedLock sl (soundStateLock);

    if (! faulted.load())
        soundState = block;
    else if (! soundState.isEmpty())
        block = soundState;
}

void Vst2Instance::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    char magic[4] = {};
    in.read (magic, 4);

    if (std::memcmp (magic, stateMagic, 4) != 0 || in.readInt() != stateVersion)
        return;

    const auto bytes = static_cast<const char*> (data);
    const auto total = (juce::int64) sizeInBytes;
    const auto readIntAt = [&] (juce::int64 offset) {
        return offset >= 0 && offset + 4 <= total ? (int) juce::ByteOrder::littleEndianInt (bytes + offset) : 0;
    };

    const auto form = in.readByte();

    if (form != 0)
    {
        const auto size = total >= 17 ? (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 9) : 0;

        if (size <= 0 || size > total - 17)
            return;

        if (faulted.load())
            return;

        juce::MemoryBlock chunk (bytes + 17, (size_t) size);
        const auto program = readIntAt (17 + size);

        {
            // Handed to the plug-in, it is the plug-in's state until the
            // plug-in saves one itself, even if it faults before it can.
            const juce::ScopedLock sl (soundStateLock);
            soundState = chunkFormState (chunk, program);
        }

        setCurrentProgram (program);
        dispatch (effSetChunk, (std::intptr_t) size, chunk.getData());

        // The values the chunk set, kept in case the plug-in faults later.
        for (int i = 0; i < numSoundValues; ++i)
            getParameterGuarded (i);

        return;
    }

    // The stored count is the plug-in's word only up to the bytes present: values
    // past the end read as 0, and nothing is reserved for them.
    const auto count = (juce::int64) juce::jmax (0, readIntAt (9));
    const auto program = readIntAt (13 + 4 * count);
    const auto numValues = (int) juce::jmin ((juce::int64) numSoundValues, count);

    const auto valueAt = [&] (int index) {
        const auto offset = 13 + 4 * (juce::int64) index;
        float value = 0.0f;

        if (offset + 4 <= total)
        {
            const auto raw = juce::ByteOrder::littleEndianInt (bytes + offset);
            std::memcpy (&value, &raw, 4);
        }

        return value;
    };

    if (effect == nullptr || faulted.load())
        return;

    // All of it is the plug-in's settings before any of it reaches the plug-in:
    // one that faults in the program call, or in one value, still saves what the
    // session held rather than its defaults.
    soundProgram = program;

    for (int i = 0; i < numValues; ++i)
        soundValues[(size_t) i] = valueAt (i);

    setCurrentProgram (program);

    for (int i = 0; i < numValues; ++i)
        setParameterGuarded (i, valueAt (i));
}

bool Vst2Instance::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == numInputs && layouts.getMainOutputChannels() == numOutputs;
}

//==============================================================================
bool Vst2Instance::hasEditor() const
{
    return effect != nullptr && (effect->flags & effFlagsHasEditor) != 0;
}

juce::AudioProcessorEditor* Vst2Instance::createEditor()
{
    if (! hasEditor())
        return nullptr;

    return new Vst2Editor (*this);
}

//==============================================================================
namespace vst2
{

std::intptr_t hostCallback (Effect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    if (opcode > audioMasterEndEdit)
        return 0;

    auto* instance = effect != nullptr ? static_cast<Vst2Instance*> (effect->user) : nullptr;

    const auto parameterAt = [instance] (int parameterIndex) -> juce::AudioProcessorParameter* {
        if (instance == nullptr || parameterIndex < 0)
            return nullptr;

        const auto& parameters = instance->getParameters();
        return parameterIndex < parameters.size() ? parameters[parameterIndex] : nullptr;
    };

    const auto copyText = [ptr] (const char* text) {
        if (ptr != nullptr)
        {
            std::strncpy (static_cast<char*> (ptr), text, 63);
            static_cast<char*> (ptr)[63] = 0;
        }
        return (std::intptr_t) 1;
    };

    switch (opcode)
    {
        case audioMasterAutomate:
            // A value that is no number is no change; one out of range is held to the range.
            if (auto* parameter = parameterAt (index); parameter != nullptr && std::isfinite (opt))
                parameter->sendValueChangedMessageToListeners (juce::jlimit (0.0f, 1.0f, opt));
            return 0;

        case audioMasterVersion:
            return 2400;

        case audioMasterCurrentId:
            return threadState().shellIdBeingOpened;

        case audioMasterIOChanged:
            if (instance != nullptr)
                instance->updateLatency();
            return 1;

        case audioMasterSizeWindow:
            if (instance != nullptr)
                instance->editorResized (index, (int) value);
            return 1;

        case audioMasterGetSampleRate:
            return instance != nullptr && instance->getSampleRate() > 0.0 ? (std::intptr_t) instance->getSampleRate() : 48000;

        case audioMasterGetBlockSize:
            return instance != nullptr && instance->getBlockSize() >= 1 ? instance->getBlockSize() : 512;

        case audioMasterGetCurrentProcessLevel:
            return threadState().insideProcessBlock ? kVstProcessLevelRealtime : kVstProcessLevelUser;

        case audioMasterGetVendorString:
            return copyText ("Wendmoor");

        case audioMasterGetProductString:
            return copyText ("Vesperine");

        case audioMasterGetVendorVersion:
            return 1000;

        case audioMasterCanDo:
        {
            if (ptr == nullptr)
                return 0;

            for (auto* known : { "sizeWindow", "acceptIOChanges", "startStopProcess", "shellCategory", "supplyIdle" })
                if (std::strcmp (static_cast<const char*> (ptr), known) == 0)
                    return 1;

            return 0;
        }

        case audioMasterGetLanguage:
            return 1;

        case audioMasterGetDirectoryPath:
        {
            const Module* owner = instance != nullptr ? instance->module.get() : threadState().moduleBeingOpened;
            return owner != nullptr ? (std::intptr_t) owner->folder.c_str() : 0;
        }

        case audioMasterUpdateDisplay:
            return 1;

        case audioMasterBeginEdit:
            if (auto* parameter = parameterAt (index))
                parameter->beginChangeGesture();
            return 1;

        case audioMasterEndEdit:
            if (auto* parameter = parameterAt (index))
                parameter->endChangeGesture();
            return 1;

        default:
            return 0;
    }
}

} // namespace vst2

} // namespace vesperine
