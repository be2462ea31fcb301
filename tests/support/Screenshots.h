#pragma once

#include <gtest/gtest.h>
#include <cstring>
#include <juce_graphics/juce_graphics.h>

namespace vesperine::test
{
/** How far one colour channel of a picture may stray from its reference
    before the pixel counts as changed: enough for rounding in the
    anti-aliasing, far too little for a moved line, a new colour or a
    different text.
*/
constexpr int screenshotChannelTolerance = 6;

/** The pixels of a that differ from b by more than the tolerance in any
    channel, painted opaque red on a dimmed copy of a (the rest), and their
    count. Pictures of different sizes differ everywhere.
*/
struct ScreenshotDifference
{
    int changedPixels = 0;
    juce::Image picture;
};

inline ScreenshotDifference compareScreenshots (const juce::Image& a, const juce::Image& b)
{
    ScreenshotDifference difference;

    if (a.getBounds() != b.getBounds())
    {
        difference.changedPixels = a.getWidth() * a.getHeight();
        return difference;
    }

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    // Most pictures match their reference to the byte: skip the pixel walk.
    const auto rowBytes = (size_t) a.getWidth() * (size_t) pa.pixelStride;
    if (pa.pixelFormat == pb.pixelFormat && pa.pixelStride == pb.pixelStride)
    {
        auto same = true;
        for (int y = 0; same && y < a.getHeight(); ++y)
            same = std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) == 0;
        if (same)
            return difference;
    }

    difference.picture = juce::Image (juce::Image::ARGB, a.getWidth(), a.getHeight(), true);
    juce::Image::BitmapData out (difference.picture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y);
            const auto cb = pb.getPixelColour (x, y);
            const auto apart = [] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v); };
            const auto channel = std::max ({ apart (ca.getAlpha(), cb.getAlpha()), apart (ca.getRed(), cb.getRed()),
                                             apart (ca.getGreen(), cb.getGreen()),
                                             apart (ca.getBlue(), cb.getBlue()) });

            if (channel > screenshotChannelTolerance)
            {
                ++difference.changedPixels;
                out.setPixelColour (x, y, juce::Colours::red);
            }
            else
            {
                out.setPixelColour (x, y, ca.withMultipliedAlpha (0.25f));
            }
        }

    return difference;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Writes a picture into the build tree's screenshot folder for a person to look at. */
inline void writeScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const juce::File folder (VESPERINE_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (fileName);
    ASSERT_TRUE (writePng (image, file)) << file.getFullPathName();
}

/** Writes the picture as writeScreenshot does and compares it with its kept
    reference in tests/fixtures/screenshots, so that a change in what a view
    draws fails a test and is looked at before its reference is replaced.
    With VESPERINE_UPDATE_GOLDEN set in the environment the reference is
    written instead (then look at the pictures before committing them). A
    picture that differs leaves "<name>.diff.png" beside the screenshot, with
    the changed pixels in red.
*/
inline void expectScreenshot (const juce::Image& image, const juce::String& fileName)
{
    writeScreenshot (image, fileName);

    const auto reference = juce::File (VESPERINE_SCREENSHOT_REFERENCE_DIR).getChildFile (fileName);

    if (juce::SystemStats::getEnvironmentVariable ("VESPERINE_UPDATE_GOLDEN", {}).isNotEmpty())
    {
        reference.getParentDirectory().createDirectory();
        // A flat ARGB copy: the reference does not depend on how the picture was made.
        ASSERT_TRUE (writePng (image.convertedToFormat (juce::Image::ARGB), reference)) << fileName;
        return;
    }

    ASSERT_TRUE (reference.existsAsFile()) << fileName << " has no reference picture";
    const auto kept = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (kept.isValid()) << fileName;

    const auto difference = compareScreenshots (image.convertedToFormat (juce::Image::ARGB),
                                                kept.convertedToFormat (juce::Image::ARGB));
    if (difference.changedPixels > 0 && difference.picture.isValid())
        writePng (difference.picture, juce::File (VESPERINE_SCREENSHOT_DIR)
                                          .getChildFile (juce::File (fileName).getFileNameWithoutExtension()
                                                         + ".diff.png"));

    EXPECT_EQ (difference.changedPixels, 0)
        << fileName << " differs from its reference (" << kept.getWidth() << "x" << kept.getHeight() << " kept, "
        << image.getWidth() << "x" << image.getHeight() << " now)";
}
} // namespace vesperine::test
