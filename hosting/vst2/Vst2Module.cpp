/*
 * Loads plug-in libraries, opens effects from them and asks an opened effect for its description.
 * loadModule yields a shared module, openEffect runs that module's entry point and sends effOpen,
 * and describeEffect then questions the effect it returned. Calls to the entry point and the
 * dispatcher go through platform::runGuarded, so a fault comes back as a flag. Those flags are
 * only ever raised here, never cleared, so a caller starts with false and can test one flag after
 * a series of calls. Two pieces of state are shared: the process-wide module cache, under its
 * mutex, and a per-thread record of what is being opened.
 */
#include "hosting/vst2/Vst2Module.h"

#include "platform/FaultGuard.h"
#include "platform/OutsideBytes.h"
#include "platform/SharedLibrary.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vesperine::vst2
{

namespace
{

// Modules by full path. The pointers are weak so that the cache never keeps a library loaded by
// itself; an expired entry stays in the map and is filled again by the next load of that path.
struct ModuleCache
{
    std::mutex lock;
    std::map<juce::String, std::weak_ptr<Module>> modules;
};

ModuleCache& moduleCache()
{
    static ModuleCache cache;
    return cache;
}

/** Restores the thread's shell id and module on every way out of openEffect. */
struct ScopedOpening
{
    // The old values are saved before the new ones are set, so an opening nested inside another on
    // the same thread hands the outer one its own id and module back.
    ScopedOpening (std::int32_t shellId, Module& module)
        : state (threadState()), previousShellId (state.shellIdBeingOpened), previousModule (state.moduleBeingOpened)
    {
        state.shellIdBeingOpened = shellId;
        state.moduleBeingOpened = &module;
    }

    ~ScopedOpening()
    {
        state.shellIdBeingOpened = previousShellId;
        state.moduleBeingOpened = previousModule;
    }

    // Must stay declared first: members are initialised in declaration order, and the two below
    // read through it.
    ThreadState& state;
    const std::int32_t previousShellId;
    Module* const previousModule;
};

} // namespace

ThreadState& threadState() noexcept
{
    // One per thread, so openings running on different threads don't see each other's shell id.
    thread_local ThreadState state;
    return state;
}

Module::~Module()
{
    // A library kept loaded is left open on purpose: its handle is never closed.
    if (! keepLoaded)
        platform::closeSharedLibrary (handle);
}

//==============================================================================
std::shared_ptr<Module> loadModule (const juce::File& library, juce::String& error)
{
    if (! juce::File::isAbsolutePath (library.getFullPathName()))
    {
        // A bare name would make the system search its own library folders.
        error = "Linux couldn't load " + library.getFileName() + ". The path isn't absolute.";
        return {};
    }

    auto& cache = moduleCache();
    // Held through the whole load, so two threads asking for the same library can't both open it.
    const std::lock_guard<std::mutex> held (cache.lock);

    // A new path gets an empty entry, which locks to null just as an expired one does; both go on
    // to load. A failed load leaves it so, and the next call tries again.
    auto& entry = cache.modules[library.getFullPathName()];

    if (auto living = entry.lock())
        return living;

    auto module = std::make_shared<Module>();
    // The module owns the handle from here: the return for a missing entry point closes the
    // library through the destructor.
    module->handle = platform::openSharedLibrary (library, error);

    if (module->handle == nullptr)
        return {};

    auto* symbol = platform::findLibrarySymbol (module->handle, "VSTPluginMain");

    if (symbol == nullptr)
        symbol = platform::findLibrarySymbol (module->handle, "main");

    if (symbol == nullptr)
    {
        error = library.getFileName() + " isn't a VST2 plugin.";
        return {};
    }

    module->entryPoint = reinterpret_cast<EntryPoint> (symbol);
    module->folder = library.getParentDirectory().getFullPathName().toStdString();
    // Entered only once complete, so the cache never hands out a module without an entry point.
    entry = module;
    return module;
}

Effect* openEffect (Module& module, std::int32_t shellId, juce::String& error)
{
    // Spans both the entry point and effOpen, since the plug-in may call the host back during
    // either; a shell asks for the wanted id with audioMasterCurrentId.
    const ScopedOpening opening (shellId, module);

    // Loading is never done while processing: a host that installed fault
    // handlers of its own since the last load gets ours back on top of them.
    platform::installFaultHandlers();

    bool faulted = false;
    auto* effect = callEntryPoint (module.entryPoint, faulted);

    if (faulted)
    {
        module.keepLoadedForGood();
        error = "The plugin crashed while starting.";
        return nullptr;
    }

    // The magic is checked before any function pointer in the record is used.
    if (effect == nullptr || effect->magic != effectMagic)
    {
        error = "The plugin didn't start.";
        return nullptr;
    }

    // Cleared before effOpen, so a callback made while opening finds null here and not a value the
    // plug-in left.
    effect->user = nullptr;
    dispatchGuarded (effect, effOpen, nullptr, faulted);

    if (faulted)
    {
        // Abandoned without effClose: the effect is in no state to be called again.
        module.keepLoadedForGood();
        error = "The plugin crashed while starting.";
        return nullptr;
    }

    return effect;
}

//==============================================================================
Effect* callEntryPoint (EntryPoint entryPoint, bool& faulted)
{
    Effect* effect = nullptr;

    // Not counted as a fault: openEffect sees the null and reports that the plug-in didn't start.
    if (entryPoint == nullptr)
        return nullptr;

    if (! platform::runGuarded ([&] { effect = entryPoint (hostCallback); }))
    {
        faulted = true;
        return nullptr;
    }

    return effect;
}

std::intptr_t dispatchGuarded (Effect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* ptr, float opt, bool& faulted)
{
    std::intptr_t result = 0;

    // Also 0 without a fault. A result of 0 may thus be the plug-in's answer, a missing dispatcher
    // or a fault; only the flag tells the last apart.
    if (effect == nullptr || effect->dispatcher == nullptr)
        return 0;

    if (! platform::runGuarded ([&] { result = effect->dispatcher (effect, opcode, index, value, ptr, opt); }))
    {
        faulted = true;
        return 0;
    }

    return result;
}

std::intptr_t dispatchGuarded (Effect* effect, std::int32_t opcode, void* ptr, bool& faulted)
{
    return dispatchGuarded (effect, opcode, 0, 0, ptr, 0.0f, faulted);
}

juce::String dispatchForText (Effect* effect, std::int32_t opcode, std::int32_t index, bool& faulted)
{
    char buffer[512] = {};
    // Kept apart from the caller's flag, which an earlier call may have raised already; this text
    // is dropped only if its own call faulted.
    bool thisCallFaulted = false;
    dispatchGuarded (effect, opcode, index, 0, buffer, 0.0f, thisCallFaulted);

    if (thisCallFaulted)
    {
        faulted = true;
        return {};
    }

    // Ends the text even if the plug-in filled the whole buffer, leaving at most 511 bytes.
    buffer[511] = 0;
    return vstTextToString (buffer);
}

juce::String dispatchForText (Effect* effect, std::int32_t opcode, bool& faulted)
{
    return dispatchForText (effect, opcode, 0, faulted);
}

void closeEffectGuarded (Effect* effect, bool& faulted)
{
    // The effect must not be used after this, as a plug-in frees itself on effClose.
    dispatchGuarded (effect, effClose, nullptr, faulted);
}

//==============================================================================
juce::String vstTextToString (const char* text)
{
    if (text == nullptr)
        return {};

    const auto length = (int) strnlen (text, 512);

    // The framework's own check lets through forms (C0 80) that hide a zero
    // character, which its string copy then writes past.
    if (isValidUtf8 (text, (size_t) length))
        return juce::String::fromUTF8 (text, length);

    juce::String result;
    // Enough for the worst case: a byte from 80 to FF takes two bytes in UTF-8.
    result.preallocateBytes ((size_t) length * 2);

    for (int i = 0; i < length; ++i)
        result += juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i]);

    return result;
}

