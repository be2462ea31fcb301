#pragma once

#include <juce_events/juce_events.h>

#include "platform/LinkPipe.h"

#include <atomic>
#include <functional>

namespace vesperine::platform
{

/** The number that opens every message header on the link: the framework's
    child-process convention, which both ends speak byte for byte.
*/
inline constexpr juce::uint32 childLinkMagic = 0x712baf04;

/** The rest of that convention: the three special messages and the time-out. */
namespace childlink
{
inline constexpr const char* startMessage = "__ipc_st";
inline constexpr const char* killMessage = "__ipc_k_";
inline constexpr const char* pingMessage = "__ipc_p_";
inline constexpr size_t specialMessageSize = 8;
inline constexpr int defaultTimeoutMs = 8000;

inline juce::MemoryBlock special (const char* text) { return { text, specialMessageSize }; }

inline bool isSpecial (const juce::MemoryBlock& m, const char* text)
{
    return m.getSize() == specialMessageSize && m.matches (text, specialMessageSize);
}
} // namespace childlink

/** One end of a child-process link: its pipe (LinkPipe, which caps what it
    reads) and the framework's keep-alive, a ping every second; the link
    counts as lost once the far end has been silent for the time-out.

    Every message but a ping goes to onMessage, on the pipe's reading thread.
    onLost is called when the pipe breaks (on that thread) or the pings stay
    away, or linkLost() is called (on the message thread).
*/
class ChildLinkConnection final : private juce::Thread,
                                  private juce::AsyncUpdater
{
public:
    ChildLinkConnection (int timeoutMs, size_t maxIncomingBytes, std::function<void (const juce::MemoryBlock&)> onMessage,
                         std::function<void()> onLost);
    ~ChildLinkConnection() override;

    /** Makes the pipe (the coordinator's end). */
    bool createPipe (const juce::String& path);

    /** Opens the pipe that the coordinator made (the worker's end). */
    bool openPipe (const juce::String& path);

    bool sendMessage (const juce::MemoryBlock& m) { return pipe.send (m); }
    void startPinging() { startThread (juce::Thread::Priority::low); }

    /** Reports the link lost on the message thread, as a failed ping does. */
    void linkLost() { triggerAsyncUpdate(); }

private:
    const int timeoutMs;
    std::atomic<int> countdown { 0 };
    std::function<void (const juce::MemoryBlock&)> onMessage;
    std::function<void()> onLost;
    LinkPipe pipe; // last: its reading thread ends before the rest goes

    void pingReceived() noexcept { countdown = timeoutMs / 1000 + 1; }
    void messageReceived (const juce::MemoryBlock& m);
    void handleAsyncUpdate() override { onLost(); }
    void run() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildLinkConnection)
};

} // namespace vesperine::platform
