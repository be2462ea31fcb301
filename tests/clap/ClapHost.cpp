/*
 * Loads the built CLAP plug-in and drives it through its C interface as a host would, from entry
 * and factory to processing, parameters, state, editor and shutdown. ClapPluginTest initialises
 * the library's entry around each of its tests, an Instance holds one created plug-in, and
 * ClapTestHost records what the plug-in asks of its host. Tests feed events and audio in, then
 * compare the output, the parameter values and the host's counters. Work that the plug-in does
 * later on a timer or another thread is awaited by polling with waitFor. The helpers at the top
 * also count threads and child processes, to show that nothing outlives the plug-in.
 */
#include "clap/ClapTestHost.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

namespace vesperine::test
{
namespace
{
// Counts the entries of /proc/self/task, one directory per thread, leaving out the names that
// begin with a dot. Gives 0 when the directory cannot be opened.
int threadCount()
{
    // ThreadSanitizer starts a thread of its own at the program's first thread
    // start, and keeps it: started here, it is counted before and after alike.
    if constexpr (underThreadSanitizer)
    {
        // A static initialiser runs once per process, so later calls start no further thread. The
        // helper thread is joined before the count and is not part of it.
        static const bool started = [] {
            std::thread ([] {}).join();
            return true;
        }();
        (void) started;
    }

    int n = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* e = readdir (dir))
            if (e->d_name[0] != '.')
                ++n;

        closedir (dir);
    }

    return n;
}

/** Child processes of this one (a bench program left behind would be one). */
int childProcessCount()
{
    int n = 0;
    const auto self = (long) getpid();

    if (auto* dir = opendir ("/proc"))
    {
        // No entry is filtered by name. Those without a readable stat file, such as plain files or
        // a process that has just ended, fail at getline and are skipped; "self" reads as this
        // very process, whose parent is another one.
        while (auto* e = readdir (dir))
        {
            std::ifstream stat (std::string ("/proc/") + e->d_name + "/stat");
            std::string line;

            if (! std::getline (stat, line))
                continue;

            // pid (name) state ppid ...: the name may hold spaces.
            const auto close = line.rfind (')');

            // The last closing bracket is the one sought, since a process name may contain
            // brackets too.
            if (close == std::string::npos)
                continue;

            char state = 0;
            long ppid = 0;

            // From "12 (a b) S 7 ..." this reads the state S and the parent 7. A child in state Z
            // has ended and merely waits to be reaped, so it does not count as left behind.
            if (std::sscanf (line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self && state != 'Z')
                ++n;
        }

        closedir (dir);
    }

    return n;
}

// Polls every 10 ms on the calling thread, so a condition may itself do host work such as ticking
// a timer. The condition is tried at least once, and the time limit is looked at only after it has
// failed, so a slow condition can overrun the limit.
bool waitFor (const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

/** The XML text inside the framework's binary state form (a magic number,
    a length, then the text).
*/
std::string stateXml (const std::string& bytes)
{
    // Eight bytes of header and at least one of text are needed; anything shorter gives an empty
    // string.
    if (bytes.size() < 9)
        return {};

    // Building from a C string stops at the first zero, which drops the terminator stored after
    // the text.
    return std::string (bytes.c_str() + 8);
}

// The inverse of stateXml, for handing edited XML back to the plug-in. The length counts the
// terminating zero: 100 characters of XML give a length of 101 and 109 bytes in all. Both header
// words are copied in the machine's own byte order.
std::string binaryState (const std::string& xml)
{
    std::string bytes (8, '\0');
    const uint32_t magic = 0x21324356, length = (uint32_t) xml.size() + 1;
    std::memcpy (bytes.data(), &magic, 4);
    std::memcpy (bytes.data() + 4, &length, 4);
    return bytes + xml + '\0';
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int occurrences (const std::string& text, const std::string& what)
{
    int n = 0;

    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;

    return n;
}

//==============================================================================
/** One plug-in instance in the test host, created and initialised. */
struct Instance
{
    // A plug-in whose init fails is destroyed at once and the pointer cleared, so a test needs to
    // check only plugin for null. The plug-in is given the address of testHost.host, so the host
    // must be declared before the Instance and outlive it.
    Instance (const ClapLibrary& library, ClapTestHost& testHost)
    {
        plugin = library.factory()->create_plugin (library.factory(), &testHost.host, "com.wendmoor.vesperine");

        if (plugin != nullptr && ! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
        }
    }

    // Destroys the plug-in while the library's entry is still initialised, provided the Instance
    // is a local of the test: locals end before TearDown calls deinit.
    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    // The id and the template argument must belong together, because get_extension returns an
    // untyped pointer and the cast cannot check it. An extension that the plug-in lacks comes back
    // as null.
    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }

    // A save that fails marks the test as failed but still returns the bytes written so far.
    std::string save() const
    {
        ByteStreams streams;
        EXPECT_TRUE (extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (plugin, &streams.out));
        return streams.bytes;
    }

    // Reads from a fresh stream over a copy of the bytes and returns the plug-in's own answer, so
    // tests can expect either outcome.
    bool load (const std::string& bytes) const
    {
        ByteStreams streams;
        streams.bytes = bytes;
        return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (plugin, &streams.in);
    }

    // Goes through the parameters by index and returns the id of the first with this exact name.
    // An unknown name gives CLAP_INVALID_ID, which callers should check before putting the id into
    // an event.
    clap_id parameterId (const std::string& name) const
    {
        for (uint32_t i = 0; i < params()->count (plugin); ++i)
        {
            clap_param_info_t info {};
            params()->get_info (plugin, i, &info);

            if (name == info.name)
                return info.id;
        }

        return CLAP_INVALID_ID;
    }

    // Null when creation or init failed. The member functions above use it unchecked, so tests
    // assert on it first.
    const clap_plugin_t* plugin = nullptr;
};

/** Runs one stereo block through an active instance. */
void processBlock (const Instance& instance, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                   const InputEvents& events, OutputEvents& sent)
{
    float* inPointers[] = { in[0].data(), in[1].data() };
    float* outPointers[] = { out[0].data(), out[1].data() };
    // The fields are the 32-bit channel pointers, no 64-bit data, two channels, no extra latency
    // and no channel marked constant.
    clap_audio_buffer_t input { inPointers, nullptr, 2, 0, 0 };
    clap_audio_buffer_t output { outPointers, nullptr, 2, 0, 0 };

    clap_process_t data {};
    // In CLAP, -1 says that the host has no steady sample counter to offer.
    data.steady_time = -1;
    // The first input channel sets the block's length; the other three vectors must be at least as
    // long, since the plug-in gets bare pointers.
    data.frames_count = (uint32_t) in[0].size();
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = &events.list;
    data.out_events = &sent.list;

    // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
    // whatever out holds.
    ASSERT_EQ (instance.plugin->process (instance.plugin, &data), CLAP_PROCESS_CONTINUE);
}

// Pairs the entry's init and deinit around each test, as CLAP requires init before the factory is
// used and deinit after the last plug-in is gone.
class ClapPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (library.handle, nullptr) << dlerror();
        ASSERT_NE (library.entry, nullptr);
        ASSERT_TRUE (library.entry->init (VESPERINE_CLAP));
    }

    void TearDown() override
    {
        // A test that has called deinit itself sets entry to null, so that it is not called a
        // second time here.
        if (library.entry != nullptr && library.handle != nullptr)
            library.entry->deinit();
    }

    ClapLibrary library;
    ClapTestHost host;
};
} // namespace

