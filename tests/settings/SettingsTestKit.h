#pragma once

#include "services/ServicesTestKit.h"
#include "ui/settings/SettingsPage.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VesperineLookAndFeel.h"
#include "ui_controls/ControlTesting.h"
#include "ui_controls/Rendering.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vesperine::settings_test
{

/** A page whose sections a test builds. */
struct TestPage final : public settings::Page
{
    void rebuild() override
    {
        sections.clear();

        if (build != nullptr)
            build (*this);
    }

    std::function<void (TestPage&)> build;
};

/** A row of a label and the given controls. */
inline settings::Row row (const juce::String& label, std::vector<std::pair<juce::Component*, int>> controls = {})
{
    settings::Row r;
    r.label = label;
    r.controls = std::move (controls);
    return r;
}

/** A section of the given title and rows. */
inline settings::Section section (const juce::String& title, std::vector<settings::Row> rows)
{
    settings::Section s;
    s.title = title;
    s.rows = std::move (rows);
    return s;
}

/** Renders like the software renderer and records every filled shape: its
    bounds on the image and the colour it was filled with.
*/
class FillRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FillRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    struct Fill
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
    };

    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        fills.push_back ({ path.getBoundsTransformed (transform), colour });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    /** The fills of one colour, in drawing order. */
    std::vector<juce::Rectangle<float>> fillsOf (juce::Colour c) const
    {
        std::vector<juce::Rectangle<float>> found;

        for (auto& f : fills)
            if (f.colour == c)
                found.push_back (f.bounds);

        return found;
    }

    std::vector<Fill> fills;

private:
    juce::Colour colour;
};

/** A page as the settings dialog shows it: on the content area's colour, at
    its own height for the width.
*/
inline juce::Image renderPage (settings::Page& page, int width)
{
    page.setSize (width, page.layoutRows (width));
    juce::Image image (juce::Image::ARGB, width, juce::jmax (1, page.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (palette::card);
    page.paintEntireComponent (g, false);
    return image;
}

} // namespace vesperine::settings_test
