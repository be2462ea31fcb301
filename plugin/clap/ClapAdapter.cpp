#include "plugin/clap/ClapAdapter.h"

#include "platform/OutsideBytes.h"
#include "plugin/clap/ClapMessageLoop.h"
#include "processor/VesperineProcessor.h"

#include <cmath>
#include <cstring>

namespace vesperine::clap
{

const clap_plugin_descriptor_t& descriptor()
{
    static const char* const features[] = { "audio-effect", "analyzer", "utility", "stereo", "mono", nullptr };
    static const clap_plugin_descriptor_t d {
        CLAP_VERSION,
        "com.wendmoor.vesperine",
        "Vesperine",
        "Wendmoor",
        "",
        "",
        "",
        "0.5.0",
        "Measures what a plug-in does to sound.",
        features,
    };
    return d;
}

namespace
{
template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;

    return static_cast<const Extension*> (host->get_extension (host, id));
}

void copyText (const juce::String& text, char* buffer, size_t capacity)
{
    if (buffer != nullptr && capacity > 0)
        text.copyToUTF8 (buffer, capacity);
}

// The two port configurations the processor's bus rule allows.
constexpr clap_id stereoConfig = 0;
constexpr clap_id monoConfig = 1;

// The adapter applying the host's own changes on this thread, if any.
thread_local const void* applyingForHost = nullptr;
} // namespace

struct Adapter::HostChangeScope
{
    explicit HostChangeScope (const Adapter& a) noexcept : previous (applyingForHost) { applyingForHost = &a; }
    ~HostChangeScope() { applyingForHost = previous; }
    HostChangeScope (const HostChangeScope&) = delete;
    HostChangeScope& operator= (const HostChangeScope&) = delete;

    const void* previous;
};

bool Adapter::applyingHostChanges() const noexcept
{
    return applyingForHost == this;
}

