#pragma once

#include "SettingsTestKit.h"

#include "ui/shell/AppShell.h"
#include "services/CrashConsent.h"
#include "ui/settings/EditorOverlays.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"

namespace vesperine::settings_test
{

/** Stands in for the editor: a component holding the two overlay members,
    drawn with the own look.
*/
struct FakeEditor final : public juce::Component
{
    FakeEditor (int width, int height)
    {
        setLookAndFeel (&lookAndFeel);
        setSize (width, height);
    }

    ~FakeEditor() override
    {
        settingsDialog.reset();
        feedbackOverlay.reset();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (palette::window); }

    VesperineLookAndFeel lookAndFeel;
    std::unique_ptr<CentredOverlay> feedbackOverlay;
    std::unique_ptr<SettingsDialog> settingsDialog;
};

/** The standalone program's shell, as far as the pages ask: that there is one. */
struct FakeShell final : public AppShell
{
    int getHeaderLeftInset() const override { return 0; }
    int getHeaderRightInset() const override { return 0; }
    juce::AudioDeviceManager& getDeviceManager() override { return devices; }
    bool isPlayThroughOn() const override { return false; }
    void setPlayThrough (bool) override {}

    juce::AudioDeviceManager devices;
};

inline ProductConfig productForTests()
{
    ProductConfig c;
    c.name = "Vesperine";
    c.id = "vesperine";
    c.version = "0.5.0";
    c.envPrefix = "VESPERINE";
    return c;
}

/** The service address of a loopback server, its key before the host. */
inline juce::String dsnFor (const test::LoopbackHttpServer& server)
{
    return server.url ("/42").replace ("http://", "http://pubkey@");
}

inline const std::string envelopePath = "/api/42/envelope/";

/** Writes an image of a component, painted whole, under the screenshots folder. */
inline void saveScreenshot (juce::Component& component, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
    }

    const juce::File folder (VESPERINE_SCREENSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace vesperine::settings_test
