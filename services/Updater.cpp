/*
 * Reads a version feed, downloads and verifies a newer installer and launches it, with the network
 * work done as jobs on one Worker. The check job publishes what it finds in members guarded by
 * `lock`, moves `state` along and calls notify(), which ends in a change message on the message
 * thread. The launch job later picks up the path, size and digest left there and acts only in
 * readyToInstall. "updates.json" carries the automatic switch, the last answered check and its
 * version over to the next run.
 */
#include "services/Updater.h"

#include "platform/DetachedProcess.h"
#include "platform/OutsideBytes.h"
#include "services/UpdateFiles.h"
#include "services/VersionAndFolders.h"

#include <juce_cryptography/juce_cryptography.h>

namespace wendmoor
{

namespace
{
constexpr double checkIntervalMs = 86400000.0;
constexpr int downloadTimeoutMs = 15000;
constexpr int downloadChunkBytes = 65536;

juce::File stateFile (const vesperine::ProductConfig& config)
{
    return appDataFolder (config).getChildFile (updateFiles::stateFileName);
}

/** Streams the body of a 200 answer into the file; true when the stream
    ended (or the worker is stopping) without a read or write failing.
*/
bool download (Worker& worker, Worker::Request& request, const juce::File& target,
               juce::int64 expectedSize, const std::function<void (juce::int64, juce::int64)>& onProgress)
{
    auto& stream = request.stream();

    if (worker.threadShouldExit() || ! stream.connect (nullptr))
        return false;

    const auto status = stream.getStatusCode();

    if (status <= 0 || worker.threadShouldExit() || status != 200)
        return false;

    // FileOutputStream appends to a file that exists, so a leftover partial download would end up
    // in front of the new bytes.
    target.deleteFile();
    juce::FileOutputStream out (target);
    juce::HeapBlock<char> buffer (downloadChunkBytes);
    // The feed's size comes before the stream's own length, which is -1 when the server states
    // none. Without either, `expected` stays below 1 and no progress is reported, which also keeps
    // the caller from dividing by zero.
    const auto expected = expectedSize > 0 ? expectedSize : stream.getTotalLength();
    juce::int64 received = 0;
    bool writeFailed = false;
    bool complete = false;

    for (;;)
    {
        if (out.failedToOpen() || writeFailed)
            break;

        if (stream.isExhausted() || worker.threadShouldExit())
        {
            // Stopping counts as complete too; check() tests threadShouldExit() before it looks at
            // this result.
            complete = true;
            break;
        }

        const auto got = stream.read (buffer.get(), downloadChunkBytes);

        if (got < 0)
            break;

        // A read of zero bytes is taken as the end as well. That says nothing about the content,
        // so the caller still compares size and digest.
        if (got == 0)
        {
            complete = true;
            break;
        }

        writeFailed = ! out.write (buffer.get(), (size_t) got);
        received += got;

        if (expected >= 1)
            onProgress (received, expected);
    }

    out.flush();
    return complete;
}
} // namespace

//==============================================================================
Updater::Updater (vesperine::ProductConfig configToUse)
    : config (std::move (configToUse))
{
    // No lock is needed here: no other thread knows this object yet, and the worker starts its
    // thread only at the first post().
    const auto saved = loadUpdateState (stateFile (config));
    automatic = saved.automatic;
    lastCheck = saved.lastCheck;
    latest = saved.latest;
}

Updater::~Updater()
{
    // The order matters: once the worker has stopped, no job can trigger another update after the
    // pending one is cancelled.
    worker.stop();
    cancelPendingUpdate();
}

std::shared_ptr<Updater> Updater::instance()
{
    static juce::SpinLock instanceLock;
    // A weak pointer, so the holders alone decide how long the object lives; once the last one
    // lets go, the next call makes a new one.
    static std::weak_ptr<Updater> current;

    // Held over both the look-up and the creation, or two first callers could each make an
    // Updater.
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (auto living = current.lock())
        return living;

    auto created = std::make_shared<Updater>();
    current = created;
    return created;
}

void Updater::handleAsyncUpdate()
{
    // Several triggers before this runs melt into one call, so listeners must read the current
    // members and not count messages.
    sendChangeMessage();
}

void Updater::notify()
{
    triggerAsyncUpdate();
}

//==============================================================================
void Updater::checkIfDue()
{
    if (worker.isBusy())
        return;

    {
        const juce::ScopedLock sl (lock);

        if (! automatic || state == readyToInstall || state == installing || state == installerStarted)
            return;

        // `latest` survives a restart but `state` does not. With 1.3.0 saved and 1.2.0 running, a
        // check is due at once, because only a check can bring the installer back to
        // readyToInstall.
        const auto newerReported = latest.isNotEmpty() && compareVersions (latest, currentVersion (config)) > 0;
        // A `lastCheck` of 0 (never) lies decades back, so the first check is due straight away.
        const auto dayGone = (double) juce::Time::currentTimeMillis() - lastCheck >= checkIntervalMs;

        if (! newerReported && ! dayGone)
            return;
    }

    postCheck();
}

void Updater::checkNow()
{
    if (worker.isBusy())
        return;

    {
        const juce::ScopedLock sl (lock);

        // Unlike in checkIfDue(), readyToInstall does not stop a check the user asks for. An
        // installer that still matches the feed is not downloaded again.
        if (state == installing || state == installerStarted)
            return;
    }

    postCheck();
}

void Updater::postCheck()
{
    worker.post ([this] { check (feedUrls()); });
}

void Updater::saveState()
{
    UpdateState saved;

    {
        // The three values are copied together under the lock and written after it is released, so
        // readers do not wait for the disk.
        const juce::ScopedLock sl (lock);
        saved.automatic = automatic;
        saved.lastCheck = lastCheck;
        saved.latest = latest;
    }

    saveUpdateState (stateFile (config), saved);
}

juce::StringArray Updater::feedUrls() const
{
    if (! config.production)
    {
        const auto feedOverride = juce::SystemStats::getEnvironmentVariable (config.envPrefix + "_UPDATE_FEED", {});

        if (feedOverride.isNotEmpty())
            return { feedOverride.endsWithChar ('/') ? feedOverride : feedOverride + "/" };
    }

    // Each major version has its own folder below a feed: 2.3.1 gives "2", so the base becomes the
    // feed plus "2/". The configured feeds must therefore end in "/" themselves.
    const auto major = currentVersion (config).upToFirstOccurrenceOf (".", false, false);
    juce::StringArray bases;

    for (auto& feed : config.updateFeeds)
        bases.add (feed + major + "/");

    return bases;
}

void Updater::fail (const juce::String& message)
{
    {
        // State and message change under one lock, so a reader that sees `failed` also sees the
        // reason that belongs to it.
        const juce::ScopedLock sl (lock);
        state = failed;
        statusMessage = message;
    }

    notify();
}

//==============================================================================
void Updater::check (const juce::StringArray& feedBases)
{
    {
        const juce::ScopedLock sl (lock);
        state = checking;
    }

    notify();

    const auto tail = config.name + " will try again tomorrow.";
    juce::var feed;
    juce::String base;

    for (auto& candidate : feedBases)
    {
        if (worker.threadShouldExit())
            break;

        // Remembered past the loop, because the release notes and the installer are fetched from
        // the base that answered.
        base = candidate;
        feed = vesperine::parseOutsideJson (worker.fetchText (juce::URL (candidate + updateFiles::feedName)));

        // Any JSON object ends the search, even one without "version" or "file"; that one fails
        // below without trying the next base.
        if (isJsonObject (feed))
            break;
    }

    if (worker.threadShouldExit())
        return;

    const auto version = feed["version"].toString();
    const auto file = feed["file"].toString();
    const auto noAnswer = "The update service didn't answer. " + tail;

    if (! isJsonObject (feed) || version.isEmpty() || file.isEmpty())
    {
        {
            // Kept beside the last answered check, so that the page can say
            // when it last asked rather than "not yet" beside "didn't answer".
            const juce::ScopedLock sl (lock);
            lastUnanswered = (double) juce::Time::currentTimeMillis();
        }

        fail (noAnswer);
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        // An answer counts as a check even when it offers nothing newer, so the 24 hours start
        // again here.
        lastCheck = (double) juce::Time::currentTimeMillis();
        lastUnanswered = 0;
        latest = version;
    }

    saveState();

    if (compareVersions (version, currentVersion (config)) <= 0)
    {
        {
            const juce::ScopedLock sl (lock);
            state = upToDate;
        }

        notify();
        return;
    }

    // The feed was read and is kept as read, but a "file" that leaves no
    // usable name ("///", "..") would aim the download at the folder itself.
    const auto name = installerFileName (file);

    if (name.isEmpty())
    {
        fail (noAnswer);
        return;
    }

    const auto changelogText = worker.fetchText (juce::URL (base + updateFiles::changelogName));
    // Release notes are optional: if they are missing or malformed, the update goes on and the
    // earlier `changelog` stays.
    const auto changelogIsArray = vesperine::parseOutsideJson (changelogText)["versions"].isArray();
    // fileMatchesDigest() compares the text exactly with lower-case digits, so a feed that writes
    // them in capitals has to be lowered first.
    const auto expectedDigest = feed["sha256"].toString().toLowerCase();
    const auto expectedSize = installerSize (feed["size"]);

    {
        const juce::ScopedLock sl (lock);
        newestVersion = version;

        if (changelogIsArray)
            changelog = changelogText;

        fileName = name;
        sha256 = expectedDigest;
        size = expectedSize;
    }

    // The name is a plain name, never "." or "..", and is joined as text:
    // the framework's child-file rule would read a leading "~" as a home
    // folder, so the installer always lies directly inside the folder.
    const auto folder = appDataFolder (config).getChildFile (updateFiles::downloadFolderName);
    folder.createDirectory();
    const juce::File finalFile (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    progress = 0.0f;

    // A matching installer from an earlier check or run is used as it is, without a download.
    if (! fileMatchesDigest (expectedSize, expectedDigest, finalFile))
    {
        {
            const juce::ScopedLock sl (lock);
            state = downloading;
        }

        notify();

        // Clears out older installers and partial downloads, so the folder does not grow with each
        // version. Subfolders are not touched.
        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            f.deleteFile();

        const juce::File partialFile (finalFile.getFullPathName() + updateFiles::partialSuffix);
        bool complete = false;

        {
            // The name is escaped for the address only; the local file keeps it unescaped. The
            // block ends the request before the file is checked.
            Worker::Request request (worker, juce::URL (base + juce::URL::addEscapeChars (name, false)), {}, downloadTimeoutMs);
            complete = download (worker, request, partialFile, expectedSize, [this] (juce::int64 received, juce::int64 expected) {
                // Capped, since the stream may bring more than was stated: 150 bytes of an
                // expected 100 still give 1.0.
                progress = (float) juce::jmin (1.0, (double) received / (double) expected);
                notify();
            });
        }

        if (worker.threadShouldExit())
        {
            partialFile.deleteFile();
            return;
        }

        // The tests run from left to right, so the file gets its final name only after its size
        // and digest have matched.
        if (! (complete && fileMatchesDigest (expectedSize, expectedDigest, partialFile) && partialFile.moveFileTo (finalFile)))
        {
            partialFile.deleteFile();
            fail ("The download of " + version + " didn't arrive whole. " + tail);
            return;
        }
    }

    // A download is written without the execute permission; a verified
    // installer gets its owner's.
    vesperine::platform::allowOwnerToExecute (finalFile);

    {
        // The path is stored before `state` becomes readyToInstall, so whoever sees that state
        // finds the path filled in.
        const juce::ScopedLock sl (lock);
        installerPath = finalFile.getFullPathName();
    }

    {
        const juce::ScopedLock sl (lock);
        state = readyToInstall;
    }

    notify();
}

//==============================================================================
void Updater::startInstaller()
{
    // Hashing the installer can take a while, so it is kept off the caller's thread. A check
    // queued earlier finishes first, which is why the state is tested inside the job.
    worker.post ([this] { launchInstaller(); });
}

void Updater::launchInstaller()
{
    juce::String path, expectedDigest;
    juce::int64 expectedSize = 0;

    {
        const juce::ScopedLock sl (lock);

        if (state != readyToInstall)
            return;

        // Copied so that the lock is not held while the file is hashed and the process started.
        path = installerPath;
        expectedDigest = sha256;
        expectedSize = size;
    }

    // Checked again right before it starts: the file may have been changed
    // since it was downloaded, and a changed installer is never run.
    auto started = false;

    if (path.isNotEmpty())
    {
        const juce::File installer (path);
        started = fileMatchesDigest (expectedSize, expectedDigest, installer)
               && vesperine::platform::allowOwnerToExecute (installer)
               && vesperine::platform::startDetachedProcess ({ installer.getFullPathName(), "/S" });
    }

    {
        const juce::ScopedLock sl (lock);

        if (started)
        {
            state = installerStarted;
        }
        else
        {
            statusMessage = "The installer didn't start.";
            state = failed;
        }
    }

    notify();
}

//==============================================================================
bool fileMatchesDigest (juce::int64 expectedSize, const juce::String& expectedSha256, const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.exists())
        return false;

    // The cheap size test spares hashing a file that cannot match. With an expected size of 0 the
    // digest alone decides.
    if (expectedSize > 0 && file.getSize() != expectedSize)
        return false;

    // A file that cannot be opened hashes as 32 zero bytes.
    return juce::SHA256 (file).toHexString() == expectedSha256;
}

} // namespace wendmoor