//==============================================================================
// The C entry points of the plug-in table and its extensions.
struct Thunks
{
    static bool init (const clap_plugin_t* p) { return Adapter::from (p).init(); }
    static void destroy (const clap_plugin_t* p) { delete &Adapter::from (p); }
    static bool activate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return Adapter::from (p).activate (rate, minFrames, maxFrames);
    }
    static void deactivate (const clap_plugin_t* p) { Adapter::from (p).deactivate(); }
    static bool startProcessing (const clap_plugin_t*) { return true; }
    static void stopProcessing (const clap_plugin_t*) {}
    static void reset (const clap_plugin_t* p) { Adapter::from (p).reset(); }
    static clap_process_status process (const clap_plugin_t* p, const clap_process_t* data)
    {
        return data != nullptr ? Adapter::from (p).process (*data) : CLAP_PROCESS_ERROR;
    }
    static const void* extension (const clap_plugin_t* p, const char* id)
    {
        return id != nullptr ? Adapter::from (p).extension (id) : nullptr;
    }
    static void onMainThread (const clap_plugin_t* p) { Adapter::from (p).onMainThread(); }

    static uint32_t portCount (const clap_plugin_t*, bool) { return 1; }
    static bool portInfo (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;

        const auto channels = Adapter::from (p).channelCount();
        *info = {};
        info->id = 0;
        copyText (isInput ? "Input" : "Output", info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    }

    static uint32_t configCount (const clap_plugin_t*) { return 2; }
    static bool configInfo (const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    {
        if (index > 1 || config == nullptr)
            return false;

        const bool mono = index == monoConfig;
        *config = {};
        config->id = index;
        copyText (mono ? "Mono" : "Stereo", config->name, sizeof (config->name));
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = mono ? 1 : 2;
        config->main_input_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        config->has_main_output = true;
        config->main_output_channel_count = mono ? 1 : 2;
        config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        return true;
    }
    static bool selectConfig (const clap_plugin_t* p, clap_id id)
    {
        if (id != stereoConfig && id != monoConfig)
            return false;

        return Adapter::from (p).selectChannels (id == monoConfig ? 1 : 2);
    }

    static uint32_t paramCount (const clap_plugin_t* p) { return (uint32_t) Adapter::from (p).parameters.size(); }
    static bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        return info != nullptr && Adapter::from (p).parameterInfo (index, *info);
    }
    static bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        return value != nullptr && Adapter::from (p).parameterValue (id, *value);
    }
    static bool valueToText (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity)
    {
        return Adapter::from (p).valueToText (id, value, buffer, capacity);
    }
    static bool textToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        return text != nullptr && value != nullptr && Adapter::from (p).textToValue (id, text, *value);
    }
    static void flush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        auto& adapter = Adapter::from (p);
        adapter.applyEvents (in);
        adapter.sendQueuedEvents (out);
    }

    static bool save (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        return stream != nullptr && Adapter::from (p).save (*stream);
    }
    static bool load (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        return stream != nullptr && Adapter::from (p).load (*stream);
    }

    static void onTimer (const clap_plugin_t* p, clap_id) { Adapter::from (p).onTimer(); }

    static uint32_t latency (const clap_plugin_t* p)
    {
        auto& adapter = Adapter::from (p);
        return adapter.processor != nullptr ? (uint32_t) juce::jmax (0, adapter.processor->getLatencySamples()) : 0;
    }

    template <typename Fn>
    static auto onMessageThread (const clap_plugin_t* p, Fn&& fn)
    {
        decltype (fn (Adapter::from (p))) result {};
        MessageLoop::call ([&] { result = fn (Adapter::from (p)); });
        return result;
    }

    static bool guiApiSupported (const clap_plugin_t*, const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
    }
    static bool guiPreferredApi (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    }
    static bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
    {
        return guiApiSupported (p, api, floating) && onMessageThread (p, [] (Adapter& a) { return a.createEditor(); });
    }
    static void guiDestroy (const clap_plugin_t* p)
    {
        onMessageThread (p, [] (Adapter& a) { a.destroyEditor(); return true; });
    }
    static bool guiSetScale (const clap_plugin_t*, double) { return false; } // the framework scales from the display
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr
            && onMessageThread (p, [=] (Adapter& a) { return a.editorSize (*width, *height); });
    }
    static bool guiCanResize (const clap_plugin_t*) { return true; }
    static bool guiResizeHints (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
    {
        if (hints == nullptr)
            return false;

        *hints = { true, true, false, 0, 0 };
        return true;
    }
    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr
            && onMessageThread (p, [=] (Adapter& a) { a.constrainEditorSize (*width, *height); return true; });
    }
    static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        return onMessageThread (p, [=] (Adapter& a) { return a.setEditorSize (width, height); });
    }
    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        return window != nullptr && window->api != nullptr && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0
            && onMessageThread (p, [=] (Adapter& a) { return a.setEditorParent (window->x11); });
    }
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    static void guiSuggestTitle (const clap_plugin_t*, const char*) {}
    static bool guiShow (const clap_plugin_t* p)
    {
        return onMessageThread (p, [] (Adapter& a) { return a.showEditor (true); });
    }
    static bool guiHide (const clap_plugin_t* p)
    {
        return onMessageThread (p, [] (Adapter& a) { return a.showEditor (false); });
    }

    static constexpr clap_plugin_audio_ports_t audioPorts { portCount, portInfo };
    static constexpr clap_plugin_audio_ports_config_t audioPortsConfig { configCount, configInfo, selectConfig };
    static constexpr clap_plugin_params_t params { paramCount, paramInfo, paramValue, valueToText, textToValue, flush };
    static constexpr clap_plugin_state_t state { save, load };
    static constexpr clap_plugin_latency_t latencyExtension { latency };
    static constexpr clap_plugin_timer_support_t timerSupport { onTimer };
    static constexpr clap_plugin_gui_t gui { guiApiSupported, guiPreferredApi, guiCreate, guiDestroy, guiSetScale,
                                             guiGetSize, guiCanResize, guiResizeHints, guiAdjustSize, guiSetSize,
                                             guiSetParent, guiSetTransient, guiSuggestTitle, guiShow, guiHide };
};

//==============================================================================
Adapter::Adapter (const clap_host_t* h) : host (h)
{
    plugin.desc = &descriptor();
    plugin.plugin_data = this;
    plugin.init = Thunks::init;
    plugin.destroy = Thunks::destroy;
    plugin.activate = Thunks::activate;
    plugin.deactivate = Thunks::deactivate;
    plugin.start_processing = Thunks::startProcessing;
    plugin.stop_processing = Thunks::stopProcessing;
    plugin.reset = Thunks::reset;
    plugin.process = Thunks::process;
    plugin.get_extension = Thunks::extension;
    plugin.on_main_thread = Thunks::onMainThread;
}

Adapter::~Adapter()
{
    if (active)
        deactivate();

    if (timerId != CLAP_INVALID_ID)
        hostTimer->unregister_timer (host, timerId);

    MessageLoop::call ([this] {
        destroyEditor();

        if (processor != nullptr)
            processor->removeListener (this);

        processor.reset();
    });
}