//==============================================================================
TEST_F (ClapPluginTest, EntryAndFactoryOfferOneDescribedPlugin)
{
    // These three numbers pin the CLAP version that the entry reports, so building against other
    // CLAP headers calls for a change here.
    EXPECT_EQ (library.entry->clap_version.major, 1u);
    EXPECT_EQ (library.entry->clap_version.minor, 2u);
    EXPECT_EQ (library.entry->clap_version.revision, 7u);
    EXPECT_EQ (library.entry->get_factory ("clap.preset-discovery-factory"), nullptr);

    const auto* factory = library.factory();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    // Index 1 is one past the single plug-in and must give null.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, "com.wendmoor.vesperine");
    EXPECT_STREQ (d->name, "Vesperine");
    EXPECT_STREQ (d->vendor, "Wendmoor");
    EXPECT_STREQ (d->version, "0.5.0");

    std::vector<std::string> features;
    // The feature list ends with a null pointer. It is compared as a vector, so the order counts
    // as well as the content.
    for (auto* const* f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "analyzer", "utility", "stereo", "mono" }));

    EXPECT_EQ (factory->create_plugin (factory, &host.host, "com.wendmoor.other"), nullptr);
}

TEST_F (ClapPluginTest, ProcessesStereoDelayedBy64AndReportsTheLatency)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);

    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    ASSERT_EQ (ports->count (instance.plugin, true), 1u);
    ASSERT_EQ (ports->count (instance.plugin, false), 1u);
    clap_audio_port_info_t info {};
    // The false asks for the output side; port 0 must be the main port and carry two channels.
    ASSERT_TRUE (ports->get (instance.plugin, 0, false, &info));
    EXPECT_EQ (info.channel_count, 2u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
    EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);

    // The last two arguments are the smallest and largest block the host announces, 1 and 256
    // frames.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 256));
    ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
    EXPECT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 64u);

    // A different signal on each channel, over several blocks and one block
    // larger than the size the plug-in was activated with.
    std::vector<float> played[2], heard[2];
    InputEvents none;
    OutputEvents sent;

    for (int blockSize : { 256, 100, 600 })
    {
        std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) blockSize)), out = in;

        for (int i = 0; i < blockSize; ++i)
        {
            // played grows only after each block, so n is the sample's position in the whole run.
            // The second block starts at n = 256 and the waves go on without a jump, which lets
            // one comparison cover all blocks.
            const auto n = (double) played[0].size() + i;
            in[0][(size_t) i] = (float) (0.5 * std::sin (n * 0.05));
            in[1][(size_t) i] = (float) (0.25 * std::cos (n * 0.11));
        }

        processBlock (instance, in, out, none, sent);

        for (int ch = 0; ch < 2; ++ch)
        {
            played[ch].insert (played[ch].end(), in[(size_t) ch].begin(), in[(size_t) ch].end());
            heard[ch].insert (heard[ch].end(), out[(size_t) ch].begin(), out[(size_t) ch].end());
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        // Nothing was played before the first sample, so the first 64 outputs have to be silent.
        for (size_t i = 0; i < 64; ++i)
            ASSERT_NEAR (heard[ch][i], 0.0f, 1.0e-6f) << "channel " << ch << " sample " << i;

        // Output sample 256, the first of the second block, must equal input sample 192 from the
        // first block. The delay therefore has to carry over from block to block, also into and
        // inside the 600-sample one.
        for (size_t i = 64; i < heard[ch].size(); ++i)
            ASSERT_NEAR (heard[ch][i], played[ch][i - 64], 1.0e-5f) << "channel " << ch << " sample " << i;
    }

    instance.plugin->stop_processing (instance.plugin);
    instance.plugin->deactivate (instance.plugin);
}