juce::String categoryName (std::intptr_t category)
{
    switch (category)
    {
        case kPlugCategUnknown: return "Unknown";
        case kPlugCategEffect: return "Effect";
        case kPlugCategSynth: return "Instrument";
        case kPlugCategAnalysis: return "Analyzer";
        case kPlugCategMastering: return "Mastering";
        case kPlugCategSpacializer: return "Spatial";
        case kPlugCategRoomFx: return "Delay";
        case kPlugSurroundFx: return "External";
        case kPlugCategRestoration: return "Restoration";
        case kPlugCategOfflineProcess: return "Offline";
        case kPlugCategShell: return "Shell";
        case kPlugCategGenerator: return "Generator";
        // Unlisted numbers count as effects, while 0, which is also what a failed call gives,
        // stays "Unknown".
        default: return "Effect";
    }
}

std::unique_ptr<juce::PluginDescription> describeEffect (Effect* effect, const juce::File& library, std::int32_t shellId,
                                                         const juce::String& shellName, bool& faulted)
{
    auto description = std::make_unique<juce::PluginDescription>();

    const auto effectName = dispatchForText (effect, effGetEffectName, faulted);
    const auto productName = dispatchForText (effect, effGetProductString, faulted);

    // The first non-empty name wins: shell, effect, product, then file name. With only a product
    // name "Echo", both name and descriptiveName become "Echo".
    auto name = shellName;

    if (name.isEmpty())
        name = effectName;
    if (name.isEmpty())
        name = productName;
    if (name.isEmpty())
        name = library.getFileNameWithoutExtension();

    const auto category = dispatchGuarded (effect, effGetPlugCategory, nullptr, faulted);

    description->name = name;
    description->descriptiveName = productName.isNotEmpty() ? productName : name;
    description->pluginFormatName = "VST2";
    description->category = categoryName (category);
    description->manufacturerName = dispatchForText (effect, effGetVendorString, faulted);
    description->version = juce::String ((juce::int64) dispatchGuarded (effect, effGetVendorVersion, nullptr, faulted));
    description->fileOrIdentifier = library.getFullPathName();
    description->lastFileModTime = library.getLastModificationTime();
    description->lastInfoUpdateTime = juce::Time::getCurrentTime();
    // A shell id of 0 means the effect wasn't picked from a shell, so its own id is used.
    // Otherwise the shell id goes into both fields and tells the shell's plug-ins apart.
    description->uniqueId = description->deprecatedUid = shellId != 0 ? shellId : effect->uniqueID;
    // Any one sign is enough: an effect with 0 inputs and 2 outputs is an instrument even without
    // the synth flag.
    description->isInstrument = (effect->flags & effFlagsIsSynth) != 0
                             || category == kPlugCategSynth || category == kPlugCategGenerator
                             || effect->numInputs == 0;
    description->numInputChannels = effect->numInputs;
    description->numOutputChannels = effect->numOutputs;
    description->hasSharedContainer = shellId != 0;
    return description;
}

} // namespace vesperine::vst2