bool Adapter::init()
{
    if (processor != nullptr)
        return true;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimer = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    // On the host's main thread when its timers can drive the loop (the
    // framework's queue and display are polled on each tick); else on a
    // thread of the plug-in's own.
    const bool hostCanDrive = hostTimer != nullptr && hostTimer->register_timer != nullptr
                           && hostTimer->unregister_timer != nullptr;

    if (! (hostCanDrive && MessageLoop::startOnHostThread()))
        MessageLoop::start();

    // Registered by every instance whose host offers timers, whichever form
    // the loop took: the timer also tells the host what the processor changed
    // (onMainThread), in hosts whose request_callback never calls back.
    if (hostCanDrive && ! hostTimer->register_timer (host, 10, &timerId))
        timerId = CLAP_INVALID_ID;

    MessageLoop::call ([this] {
        processor = std::make_unique<VesperineProcessor>();
        processor->addListener (this);
    });

    if (processor == nullptr)
        return false;

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters.add (ranged);

    // Ids from the parameters' names in the state, so that a host's automation
    // stays with its parameter whatever the order.
    for (auto* p : parameters)
        parameterIds.push_back ((clap_id) (uint32_t) p->getParameterID().hashCode());

    return true;
}

bool Adapter::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (processor == nullptr || sampleRate <= 0.0 || maxFrames == 0)
        return false;

    maxBlock = (int) juce::jmin (maxFrames, (uint32_t) (1 << 20));
    scratch.setSize (juce::jmax (1, (int) channelCount()), maxBlock);
    midi.ensureSize (256);

    activating = true;
    MessageLoop::call ([this, sampleRate] {
        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor->prepareToPlay (sampleRate, maxBlock);
    });
    activating = false;
    latencyChanged = false; // the host reads the latency after activating
    active = true;
    return true;
}

void Adapter::deactivate()
{
    if (! active)
        return;

    active = false;
    MessageLoop::call ([this] { processor->releaseResources(); });
}

void Adapter::reset()
{
    if (processor != nullptr)
        processor->reset();
}

clap_process_status Adapter::process (const clap_process_t& data)
{
    if (processor == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    applyEvents (data.in_events);

    const auto channels = scratch.getNumChannels();
    const auto* in = data.audio_inputs_count > 0 ? &data.audio_inputs[0] : nullptr;
    auto* out = data.audio_outputs_count > 0 ? &data.audio_outputs[0] : nullptr;
    const auto total = (int) data.frames_count;

    // The host's buffers may be smaller or larger than the processor's
    // channel count, and may be the same memory for input and output: the
    // block runs in the adapter's own buffer, in pieces of at most maxBlock.
    for (int start = 0; start < total; start += maxBlock)
    {
        const auto frames = juce::jmin (maxBlock, total - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto hasInput = in != nullptr && in->data32 != nullptr && (uint32_t) ch < in->channel_count;

            if (hasInput)
                scratch.copyFrom (ch, 0, in->data32[ch] + start, frames);
            else
                scratch.clear (ch, 0, frames);
        }

        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), channels, frames);
        midi.clear();

        {
            const juce::ScopedLock guard (processor->getCallbackLock());

            if (processor->isSuspended())
                block.clear();
            else
                processor->processBlock (block, midi);
        }

        if (out != nullptr && out->data32 != nullptr)
            for (uint32_t ch = 0; ch < out->channel_count; ++ch)
                if (out->data32[ch] != nullptr)
                {
                    if ((int) ch < channels)
                        juce::FloatVectorOperations::copy (out->data32[ch] + start, block.getReadPointer ((int) ch), frames);
                    else
                        juce::FloatVectorOperations::clear (out->data32[ch] + start, frames);
                }
    }

    if (out != nullptr)
        out->constant_mask = 0;

    sendQueuedEvents (data.out_events);
    return CLAP_PROCESS_CONTINUE;
}

const void* Adapter::extension (const char* id) const
{
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &Thunks::audioPorts;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
        return &Thunks::audioPortsConfig;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &Thunks::params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &Thunks::state;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &Thunks::latencyExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &Thunks::gui;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &Thunks::timerSupport;
    return nullptr;
}

void Adapter::onTimer()
{
    MessageLoop::dispatchPending();
    onMainThread();
}