TEST_F (ClapPluginTest, TheHostsBypassPlaysTheInputLateByTheReportedLatency)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* params = instance.params();

    // The last parameter is the one a host's bypass button uses.
    const auto count = params->count (instance.plugin);
    clap_param_info_t bypass {};
    // The index count - 1 relies on the plug-in listing the bypass after all its other parameters.
    ASSERT_TRUE (params->get_info (instance.plugin, count - 1, &bypass));
    EXPECT_STREQ (bypass.name, "Bypass");
    EXPECT_TRUE (bypass.flags & CLAP_PARAM_IS_BYPASS);
    EXPECT_TRUE (bypass.flags & CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ (bypass.default_value, 0.0);

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 128));
    ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
    ASSERT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 64u);

    // Bypassed for a stretch of blocks and for a single one: the output runs
    // on, sample for sample, as the input 64 samples late.
    std::vector<float> played[2], heard[2];
    OutputEvents sent;

    for (int block = 0; block < 24; ++block)
    {
        // Blocks 4 to 11 and block 16 are bypassed, which is samples 512 to 1535 and 2048 to 2175.
        // The run thus crosses the switch four times, and once on and off again within a single
        // block's length.
        const auto bypassed = (block >= 4 && block < 12) || block == 16;
        InputEvents events;
        // The value is sent with every block, also where it stays the same, so repeated equal
        // values must not disturb the output.
        events.addValue (bypass.id, bypassed ? 1.0 : 0.0);
        std::vector<std::vector<float>> in (2, std::vector<float> (128)), out = in;

        for (size_t i = 0; i < 128; ++i)
        {
            const auto n = (double) played[0].size() + (double) i;
            in[0][i] = (float) (0.5 * std::sin (n * 0.05));
            in[1][i] = (float) (0.25 * std::cos (n * 0.11));
        }

        processBlock (instance, in, out, events, sent);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            played[ch].insert (played[ch].end(), in[ch].begin(), in[ch].end());
            heard[ch].insert (heard[ch].end(), out[ch].begin(), out[ch].end());
        }
    }

    // The comparison is exact, with no tolerance: neither the switch nor the path through the
    // plug-in may alter a sample. At the first switch, output 512 has to be input 448, which was
    // played before the bypass was on.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < heard[ch].size(); ++i)
            ASSERT_EQ (heard[ch][i], i < 64 ? 0.0f : played[ch][i - 64])
                << "channel " << ch << ", block " << i / 128 << ", sample " << i % 128;

    instance.plugin->stop_processing (instance.plugin);
    instance.plugin->deactivate (instance.plugin);
}

TEST_F (ClapPluginTest, MonoConfigurationProcessesOneChannel)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (instance.plugin), 2u);

    clap_audio_ports_config_t mono {};
    // The second configuration is taken by index, but select wants an id, so the id comes from the
    // filled struct.
    ASSERT_TRUE (configs->get (instance.plugin, 1, &mono));
    EXPECT_EQ (mono.main_input_channel_count, 1u);
    // An id that names no configuration is refused.
    EXPECT_FALSE (configs->select (instance.plugin, 7));
    ASSERT_TRUE (configs->select (instance.plugin, mono.id));

    clap_audio_port_info_t info {};
    // The ports must describe the chosen configuration at once, before any activation.
    ASSERT_TRUE (ports->get (instance.plugin, 0, true, &info));
    EXPECT_EQ (info.channel_count, 1u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_MONO);

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 128));
    EXPECT_FALSE (configs->select (instance.plugin, 0)) << "no change of ports while active";

    // The output starts at 9, so a sample that the plug-in leaves unwritten cannot pass for
    // silence.
    std::vector<float> in (128), out (128, 9.0f);
    // A single impulse at sample 10 must come out at 10 + 64 = 74, with zeros everywhere else in
    // the block.
    in[10] = 1.0f;
    float* inPointers[] = { in.data() };
    float* outPointers[] = { out.data() };
    clap_audio_buffer_t input { inPointers, nullptr, 1, 0, 0 };
    clap_audio_buffer_t output { outPointers, nullptr, 1, 0, 0 };
    clap_process_t data {};
    data.frames_count = 128;
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    InputEvents none;
    OutputEvents sent;
    data.in_events = &none.list;
    data.out_events = &sent.list;
    ASSERT_EQ (instance.plugin->process (instance.plugin, &data), CLAP_PROCESS_CONTINUE);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i == 74 ? 1.0f : 0.0f, 1.0e-6f) << i;

    instance.plugin->deactivate (instance.plugin);
}

