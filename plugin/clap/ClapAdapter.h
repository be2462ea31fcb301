#pragma once

#include "plugin/clap/ClapInterface.h"
#include "plugin/clap/ClapEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vesperine
{
class VesperineProcessor;
}

namespace vesperine::clap
{

/** The one plug-in the library offers. */
const clap_plugin_descriptor_t& descriptor();

//==============================================================================
/**
    One CLAP plug-in instance: runs a VesperineProcessor behind the CLAP
    plug-in table and its extensions (audio ports and their configurations,
    parameters, state, latency).

    The processor is created, saved, restored and destroyed on the framework's
    message thread (MessageLoop), so that its timer never runs at the same time
    as those calls; process runs on the host's audio thread and never waits.
    The framework sees no wrapper type it knows, so the processor offers
    several chains.
*/
class Adapter final : private juce::AudioProcessorListener
{
public:
    explicit Adapter (const clap_host_t* host);
    ~Adapter() override;

    /** The table handed to the host; its plugin_data is this adapter. */
    const clap_plugin_t* table() const noexcept { return &plugin; }

    static Adapter& from (const clap_plugin_t* p) { return *static_cast<Adapter*> (p->plugin_data); }

    /** The processor behind this instance, once init has made it. */
    VesperineProcessor* getProcessor() const noexcept { return processor.get(); }

private:
    friend struct Thunks;

    // Plug-in calls.
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process_t& data);
    const void* extension (const char* id) const;
    void onMainThread();
    void onTimer();

    // Parameters.
    juce::RangedAudioParameter* parameterFor (clap_id id) const;
    bool parameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool parameterValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    void applyEvents (const clap_input_events_t* in);
    void sendQueuedEvents (const clap_output_events_t* out);

    // State.
    bool save (const clap_ostream_t& stream);
    bool load (const clap_istream_t& stream);

    // Audio ports.
    uint32_t channelCount() const noexcept;
    bool selectChannels (int channels);

    // The editor, embedded in the host's X11 window. [message thread]
    bool createEditor();
    void destroyEditor();
    bool editorSize (uint32_t& width, uint32_t& height) const;
    void constrainEditorSize (uint32_t& width, uint32_t& height) const;
    bool setEditorSize (uint32_t width, uint32_t height);
    bool setEditorParent (unsigned long window);
    bool showEditor (bool shown);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    /** A parameter change made by the plug-in itself, waiting to go to the host. */
    struct OutgoingEvent
    {
        uint16_t type = 0;
        int index = 0;
        float normalised = 0.0f;
    };

    void queue (OutgoingEvent event);

    /** True while this adapter applies changes that came from the host (its
        events, a state it loads) on the calling thread: the host knows of
        them already, so none goes back to it as the plug-in's own.
    */
    bool applyingHostChanges() const noexcept;

    /** Marks the calling thread as applying this adapter's host changes, for its lifetime. */
    struct HostChangeScope
    {
        explicit HostChangeScope (const Adapter& a) noexcept;
        ~HostChangeScope();
        HostChangeScope (const HostChangeScope&) = delete;
        HostChangeScope& operator= (const HostChangeScope&) = delete;

        const void* previous;
    };

    /** Copies a text into a host's buffer of capacity bytes, as UTF-8 cut to
        fit; nothing without a buffer.
    */
    static void copyText (const juce::String& text, char* buffer, size_t capacity);

    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimer = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    clap_plugin_t plugin {};

    std::unique_ptr<VesperineProcessor> processor;

    /** The host's bypass, offered as the last parameter (flagged as the bypass)
        as the framework's VST3 wrapper offers one: bypassed, the processor
        plays its input delayed by the latency it reports.
    */
    std::unique_ptr<juce::AudioParameterBool> bypass;

    /** The processor's parameters, then the bypass. */
    juce::Array<juce::RangedAudioParameter*> parameters;
    std::vector<clap_id> parameterIds;

    std::atomic<bool> active { false };
    std::atomic<bool> latencyChanged { false };
    std::atomic<bool> stateChanged { false };
    std::atomic<bool> parameterInfoChanged { false };
    bool activating = false;
    int maxBlock = 0;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    /** Asks the host for the size the editor gave itself. */
    struct EditorSizeListener final : juce::ComponentListener
    {
        explicit EditorSizeListener (Adapter& a) : adapter (a) {}
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;
        Adapter& adapter;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    EditorSizeListener editorSizeListener { *this };
    bool resizingForHost = false;

    /** Room for a long editor gesture between two flushes of an inactive
        plug-in; the last places are kept for gesture begins and ends.
    */
    EventQueue<OutgoingEvent, 1024, 128> outgoing;
};

} // namespace vesperine::clap