void Adapter::onMainThread()
{
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);

    if (parameterInfoChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);

    if (! latencyChanged.exchange (false))
        return;

    // A latency may change only while the plug-in is inactive; otherwise the
    // host restarts it and reads the new one on activation.
    if (active)
    {
        if (host != nullptr && host->request_restart != nullptr)
            host->request_restart (host);
    }
    else if (hostLatency != nullptr && hostLatency->changed != nullptr)
    {
        hostLatency->changed (host);
    }
}

//==============================================================================
juce::RangedAudioParameter* Adapter::parameterFor (clap_id id) const
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == id)
            return parameters[(int) i];

    return nullptr;
}

bool Adapter::parameterInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= (uint32_t) parameters.size())
        return false;

    auto* p = parameters[(int) index];
    const auto& range = p->getNormalisableRange();

    info = {};
    info.id = parameterIds[index];
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    if ((p->isDiscrete() || p->isBoolean()) && range.interval == 1.0f)
        info.flags |= CLAP_PARAM_IS_STEPPED;

    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        info.flags |= CLAP_PARAM_IS_ENUM;

    info.cookie = nullptr;
    copyText (p->getName (int (CLAP_NAME_SIZE) - 1), info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = p->convertFrom0to1 (p->getDefaultValue());
    return true;
}

bool Adapter::parameterValue (clap_id id, double& value) const
{
    auto* p = parameterFor (id);

    if (p == nullptr)
        return false;

    value = p->convertFrom0to1 (p->getValue());
    return true;
}

bool Adapter::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    auto* p = parameterFor (id);

    if (p == nullptr || buffer == nullptr || capacity == 0)
        return false;

    const auto text = p->getText (p->convertTo0to1 ((float) value), (int) capacity - 1);
    copyText (text, buffer, capacity);
    return true;
}

bool Adapter::textToValue (clap_id id, const char* text, double& value) const
{
    auto* p = parameterFor (id);

    if (p == nullptr || ! isValidUtf8 (text, std::strlen (text)))
        return false;

    // A text that reads as no number ("nan", "inf", "1e999") is refused; one
    // out of range gives the nearest end of the range.
    const auto normalised = p->getValueForText (juce::String::fromUTF8 (text));

    if (! std::isfinite (normalised))
        return false;

    value = p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

void Adapter::applyEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
            || header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value_t))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);

        // A value that is no number changes nothing; one out of range is held to the range.
        if (auto* p = parameterFor (event.param_id); p != nullptr && std::isfinite (event.value))
        {
            // The host already knows this value: the processor's listeners
            // hear of it, the host not again (this adapter's listener skips it).
            const HostChangeScope fromHost (*this);
            p->setValue (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, event.value))));
            p->sendValueChangedMessageToListeners (p->getValue());
        }
    }
}

void Adapter::queue (OutgoingEvent event)
{
    if (event.index < 0 || applyingHostChanges())
        return;

    // A value change that finds no room is dropped (the host still reads the
    // value); a gesture's begin and end have places kept for them.
    outgoing.push (event, event.type != CLAP_EVENT_PARAM_VALUE);

    if (! active && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Adapter::sendQueuedEvents (const clap_output_events_t* out)
{
    const auto canSend = out != nullptr && out->try_push != nullptr;

    outgoing.drain ([&] (const OutgoingEvent& e) {
        if (! canSend || e.index >= parameters.size())
            return;

        const auto id = parameterIds[(size_t) e.index];

        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t v {};
            v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = id;
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            v.value = parameters[e.index]->convertFrom0to1 (e.normalised);
            out->try_push (out, &v.header);
        }
        else
        {
            clap_event_param_gesture_t g {};
            g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
            g.param_id = id;
            out->try_push (out, &g.header);
        }
    });
}

//==============================================================================
// Changes made by the processor or its editor, sent on to the host.

namespace
{
int parameterListIndex (const juce::Array<juce::RangedAudioParameter*>& list, juce::AudioProcessor& processor, int index)
{
    auto* p = processor.getParameters()[index];
    return list.indexOf (dynamic_cast<juce::RangedAudioParameter*> (p));
}
} // namespace

void Adapter::audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float newValue)
{
    queue ({ CLAP_EVENT_PARAM_VALUE, parameterListIndex (parameters, *source, index), newValue });
}

void Adapter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int index)
{
    queue ({ CLAP_EVENT_PARAM_GESTURE_BEGIN, parameterListIndex (parameters, *source, index), 0.0f });
}

void Adapter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int index)
{
    queue ({ CLAP_EVENT_PARAM_GESTURE_END, parameterListIndex (parameters, *source, index), 0.0f });
}