TEST_F (ClapPluginTest, ParametersHaveTextsAndFollowHostAutomation)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* params = instance.params();
    ASSERT_NE (params, nullptr);

    // The processor's twelve, then the host's bypass.
    const auto count = params->count (instance.plugin);
    ASSERT_EQ (count, 13u);

    std::vector<clap_id> ids;

    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (instance.plugin, i, &info));
        EXPECT_GT (std::strlen (info.name), 0u);
        EXPECT_LE (info.min_value, info.default_value);
        EXPECT_LE (info.default_value, info.max_value);
        // Hosts address parameters by id in events and automation, so no two may share one.
        EXPECT_EQ (std::find (ids.begin(), ids.end(), info.id), ids.end()) << info.name;
        ids.push_back (info.id);

        // Every value's text reads back as the same value.
        double value = 0.0;
        // Nothing has been changed yet, so the current value must be the default.
        ASSERT_TRUE (params->get_value (instance.plugin, info.id, &value));
        EXPECT_DOUBLE_EQ (value, info.default_value) << info.name;

        char text[256] {};
        // The maximum is turned into text and back. Displayed text may be rounded, so the result
        // may differ by a hundredth of the range: 0.4 for a range of 40.
        ASSERT_TRUE (params->value_to_text (instance.plugin, info.id, info.max_value, text, sizeof (text)));
        EXPECT_GT (std::strlen (text), 0u) << info.name;
        double back = 0.0;
        ASSERT_TRUE (params->text_to_value (instance.plugin, info.id, text, &back)) << text;
        EXPECT_NEAR (back, info.max_value, (info.max_value - info.min_value) * 0.01) << info.name << ": " << text;
    }

    // An index equal to count is past the end. The null pointer shows that the plug-in must refuse
    // it before it writes anything.
    EXPECT_FALSE (params->get_info (instance.plugin, count, nullptr));
    double unused = 0.0;
    EXPECT_FALSE (params->get_value (instance.plugin, 12345, &unused));

    // An automation event in a processed block moves the parameter; so does one
    // given through flush while the plug-in is inactive.
    clap_param_info_t first {}, last {};
    params->get_info (instance.plugin, 0, &first);
    params->get_info (instance.plugin, count - 1, &last);

    InputEvents events;
    // The event carries a frame time of 10 although a flush has no frames; the value must be taken
    // all the same.
    events.addValue (first.id, first.max_value, 10);
    OutputEvents sent;
    params->flush (instance.plugin, &events.list, &sent.list);
    double value = 0.0;
    ASSERT_TRUE (params->get_value (instance.plugin, first.id, &value));
    EXPECT_DOUBLE_EQ (value, first.max_value);

    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 44100.0, 1, 128));
    std::vector<std::vector<float>> in (2, std::vector<float> (128)), out = in;
    InputEvents automation;
    automation.addValue (last.id, last.max_value, 5);
    // This time the value arrives through process, within a 128-frame block, and for the last
    // parameter rather than the first.
    processBlock (instance, in, out, automation, sent);
    ASSERT_TRUE (params->get_value (instance.plugin, last.id, &value));
    EXPECT_DOUBLE_EQ (value, last.max_value);
    instance.plugin->deactivate (instance.plugin);
}

