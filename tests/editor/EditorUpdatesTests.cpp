// The editor and the process-wide update checker: the processor holds it, so
// a download outlives the editor, and the settings button shows a ready
// installer. The checks run against a loopback server on the real Updater.

#include "EditorRig.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/RandomBytes.h"

#include "services/UpdateFiles.h"
#include "services/VersionAndFolders.h"
#include "ui/controls/Palette.h"
#include "support/VesperineEditorTestAccess.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{
const char* const installerName = "Vesperine-99.0.0.sh";

std::string installerBytes()
{
    return randomBytes (200000, 77);
}

std::string feedText (const juce::String& version, const std::string& body)
{
    auto* object = new juce::DynamicObject();
    const juce::var feed (object);
    object->setProperty ("version", version);
    object->setProperty ("file", installerName);
    object->setProperty ("sha256", juce::SHA256 (body.data(), body.size()).toHexString());
    object->setProperty ("size", (juce::int64) body.size());
    return juce::JSON::toString (feed).toStdString();
}

/** The server's path of a file below the release folder /u/. */
std::string underU (const juce::String& name)
{
    return ("/u/" + name).toStdString();
}

/** A newer release below /u/: its feed and its installer, which answers slowly when asked. */
void serveNewerRelease (LoopbackHttpServer& server, const std::string& body, bool slow)
{
    server.serve (underU (wendmoor::updateFiles::feedName), feedText ("99.0.0", body));
    server.setReply (underU (installerName), { 200, body, false, slow ? 70000 : std::string::npos });
}

/** Runs a check on the Updater's own worker, as checkNow() does, but against the loopback server. */
void checkAgainst (wendmoor::Updater& updater, const LoopbackHttpServer& server)
{
    updater.worker.post ([&updater, base = server.url ("/u/")] { updater.check ({ base }); });
}

bool reaches (wendmoor::Updater& updater, wendmoor::Updater::State wanted)
{
    return runMessageLoopUntil (
        [&] {
        const juce::ScopedLock sl (updater.lock);
        return updater.state == wanted;
        },
        30000);
}

/** The settings button's dot, as drawn (right of the gear, near its top). */
juce::Colour dotPixel (IconButton& settingsButton)
{
    return settingsButton.createComponentSnapshot (settingsButton.getLocalBounds()).getPixelAt (22, 6);
}
} // namespace

TEST (EditorUpdates, ADownloadGoesOnAfterTheEditorCloses)
{
    LoopbackHttpServer server;
    const auto body = installerBytes();
    serveNewerRelease (server, body, true);

    EditorRig rig;
    auto& updater = *rig.processor->getUpdater();
    EXPECT_EQ (inside (*rig.editor).updater.get(), &updater) << "the editor uses the processor's";

    checkAgainst (updater, server);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return updater.progress.load() > 0.0f; }, 30000));

    // In a host the editor closes while the processor stays.
    const std::weak_ptr<wendmoor::Updater> held = rig.processor->getUpdater();
    rig.editor.reset();
    ASSERT_FALSE (held.expired());
    EXPECT_TRUE (updater.worker.isBusy()) << "the download is still under way";

    server.releaseHeld();
    ASSERT_TRUE (reaches (updater, wendmoor::Updater::readyToInstall));
    EXPECT_TRUE (wendmoor::fileMatchesDigest ((juce::int64) body.size(), updater.sha256,
                                              juce::File (updater.installerPath)));
    EXPECT_EQ (server.countRequests (underU (installerName)), 1);

    // The next editor finds it ready.
    rig.openEditor();
    rig.editor->timerCallback();
    EXPECT_TRUE (inside (*rig.editor).settingsButton.showDot);
}

TEST (EditorUpdates, TheSettingsButtonShowsAReadyInstallerAndLetsGoOfIt)
{
    LoopbackHttpServer server;
    const auto body = installerBytes();
    serveNewerRelease (server, body, false);

    EditorRig rig;
    auto& editor = *rig.editor;
    auto& updater = *rig.processor->getUpdater();
    auto& button = inside (editor).settingsButton;
    const juce::String ordinary = VesperineEditor::settingsTooltip;

    editor.timerCallback();
    EXPECT_FALSE (button.showDot);
    EXPECT_EQ (button.getTooltip(), ordinary);
    EXPECT_NE (dotPixel (button), palette::accent);

    checkAgainst (updater, server);
    ASSERT_TRUE (reaches (updater, wendmoor::Updater::readyToInstall));
    editor.timerCallback();
    EXPECT_TRUE (button.showDot);
    EXPECT_EQ (button.getTooltip(), "Settings\nAn update is ready: Settings opens on it.");
    EXPECT_EQ (dotPixel (button), palette::accent);

    // The feed now names the running version: nothing waits any more.
    server.serve (underU (wendmoor::updateFiles::feedName),
                  feedText (wendmoor::currentVersion(), body));
    checkAgainst (updater, server);
    ASSERT_TRUE (reaches (updater, wendmoor::Updater::upToDate));
    editor.timerCallback();
    EXPECT_FALSE (button.showDot);
    EXPECT_EQ (button.getTooltip(), ordinary);
    EXPECT_NE (dotPixel (button), palette::accent);
}

} // namespace vesperine::test
