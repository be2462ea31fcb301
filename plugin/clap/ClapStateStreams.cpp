#include "plugin/clap/ClapAdapter.h"

#include "plugin/clap/ClapMessageLoop.h"
#include "processor/VesperineProcessor.h"

#include <limits>

// The state streams: the processor's saved state written to the host's stream
// and read back from it.

namespace vesperine::clap
{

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
    // host asked for the load and reads the values itself once it is done.
    // Events now, or a request to rescan the values, would mark a session that
    // was just opened as modified (Qtractor takes a rescan of values that
    // differ from the ones it read before the load as an edit).
    MessageLoop::call ([this, &data] {
        const HostChangeScope fromHost (*this);
        processor->setStateInformation (data.getData(), (int) data.getDataSize());
    });

    return true;
}

} // namespace vesperine::clap
