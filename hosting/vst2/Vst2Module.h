#pragma once

#include "hosting/vst2/Vst2Interface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>

/*  The module loader of Vesperine's VST2 host and the guarded calls that open and
    describe an effect. Shared by Vst2Format and Vst2Instance; not for other users.
*/
namespace vesperine::vst2
{

/** One loaded plug-in library. Held by shared pointer: every instance of the
    library's effects holds it, and the library is freed when the last one goes,
    unless one of its effects faulted or was abandoned (see keepLoaded).
*/
struct Module final
{
    Module() = default;
    ~Module();

    /** Keeps the library loaded for the rest of the process. Set once an effect
        of it faulted or was abandoned without effClose: such a plug-in's own
        threads may still be running its code, and unloading the library would
        crash the host at their next instruction. Safe on any thread, also
        while a cancellation unwinds.
    */
    void keepLoadedForGood() noexcept { keepLoaded = true; }

    std::atomic<bool> keepLoaded { false };
    void* handle = nullptr;
    EntryPoint entryPoint = nullptr;
    std::string folder; // UTF-8 full path of the library's folder, for audioMasterGetDirectoryPath

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Module)
};

//==============================================================================
/** Thread-local state shared with the host callback. */
struct ThreadState
{
    std::int32_t shellIdBeingOpened = 0;
    Module* moduleBeingOpened = nullptr;
    bool insideProcessBlock = false;
};

ThreadState& threadState() noexcept;

/** The host callback of every VST2 effect in the process (defined with the instance). */
std::intptr_t hostCallback (Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);

//==============================================================================
/** Loads a library once per process: a library already loaded by a living module
    is shared. Empty with `error` set on failure. Thread-safe.
*/
std::shared_ptr<Module> loadModule (const juce::File& library, juce::String& error);

/** Calls the entry point and sends effOpen, with the shell id and module of the
    thread set meanwhile. Null with `error` set on failure.
*/
Effect* openEffect (Module&, std::int32_t shellId, juce::String& error);

Effect* callEntryPoint (EntryPoint, bool& faulted);
std::intptr_t dispatchGuarded (Effect*, std::int32_t opcode, void* ptr, bool& faulted);
std::intptr_t dispatchGuarded (Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt, bool& faulted);
juce::String dispatchForText (Effect*, std::int32_t opcode, bool& faulted);
juce::String dispatchForText (Effect*, std::int32_t opcode, std::int32_t index, bool& faulted);
/** Sends effClose under the guard; sets `faulted` when it faults. */
void closeEffectGuarded (Effect*, bool& faulted);

/** Reads a plug-in text: bytes up to the first zero, at most 512; UTF-8 when it is
    valid UTF-8, else one character per byte.
*/
juce::String vstTextToString (const char* text);

/** The framework's category text for an effGetPlugCategory answer. */
juce::String categoryName (std::intptr_t category);

/** Describes an opened effect; the caller drops the result when `faulted` is set. */
std::unique_ptr<juce::PluginDescription> describeEffect (Effect*, const juce::File& library, std::int32_t shellId,
                                                         const juce::String& shellName, bool& faulted);

} // namespace vesperine::vst2
