#pragma once

#include <cstdint>

/*  The VST 2.4 plug-in binary interface as Vesperine's VST2 host and its test
    plug-ins use it: the effect record, the dispatcher and host-callback opcodes,
    the flags and the categories, written from the interface's public description.
    Plain C++ without the framework, so that test plug-ins can include it too.
    Every number here is part of the binary interface: never change one.
*/
namespace vesperine::vst2
{

struct Effect;

/** The host callback that the plug-in calls: effect, opcode, index, value, pointer, option. */
using HostCallback = std::intptr_t (*) (Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);

/** The plug-in's entry point ("VSTPluginMain", or "main" in older plug-ins). */
using EntryPoint = Effect* (*) (HostCallback);

using DispatcherCall = std::intptr_t (*) (Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);
using ProcessCall = void (*) (Effect*, float** inputs, float** outputs, std::int32_t numSamples);
using ProcessDoubleCall = void (*) (Effect*, double** inputs, double** outputs, std::int32_t numSamples);
using SetParameterCall = void (*) (Effect*, std::int32_t index, float value);
using GetParameterCall = float (*) (Effect*, std::int32_t index);

/** The magic an effect record opens with: the characters "VstP" as a big-endian int32. */
constexpr std::int32_t effectMagic = 0x56737450;

/** The effect record that the entry point returns. The host reads it and owns `user`. */
struct Effect
{
    std::int32_t magic;
    DispatcherCall dispatcher;
    ProcessCall process; // accumulating: adds into the outputs (deprecated by 2.4)
    SetParameterCall setParameter;
    GetParameterCall getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1;
    std::intptr_t reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object; // the plug-in's own
    void* user;   // the host's own
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessCall processReplacing;
    ProcessDoubleCall processDoubleReplacing;
    char future[56];
};

/** The editor rectangle of effEditGetRect. */
struct EditorRect
{
    std::int16_t top, left, bottom, right;
};

/** Bits of Effect::flags. */
enum EffectFlags : std::int32_t
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12
};

/** Opcodes of the effect's dispatcher. */
enum EffectOpcode : std::int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72
};

/** Opcodes of the host callback. */
enum HostOpcode : std::int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectoryPath = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44
};

/** Results of effGetPlugCategory. */
enum PlugCategory : std::int32_t
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator
};

/** Answers of audioMasterGetCurrentProcessLevel. */
enum ProcessLevel : std::int32_t
{
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2
};

} // namespace vesperine::vst2
