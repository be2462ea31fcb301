#pragma once

#include "hosting/vst2/Vst2Module.h"

#include <atomic>
#include <optional>
#include <vector>

namespace vesperine
{

class Vst2Editor;

/** One opened VST2 effect, presented to the framework as a plug-in instance.

    Created by Vst2Format. Every call into the plug-in runs under the fault guard;
    the first fault silences the instance for good: from then on it passes
    silence, its calls return 0 or empty and nothing reaches the plug-in again.
    A call left unfinished because its thread was cancelled (a plug-in stuck in
    a wait) counts as a fault. A faulted plug-in is never closed, its effect no
    longer points at the instance once the instance is gone, and its library
    stays loaded for the rest of the process (its own threads may still run).

    processBlock runs on the audio thread and neither locks nor allocates: blocks
    longer than the prepared block size are processed in pieces of that size.
    Everything else runs on the caller's thread (normally the message thread);
    the owner keeps processBlock apart from prepareToPlay, releaseResources and reset.

    What a faulted instance reports of itself (parameter values, current program,
    saved state) is what it last read or handed to the plug-in while it was
    sound: the user's settings outlive the fault, and are never replaced by the
    zeros of a silenced plug-in. Settings handed to it (a parameter value, a
    program, a restored state) count as its own until it reports others, so a
    plug-in restored with a session that faults in its first block still saves
    what the session held.
*/
class Vst2Instance final : public juce::AudioPluginInstance
{
public:
    /** The counts of an effect record, each read from it once: the instance
        keeps to them for good, whatever the record states later.
    */
    struct Counts
    {
        int inputs = 0, outputs = 0, parameters = 0;
    };

    /** The record's counts as it states them now (a negative count as none). */
    static Counts countsOf (const vst2::Effect&);

    /** Why an instance with these counts cannot be made, in plain words; empty
        when it can.
    */
    static juce::String refusalFor (const Counts&);

    /** Made with the counts Vst2Format read and checked; counts beyond the
        limits are held to them.
    */
    Vst2Instance (std::shared_ptr<vst2::Module>, vst2::Effect*, const juce::PluginDescription&, Counts);

    /** Made with the counts the record states now. */
    Vst2Instance (std::shared_ptr<vst2::Module>, vst2::Effect*, const juce::PluginDescription&);
    ~Vst2Instance() override;

    //==============================================================================
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }

    //==============================================================================
    /** True once a call into the plug-in has faulted (any thread). */
    bool hasFaulted() const noexcept { return faulted.load(); }

    /** The opened effect (null only while the instance is destroyed). */
    vst2::Effect* getEffect() const noexcept { return effect; }

    /** The most parameters a plug-in may report: far above any real plug-in,
        while a count of millions would take seconds and hundreds of megabytes
        to load. Vst2Format refuses a plug-in reporting more.
    */
    static constexpr int maxParameters = 65536;

    /** The most inputs, and the most outputs, a plug-in may report: what the
        framework's discrete channel sets hold (its channel types end there).
    */
    static constexpr int maxChannels = 128;

private:
    friend class Vst2Editor;
    friend class Vst2Parameter;
    friend std::intptr_t vst2::hostCallback (vst2::Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);

    static BusesProperties busesFor (const Counts&);
    std::intptr_t dispatch (std::int32_t opcode, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    template <typename Call>
    bool callPlugin (Call&&);
    void markFaulted() noexcept;
    void reportFault();
    void flushPendingFaultReport();
    juce::String getPluginText (std::int32_t opcode, int index);
    float getParameterGuarded (int index);
    void setParameterGuarded (int index, float value);
    bool getEditorSize (int& width, int& height);
    /** [any thread] Keeps the plug-in's size request for the editor's timer. */
    void editorResized (int width, int height) noexcept;
    /** [message thread] The size request kept since the last call, if any. */
    std::optional<juce::Point<int>> takeEditorSizeRequest() noexcept;
    void updateLatency();

    //==============================================================================
    Vst2Editor* editor = nullptr; // [message thread]
    // The plug-in's last size request (width in the high half), noSizeRequest when taken.
    static constexpr std::uint64_t noSizeRequest = ~std::uint64_t {};
    std::atomic<std::uint64_t> editorSizeRequest { noSizeRequest };
    std::shared_ptr<vst2::Module> module;
    vst2::Effect* effect = nullptr;
    juce::PluginDescription description;
    const int numInputs, numOutputs;
    const bool useReplacing;
    bool prepared = false;
    std::atomic<bool> faulted { false };
    // Set by a fault on the audio thread, which must not log; the message is
    // written by the next call from another thread, or at destruction.
    std::atomic<bool> faultReportPending { false };
    int preparedBlockSize = 512;
    juce::AudioBuffer<float> scratch;
    std::vector<float> silence;
    std::vector<float*> inputPointers, outputPointers;
    juce::String faultMessage;

    // The last values read while the plug-in was sound (see the class comment).
    std::unique_ptr<std::atomic<float>[]> soundValues;
    const int numSoundValues;
    std::atomic<int> soundProgram { 0 };
    juce::CriticalSection soundStateLock;
    juce::MemoryBlock soundState; // the last chunk-form state saved while sound

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Instance)
};

} // namespace vesperine