TEST_F (ClapPluginTest, TheHostsOwnChangesAndLoadedStatesComeBackAsNoEvents)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* params = instance.params();

    // Parameters whose changes touch neither the latency nor the link.
    struct Automated
    {
        clap_id id;
        double low, high;
    };
    std::vector<Automated> automated;

    for (const char* name : { "Probe Level", "Test Frequency", "Delta Trim" })
    {
        clap_param_info_t info {};
        const auto id = instance.parameterId (name);
        ASSERT_NE (id, CLAP_INVALID_ID) << name;

        // parameterId returns just the id, so the parameters are searched again for the range that
        // goes with it.
        for (uint32_t i = 0; i < params->count (instance.plugin); ++i)
            if (params->get_info (instance.plugin, i, &info) && info.id == id)
                automated.push_back ({ id, info.min_value, info.max_value });
    }

    ASSERT_EQ (automated.size(), 3u);
    // Maps a fraction from 0 to 1 onto the parameter's range: 0.25 of a range from -60 to 0 gives
    // -45.
    auto valueAt = [] (const Automated& a, double fraction) { return a.low + (a.high - a.low) * fraction; };
    auto valueOf = [&] (clap_id id) {
        double v = 0.0;
        EXPECT_TRUE (params->get_value (instance.plugin, id, &v));
        return v;
    };

    // A change the host makes while the plug-in rests: taken, not sent back,
    // and no flush asked for.
    InputEvents change;
    // One event for one parameter, at a quarter of its range.
    change.addValue (automated[0].id, valueAt (automated[0], 0.25));
    OutputEvents sent;
    params->flush (instance.plugin, &change.list, &sent.list);
    // The tolerance is a thousandth of the parameter's range.
    EXPECT_NEAR (valueOf (automated[0].id), valueAt (automated[0], 0.25), 1.0e-3 * (automated[0].high - automated[0].low));
    EXPECT_TRUE (sent.types.empty());
    // A flush request here would mean that the plug-in wanted to send the host's own change back.
    EXPECT_EQ (host.flushes.load(), 0);

    // An automation ramp on three parameters while the plug-in plays.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 256));
    std::vector<std::vector<float>> in (2, std::vector<float> (256)), out = in;

    // 40 blocks of 8 steps make 320 steps, so the fraction runs from 0 to 319/320 and never
    // reaches 1. The checks after the loop use that last fraction.
    for (int block = 0; block < 40; ++block)
    {
        InputEvents ramp;

        // The step is the outer loop and the parameter the inner one, which keeps the events in
        // order of time, as CLAP demands. The steps lie 32 frames apart, so the last one is at
        // frame 224 of 256.
        for (uint32_t k = 0; k < 8; ++k)
            for (auto& a : automated)
                ramp.addValue (a.id, valueAt (a, (block * 8 + k) / 320.0), k * 32);

        processBlock (instance, in, out, ramp, sent);
    }

    // sent has gathered the output events of the earlier flush and of all 40 blocks, so one echo
    // anywhere would show.
    EXPECT_TRUE (sent.types.empty()) << sent.types.size() << " events came back";
    EXPECT_NEAR (valueOf (automated[1].id), valueAt (automated[1], 319.0 / 320.0), 1.0e-3 * (automated[1].high - automated[1].low));
    instance.plugin->deactivate (instance.plugin);

    // A state whose values differ from the current ones: the parameters take
    // them silently, and the host, which asked for the load, reads them itself:
    // asked to rescan them, a host counts the values that changed as an edit.
    const auto saved = instance.save();
    // Moves the three parameters to the middle of their ranges after the save. Without this the
    // load would find its own values already set and prove nothing.
    InputEvents other;
    for (auto& a : automated)
        other.addValue (a.id, valueAt (a, 0.5));
    params->flush (instance.plugin, &other.list, &sent.list);
    ASSERT_EQ (host.valueRescans.load(), 0);

    ASSERT_TRUE (instance.load (saved));
    EXPECT_EQ (host.valueRescans.load(), 0);
    EXPECT_NEAR (valueOf (automated[1].id), valueAt (automated[1], 319.0 / 320.0), 1.0e-3 * (automated[1].high - automated[1].low));
    InputEvents none;
    // An empty flush gives the plug-in an opening to send any event it queued during the load.
    params->flush (instance.plugin, &none.list, &sent.list);
    EXPECT_TRUE (sent.types.empty()) << sent.types.size() << " events after the load";
    EXPECT_EQ (host.flushes.load(), 0);
}

TEST_F (ClapPluginTest, AnInstanceWhoseHostOffersTimersTellsTheHostOnTheTimerAlone)
{
    // A host that first probes the plug-in without timers: the framework's loop
    // then runs on a thread of the plug-in's own. A later instance whose host
    // offers timers still registers one, and the timer alone tells that host
    // what changed, though its request_callback never calls back.
    Instance probe (library, host);
    // probe stays alive to the end of the test, so the second instance is created while the first
    // still exists.
    ASSERT_NE (probe.plugin, nullptr);
    EXPECT_TRUE (host.timerIds.empty());

    ClapTestHost timed;
    timed.offersTimers = true;
    Instance instance (library, timed);
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_EQ (timed.timerIds.size(), 1u);
    // Activating and deactivating once settles the latency at 64, so that the drop to 0 further
    // down is a real change.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 64));
    instance.plugin->deactivate (instance.plugin);
    ASSERT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 64u);

    const auto role = instance.parameterId ("Role");
    InputEvents events;
    // Role value 0 is the one that leaves no latency.
    events.addValue (role, 0.0);
    OutputEvents sent;
    instance.params()->flush (instance.plugin, &events.list, &sent.list);

    // Each attempt fires the host's timers on this thread, then asks for both signs at once: the
    // host was told of a change, and the new latency is already readable. on_main_thread is
    // deliberately not called anywhere in this test.
    EXPECT_TRUE (waitFor ([&] {
        timed.tick (instance.plugin);
        return timed.latencyChanges.load() > 0
            && instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin) == 0;
    }));
    EXPECT_GT (timed.callbacks.load(), 0) << "it asked for a callback too, which this host never makes";
    EXPECT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 0u);
}

