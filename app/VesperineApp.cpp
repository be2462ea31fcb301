// The standalone program's application object: the framework's standalone
// entry calls juce_CreateApplication() below in place of its own plug-in
// window application.

#include "app/AppWindow.h"
#include "app/AudioHost.h"
#include "app/CrashReporting.h"
#include "app/QuitRequest.h"
#include "app/Splash.h"
#include "app/StandaloneSettings.h"
#include "platform/NativeWindows.h"
#include "product/ProductConfig.h"
#include "services/Updater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesperine
{
namespace
{

class VesperineApp final : public juce::JUCEApplication
{
public:
    VesperineApp() = default;

    ~VesperineApp() override
    {
        window.reset();
        audioHost.reset();
    }

    const juce::String getApplicationName() override { return "Vesperine"; }
    const juce::String getApplicationVersion() override { return productConfig().version; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        startCrashReporting();
        eventPump = std::make_unique<platform::QueuedWindowEventPump>();
        auto& user = settings.getUserSettings();

        // Without a display only the audio engine runs, until told to quit.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            audioHost = std::make_unique<AudioHost> (user);
            audioHost->start();
            audioHost->restoreSession();
            return;
        }

        auto splash = std::make_unique<Splash> (productConfig().version, startUpSteps (user));
        window = std::make_unique<AppWindow> (user, std::move (splash));
        window->startupNotice = settings.getNotice();
    }

    void shutdown() override
    {
        window.reset();
        audioHost.reset();
        updater.reset();
        settings.saveIfNeeded();
        eventPump.reset();
        stopCrashReporting();
    }

    void systemRequestedQuit() override
    {
        handleQuitRequest (
            audioHost.get(),
            [this] {
            // The window goes first. The framework ends its message loop only
            // once the loop's queue is empty, and a window whose painting
            // keeps the message thread busy (a slow or busy machine, an
            // instrumented build) keeps that queue full: the program would
            // stay open, painting, long after the quit.
            window.reset();
            quit();
            },
            [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }

    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}

private:
    std::vector<Splash::Step> startUpSteps (juce::PropertiesFile& user)
    {
        std::vector<Splash::Step> steps;
        steps.push_back ({ "Starting the audio engine", "Engine", [this, &user] {
                              audioHost.reset();
                              audioHost = std::make_unique<AudioHost> (user);
                          },
                           {},
                           true });
        steps.push_back ({ "Opening your audio device", "Audio", [this] { audioHost->start(); }, {}, true });
        steps.push_back ({ "Restoring your session", "Session", [this] { audioHost->restoreSession(); }, {}, true });
        steps.push_back ({ "Loading the interface", "Interface", [this] { window->attachEditor (*audioHost); }, {}, true });
        steps.push_back ({ "Checking for updates", "Updates",
                           [this] {
            updater = wendmoor::Updater::instance();
            updater->checkIfDue();
                          },
                           [this] {
            if (updater == nullptr)
                return true;

            const juce::ScopedLock sl (updater->lock);
            return updater->state != wendmoor::Updater::checking;
        },
                         false });
        return steps;
    }

    StandaloneSettings settings;
    std::unique_ptr<AudioHost> audioHost;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<platform::QueuedWindowEventPump> eventPump;
    std::shared_ptr<wendmoor::Updater> updater;
};

} // namespace
} // namespace vesperine

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new vesperine::VesperineApp();
}