void Adapter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The host hears of these on its main thread, in onMainThread.
    bool tell = false;

    if (details.latencyChanged && ! activating)
        tell = latencyChanged = true;

    if (details.nonParameterStateChanged)
        tell = stateChanged = true;

    if (details.parameterInfoChanged)
        tell = parameterInfoChanged = true;

    if (tell && host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

//==============================================================================
bool Adapter::save (const clap_ostream_t& stream)
{
    if (processor == nullptr || stream.write == nullptr)
        return false;

    juce::MemoryBlock block;
    MessageLoop::call ([this, &block] { processor->getStateInformation (block); });

    const auto* bytes = static_cast<const char*> (block.getData());
    uint64_t written = 0;

    while (written < block.getSize())
    {
        const auto n = stream.write (&stream, bytes + written, block.getSize() - written);

        if (n <= 0)
            return false;

        written += (uint64_t) n;
    }

    return true;
}

bool Adapter::load (const clap_istream_t& stream)
{
    if (processor == nullptr || stream.read == nullptr)
        return false;

    juce::MemoryOutputStream data;
    char buffer[16384];

    for (;;)
    {
        const auto n = stream.read (&stream, buffer, sizeof (buffer));

        // More than was asked for is a host fault: those bytes are not ours to read.
        if (n < 0 || (uint64_t) n > sizeof (buffer) || data.getDataSize() + (size_t) n > (size_t) std::numeric_limits<int>::max())
            return false;

        if (n == 0)
            break;

        data.write (buffer, (size_t) n);
    }

    if (data.getDataSize() > (size_t) std::numeric_limits<int>::max())
        return false;

    // The parameters take the loaded values without a word to the host: the
    // values are the host's own, and events now would mark a session that was
    // just opened as modified. The host reads them again once the load is done.
    MessageLoop::call ([this, &data] {
        const HostChangeScope fromHost (*this);
        processor->setStateInformation (data.getData(), (int) data.getDataSize());
    });

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
bool Adapter::createEditor()
{
    if (editor != nullptr)
        return true;

    if (processor == nullptr)
        return false;

    editor.reset (processor->createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    // The host sizes the editor's window: it takes any size its constraints allow.
    if (! editor->isResizable())
        editor->setResizable (true, false);

    editor->addComponentListener (&editorSizeListener);
    return true;
}

void Adapter::destroyEditor()
{
    if (editor == nullptr)
        return;

    editor->removeComponentListener (&editorSizeListener);

    if (processor != nullptr)
        processor->editorBeingDeleted (editor.get());

    editor.reset();
}

bool Adapter::editorSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

void Adapter::constrainEditorSize (uint32_t& width, uint32_t& height) const
{
    auto bounds = juce::Rectangle<int> ((int) juce::jmin (width, 16384u), (int) juce::jmin (height, 16384u));

    if (editor != nullptr)
        if (auto* constrainer = editor->getConstrainer())
            bounds = bounds.withWidth (juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), bounds.getWidth()))
                         .withHeight (juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), bounds.getHeight()));

    width = (uint32_t) juce::jmax (1, bounds.getWidth());
    height = (uint32_t) juce::jmax (1, bounds.getHeight());
}

bool Adapter::setEditorSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    constrainEditorSize (width, height);
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize ((int) width, (int) height);
    return true;
}

bool Adapter::setEditorParent (unsigned long window)
{
    if (editor == nullptr || window == 0)
        return false;

    editor->setVisible (true);
    editor->addToDesktop (0, reinterpret_cast<void*> (window));
    return editor->isOnDesktop();
}

bool Adapter::showEditor (bool shown)
{
    if (editor == nullptr)
        return false;

    editor->setVisible (shown);
    return true;
}

void Adapter::EditorSizeListener::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    auto& a = adapter;

    if (! wasResized || a.resizingForHost || a.hostGui == nullptr || a.hostGui->request_resize == nullptr)
        return;

    a.hostGui->request_resize (a.host, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
}

//==============================================================================
uint32_t Adapter::channelCount() const noexcept
{
    if (processor == nullptr)
        return 2;

    return (uint32_t) juce::jmax (1, processor->getMainBusNumOutputChannels());
}

bool Adapter::selectChannels (int channels)
{
    if (processor == nullptr || active)
        return false;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    bool selected = false;
    MessageLoop::call ([this, &layout, &selected] { selected = processor->setBusesLayout (layout); });
    return selected;
}

} // namespace vesperine::clap