TEST_F (ClapPluginTest, HostInputThatIsNoNumberOrOutOfRangeNeverReachesAParameter)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* params = instance.params();
    clap_param_info_t info {};
    ASSERT_TRUE (params->get_info (instance.plugin, 8, &info)); // the test frequency: a float range

    const auto valueNow = [&] {
        double value = 0.0;
        EXPECT_TRUE (params->get_value (instance.plugin, info.id, &value));
        return value;
    };
    // The finite test comes first for clarity; a NaN would fail both comparisons as well.
    const auto inRange = [&] (double v) { return std::isfinite (v) && v >= info.min_value && v <= info.max_value; };

    // Texts: refused, or read as a value in range.
    for (auto* text : { "nan", "inf", "-inf", "1e999", "-1e999", "99999999", "-5", "\xc3", "\xed\xa0\x80" })
    {
        double value = 12345.0;

        // A refusal is a valid answer, so value is looked at only after a success. The list holds
        // numbers too large for a double, numbers that should lie outside the range, and two byte
        // strings that are not valid UTF-8: a sequence cut short and an encoded surrogate.
        if (params->text_to_value (instance.plugin, info.id, text, &value))
            EXPECT_TRUE (inRange (value)) << text << " gave " << value;
    }

    // Events: a value that is no number changes nothing, one out of range is held to the range.
    OutputEvents sent;

    for (const auto value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300 })
    {
        // Read anew for each value, because the finite ones, 1e300 and -1e300, may move the
        // parameter to an end of its range.
        const auto before = valueNow();
        InputEvents events;
        events.addValue (info.id, value);
        params->flush (instance.plugin, &events.list, &sent.list);
        const auto after = valueNow();
        EXPECT_TRUE (inRange (after)) << value << " gave " << after;

        // The infinities count as no number here: they must leave the value as it was and not be
        // held to the nearest end.
        if (! std::isfinite (value))
            EXPECT_EQ (after, before) << value;
    }

    // A stream that claims more bytes than it was asked for is refused.
    clap_istream_t lying {};
    // Claims 4096 bytes more than the buffer holds and writes none. A reader that believed the
    // count would take memory past its buffer for data.
    lying.read = [] (const clap_istream_t*, void*, uint64_t size) -> int64_t { return (int64_t) size + 4096; };
    const auto* state = static_cast<const clap_plugin_state_t*> (instance.plugin->get_extension (instance.plugin, CLAP_EXT_STATE));
    ASSERT_NE (state, nullptr);
    EXPECT_FALSE (state->load (instance.plugin, &lying));
}

TEST_F (ClapPluginTest, LatencyChangeIsToldToTheHostOnItsMainThread)
{
    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    // The latency is settled by a first activation, then the plug-in is made inactive, since what
    // the host is told depends on that.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 256));
    instance.plugin->deactivate (instance.plugin);
    ASSERT_EQ (latency->get (instance.plugin), 64u);

    // Role A taps the signal without delay: the plug-in asks for a main-thread
    // callback, and in it tells the host (inactive) that the latency changed.
    const auto role = instance.parameterId ("Role");
    double tap = -1.0;
    // The role is looked up by its displayed text, which gives the value to send without fixing
    // its number here.
    ASSERT_TRUE (instance.params()->text_to_value (instance.plugin, role, "A - Pre (tap)", &tap));
    InputEvents events;
    events.addValue (role, tap);
    OutputEvents sent;
    instance.params()->flush (instance.plugin, &events.list, &sent.list);

    // callbacks counts the requests for a main-thread call. The host does not make that call by
    // itself, so the test makes it on the next line.
    ASSERT_TRUE (waitFor ([&] { return host.callbacks.load() > 0; }));
    instance.plugin->on_main_thread (instance.plugin);
    EXPECT_EQ (host.latencyChanges.load(), 1);
    EXPECT_EQ (host.restarts.load(), 0);
    EXPECT_EQ (latency->get (instance.plugin), 0u);

    // While active the host is asked to restart the plug-in instead.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 256));
    // Cleared so that the wait below is met by a new request and not by the earlier one.
    host.callbacks = 0;
    InputEvents solo;
    // Role value 2 brings back the latency of 64, so there is a change to report again.
    solo.addValue (role, 2.0);
    std::vector<std::vector<float>> in (2, std::vector<float> (256)), out = in;
    processBlock (instance, in, out, solo, sent);
    ASSERT_TRUE (waitFor ([&] { return host.callbacks.load() > 0; }));
    instance.plugin->on_main_thread (instance.plugin);
    EXPECT_EQ (host.restarts.load(), 1);
    // Still 1 from the inactive change: CLAP lets a plug-in announce a new latency only while it
    // is not active, hence the restart request.
    EXPECT_EQ (host.latencyChanges.load(), 1);
    instance.plugin->deactivate (instance.plugin);
    // The new latency is read after deactivation, as a host would do in answer to the restart
    // request.
    EXPECT_EQ (latency->get (instance.plugin), 64u);
}

