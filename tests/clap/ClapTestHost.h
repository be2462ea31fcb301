/*
 * Plays the host's side of CLAP for tests: it loads the built plug-in, hands it a host structure
 * whose callbacks count its requests, and supplies the event lists and byte streams it reads and
 * writes. The host, event and stream structs fill their C function tables with captureless lambdas
 * in their constructors and store their own address as the context. The callbacks get back to the
 * object through that address, so an object has to stay where it was built for as long as the
 * plug-in holds its table. A test reads the counters and recorded vectors directly afterwards.
 */
#pragma once

#include "plugin/clap/ClapInterface.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace vesperine::test
{

#ifdef VESPERINE_CLAP
//==============================================================================
/** The built Vesperine.clap, opened as a host opens it. */
struct ClapLibrary
{
    ClapLibrary()
    {
        // RTLD_NOW resolves every function at load, so an unresolved one gives a null handle here
        // and not a crash at its first call. RTLD_LOCAL keeps the plug-in's symbols from being
        // used by libraries loaded later.
        handle = dlopen (VESPERINE_CLAP, RTLD_NOW | RTLD_LOCAL);

        // The symbol is a structure, not a function, so its address is the entry itself. It stays
        // null if either step fails.
        if (handle != nullptr)
            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    }

    // Left loaded: a host unloads a library only after deinit, and the
    // framework's static objects are not meant to be unloaded mid-process.
    ~ClapLibrary() = default;

    // Needs a non-null entry, and CLAP wants the entry's init called before its factory is asked
    // for; neither is done here.
    const clap_plugin_factory_t* factory() const
    {
        return static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
};
#endif

//==============================================================================
/** A host with the parameter, latency and state extensions, counting the
    plug-in's requests.
*/
struct ClapTestHost
{
    ClapTestHost()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Vesperine test host";
        host.vendor = "Wendmoor";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
            auto& self = *static_cast<ClapTestHost*> (h->host_data);

            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &self.params;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                return &self.latency;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &self.state;
            // Timers are offered by choice, so offersTimers has to be set before the plug-in asks
            // for the extension.
            if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offersTimers)
                return &self.timers;
            return nullptr;
        };
        host.request_restart = [] (const clap_host_t* h) { ++self (h).restarts; };
        // Ignored, but filled in so that a plug-in calling it doesn't jump through a null pointer.
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { ++self (h).callbacks; };

        // The flags are a bit set: a rescan of values and texts together counts once, one of texts
        // alone not at all.
        params.rescan = [] (const clap_host_t* h, uint32_t flags) {
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++self (h).valueRescans;
        };
        params.clear = [] (const clap_host_t*, clap_id, uint32_t) {};
        params.request_flush = [] (const clap_host_t* h) { ++self (h).flushes; };
        latency.changed = [] (const clap_host_t* h) { ++self (h).latencyChanges; };
        state.mark_dirty = [] (const clap_host_t* h) { ++self (h).dirtyMarks; };
        timers.register_timer = [] (const clap_host_t* h, uint32_t, clap_id* id) {
            // The local name hides the static function, which therefore has to be called with its
            // class name.
            auto& self = ClapTestHost::self (h);
            *id = self.nextTimer++;
            self.timerIds.push_back (*id);
            return true;
        };
        timers.unregister_timer = [] (const clap_host_t* h, clap_id id) {
            auto& ids = ClapTestHost::self (h).timerIds;
            const auto found = std::find (ids.begin(), ids.end(), id);

            // An unknown id, such as one unregistered twice, is refused and leaves the list as it
            // was.
            if (found == ids.end())
                return false;

            ids.erase (found);
            return true;
        };
    }

    /** Fires every registered timer of a plug-in once, as the host's main loop would. */
    void tick (const clap_plugin_t* plugin) const
    {
        // Null from a plug-in without the extension, which goes unused as long as no timer is
        // registered.
        const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (
            plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));

        for (auto id : timerIds)
            timerSupport->on_timer (plugin, id);
    }

    static ClapTestHost& self (const clap_host_t* h) { return *static_cast<ClapTestHost*> (h->host_data); }

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_latency_t latency {};
    clap_host_state_t state {};
    clap_host_timer_support_t timers {};
    bool offersTimers = false;
    std::vector<clap_id> timerIds;
    clap_id nextTimer = 1;
    // Atomic because CLAP lets a plug-in make some of these requests from any thread.
    std::atomic<int> restarts { 0 }, callbacks { 0 }, flushes { 0 }, latencyChanges { 0 }, valueRescans { 0 }, dirtyMarks { 0 };
};

