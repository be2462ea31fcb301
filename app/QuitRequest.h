#pragma once

#include <functional>

namespace vesperine
{

class AudioHost;

/** Dismisses every open modal component, the topmost first, each leaving its
    modal state with the result 0. Returns whether there was any.
*/
bool dismissModalComponents();

/** How long a quit request waits for dismissed modal components. */
constexpr int quitRetryDelayMs = 100;

/** The application's answer to a quit request: saves the audio host's
    settings (when there is a host); then, with modal components open,
    dismisses them and calls `retry` quitRetryDelayMs later on the message
    thread; otherwise calls `quit`.
*/
void handleQuitRequest (AudioHost* host, const std::function<void()>& quit, std::function<void()> retry);

} // namespace vesperine