TEST_F (ClapPluginTest, StateRoundTripsAndRestoredChainsAppearAfterTheTimer)
{
    std::string saved;

    {
        Instance source (library, host);
        ASSERT_NE (source.plugin, nullptr);

        clap_param_info_t info {};
        source.params()->get_info (source.plugin, 1, &info);
        InputEvents events;
        // One parameter is set to its maximum so that the saved state carries a value set by the
        // host.
        events.addValue (info.id, info.max_value);
        OutputEvents sent;
        source.params()->flush (source.plugin, &events.list, &sent.list);

        saved = source.save();
    }

    const auto xml = stateXml (saved);
    ASSERT_NE (xml.find ("<VESPERINE"), std::string::npos) << xml;
    // The space after CHAIN matters: without it the enclosing CHAINS element would be counted too.
    ASSERT_EQ (occurrences (xml, "<CHAIN "), 1) << xml;

    // The same state into another instance gives an equal state back.
    Instance restored (library, host);
    ASSERT_NE (restored.plugin, nullptr);
    ASSERT_TRUE (restored.load (saved));
    // The states are compared as text, so the restored instance must write the same values in the
    // same order and form.
    EXPECT_EQ (stateXml (restored.save()), xml);

    // A state with three chains: the CLAP plug-in keeps several chains, which
    // the processor's timer builds after the restore.
    const auto chainStart = xml.find ("<CHAIN ");
    // The end of the list serves both as the end of the piece to copy and as the place to insert
    // copies. The piece runs from the first chain up to this point, which is one whole chain
    // because the list holds just one.
    const auto chainEnd = xml.find ("</CHAINS>");
    ASSERT_NE (chainEnd, std::string::npos) << xml;
    const auto chain = xml.substr (chainStart, chainEnd - chainStart);
    auto threeChains = xml;
    // One chain is there already, so two copies make three.
    threeChains.insert (chainEnd, chain + chain);
    ASSERT_TRUE (restored.load (binaryState (threeChains)));

    // The chains are built later, so the state is saved again on each attempt until all three
    // appear in it.
    EXPECT_TRUE (waitFor ([&] { return occurrences (stateXml (restored.save()), "<CHAIN ") == 3; }))
        << stateXml (restored.save());

    // Data that is no state restores nothing and harms nothing.
    EXPECT_TRUE (restored.load ("not a state"));
    // The three chains of the earlier load must still be there.
    EXPECT_EQ (occurrences (stateXml (restored.save()), "<CHAIN "), 3);
}

TEST_F (ClapPluginTest, EditorEmbedsInTheHostsX11WindowAndTakesItsSize)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // As hosts do: an X error (here a window-manager atom that a bare X server
    // lacks) is not a reason to end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    Instance instance (library, host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // The last argument asks for a floating window; the editor offers X11 embedding and nothing
    // else of what is tried here.
    EXPECT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, "win32", false));
    EXPECT_FALSE (gui->create (instance.plugin, "cocoa", false));
    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui->can_resize (instance.plugin));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1500, 900, 0, 0, 0xffffff);
    XMapWindow (display, parent);
    // Waits until the server has handled the requests. The plug-in uses its own connection to the
    // display, and the window must exist there before set_parent names it.
    XSync (display, False);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    // A size below the editor's limits is raised to them; one within them is taken.
    uint32_t small[] = { 800, 500 };
    // adjust_size writes the size it would accept back into its two arguments and is asked before
    // any size is set.
    ASSERT_TRUE (gui->adjust_size (instance.plugin, &small[0], &small[1]));
    EXPECT_EQ (small[0], 1340u);
    EXPECT_EQ (small[1], 783u);
    ASSERT_TRUE (gui->set_size (instance.plugin, 1400, 850));
    ASSERT_TRUE (gui->show (instance.plugin));

    // As an XEmbed embedder does: map the client window that asks to be mapped
    // (the request reaches the server on the plug-in's own connection, so it
    // is looked for again while waiting for the editor's picture).
    auto embed = [&] {
        const auto embedInfo = XInternAtom (display, "_XEMBED_INFO", False);
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int childCount = 0;
        // The server returns the list of children in memory of its own making, to be released with
        // XFree; it is null when there are none.
        XQueryTree (display, parent, &root, &parentOfParent, &children, &childCount);

        for (unsigned int i = 0; i < childCount; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            // A child without the property still gives Success but leaves data null, so both are
            // checked.
            if (XGetWindowProperty (display, children[i], embedInfo, 0, 2, False, AnyPropertyType, &type, &format,
                                    &items, &remaining, &data)
                    == Success
                && data != nullptr)
            {
                // The property holds two 32-bit items, a version and flags, and bit 0 of the flags
                // asks for mapping. Xlib hands out 32-bit items as longs, hence the cast to
                // unsigned long even where a long has 64 bits.
                if (items >= 2 && (reinterpret_cast<unsigned long*> (data)[1] & 1) != 0)
                    XMapWindow (display, children[i]);

                XFree (data);
            }
        }

        if (children != nullptr)
            XFree (children);

        XSync (display, False);
    };

    ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
    EXPECT_EQ (width, 1400u);
    EXPECT_EQ (height, 850u);

    // The size the user gave the editor is saved with the session: the host
    // hears that the session changed.
    EXPECT_TRUE (waitFor ([&] {
        // Called on every attempt without waiting for a request, so a change noted at any moment
        // is passed on by the next round.
        instance.plugin->on_main_thread (instance.plugin);
        return host.dirtyMarks.load() > 0;
    }));
    // Width 1400 is what set_size gave, so the state records the host's size and not the editor's
    // first one.
    EXPECT_NE (stateXml (instance.save()).find ("editorW=\"1400\""), std::string::npos);

    // The editor's window becomes a child of the host's window. (What it
    // paints there depends on the X server's window-manager atoms, so the
    // picture below is for looking at, not for a check.)
    auto childWindows = [&] {
        // Embedding is repeated before each count, because the editor's request to be mapped may
        // arrive after an earlier attempt.
        embed();
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int childCount = 0;
        XQueryTree (display, parent, &root, &parentOfParent, &children, &childCount);

        if (children != nullptr)
            XFree (children);

        return childCount;
    };

    EXPECT_TRUE (waitFor ([&] { return childWindows() == 1; }, 5000)) << childWindows();
    // Leaves the editor time to paint before the picture is taken; no check depends on it.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    // The host's window as a picture (PPM), to look at.
    if (auto* image = XGetImage (display, parent, 0, 0, 1500, 900, AllPlanes, ZPixmap))
    {
        // A failed XGetImage skips the picture without failing the test. The size in the header
        // must match the two loops and the parent window, 1500 by 900.
        std::ofstream picture (VESPERINE_SCREENSHOT_DIR "/clap-editor.ppm", std::ios::binary);
        picture << "P6\n1500 900\n255\n";

        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1500; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                // Takes red, green and blue from bits 16, 8 and 0 upwards, the usual layout of a
                // 24-bit display; the casts keep the low eight bits of each.
                const char rgb[] = { (char) (pixel >> 16), (char) (pixel >> 8), (char) pixel };
                picture.write (rgb, 3);
            }

        XDestroyImage (image);
    }

    EXPECT_TRUE (gui->hide (instance.plugin));
    gui->destroy (instance.plugin);
    // With the editor destroyed there is no size to report, though the plug-in itself lives on.
    EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));
    // The child window may vanish a little later, so this is polled too. It still uses the display
    // and the parent, which is why they are closed last.
    EXPECT_TRUE (waitFor ([&] { return childWindows() == 0; }, 5000));

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

