/*
 * Parses the line-based text of a crash report and builds an event object from it. After the magic
 * line come "key value" lines, which eventFromReport reads into locals and the caller's context;
 * what follows the "maps" line goes to imagesFromMaps, which merges the mappings of each file into
 * one image. Addresses pass through readHex and hexText, so they leave in one form whether or not
 * they came with a prefix. Nothing is kept between calls.
 */
#include "app/CrashReport.h"

#include "app/CrashHandler.h"
#include "services/Envelope.h"

#include <csignal>
#include <map>

namespace vesperine::crash
{

namespace
{
using wendmoor::envelope::makeObject;

juce::String hexText (std::uint64_t value)
{
    // The cast keeps all 64 bits and the digits are printed unsigned, so an address in the upper
    // half of the range gets no minus sign.
    return "0x" + juce::String::toHexString ((juce::int64) value);
}

std::uint64_t readHex (const juce::String& text)
{
    const auto digits = text.trim();
    // Mapping lines give bare digits while other values may carry "0x"; both are accepted, and
    // text without hex digits reads as 0.
    return (std::uint64_t) (digits.startsWithIgnoreCase ("0x") ? digits.substring (2) : digits).getHexValue64();
}

struct SignalName
{
    int signal;
    const char* name;
    const char* description;
};

constexpr SignalName signalNames[] = {
    { SIGSEGV, "SIGSEGV", "Segmentation fault" },
    { SIGBUS, "SIGBUS", "Bus error" },
    { SIGILL, "SIGILL", "Illegal instruction" },
    { SIGFPE, "SIGFPE", "Arithmetic exception" },
    { SIGABRT, "SIGABRT", "Abort" },
};

/** The mapped files holding code, from the kernel's list of mappings:
    each with the lowest start and highest end of all its mappings.
*/
juce::var imagesFromMaps (const juce::StringArray& mapLines)
{
    struct Range
    {
        std::uint64_t start = ~std::uint64_t(), end = 0;
        bool hasCode = false;
        int order = 0;
    };

    std::map<juce::String, Range> files;

    for (const auto& line : mapLines)
    {
        // "start-end perms offset dev inode   path", the path perhaps with spaces.
        juce::String fields[5], rest = line;

        for (auto& field : fields)
        {
            // Trimming first absorbs the padding between columns. After five rounds the rest is
            // the path, so "1000-2000 r-xp 0 08:01 42   /opt/my app" leaves "/opt/my app" whole.
            rest = rest.trimStart();
            field = rest.upToFirstOccurrenceOf (" ", false, false);
            rest = rest.fromFirstOccurrenceOf (" ", false, false);
        }

        const auto path = rest.trim();

        // Anonymous mappings and bracketed entries such as [stack] have no file path to report.
        if (! path.startsWithChar ('/'))
            continue;

        auto [entry, added] = files.try_emplace (path);

        // The map sorts by path, so the order of first appearance is kept here: 1 for the first
        // file, as the size already counts it.
        if (added)
            entry->second.order = (int) files.size();

        auto& range = entry->second;
        range.start = std::min (range.start, readHex (fields[0].upToFirstOccurrenceOf ("-", false, false)));
        range.end = std::max (range.end, readHex (fields[0].fromFirstOccurrenceOf ("-", false, false)));
        // One executable mapping marks the whole file, but its other mappings still widen the
        // range: 1000-2000 r--p and 2000-5000 r-xp give start 0x1000 and size 0x4000.
        range.hasCode = range.hasCode || fields[1].containsChar ('x');
    }

    std::vector<std::pair<int, juce::var>> ordered;

    for (auto& [path, range] : files)
        if (range.hasCode && range.end > range.start)
            ordered.emplace_back (range.order, makeObject ({ { "type", "elf" },
                                                             { "code_file", path },
                                                             { "image_addr", hexText (range.start) },
                                                             { "image_size", (juce::int64) (range.end - range.start) } }));

    std::sort (ordered.begin(), ordered.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    juce::Array<juce::var> images;

    for (auto& [order, image] : ordered)
        images.add (image);

    return images;
}
} // namespace

juce::var eventFromReport (const juce::String& reportText, const juce::String& eventId, CrashContext& context)
{
    auto lines = juce::StringArray::fromLines (reportText);

    if (lines.isEmpty() || lines[0] != reportMagic)
        return {};

    juce::String release, environment;
    juce::int64 timeMs = 0;
    juce::Array<juce::var> frames; // innermost first, as written
    auto hasSignal = false;
    int line = 1;

    // A line without a space is all key with an empty value, which reads as 0 for numbers. Unknown
    // keys are skipped; a repeated key overwrites the earlier value, except "frame", which adds
    // another frame.
    for (; line < lines.size() && lines[line] != "maps"; ++line)
    {
        const auto key = lines[line].upToFirstOccurrenceOf (" ", false, false);
        const auto value = lines[line].fromFirstOccurrenceOf (" ", false, false);

        if (key == "release")
            release = value;
        else if (key == "environment")
            environment = value;
        else if (key == "time-ms")
            timeMs = value.getLargeIntValue();
        else if (key == "signal")
        {
            context.signal = value.getIntValue();
            hasSignal = context.signal > 0;
        }
        else if (key == "code")
            context.code = value.getIntValue();
        else if (key == "address")
            context.address = readHex (value);
        else if (key == "frame")
            frames.add (makeObject ({ { "instruction_addr", hexText (readHex (value)) } }));
    }

    // The context may already hold values from the lines read, even though no event results.
    if (! hasSignal)
        return {};

    // Drops everything through "maps". Without that line the index equals the list's size, the
    // range is clipped and the image list comes out empty.
    lines.removeRange (0, line + 1);

    // Fallback for a signal that is not in the table: 31 gives "SIG31" and "Signal 31".
    juce::String name ("SIG" + juce::String (context.signal)), description ("Signal " + juce::String (context.signal));

    for (auto& known : signalNames)
        if (known.signal == context.signal)
            name = known.name, description = known.description;

    if (context.signal == SIGSEGV || context.signal == SIGBUS)
        description << " at address " << hexText (context.address);

    // The service expects the outermost frame first.
    juce::Array<juce::var> outermostFirst;

    for (int i = frames.size(); --i >= 0;)
        outermostFirst.add (frames.getReference (i));

    const auto signalMeta = makeObject ({ { "number", context.signal }, { "code", context.code }, { "name", name } });
    const auto mechanism = makeObject ({ { "type", "signalhandler" },
                                         { "handled", false },
                                         { "meta", makeObject ({ { "signal", signalMeta } }) } });
    const auto exception = makeObject ({ { "type", name },
                                         { "value", description },
                                         { "mechanism", mechanism },
                                         { "stacktrace", makeObject ({ { "frames", outermostFirst } }) } });

    // Read while converting, not at the crash, so it names the system running now.
    const auto osName = juce::SystemStats::getOperatingSystemName();

    return makeObject ({ { "event_id", eventId },
                         { "timestamp", (double) timeMs / 1000.0 },
                         { "platform", "native" },
                         { "level", "fatal" },
                         { "release", release },
                         { "environment", environment },
                         { "exception", makeObject ({ { "values", juce::Array<juce::var> { exception } } }) },
                         { "debug_meta", makeObject ({ { "images", imagesFromMaps (lines) } }) },
                         { "contexts", makeObject ({ { "os", makeObject ({ { "name", osName },
                                                                           { "version", osName.fromLastOccurrenceOf (" ", false, false) } }) } }) } });
}

} // namespace vesperine::crash
