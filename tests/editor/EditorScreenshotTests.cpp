/*
 * Draws the editor and its brand art into off-screen images, saves them as PNG files for people to
 * look at, and checks a few pixels or bounds so that a blank or misplaced control fails the test.
 * The table test builds an EditorRig for each case, hosts a plug-in where the case asks for one,
 * opens the editor and passes it to screenshot(), whose returned image is then searched by
 * drawsSomethingIn(). The overlay test checks component state instead and takes a picture along
 * the way.
 */
#include "EditorRig.h"

#include "ui/controls/Palette.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

namespace
{
/** The editor's controls over the window colour (the editor paints nothing of
    its own here), written as a PNG into the build tree.
*/
juce::Image screenshot (VesperineEditor& editor, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The inner block ends the Graphics before the image is encoded or its pixels are read.
        juce::Graphics g (image);
        g.fillAll (palette::window);
        editor.paintEntireComponent (g, false);
    }

    const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile ("editor-" + name + ".png");
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file continues at its end, so the previous run's PNG has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

bool drawsSomethingIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != palette::window)
                return true;

    return false;
}
} // namespace

TEST (EditorScreenshots, ControlsOfEachRoleAndTheStandaloneWindow)
{
    struct Case
    {
        const char* name;
        EditorRig::Options options;
        bool plugin;
    };

    const Case cases[] = {
        { "role-a", { .role = Role::a }, false },
        { "role-b", { .role = Role::b }, false },
        { "solo-input", { .role = Role::solo }, false },
        { "solo-plugin", { .role = Role::solo }, true },
        { "standalone-1340",
          { .wrapper = juce::AudioProcessor::wrapperType_Standalone, .withShell = true, .role = Role::solo },
          true },
    };

    for (auto c : cases)
    {
        // The plug-in must be hosted before the editor opens, so opening is put off here. The loop
        // variable is a copy, which leaves the const table as it is.
        c.options.openEditor = false;
        EditorRig rig (c.options);

        if (c.plugin)
            rig.load ("Tape Saturator", { "Drive", "Bias", "Mix" });

        rig.openEditor();
        auto& e = *rig.editor;
        // No timer tick is awaited here: the flag is set by hand and refreshControls() brings the
        // controls in line with it.
        inside (e).fromBench = c.plugin;
        e.refreshControls();

        const auto image = screenshot (e, c.name);
        EXPECT_TRUE (drawsSomethingIn (image, inside (e).settingsButton.getBounds())) << c.name;
        // Holds both ways: a visible strip must leave pixels, and a hidden one must leave plain
        // window colour in its bounds.
        EXPECT_EQ (drawsSomethingIn (image, inside (e).readoutStrip.getBounds()), inside (e).readoutStrip.isVisible()) << c.name;
    }
}

TEST (EditorScreenshots, BrandArtFillsItsHeaderBoxes)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ASSERT_NE (inside (e).markDrawable, nullptr);
    ASSERT_NE (inside (e).wordmarkDrawable, nullptr);

    // The word mark's outlines span its whole 496.1 by 94 box, less a margin
    // above and below for the glyphs' own proportions.
    const auto bounds = inside (e).wordmarkDrawable->getDrawableBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (bounds.getRight(), 496.1f, 0.01f);
    EXPECT_GT (bounds.getHeight(), 90.0f);
    EXPECT_LE (bounds.getBottom(), 94.0f);

    juce::Image image (juce::Image::ARGB, 160, 52, true);
    {
        juce::Graphics g (image);
        g.fillAll (palette::window);
        inside (e).markDrawable->drawWithin (g, { 16.0f, 14.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
        // The box keeps the word mark's proportions, since 89.72 / 17 and 496.1 / 94 are both
        // about 5.28, so centring adds no visible margin.
        inside (e).wordmarkDrawable->drawWithin (g, { 49.0f, 17.5f, 89.72f, 17.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile ("editor-brand.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image.rescaled (640, 208), out);

    // The mark's box runs from 16 to 40 across and from 14 to 38 down, which puts its centre at
    // (28, 26).
    const auto middle = image.getPixelAt (28, 26);
    EXPECT_GT (middle.getRed(), middle.getBlue() + 0x60) << "the amber wave crosses the mark's middle";
}

TEST (EditorScreenshots, SettingsAndFeedbackButtonsToggleTheirOverlays)
{
    EditorRig rig;
    auto& e = *rig.editor;

    e.openSettings();
    ASSERT_NE (inside (e).settingsDialog, nullptr);
    EXPECT_EQ (inside (e).settingsDialog->getParentComponent(), &e);
    EXPECT_EQ (inside (e).settingsDialog->getBounds(), e.getLocalBounds());
    screenshot (e, "settings");
    // The same call closes the dialog again, and closing must also leave the pointer null.
    e.openSettings();
    EXPECT_EQ (inside (e).settingsDialog, nullptr);

    e.showFeedback();
    ASSERT_NE (inside (e).feedbackOverlay, nullptr);
    EXPECT_EQ (inside (e).feedbackOverlay->getBounds(), e.getLocalBounds());
    e.showFeedback();
    EXPECT_EQ (inside (e).feedbackOverlay, nullptr);
}

} // namespace vesperine::test