TEST_F (ClapPluginTest, WithHostTimersTheFrameworkRunsOnTheHostsThreadOnly)
{
    host.offersTimers = true;
    // Taken after SetUp has opened the library and before any instance exists, so it is the level
    // to return to.
    const auto threadsBefore = threadCount();

    {
        Instance instance (library, host);
        ASSERT_NE (instance.plugin, nullptr);
        ASSERT_EQ (host.timerIds.size(), 1u);

        // The processor's asynchronous latency update runs only when the host's
        // timer fires, and so on the host's thread.
        ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 64));
        instance.plugin->deactivate (instance.plugin);
        // Activation may have asked for callbacks already; from here on the counter shows only
        // what the role change causes.
        host.callbacks = 0;
        const auto role = instance.parameterId ("Role");
        InputEvents events;
        events.addValue (role, 0.0);
        OutputEvents sent;
        instance.params()->flush (instance.plugin, &events.list, &sent.list);
        // No tick is given for 100 ms. If the framework's loop ran on a thread of its own, the
        // latency update would get through in this time and raise the counter.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (host.callbacks.load(), 0);

        // Now the ticks come from this thread, and the held-back update must run and ask for its
        // callback.
        EXPECT_TRUE (waitFor ([&] { host.tick (instance.plugin); return host.callbacks.load() > 0; }));
        instance.plugin->on_main_thread (instance.plugin);
        EXPECT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin), 0u);
    }

    // The instance is gone, so its timer must have been unregistered with the host.
    EXPECT_TRUE (host.timerIds.empty());
    // deinit is called here rather than in TearDown so that the threads can be counted after it;
    // the null on the next line keeps TearDown from repeating it.
    library.entry->deinit();
    library.entry = nullptr;
    EXPECT_TRUE (waitFor ([&] { return threadCount() <= threadsBefore; })) << threadCount() << " threads, " << threadsBefore << " before";
}

TEST (ClapPluginLifecycle, FiftyInstancesLeaveNoThreadOrProcessBehind)
{
    // Counted before the library is even opened, which is why this test does without the fixture:
    // its SetUp would have run first.
    const auto threadsBefore = threadCount();

    {
        ClapLibrary library;
        ASSERT_NE (library.entry, nullptr) << dlerror();
        ASSERT_TRUE (library.entry->init (VESPERINE_CLAP));
        ClapTestHost host;

        for (int i = 0; i < 50; ++i)
        {
            // The instance ends with each round, so the plug-ins are created and destroyed one
            // after another and never exist side by side.
            Instance instance (library, host);
            ASSERT_NE (instance.plugin, nullptr) << "instance " << i;

            // Rounds 0, 10, 20, 30 and 40 also activate the plug-in, so both kinds of lifetime are
            // covered.
            if (i % 10 == 0)
            {
                ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 512));
                instance.plugin->deactivate (instance.plugin);
            }
        }

        library.entry->deinit();
    }

    // Threads may need a moment to disappear after deinit, hence the wait. The count must match
    // exactly.
    EXPECT_TRUE (waitFor ([&] { return threadCount() == threadsBefore; })) << threadCount() << " threads, " << threadsBefore << " before";
    // Looks at all living children of the test process, so a child that another test in the same
    // run left behind would fail this one too.
    EXPECT_TRUE (waitFor ([] { return childProcessCount() == 0; }));
}

} // namespace vesperine::test
