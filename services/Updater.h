#pragma once

#include "product/ProductConfig.h"
#include "services/Worker.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace wendmoor
{

/** The process-wide update checker.

    Once a day, or when the user asks, it reads the update service's feed,
    compares the offered version with the running one, fetches the release
    notes, downloads the installer and verifies its size and SHA-256, and
    starts the installer when the user asks. All network and file work runs on
    its own worker thread ("Updates"); listeners learn of every change through
    change messages on the message thread.

    The readers (settings pages, the editor) read the members below directly,
    each under `lock` except `progress`. The Updates page writes `automatic`
    (then calls saveState()) under `lock`.
*/
class Updater final : public juce::ChangeBroadcaster,
                      public juce::AsyncUpdater
{
public:
    enum State : int
    {
        idle = 0,             ///< not checked in this process
        checking = 1,         ///< a check is reading the feed
        upToDate = 2,         ///< the feed offers nothing newer
        downloading = 3,      ///< the installer is being downloaded
        readyToInstall = 4,   ///< a verified installer waits in the download folder
        installing = 5,       ///< reserved; nothing enters it
        installerStarted = 6, ///< the installer was started
        failed = 7            ///< the last check, download or start failed; see statusMessage
    };

    /** Reads "updates.json" from the data folder of the given configuration.
        The process-wide object (instance()) uses the build's configuration;
        tests give one of their own.
    */
    explicit Updater (vesperine::ProductConfig config = vesperine::productConfig());

    /** Stops the worker (a running check is cancelled and waited for) before
        anything else goes.
    */
    ~Updater() override;

    /** The living process-wide Updater, or a new one when none is held. */
    static std::shared_ptr<Updater> instance();

    //==============================================================================
    /** Starts a check when one is due: automatic checks on, no installer ready
        or started, and either a newer version reported before or 24 hours
        since the last successful read. Nothing while a check is queued or runs.
    */
    void checkIfDue();

    /** Starts a check at the user's request, whatever the time and the
        automatic switch; nothing while a check is queued or runs, or once the
        installer has started.
    */
    void checkNow();

    /** Writes "automatic", "lastCheck" and "latest" to "updates.json". */
    void saveState();

    /** The feed bases to try, in order, each ending in "/". In a development
        build a non-empty <envPrefix>_UPDATE_FEED replaces them all.
    */
    juce::StringArray feedUrls() const;

    /** The check itself (a worker job): reads the feed from the first base
        that answers with a JSON object, then, for a newer version, the release
        notes and the installer from that same base.
    */
    void check (const juce::StringArray& feedBases);

    /** The install action's start: on the worker thread, once the state is
        still readyToInstall, checks the installer's size and SHA-256 once more
        and starts it with the silent switch "/S". Ends in installerStarted, or
        in failed with "The installer didn't start." (missing or changed file,
        or it could not be started). Nothing happens in any other state.
    */
    void startInstaller();

    //==============================================================================
    juce::CriticalSection lock; ///< guards every member below but progress and worker
    State state = idle;
    juce::String newestVersion;           ///< the newer version the current check found
    juce::String statusMessage;           ///< why the last check, download or start failed
    juce::String changelog;               ///< the last release notes whose "versions" was an array
    juce::String fileName;                ///< the installer's file name (a legal file name)
    juce::String sha256;                  ///< its expected SHA-256, lower-case hex
    juce::String latest;                  ///< the version of the last successful feed read (kept)
    juce::int64 size = 0;                 ///< the installer's expected size; 0: unknown
    std::atomic<float> progress { 0.0f }; ///< download progress, 0 to 1
    juce::String installerPath;           ///< full path of the verified installer
    bool automatic = true;                ///< daily automatic checks are on (kept)
    double lastCheck = 0;                 ///< last successful feed read, ms since 1970; 0: never (kept)
    double lastUnanswered = 0;            ///< the last check, when no base gave a usable feed, ms since 1970;
                                          ///< 0 when the last check was answered or none ended in this run

    Worker worker { "Updates" }; ///< runs the checks

private:
    void handleAsyncUpdate() override;
    void notify();
    void postCheck();
    void fail (const juce::String& message);
    void launchInstaller();

    const vesperine::ProductConfig config;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Updater)
};

/** True when the file exists (not a folder), has the expected size (when that
    is above 0) and its SHA-256, as 64 lower-case hex digits, equals the
    expected text exactly. An empty expected digest never matches.
*/
bool fileMatchesDigest (juce::int64 expectedSize, const juce::String& expectedSha256, const juce::File& file);

} // namespace wendmoor
