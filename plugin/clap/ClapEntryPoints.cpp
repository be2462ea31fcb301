/*
 * Fills the function table a host calls and answers its queries for extensions. The constructor
 * stores the adapter's address in the table, and the Thunks functions get the adapter back from
 * the table pointer through Adapter::from. Calls that reach the editor go through onMessageThread,
 * which hands a lambda to the message loop and returns its result; the rest run on the thread the
 * host called from. The extension tables hold no per-instance data, so one static set serves every
 * adapter.
 */
#include "plugin/clap/ClapAdapter.h"

#include "plugin/clap/ClapMessageLoop.h"
#include "processor/VesperineProcessor.h"

#include <cstring>

// The plug-in's C face: its descriptor, the plug-in table and the tables of
// its extensions, each entry passing the call on to the adapter.

namespace vesperine::clap
{

// The static object is built on first use, so the factory and each plug-in table hand out the same
// address, and it stays valid as long as the library is loaded.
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
// The two port configurations the processor's bus rule allows.
constexpr clap_id stereoConfig = 0;
// The ids equal the indices configInfo answers for, 0 for stereo and 1 for mono. selectConfig gets
// the same numbers back, so the order and the ids have to change together.
constexpr clap_id monoConfig = 1;
} // namespace

//==============================================================================
// The C entry points of the plug-in table and its extensions.
struct Thunks
{
    static bool init (const clap_plugin_t* p) { return Adapter::from (p).init(); }
    // The table is part of the adapter being deleted, so p is no longer valid once this returns.
    static void destroy (const clap_plugin_t* p) { delete &Adapter::from (p); }
    static bool activate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return Adapter::from (p).activate (rate, minFrames, maxFrames);
    }
    static void deactivate (const clap_plugin_t* p) { Adapter::from (p).deactivate(); }
    // Starting and stopping carry no work of their own; activate, deactivate and reset are what
    // reach the adapter.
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

    // The direction flag is ignored because there is one port each way.
    static uint32_t portCount (const clap_plugin_t*, bool) { return 1; }
    static bool portInfo (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;

        // The count is read afresh on each query and picks the port type below: 1 gives mono, 2
        // gives stereo.
        const auto channels = Adapter::from (p).channelCount();
        *info = {};
        info->id = 0;
        Adapter::copyText (isInput ? "Input" : "Output", info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // Input and output both have id 0, so this names the opposite port as the partner and lets
        // the host use one buffer for both.
        info->in_place_pair = 0;
        return true;
    }

    static uint32_t configCount (const clap_plugin_t*) { return 2; }
    static bool configInfo (const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    {
        if (index > 1 || config == nullptr)
            return false;

        // Input and output take the same width, so no configuration turns mono into stereo or
        // back.
        const bool mono = index == monoConfig;
        *config = {};
        config->id = index;
        Adapter::copyText (mono ? "Mono" : "Stereo", config->name, sizeof (config->name));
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

        // Turns the id into a channel count: id 1 asks for 1 channel, id 0 for 2. The adapter may
        // still refuse.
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
        // Exchanges parameter events outside a process call. The host's changes are applied before
        // the queue is sent, so whatever applying them may queue can leave in the same flush.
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

    // The timer id is dropped, so any timer the host fires for this plug-in ends in the same
    // onTimer.
    static void onTimer (const clap_plugin_t* p, clap_id) { Adapter::from (p).onTimer(); }

    static uint32_t latency (const clap_plugin_t* p)
    {
        auto& adapter = Adapter::from (p);
        // Gives 0 while there is no processor. A negative latency is raised to 0 first, because
        // the cast would turn -1 into 4294967295.
        return adapter.processor != nullptr ? (uint32_t) juce::jmax (0, adapter.processor->getLatencySamples()) : 0;
    }

    template <typename Fn>
    static auto onMessageThread (const clap_plugin_t* p, Fn&& fn)
    {
        // decltype finds the return type without calling fn. The lambda has to return a value,
        // since a void result can't be declared; for bool the starting value is false.
        decltype (fn (Adapter::from (p))) result {};
        // result, p and fn are captured by reference, so this relies on call not returning before
        // the lambda has finished.
        MessageLoop::call ([&] { result = fn (Adapter::from (p)); });
        return result;
    }

    static bool guiApiSupported (const clap_plugin_t*, const char* api, bool floating)
    {
        // Floating windows are refused even for X11: the editor can be shown only inside a window
        // the host supplies.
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
        // The API test comes first, so a refused request makes no editor and doesn't go to the
        // message thread.
        return guiApiSupported (p, api, floating) && onMessageThread (p, [] (Adapter& a) { return a.createEditor(); });
    }
    static void guiDestroy (const clap_plugin_t* p)
    {
        // The returned true is a filler, there because onMessageThread needs a value to store.
        onMessageThread (p, [] (Adapter& a) { a.destroyEditor(); return true; });
    }
    static bool guiSetScale (const clap_plugin_t*, double) { return false; } // the framework scales from the display
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        // The null tests guard the lambda, which copies the two pointers and writes through them
        // on the message thread.
        return width != nullptr && height != nullptr
            && onMessageThread (p, [=] (Adapter& a) { return a.editorSize (*width, *height); });
    }
    static bool guiCanResize (const clap_plugin_t*) { return true; }
    // Both directions may change freely. With preserve_aspect_ratio false the two zero ratio
    // fields carry no meaning.
    static bool guiResizeHints (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
    {
        if (hints == nullptr)
            return false;

        *hints = { true, true, false, 0, 0 };
        return true;
    }
    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        // Adjusting changes the caller's numbers but not the editor. It works without an editor
        // too, where the sizes are just held between 1 and 16384.
        return width != nullptr && height != nullptr
            && onMessageThread (p, [=] (Adapter& a) { a.constrainEditorSize (*width, *height); return true; });
    }
    static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        // True means that an editor took a size, which may differ from the one asked for, as
        // setEditorSize limits it first.
        return onMessageThread (p, [=] (Adapter& a) { return a.setEditorSize (width, height); });
    }
    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        // The api string has to be checked before x11 is read, because x11 shares its storage with
        // the handles of other window systems.
        return window != nullptr && window->api != nullptr && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0
            && onMessageThread (p, [=] (Adapter& a) { return a.setEditorParent (window->x11); });
    }
    // A transient parent and a suggested title concern floating windows, which guiApiSupported
    // turns down, so both calls do nothing.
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

    // The tables are filled by position, so their entries must follow the member order of the
    // structs in ClapInterface.h. Static storage keeps the addresses that extension returns valid
    // for every instance.
    static constexpr clap_plugin_audio_ports_t audioPorts { portCount, portInfo };
    static constexpr clap_plugin_audio_ports_config_t audioPortsConfig { configCount, configInfo, selectConfig };
    static constexpr clap_plugin_params_t params { paramCount, paramInfo, paramValue, valueToText, textToValue, flush };
    static constexpr clap_plugin_state_t state { save, load };
    static constexpr clap_plugin_latency_t latencyExtension { latency };
    static constexpr clap_plugin_timer_support_t timerSupport { onTimer };
    // guiShow and guiHide have the same signature, as do guiGetSize and guiAdjustSize, so the
    // compiler wouldn't notice if a pair were swapped here.
    static constexpr clap_plugin_gui_t gui { guiApiSupported, guiPreferredApi, guiCreate, guiDestroy, guiSetScale,
                                             guiGetSize, guiCanResize, guiResizeHints, guiAdjustSize, guiSetSize,
                                             guiSetParent, guiSetTransient, guiSuggestTitle, guiShow, guiHide };
};

//==============================================================================
Adapter::Adapter (const clap_host_t* h) : host (h)
{
    plugin.desc = &descriptor();
    // The table now carries this object's address, so the adapter must stay where it was built;
    // createPlugin puts it on the heap for that.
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

const void* Adapter::extension (const char* id) const
{
    // id must not be null here; Thunks::extension has already turned null away. Ids are matched by
    // their text, as the host has its own copies of the strings.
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
    // Any other id ends here. A host asking for clap.posix-fd-support, for example, gets null and
    // goes without it.
    return nullptr;
}

} // namespace vesperine::clap
