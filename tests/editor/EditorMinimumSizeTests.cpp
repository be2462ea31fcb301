// The editor laid out at its resize limits and below them: at the limits
// nothing overlaps, runs off the window or is cut.

#include "EditorRig.h"

#include "ui/controls/ComponentKinds.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{
juce::String describe (const juce::Component& c)
{
    if (auto* button = dynamic_cast<const juce::Button*> (&c); button != nullptr && button->getButtonText().isNotEmpty())
        return "\"" + button->getButtonText() + "\"";

    return c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name());
}

/** The width a text button's look-and-feel needs for its text (and dot). */
float neededWidth (const juce::TextButton& button, VesperineFonts& fonts)
{
    const auto kind = buttonKindOf (button);
    const auto font = kind == ButtonKind::segment || kind == ButtonKind::light ? fonts.font (11.0f, 600)
                    : kind == ButtonKind::primary                              ? fonts.font (12.0f, 600)
                                                                               : fonts.font (12.0f, 400);
    const auto dot = kind == ButtonKind::light ? 14.0f : (dotColourOf (button).has_value() ? 12.0f : 0.0f);
    return font.getStringWidthFloat (button.getButtonText()) + dot + 4.0f;
}

/** Where a recorded one-line text's letters lie, within its clip. */
juce::Rectangle<float> inkOf (const DrawingLog::Text& t)
{
    const auto w = juce::jmin (t.font.getStringWidthFloat (t.text), t.box.getWidth());
    const auto h = juce::jmin (t.font.getHeight(), t.box.getHeight());
    const auto j = t.justification;
    const auto x = j.testFlags (juce::Justification::left)  ? t.box.getX()
                 : j.testFlags (juce::Justification::right) ? t.box.getRight() - w
                                                            : t.box.getCentreX() - w / 2.0f;
    const auto y = j.testFlags (juce::Justification::top)    ? t.box.getY()
                 : j.testFlags (juce::Justification::bottom) ? t.box.getBottom() - h
                                                             : t.box.getCentreY() - h / 2.0f;
    return juce::Rectangle<float> (x, y, w, h).getIntersection (t.clip);
}

/** What of the editor's layout fails at its present size: child components
    that overlap or leave the window, buttons too narrow for their text, and
    painted texts whose letters run into each other. Empty when it holds.
*/
juce::StringArray layoutFaults (VesperineEditor& e)
{
    juce::StringArray faults;
    std::vector<juce::Component*> shown;

    for (auto* c : e.getChildren())
        if (c->isVisible() && ! c->getBounds().isEmpty() && c != &inside (e).tooltipWindow
            && dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr) // drawn over the corner on purpose
            shown.push_back (c);

    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (! e.getLocalBounds().contains (shown[i]->getBounds()))
            faults.add (describe (*shown[i]) + " leaves the window");

        for (size_t k = i + 1; k < shown.size(); ++k)
            if (shown[i]->getBounds().intersects (shown[k]->getBounds()))
                faults.add (describe (*shown[i]) + " overlaps " + describe (*shown[k]));
    }

    std::function<void (juce::Component&)> checkButtons = [&] (juce::Component& parent) {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible())
                continue;

            if (auto* button = dynamic_cast<juce::TextButton*> (c);
                button != nullptr && (float) button->getWidth() < neededWidth (*button, *inside (e).fonts))
                faults.add (describe (*button) + " cuts its text");

            checkButtons (*c);
        }
    };
    checkButtons (e);

    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    DrawingLog log;
    ViewCanvas canvas (g, inside (e).fonts, &log);
    e.paintSurface (canvas);

    std::vector<std::pair<const DrawingLog::Text*, juce::Rectangle<float>>> inks;

    for (const auto& t : log.texts)
        if (t.maxLines == 1 && t.text.trim().isNotEmpty())
            if (const auto ink = inkOf (t); ink.getWidth() > 1.0f && ink.getHeight() > 1.0f)
                inks.emplace_back (&t, ink);

    for (size_t i = 0; i < inks.size(); ++i)
        for (size_t k = i + 1; k < inks.size(); ++k)
            if (const auto both = inks[i].second.getIntersection (inks[k].second);
                both.getWidth() > 1.0f && both.getHeight() > 1.0f)
                faults.add ("\"" + inks[i].first->text + "\" runs into \"" + inks[k].first->text + "\"");

    return faults;
}

/** The editor states a user meets, each set up on the editor it is given. */
struct Mode
{
    const char* name;
    juce::AudioProcessor::WrapperType wrapper;
    bool bench;
};

constexpr Mode modes[] = {
    { "in a DAW, live", juce::AudioProcessor::wrapperType_VST3, false },
    { "in a DAW, on the bench", juce::AudioProcessor::wrapperType_VST3, true },
    { "standalone, live", juce::AudioProcessor::wrapperType_Standalone, false },
    { "standalone, on the bench", juce::AudioProcessor::wrapperType_Standalone, true },
};

/** An editor measuring a loaded plug-in in a mode. */
std::unique_ptr<EditorRig> rigFor (const Mode& mode)
{
    auto rig = std::make_unique<EditorRig> (
        EditorRig::Options { .wrapper = mode.wrapper, .openEditor = false, .role = Role::solo });
    rig->load ("Fixture");
    rig->openEditor();
    inside (*rig->editor).fromBench = mode.bench;
    rig->editor->resized();
    return rig;
}

juce::StringArray faultsAt (VesperineEditor& e, int width, int height)
{
    e.setSize (width, height);
    return layoutFaults (e);
}
} // namespace

TEST (EditorMinimumSize, TheLayoutHoldsAtTheResizeLimitsAndBreaksFarBelowThem)
{
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        const auto rig = rigFor (mode);
        auto& e = *rig->editor;
        const auto* limits = e.getConstrainer();
        ASSERT_NE (limits, nullptr);
        const auto minW = limits->getMinimumWidth(), minH = limits->getMinimumHeight();

        EXPECT_EQ (faultsAt (e, minW, minH), juce::StringArray()) << "at the minimum " << minW << " x " << minH;
        EXPECT_EQ (faultsAt (e, 1600, 1000), juce::StringArray()) << "at a roomy size";
    }

    // What a user saw without the limits: at 640 x 400 the layout breaks.
    for (const auto& mode : modes)
    {
        const auto rig = rigFor (mode);
        EXPECT_FALSE (faultsAt (*rig->editor, 640, 400).isEmpty()) << mode.name;
    }
}

} // namespace vesperine::test
