#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesperine::test
{

/** A small HTTP server on 127.0.0.1 (a free port), for tests of code that
    fetches over HTTP. It never listens on any other address.

    Each path (as decoded from the request without its query, e.g.
    "/updates/0/latest.json")
    gets the reply set for it; any other path answers 404. A reply can hang:
    the connection is accepted and read, and nothing is ever sent back until
    the server goes. A reply can also be slow: its head and the first part of
    its body go out at once, the rest only once releaseHeld() is called. Every
    connection is served on a thread of its own, so a hanging or slow one
    blocks no other. The requests' paths are recorded in order.
*/
class LoopbackHttpServer final
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool hang = false;
        /** Bytes of the body sent before the rest waits for releaseHeld();
            the whole body when it is not smaller than the body.
        */
        size_t holdAfter = std::string::npos;
    };

    /** One request as it arrived. */
    struct Received
    {
        std::string requestLine; ///< e.g. "POST /api/42/envelope/?sentry_key=k HTTP/1.1"
        std::string headers;     ///< the header lines as sent, each ending in CR LF
        std::string body;        ///< as many bytes as its Content-Length gave

        /** The value of a header (name without case), or empty. */
        std::string header (const std::string& name) const;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    /** "http://127.0.0.1:<port>" followed by the given path. */
    juce::String url (const juce::String& path) const;

    void setReply (const std::string& path, Reply reply);
    void serve (const std::string& path, std::string body) { setReply (path, { 200, std::move (body), false }); }

    /** Lets every slow reply, waiting or still to come, send the rest of its body. */
    void releaseHeld();

    /** The decoded paths of all requests so far, oldest first. */
    std::vector<std::string> requests() const;

    /** Every request so far, oldest first, with its headers and body. */
    std::vector<Received> received() const;

    /** How many requests asked for the path. */
    int countRequests (const std::string& path) const;

    /** The raw request target of the last request for a decoded path (empty
        when none), to see how a client escaped it.
    */
    std::string rawTargetOf (const std::string& path) const;

    /** Waits until at least the given number of requests have arrived;
        false when they have not within the time given.
    */
    bool waitForRequests (int count, int timeoutMs) const;

private:
    void acceptConnections();
    void serveConnection (int socket);

    int listener = -1;
    int port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Reply> replies;
    std::vector<std::pair<std::string, std::string>> log; // decoded path, raw target
    std::vector<Received> receivedLog;                    // the same requests in full
    std::vector<std::thread> connections;
    std::vector<int> openSockets;
    bool stopping = false;
    bool heldReleased = false;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};

} // namespace vesperine::test
