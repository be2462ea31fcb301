/*
 * Answers HTTP requests on the loopback address with replies chosen by path, and records what was
 * asked. One thread accepts connections and starts another for each, which reads a request, logs
 * it, copies the matching reply and sends it. Replies, logs, open sockets and the two flags are
 * shared under one mutex. A single condition variable wakes tests that wait for requests as well
 * as threads that hold a reply back. Shutting down sets the stop flag first, then wakes and joins
 * the threads.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vesperine::test
{

namespace
{
std::string reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

bool sendAll (int socket, const char* data, size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL: a client that stops reading must not end the test with SIGPIPE.
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);

        // A send may take only part of the data, so the loop goes on from there: of 10 bytes with
        // 4 sent, the next call starts 4 further on with 6 left. With a size of zero nothing is
        // sent and the result is true.
        if (sent <= 0)
            return false;

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    // The order matters: the port chosen by the system can be read back only after the bind. If a
    // step fails, port stays 0 and no thread starts, which the destructor allows for.
    if (listener < 0
        || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        jassertfalse;
        return;
    }

    port = ntohs (address.sin_port);
    // Started last, when the port is known. Clients may connect even before it runs, since the
    // listening socket already queues them.
    acceptThread = std::thread ([this] { acceptConnections(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    std::vector<std::thread> toJoin;

    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Set under the mutex, so that a thread between testing the flag and starting to wait
        // cannot miss the notification below.
        stopping = true;

        // Wakes a client that waits on a hanging reply.
        for (auto s : openSockets)
            ::shutdown (s, SHUT_RDWR);
    }

    changed.notify_all();

    // Wakes the accept call; the descriptor is closed only after the joins, so the accept thread
    // never uses a number that has been given to something else.
    if (listener >= 0)
        ::shutdown (listener, SHUT_RDWR);

    if (acceptThread.joinable())
        acceptThread.join();

    {
        const std::lock_guard<std::mutex> sl (mutex);
        // The accept thread has ended, so no connection can be added any more. The threads are
        // joined without the mutex, because each needs it to take its socket off the list before
        // it ends.
        toJoin.swap (connections);
    }

    for (auto& t : toJoin)
        t.join();

    if (listener >= 0)
        ::close (listener);
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LoopbackHttpServer::releaseHeld()
{
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Nothing sets this back, so slow replies requested later are sent without a pause.
        heldReleased = true;
    }

    changed.notify_all();
}

void LoopbackHttpServer::setReply (const std::string& path, Reply reply)
{
    const std::lock_guard<std::mutex> sl (mutex);
    replies[path] = std::move (reply);
}

std::string LoopbackHttpServer::Received::header (const std::string& name) const
{
    // The colon keeps "Content" from matching "Content-Length". For "Host" and the line "HOST:
    // a:80" the prefix is 5 characters long and the result "a:80"; of repeated headers the first
    // counts.
    const auto wanted = juce::String (name).toLowerCase() + ":";

    for (auto& line : juce::StringArray::fromLines (juce::String (headers)))
        if (line.toLowerCase().startsWith (wanted))
            return line.substring (wanted.length()).trim().toStdString();

    return {};
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return receivedLog;
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    std::vector<std::string> paths;

    for (auto& entry : log)
        paths.push_back (entry.first);

    return paths;
}

int LoopbackHttpServer::countRequests (const std::string& path) const
{
    const std::lock_guard<std::mutex> sl (mutex);
    return (int) std::count_if (log.begin(), log.end(), [&] (auto& entry) { return entry.first == path; });
}

std::string LoopbackHttpServer::rawTargetOf (const std::string& path) const
{
    const std::lock_guard<std::mutex> sl (mutex);

    // Searched from the newest entry back, so a repeated path gives its latest target.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->first == path)
            return it->second;

    return {};
}

bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (mutex);
    // The count is tested before waiting, so requests that came earlier also satisfy the call.
    return changed.wait_for (sl, std::chrono::milliseconds (timeoutMs), [&] { return (int) log.size() >= count; });
}

void LoopbackHttpServer::acceptConnections()
{
    for (;;)
    {
        const auto socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Saved at once, since taking the lock could change errno.
        const auto acceptError = errno;

        const std::lock_guard<std::mutex> sl (mutex);

        // A connection accepted while the server stops is closed here and never listed, so the
        // destructor's pass over the open sockets misses none. An interrupted or aborted accept is
        // tried again; other errors end the thread.
        if (socket < 0 || stopping)
        {
            if (socket >= 0)
                ::close (socket);

            if (stopping || (acceptError != EINTR && acceptError != ECONNABORTED))
                return;

            continue;
        }

        openSockets.push_back (socket);
        connections.emplace_back ([this, socket] { serveConnection (socket); });
    }
}

void LoopbackHttpServer::serveConnection (int socket)
{
    std::string request;
    char buffer[4096];

    // The end of the headers may be split between reads, so the whole text is searched each time.
    // The size limit stops a request whose headers never end.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        const auto got = ::recv (socket, buffer, sizeof (buffer), 0);

        if (got <= 0)
            break;

        request.append (buffer, (size_t) got);
    }

    // The body, when the request announces one.
    Received full;
    const auto headerEnd = request.find ("\r\n\r\n");

    if (headerEnd != std::string::npos)
    {
        const auto lineEnd = request.find ("\r\n");
        full.requestLine = request.substr (0, lineEnd);
        // The length keeps the last header's CR LF and drops the blank line. In "GET /a HTTP/1.1"
        // followed by "Host: x", lineEnd is 15 and headerEnd 24, giving 9 characters from position
        // 17.
        full.headers = request.substr (lineEnd + 2, headerEnd + 2 - (lineEnd + 2));
        full.body = request.substr (headerEnd + 4);

        const auto length = (size_t) juce::String (full.header ("Content-Length")).getLargeIntValue();

        if (juce::String (full.header ("Expect")).equalsIgnoreCase ("100-continue") && full.body.size() < length)
            sendAll (socket, "HTTP/1.1 100 Continue\r\n\r\n", 29);

        // Part of the body may have come with the headers, so only the remainder is read. Without
        // a Content-Length the length is 0 and the loop is skipped.
        while (full.body.size() < length)
        {
            const auto got = ::recv (socket, buffer, sizeof (buffer), 0);

            if (got <= 0)
                break;

            full.body.append (buffer, (size_t) got);
        }
    }

    // "GET /path HTTP/1.1"
    const auto firstSpace = request.find (' ');
    // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
    // between them. Without two spaces it stays empty, and the request is still logged.
    const auto secondSpace = request.find (' ', firstSpace + 1);
    std::string target;

    if (firstSpace != std::string::npos && secondSpace != std::string::npos)
        target = request.substr (firstSpace + 1, secondSpace - firstSpace - 1);

    // Replies and counts go by the path alone; the query stays in the raw target.
    const auto path = juce::URL::removeEscapeChars (juce::String (target).upToFirstOccurrenceOf ("?", false, false)).toStdString();
    Reply reply { 404, "not found", false };

    {
        std::unique_lock<std::mutex> sl (mutex);
        // Both logs grow under the same lock, before anything of the final reply is sent: a client
        // that has its reply can count on its request being recorded.
        log.emplace_back (path, target);
        receivedLog.push_back (std::move (full));

        // A copy, so the reply can be sent without the lock and a later setReply does not alter
        // it.
        if (auto found = replies.find (path); found != replies.end())
            reply = found->second;

        changed.notify_all();

        if (reply.hang)
            changed.wait (sl, [this] { return stopping; });
    }

    if (! reply.hang)
    {
        const auto head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n"
                        + "Content-Length: " + std::to_string (reply.body.size()) + "\r\n"
                        + "Content-Type: application/octet-stream\r\n"
                        + "Connection: close\r\n\r\n";

        // With holdAfter 2 and the body "hello", "he" goes out now and "llo" after the release.
        // The default holdAfter gives the whole size, so nothing is held.
        const auto first = std::min (reply.holdAfter, reply.body.size());

        if (sendAll (socket, head.data(), head.size()) && sendAll (socket, reply.body.data(), first)
            && first < reply.body.size())
        {
            bool carryOn = false;

            {
                std::unique_lock<std::mutex> sl (mutex);
                changed.wait (sl, [this] { return stopping || heldReleased; });
                // Read under the lock and used after it, so a slow client does not block the
                // others. Stopping wins over a release.
                carryOn = ! stopping;
            }

            if (carryOn)
                sendAll (socket, reply.body.data() + first, reply.body.size() - first);
        }

        ::shutdown (socket, SHUT_WR);

        // Let the client read to the end before the socket goes.
        while (::recv (socket, buffer, sizeof (buffer), 0) > 0)
        {
        }
    }

    // Held until after the close: the destructor must not find a listed descriptor that is already
    // closed and perhaps reused.
    const std::lock_guard<std::mutex> sl (mutex);
    openSockets.erase (std::remove (openSockets.begin(), openSockets.end(), socket), openSockets.end());
    ::close (socket);
}

} // namespace vesperine::test
