/*
 * Declares the structs, flag bits and id strings through which a host and a plug-in call each
 * other across a binary boundary. A host starts at the exported entry, asks it for the factory by
 * id, and creates an instance whose table holds the core calls. Further features are extensions:
 * one side passes a string id to the other's get_extension and casts the untyped pointer it gets
 * to the matching struct. The clap_plugin_ tables are filled in by the plug-in, the clap_host_
 * tables by the host.
 */
#pragma once

/*  The CLAP plug-in binary interface (version 1.2.7), written out for this
    project from the interface's public description: only the parts that the
    Vesperine CLAP plug-in and its test host use. The layouts are the C layouts
    a host expects, so nothing here may be reordered or resized.

    Every function pointer is called with the object it was read from; strings
    are UTF-8 and null-terminated; a null pointer in a table means "not
    offered".
*/

#include <cstddef>
#include <cstdint>

// The function pointer types declared in this block have C language linkage, to match hosts
// written in C.
extern "C"
{

    //==============================================================================
    // Versions and entry

    struct clap_version
    {
        uint32_t major;
        uint32_t minor;
        uint32_t revision;
    };
    using clap_version_t = clap_version;

    // These three numbers make up CLAP_VERSION, which the plug-in reports in both its entry and
    // its descriptor.
    inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
    inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
    inline constexpr uint32_t CLAP_VERSION_REVISION = 7;
    inline constexpr clap_version_t CLAP_VERSION { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION };

    /** Hosts load plug-ins whose major version is 1 (0.x versions are drafts). */
    inline constexpr bool clap_version_is_compatible (clap_version_t v)
    {
        // The minor number and the revision play no part: 0.26.0 gives false, 1.0.0 and 1.2.7 give
        // true.
        return v.major >= 1;
    }

    using clap_id = uint32_t;
    // The largest 32-bit value, 4294967295, stands for "no id", so no real port, parameter or
    // timer may use it.
    inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

    // Both sizes count bytes with the terminating null, so a name has room for 255 bytes of UTF-8,
    // which can be fewer characters. Changing either one moves the fields behind the arrays.
    inline constexpr std::size_t CLAP_NAME_SIZE = 256;
    inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

    /** The exported symbol "clap_entry" is one of these. */
    struct clap_plugin_entry
    {
        clap_version_t clap_version;
        bool (*init) (const char* plugin_path);
        void (*deinit)();
        // The result is untyped because the id decides what it points to; the caller casts it to
        // the struct that belongs to the id it passed.
        const void* (*get_factory) (const char* factory_id);
    };
    using clap_plugin_entry_t = clap_plugin_entry;

    //==============================================================================
    // Host

    struct clap_host
    {
        clap_version_t clap_version;
        // Belongs to the host, which finds its own object through it; a plug-in leaves it alone.
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        const void* (*get_extension) (const clap_host* host, const char* extension_id);
        void (*request_restart) (const clap_host* host);
        void (*request_process) (const clap_host* host);
        // Asks for a later call of the plug-in's on_main_thread, which lets code on another thread
        // get work done on the main thread.
        void (*request_callback) (const clap_host* host);
    };
    using clap_host_t = clap_host;

    //==============================================================================
    // Events

    struct clap_event_header
    {
        // The size lets a reader copy or skip an event whose type it doesn't know. With 64-bit
        // pointers a parameter value takes 56 bytes and a gesture 20.
        uint32_t size; // of the whole event, header included
        uint32_t time; // sample offset within the block
        // A type number has meaning only within its space, so a reader checks for space 0 before
        // comparing type with the CLAP_EVENT_ values below.
        uint16_t space_id;
        uint16_t type;
        uint32_t flags;
    };
    using clap_event_header_t = clap_event_header;

    inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    enum : uint32_t
    {
        // Each flag is one bit, so they combine: a live event that is not to be recorded carries
        // 3.
        CLAP_EVENT_IS_LIVE = 1u << 0,
        CLAP_EVENT_DONT_RECORD = 1u << 1,
    };

    enum : uint16_t
    {
        // These numbers cross the binary boundary and tell the reader which struct to cast the
        // header to, so none of them may be renumbered.
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        // Begin and end bracket the value changes of one user gesture, such as a drag. An end that
        // goes missing leaves the host believing the control is still held.
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };

    struct clap_event_param_value
    {
        // The header has to stay first: events travel as header pointers and are cast to the full
        // struct once space and type are known.
        clap_event_header_t header;
        clap_id param_id;
        // The pointer the plug-in gave in clap_param_info, handed back to save a lookup. It can be
        // null, and then param_id has to be enough.
        void* cookie;
        // A value of -1 here or in the port, channel and key fields matches anything, so four
        // times -1 addresses the parameter as a whole.
        int32_t note_id;
        int16_t port_index;
        int16_t channel;
        int16_t key;
        // key ends at byte 42, so with 64-bit alignment 6 bytes of padding follow and the value
        // starts at byte 48.
        double value;
    };
    using clap_event_param_value_t = clap_event_param_value;

    struct clap_event_param_gesture
    {
        // Has no value field: the gesture events mark when a change starts and ends, and the
        // values come in events of their own.
        clap_event_header_t header;
        clap_id param_id;
    };
    using clap_event_param_gesture_t = clap_event_param_gesture;

    using clap_beattime = int64_t;
    using clap_sectime = int64_t;

    struct clap_event_transport
    {
        clap_event_header_t header;
        // Separate from header.flags: these bits say which of the fields below are valid and how
        // the transport is moving.
        uint32_t flags;
        // Beat and second positions are fixed-point numbers with 31 fractional bits, so beat 1.5
        // is stored as 3221225472.
        clap_beattime song_pos_beats;
        clap_sectime song_pos_seconds;
        double tempo;
        double tempo_inc;
        clap_beattime loop_start_beats;
        clap_beattime loop_end_beats;
        clap_sectime loop_start_seconds;
        clap_sectime loop_end_seconds;
        clap_beattime bar_start;
        int32_t bar_number;
        uint16_t tsig_num;
        uint16_t tsig_denom;
    };
    using clap_event_transport_t = clap_event_transport;

    struct clap_input_events
    {
        void* ctx;
        // Gives the number of events, not of bytes; valid indices for get run from 0 to one less.
        uint32_t (*size) (const clap_input_events* list);
        // The event stays the host's property, so a plug-in that needs it after the call has to
        // copy it.
        const clap_event_header_t* (*get) (const clap_input_events* list, uint32_t index);
    };
    using clap_input_events_t = clap_input_events;

    struct clap_output_events
    {
        void* ctx;
        // False means that the host didn't take the event. The caller gets it back in no other way
        // and must keep it or accept the loss.
        bool (*try_push) (const clap_output_events* list, const clap_event_header_t* event);
    };
    using clap_output_events_t = clap_output_events;

    //==============================================================================
    // Audio processing

    struct clap_audio_buffer
    {
        // One pointer per channel, so sample i of channel c is data32[c][i]. A buffer carries its
        // samples in either data32 or data64, according to the sample size in use.
        float** data32;
        double** data64;
        uint32_t channel_count;
        uint32_t latency;
        // Bit n set says that channel n holds one value throughout; a stereo buffer with both
        // channels constant has mask 3. It is a hint, and the samples must still be filled in.
        uint64_t constant_mask;
    };
    using clap_audio_buffer_t = clap_audio_buffer;

    struct clap_process
    {
        // A running sample count, or -1 when the host has none to give.
        int64_t steady_time;
        uint32_t frames_count;
        // Null when the host has no transport to report, so it has to be tested before use.
        const clap_event_transport_t* transport;
        // An array with one buffer per port, audio_inputs_count long; the channels are counted
        // inside each buffer.
        const clap_audio_buffer_t* audio_inputs;
        // Not const, unlike the inputs, since the plug-in sets the constant_mask of its outputs as
        // well as the samples.
        clap_audio_buffer_t* audio_outputs;
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const clap_input_events_t* in_events;
        const clap_output_events_t* out_events;
    };
    using clap_process_t = clap_process;

    using clap_process_status = int32_t;
    enum : int32_t
    {
        // Failure is 0 here, so a status can be tested like a bool, but the success values differ
        // in whether the host may stop calling.
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };

    //==============================================================================
    // Plug-in and factory

    struct clap_plugin_descriptor
    {
        clap_version_t clap_version;
        // Identifies the plug-in in create_plugin, where it is compared as text, so it has to stay
        // the same from one release to the next.
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // ends with a null pointer
    };
    using clap_plugin_descriptor_t = clap_plugin_descriptor;

    struct clap_plugin
    {
        const clap_plugin_descriptor_t* desc;
        // Free for the plug-in's own use. Adapter keeps its this pointer here, which links the C
        // table to the C++ object.
        void* plugin_data;
        // Comes after create_plugin and before other use. If it returns false, the host destroys
        // the instance instead of going on.
        bool (*init) (const clap_plugin* plugin);
        void (*destroy) (const clap_plugin* plugin);
        // The rate and the frame limits hold until deactivate, so buffers sized for
        // max_frames_count here are large enough for each process call.
        bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
        void (*deactivate) (const clap_plugin* plugin);
        bool (*start_processing) (const clap_plugin* plugin);
        void (*stop_processing) (const clap_plugin* plugin);
        void (*reset) (const clap_plugin* plugin);
        clap_process_status (*process) (const clap_plugin* plugin, const clap_process_t* process);
        const void* (*get_extension) (const clap_plugin* plugin, const char* id);
        void (*on_main_thread) (const clap_plugin* plugin);
    };
    using clap_plugin_t = clap_plugin;

    inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

    struct clap_plugin_factory
    {
        uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
        // The index runs from 0 to get_plugin_count minus 1; the descriptor remains the plug-in's
        // property.
        const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
        // Returns null for an unknown id or a host that can't be served. Otherwise the host has to
        // end the instance through its destroy entry.
        const clap_plugin_t* (*create_plugin) (const clap_plugin_factory* factory, const clap_host_t* host, const char* plugin_id);
    };
    using clap_plugin_factory_t = clap_plugin_factory;

    //==============================================================================
    // Extension: audio ports

    inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
    // Port types are compared by their text, since host and plug-in each have their own copy of
    // the string.
    inline constexpr const char* CLAP_PORT_MONO = "mono";
    inline constexpr const char* CLAP_PORT_STEREO = "stereo";

    enum : uint32_t
    {
        // Flag bits of one port; the 64-bit flags matter to whether process receives data64 or
        // data32.
        CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
        CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
        CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
        CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
    };

    struct clap_audio_port_info
    {
        // The id names the port wherever another field refers to it, while the index is just its
        // place in the list.
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t flags;
        uint32_t channel_count;
        const char* port_type;
        // The id of the port on the other side that may share this one's buffer, or
        // CLAP_INVALID_ID for none.
        clap_id in_place_pair;
    };
    using clap_audio_port_info_t = clap_audio_port_info;

    struct clap_plugin_audio_ports
    {
        // is_input picks the list, so inputs and outputs are counted and indexed separately, each
        // from 0.
        uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
    };
    using clap_plugin_audio_ports_t = clap_plugin_audio_ports;

    //==============================================================================
    // Extension: audio port configurations

    inline constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";

    struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count;
        uint32_t output_port_count;
        bool has_main_input;
        uint32_t main_input_channel_count;
        // Has meaning only when has_main_input is true; the main output fields depend on
        // has_main_output in the same way.
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };
    using clap_audio_ports_config_t = clap_audio_ports_config;

    struct clap_plugin_audio_ports_config
    {
        uint32_t (*count) (const clap_plugin_t* plugin);
        bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
        // Takes the id from clap_audio_ports_config, not the index. It changes the port layout, so
        // the plug-in must be inactive.
        bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
    };
    using clap_plugin_audio_ports_config_t = clap_plugin_audio_ports_config;

    //==============================================================================
    // Extension: parameters

    inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";

    enum : uint32_t
    {
        // Bits to be combined: a stepped parameter open to automation has 1 + 32 = 33.
        CLAP_PARAM_IS_STEPPED = 1u << 0,
        CLAP_PARAM_IS_PERIODIC = 1u << 1,
        CLAP_PARAM_IS_HIDDEN = 1u << 2,
        CLAP_PARAM_IS_READONLY = 1u << 3,
        CLAP_PARAM_IS_BYPASS = 1u << 4,
        CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
        CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
        CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
        CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
        CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
        CLAP_PARAM_IS_MODULATABLE = 1u << 10,
        CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
        CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
        CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
        CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
        CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
        // Marks a stepped parameter whose values are named choices, so it goes together with
        // CLAP_PARAM_IS_STEPPED.
        CLAP_PARAM_IS_ENUM = 1u << 16,
    };

    struct clap_param_info
    {
        clap_id id;
        uint32_t flags;
        void* cookie;
        char name[CLAP_NAME_SIZE];
        // A path that groups parameters in the host's list, with slashes between its levels.
        char module[CLAP_PATH_SIZE];
        // Values are plain ones between min_value and max_value, not scaled to 0 to 1; events and
        // get_value use the same scale.
        double min_value;
        double max_value;
        double default_value;
    };
    using clap_param_info_t = clap_param_info;

    struct clap_plugin_params
    {
        uint32_t (*count) (const clap_plugin_t* plugin);
        // Takes the index, from 0 to count minus 1. The calls below take the id found in the info,
        // so the two must not be mixed up.
        bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
        bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
        // out_buffer_capacity includes the terminating null, so 16 leaves room for 15 bytes of
        // text.
        bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
        bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
        // Carries parameter events while no process call does. It must not run at the same time as
        // process, so the two can share one event path.
        void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
    };
    using clap_plugin_params_t = clap_plugin_params;

    enum : uint32_t
    {
        // Says how much the host has to read again; the bits can be combined, and values with text
        // make 3.
        CLAP_PARAM_RESCAN_VALUES = 1u << 0,
        CLAP_PARAM_RESCAN_TEXT = 1u << 1,
        CLAP_PARAM_RESCAN_INFO = 1u << 2,
        CLAP_PARAM_RESCAN_ALL = 1u << 3,
    };

    struct clap_host_params
    {
        void (*rescan) (const clap_host_t* host, uint32_t flags);
        void (*clear) (const clap_host_t* host, clap_id param_id, uint32_t flags);
        // Only asks: the host answers later by calling flush or process, whichever suits its
        // state.
        void (*request_flush) (const clap_host_t* host);
    };
    using clap_host_params_t = clap_host_params;

    //==============================================================================
    // Extension: state

    inline constexpr const char* CLAP_EXT_STATE = "clap.state";

    // A read may give fewer bytes than asked for, so a reader loops: a request for 100 bytes may
    // give 64, then 36 for the rest.
    struct clap_istream
    {
        void* ctx;
        /** Bytes read; 0 at the end of the stream, -1 on error. */
        int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
    };
    using clap_istream_t = clap_istream;

    // A write may take just part of the buffer, so the writer goes on from the count returned
    // until nothing is left.
    struct clap_ostream
    {
        void* ctx;
        /** Bytes written; -1 on error. */
        int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
    };
    using clap_ostream_t = clap_ostream;

    struct clap_plugin_state
    {
        bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
        bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
    };
    using clap_plugin_state_t = clap_plugin_state;

    struct clap_host_state
    {
        // Tells the host that the saved state is out of date, for changes it can't see as
        // parameter events.
        void (*mark_dirty) (const clap_host_t* host);
    };
    using clap_host_state_t = clap_host_state;

    //==============================================================================
    // Extension: latency

    inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";

    struct clap_plugin_latency
    {
        // Counted in samples at the active sample rate.
        uint32_t (*get) (const clap_plugin_t* plugin);
    };
    using clap_plugin_latency_t = clap_plugin_latency;

    struct clap_host_latency
    {
        /** Main thread; while the plug-in is active it must ask for a restart instead. */
        void (*changed) (const clap_host_t* host);
    };
    using clap_host_latency_t = clap_host_latency;

    //==============================================================================
    // Extensions: the host's timer and file-descriptor support

    inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";

    struct clap_plugin_timer_support
    {
        // timer_id is the number the host gave out at registration, which lets a plug-in with
        // several timers tell them apart.
        void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
    };
    using clap_plugin_timer_support_t = clap_plugin_timer_support;

    struct clap_host_timer_support
    {
        // The host writes the new id through timer_id. Keep it, because unregister_timer needs it;
        // after false there is nothing to unregister.
        bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
    };
    using clap_host_timer_support_t = clap_host_timer_support;

    inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

    enum : uint32_t
    {
        // Used both to ask for events and to report them: waiting for input and errors is 1 + 4 =
        // 5.
        CLAP_POSIX_FD_READ = 1u << 0,
        CLAP_POSIX_FD_WRITE = 1u << 1,
        CLAP_POSIX_FD_ERROR = 1u << 2,
    };

    struct clap_plugin_posix_fd_support
    {
        void (*on_fd) (const clap_plugin_t* plugin, int fd, uint32_t flags);
    };
    using clap_plugin_posix_fd_support_t = clap_plugin_posix_fd_support;

    struct clap_host_posix_fd_support
    {
        bool (*register_fd) (const clap_host_t* host, int fd, uint32_t flags);
        // Replaces the set of awaited events of a descriptor that is already registered.
        bool (*modify_fd) (const clap_host_t* host, int fd, uint32_t flags);
        bool (*unregister_fd) (const clap_host_t* host, int fd);
    };
    using clap_host_posix_fd_support_t = clap_host_posix_fd_support;

    //==============================================================================
    // Extension: GUI

    inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
    inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";

    struct clap_window
    {
        const char* api;
        // The members share one storage, and api says which of them was written. Reading another
        // gives a meaningless handle.
        union
        {
            void* cocoa;
            unsigned long x11;
            void* win32;
            void* ptr;
        };
    };
    using clap_window_t = clap_window;

    struct clap_gui_resize_hints
    {
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        // The ratio counts only when preserve_aspect_ratio is true; 16 and 9 then keep a window of
        // 1600 by 900 in shape.
        uint32_t aspect_ratio_width;
        uint32_t aspect_ratio_height;
    };
    using clap_gui_resize_hints_t = clap_gui_resize_hints;

    struct clap_plugin_gui
    {
        bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
        // Comes before the size, parent and show calls, which need a GUI to act on; destroy ends
        // what it began.
        bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
        void (*destroy) (const clap_plugin_t* plugin);
        bool (*set_scale) (const clap_plugin_t* plugin, double scale);
        bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*can_resize) (const clap_plugin_t* plugin);
        bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
        // Changes the two numbers to the nearest usable size and leaves the window as it is;
        // set_size is the call that applies a size.
        bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
        bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
        // Embeds the GUI in a window of the host, which stays the host's property.
        bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
        bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
        void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
        bool (*show) (const clap_plugin_t* plugin);
        bool (*hide) (const clap_plugin_t* plugin);
    };
    using clap_plugin_gui_t = clap_plugin_gui;

    struct clap_host_gui
    {
        void (*resize_hints_changed) (const clap_host_t* host);
        // True means that the host accepts the request, not that the window already has the new
        // size.
        bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
        bool (*request_show) (const clap_host_t* host);
        bool (*request_hide) (const clap_host_t* host);
        // was_destroyed says that the window is gone; the host then still expects to call the
        // plug-in's destroy to finish the cleanup.
        void (*closed) (const clap_host_t* host, bool was_destroyed);
    };
    using clap_host_gui_t = clap_host_gui;

} // extern "C"
