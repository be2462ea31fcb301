#include "platform/LinkPipe.h"

#include "platform/AlternateSignalStack.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesperine::platform
{

namespace
{
constexpr int headerSize = 8;
constexpr int pollSliceMs = 100;

/** A write to a pipe whose reader has gone raises SIGPIPE, which would end
    the process; like the framework's pipes, we take the failed write instead.
*/
void ignoreBrokenPipes()
{
    static std::once_flag once;

    std::call_once (once, [] {
        struct sigaction current
        {};

        if (sigaction (SIGPIPE, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0
            && current.sa_handler == SIG_DFL)
            signal (SIGPIPE, SIG_IGN);
    });
}
} // namespace

//==============================================================================
/** What the reading thread uses; shared with it, so that a callback that
    destroys the pipe leaves the thread something to find out from.
*/
struct LinkPipe::Reader
{
    int fd = -1;
    int wakeFd = -1; // written to stop the thread without its waiting out a poll
    std::atomic<bool> stopping { false };
    std::atomic<bool> abandoned { false }; // the pipe was destroyed from a callback
    MessageCallback onMessage;
    LostCallback onLost;
    juce::uint32 magic = 0;
    size_t maxIncoming = 0;

    ~Reader()
    {
        if (fd >= 0)
            ::close (fd);

        if (wakeFd >= 0)
            ::close (wakeFd);
    }

    /** Makes the thread see `stopping` at once, not after its poll's slice. */
    void stop()
    {
        stopping = true;

        if (wakeFd >= 0)
        {
            const juce::uint64 one = 1;
            [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        }
    }

    /** Reads exactly `size` bytes; false once stopping or when the pipe fails. */
    bool readExactly (void* destination, size_t size)
    {
        auto* bytes = static_cast<char*> (destination);

        while (size > 0)
        {
            if (stopping)
                return false;

            const auto n = ::read (fd, bytes, size);

            if (n > 0)
            {
                bytes += n;
                size -= (size_t) n;
                continue;
            }

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                pollfd p[] { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
                ::poll (p, wakeFd >= 0 ? 2 : 1, pollSliceMs);
                continue;
            }

            return false; // an error, or the end of a pipe that nobody writes
        }

        return true;
    }

    /** The reading thread; touches nothing of the pipe but this reader. */
    static void run (std::shared_ptr<Reader> self)
    {
        ensureAlternateSignalStack();
        readLinkFrames (
            self->magic,
            self->maxIncoming,
            [&self] (void* destination, size_t size) { return self->readExactly (destination, size); },
            [&self] (const juce::MemoryBlock& message) {
            self->onMessage (message);
            return ! self->abandoned;
            });

        if (! self->abandoned && ! self->stopping && self->onLost != nullptr)
            self->onLost();
    }
};

juce::MemoryBlock makeLinkFrame (juce::uint32 magic, const juce::MemoryBlock& message)
{
    juce::MemoryBlock frame (headerSize + message.getSize());
    const juce::uint32 fields[] { juce::ByteOrder::swapIfBigEndian (magic),
                                  juce::ByteOrder::swapIfBigEndian ((juce::uint32) message.getSize()) };
    std::memcpy (frame.getData(), fields, headerSize);
    frame.copyFrom (message.getData(), headerSize, message.getSize());
    return frame;
}

void readLinkFrames (juce::uint32 magic,
                     size_t maxIncoming,
                     const std::function<bool (void*, size_t)>& read,
                     const std::function<bool (const juce::MemoryBlock&)>& onMessage)
{
    // Reads past `size` bytes without keeping them.
    const auto skip = [&read] (size_t size) {
        char scratch[4096];

        while (size > 0)
        {
            const auto n = juce::jmin (size, sizeof (scratch));

            if (! read (scratch, n))
                return false;

            size -= n;
        }

        return true;
    };

    for (;;)
    {
        unsigned char header[headerSize];

        if (! read (header, headerSize))
            return;

        const auto stated = (size_t) juce::ByteOrder::littleEndianInt (header + 4);

        if (juce::ByteOrder::littleEndianInt (header) != magic)
            return;

        if (stated == 0)
            continue;

        if (stated > maxIncoming)
        {
            if (! skip (stated))
                return;

            continue;
        }

        juce::MemoryBlock message (stated);

        if (! read (message.getData(), stated))
            return;

        if (! onMessage (message))
            return;
    }
}

//==============================================================================
LinkPipe::LinkPipe (juce::uint32 magicNumber, size_t maxIncomingBytes, int timeout)
    : magic (magicNumber), maxIncoming (maxIncomingBytes), timeoutMs (timeout)
{
    ignoreBrokenPipes();
}

LinkPipe::~LinkPipe()
{
    if (reader != nullptr)
    {
        reader->stop();

        if (readingThread.joinable())
        {
            if (readingThread.get_id() == std::this_thread::get_id())
            {
                reader->abandoned = true;
                readingThread.detach();
            }
            else
            {
                readingThread.join();
            }
        }
    }

    if (writeFd >= 0)
        ::close (writeFd);

    if (madeFifos)
    {
        ::unlink (inPath.toRawUTF8());
        ::unlink (outPath.toRawUTF8());
    }
}

bool LinkPipe::create (const juce::String& path, MessageCallback onMessage, LostCallback onLost)
{
    inPath = path + "_in";
    outPath = path + "_out";

    if (::mkfifo (inPath.toRawUTF8(), 0600) != 0)
        return false;

    if (::mkfifo (outPath.toRawUTF8(), 0600) != 0)
    {
        ::unlink (inPath.toRawUTF8());
        return false;
    }

    madeFifos = true;
    return startReading (inPath, std::move (onMessage), std::move (onLost));
}

bool LinkPipe::open (const juce::String& path, MessageCallback onMessage, LostCallback onLost)
{
    inPath = path + "_out";
    outPath = path + "_in";
    return startReading (inPath, std::move (onMessage), std::move (onLost));
}

bool LinkPipe::startReading (const juce::String& readPath, MessageCallback onMessage, LostCallback onLost)
{
    // Opened for reading and writing, so that it never reads an end of file
    // while the far end is not (or no longer) open, as the framework does.
    const auto fd = ::open (readPath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info
    {};

    if (::fstat (fd, &info) != 0 || ! S_ISFIFO (info.st_mode))
    {
        ::close (fd);
        return false;
    }

    reader = std::make_shared<Reader>();
    reader->fd = fd;
    reader->wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader->magic = magic;
    reader->maxIncoming = maxIncoming;
    reader->onMessage = std::move (onMessage);
    reader->onLost = std::move (onLost);
    readingThread = std::thread (Reader::run, reader);
    return true;
}

bool LinkPipe::send (const juce::MemoryBlock& message)
{
    if (message.getSize() > (size_t) std::numeric_limits<juce::int32>::max() || outPath.isEmpty())
        return false;

    const auto frame = makeLinkFrame (magic, message);
    const auto header = static_cast<const char*> (frame.getData());

    const auto end = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    const auto remainingMs = [end] { return (int) juce::jmax (0.0, end - juce::Time::getMillisecondCounterHiRes()); };

    const std::lock_guard<std::mutex> held (writeLock);

    // The far end opens its reading end when it connects; until then opening
    // this end fails with ENXIO.
    while (writeFd < 0)
    {
        writeFd = ::open (outPath.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (writeFd >= 0)
            break;

        if ((errno != ENXIO && errno != EINTR) || remainingMs() == 0)
            return false;

        juce::Thread::sleep (2);
    }

    const auto* bytes = header;
    auto left = frame.getSize();

    while (left > 0)
    {
        const auto n = ::write (writeFd, bytes, left);

        if (n > 0)
        {
            bytes += n;
            left -= (size_t) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && remainingMs() > 0)
        {
            pollfd p { writeFd, POLLOUT, 0 };
            ::poll (&p, 1, juce::jmin (pollSliceMs, remainingMs()));
            continue;
        }

        return false;
    }

    return true;
}

} // namespace vesperine::platform