//==============================================================================
/** Events handed to the plug-in, in time order. */
struct InputEvents
{
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<InputEvents*> (l->ctx)->values.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto& values = static_cast<InputEvents*> (l->ctx)->values;
            return i < values.size() ? &values[i].header : nullptr;
        };
    }

    // Events are kept in the order of the calls and not sorted, so the caller adds them by rising
    // time.
    void addValue (clap_id id, double value, uint32_t time = 0)
    {
        clap_event_param_value_t e {};
        // The size is that of the whole event, not of the header, as the plug-in casts the header
        // back to the full type.
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // In CLAP, -1 matches everything: the value is for the parameter as a whole, not for one
        // note, port, channel or key.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        values.push_back (e);
    }

    clap_input_events_t list {};
    std::vector<clap_event_param_value_t> values;
};

/** Events the plug-in sends, recorded by type and parameter. Room for them
    is made beforehand, so that recording allocates nothing.
*/
struct OutputEvents
{
    OutputEvents()
    {
        types.reserve (4096);
        ids.reserve (4096);
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e) {
            auto& self = *static_cast<OutputEvents*> (l->ctx);

            // A full list refuses the event instead of growing. Only types is checked, as ids is
            // reserved alike and gets one entry for each type.
            if (self.types.size() == self.types.capacity())
                return false;

            self.types.push_back (e->type);
            // Events without a parameter still record an id, so that the same index fits both
            // vectors.
            clap_id id = CLAP_INVALID_ID;

            if (e->type == CLAP_EVENT_PARAM_VALUE)
                id = reinterpret_cast<const clap_event_param_value_t*> (e)->param_id;
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
                id = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;

            self.ids.push_back (id);
            return true;
        };
    }

    void clear()
    {
        // Clearing a vector keeps its capacity, so recording after it still allocates nothing.
        types.clear();
        ids.clear();
    }

    clap_output_events_t list {};
    std::vector<uint16_t> types;
    std::vector<clap_id> ids;
};

//==============================================================================
/** A byte stream over a std::string, for state saving and loading. */
struct ByteStreams
{
    ByteStreams()
    {
        out.ctx = this;
        // A block of 2500 bytes takes three calls, of 1000, 1000 and 500, so the plug-in has to go
        // on from the returned count.
        out.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
            // Takes at most 1000 bytes a call, as a host may.
            const auto n = std::min<uint64_t> (size, 1000);
            static_cast<ByteStreams*> (s->ctx)->bytes.append (static_cast<const char*> (data), n);
            return (int64_t) n;
        };
        in.ctx = this;
        in.read = [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
            auto& self = *static_cast<ByteStreams*> (s->ctx);
            // The smallest of the three wins: 2000 stored bytes are read as 777, 777, 446 and then
            // 0, which is the end of the stream.
            const auto n = std::min<uint64_t> ({ size, 777, self.bytes.size() - self.readPosition });
            std::memcpy (data, self.bytes.data() + self.readPosition, n);
            self.readPosition += n;
            return (int64_t) n;
        };
    }

    std::string bytes;
    // Moves only forward; set it back to 0 to load the same bytes again.
    size_t readPosition = 0;
    clap_ostream_t out {};
    clap_istream_t in {};
};

} // namespace vesperine::test
