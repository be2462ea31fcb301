// Renders every own control, in its main states, into PNG files under the
// build tree's screenshots folder, at twice the size, for a person to look at.

#include "ControlTesting.h"
#include "Rendering.h"

#include "ui/controls/CentredOverlay.h"
#include "ui/controls/ChoiceStepper.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/CurveChips.h"
#include "ui/controls/Dial.h"
#include "ui/controls/Icons.h"
#include "ui/controls/LayoutBoxes.h"
#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"
#include "ui/controls/PickerAndIconButtons.h"
#include "ui/controls/ReadoutStrip.h"

using namespace vesperine;

namespace
{
/** A window background with captions, holding the controls as children. */
struct Board final : public juce::Component
{
    // Runs before the children paint, so the background and captions lie under the controls. Each
    // caption gets a fixed strip of 400 by 12 pixels with its top left corner at the stored point,
    // and text that is too long is cut off rather than shortened with dots.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette::window);
        g.setFont (fonts->font (10.0f, 500));
        g.setColour (palette::textFaint);
        for (const auto& [text, where] : captions)
            g.drawText (text, where.x, where.y, 400, 12, juce::Justification::centredLeft, false);
    }

    void caption (const juce::String& text, int x, int y) { captions.emplace_back (text, juce::Point<int> (x, y)); }

    // Hands the component to the board and returns a reference that stays good for the board's
    // life, because the vector holds pointers and the objects don't move when it grows. A control
    // meant for a wrapper such as Row or Labelled is placed with empty bounds first: the board
    // owns it, and the wrapper is then built on the reference.
    template <typename C>
    C& place (std::unique_ptr<C> component, juce::Rectangle<int> bounds)
    {
        auto& reference = *component;
        addAndMakeVisible (reference);
        // Setting bounds with a new size calls the component's resized, so whatever its layout
        // depends on must be set before it is placed.
        reference.setBounds (bounds);
        owned.push_back (std::move (component));
        return reference;
    }

    std::shared_ptr<VesperineFonts> fonts = VesperineFonts::shared();
    std::vector<std::pair<juce::String, juce::Point<int>>> captions;
    // Destroyed before the base class part of the board, so the children are gone, and have left
    // their parent, by the time the component itself is torn down.
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// Paints the board and its children into an image without needing a window. The image is measured
// in doubled pixels, so a board of 980 by 770 gives 1960 by 1540, and it starts out cleared.
juce::Image renderBoard (Board& board)
{
    constexpr float scale = 2.0f;
    juce::Image image (juce::Image::ARGB, (int) (board.getWidth() * scale), (int) (board.getHeight() * scale), true);
    juce::Graphics g (image);
    // With the scale in the transform, the controls keep painting in their own units and text and
    // curves come out sharp, not enlarged from a small picture.
    g.addTransform (juce::AffineTransform::scale (scale));
    board.paintEntireComponent (g, false);
    return image;
}

std::unique_ptr<juce::TextButton> segment (const char* text, bool on, juce::Colour dot)
{
    auto button = std::make_unique<juce::TextButton> (text);
    setKind (*button, "segment", dot, true);
    // Set without a notification, so that preparing the picture triggers no click or state
    // handlers.
    button->setToggleState (on, juce::dontSendNotification);
    return button;
}

// Built once, before any test runs. The second path is a single string made of adjacent literals,
// so the space at the end of a piece matters: without it two numbers on either side of the break
// would join into one.
const juce::Path galleryGear = iconPath ({ "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z",
                                           "M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 "
                                           "1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 "
                                           "0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06a1.65 "
                                           "1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 "
                                           "0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06a1.65 "
                                           "1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 "
                                           "0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06a1.65 "
                                           "1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 "
                                           "0 0 0-1.51 1z" });

/** Paints a button in a chosen state straight onto the board's image. */
struct StatedButton final : public juce::Component
{
    // The button is held but not added as a child, so it doesn't paint itself in its real state.
    // Having no parent, it also doesn't inherit the look-and-feel set on the board.
    StatedButton (std::unique_ptr<juce::Button> b, bool over, bool down) : button (std::move (b)), highlighted (over), pressed (down) {}

    // The held button paints from its own size, so it has to follow this component. Board::place
    // triggers this through setBounds.
    void resized() override { button->setBounds (getLocalBounds()); }

    // Calls paintButton directly with the wanted flags, so no mouse has to be simulated. The casts
    // are needed because juce::Button declares that method protected, and a button of another
    // class would draw nothing.
    void paint (juce::Graphics& g) override
    {
        if (auto* picker = dynamic_cast<PickerButton*> (button.get()))
            picker->paintButton (g, highlighted, pressed);
        else if (auto* icon = dynamic_cast<IconButton*> (button.get()))
            icon->paintButton (g, highlighted, pressed);
    }

    std::unique_ptr<juce::Button> button;
    bool highlighted, pressed;
};
} // namespace

TEST (Gallery, Controls)
{
    // The parameters outlive the controls attached to them.
    ui_test::ParameterHolder holder;
    // Declared before the board and therefore destroyed after it, since the board and its children
    // refer to it while they exist.
    VesperineLookAndFeel lookAndFeel;
    Board board;
    board.setLookAndFeel (&lookAndFeel);
    board.setSize (980, 770);

    // Segment box in a labelled control, and the alignment row.
    board.caption ("segment box, labelled (246)", 12, 6);
    auto& live = board.place (segment ("Live", true, palette::good), {});
    auto& bench = board.place (segment ("Test bench", false, palette::accent), {});
    auto& file = board.place (segment ("Audio file", false, palette::blue), {});
    // The box receives plain pointers to the three buttons, which the board goes on owning. The
    // buttons have empty bounds until a container lays them out.
    auto& box = board.place (std::make_unique<SegmentBox> (std::vector<juce::Component*> { &live, &bench, &file }), {});
    board.place (std::make_unique<Labelled> ("Source", box, 246, 0), { 12, 22, 246, 58 });

    board.caption ("row: light button 76 + icon button 30, width 112", 290, 6);
    auto& lamp = board.place (std::make_unique<juce::TextButton> ("Align"), {});
    setKind (lamp, "light");
    lamp.setToggleState (true, juce::dontSendNotification);
    auto& alignIcon = board.place (std::make_unique<IconButton> ("align", galleryGear), {});
    // The two widths add up to 106, which leaves 6 of the 112 pixels given to the label below for
    // the space between them.
    auto& row = board.place (std::make_unique<Row> (std::vector<Row::Item> { { &lamp, 76 }, { &alignIcon, 30 } }), {});
    auto& alignment = board.place (std::make_unique<Labelled> ("Alignment", row, 112, 0), { 290, 22, 140, 58 });
    alignment.valueText = [] { return juce::String ("12.375 smp"); };

    // Steppers.
    board.caption ("choice steppers: default, other, narrow", 12, 92);
    auto& signal = holder.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "signal", 1 }, "Signal", juce::StringArray { "Sine 1 kHz", "Pink noise", "Log sweep" }, 0));
    auto& match = holder.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "match", 1 }, "Match", juce::StringArray { "Off", "Loudness", "RMS" }, 0));
    // This sets the parameter's value through its assignment operator and doesn't rebind the
    // reference. Index 1 is "Loudness", while the default stays at index 0, so the stepper shows a
    // choice other than its default.
    match = 1;
    auto& signalStepper = board.place (std::make_unique<ChoiceStepper> (signal), {});
    board.place (std::make_unique<Labelled> ("Test signal", signalStepper, 120, 0), { 12, 108, 140, 58 });
    auto& matchStepper = board.place (std::make_unique<ChoiceStepper> (match), {});
    // Replaces the shown name for one choice and passes the others through, so this stepper reads
    // "LUFS match" while the parameter still calls the choice "Loudness".
    matchStepper.choiceText = [] (int, const juce::String& name) { return name == "Loudness" ? juce::String ("LUFS match") : name; };
    board.place (std::make_unique<Labelled> ("Gain match", matchStepper, 140, 0), { 160, 108, 150, 58 });
    // A second stepper on the same parameter as the first, without a label and just 60 pixels
    // wide, so both show the same choice at different widths.
    board.place (std::make_unique<ChoiceStepper> (signal), { 320, 124, 60, 30 });

    // Dials.
    board.caption ("dials: linear at 0, 0.25, 1; logarithmic at 632.5 Hz, 20 kHz", 12, 178);
    // The values are picked by their place on the scale. From -40 to 0, a value of -30 lies 10 /
    // 40 = 0.25 of the way along. From 20 to 20000 there are three decades, and 632.5 is about 1.5
    // decades above 20, so it falls in the middle of a logarithmic scale.
    const struct
    {
        const char* caption;
        int mapping;
        float start, end, value;
    } dials[] = {
        { "Trim", 0, -40.0f, 0.0f, -40.0f },
        { "Probe", 0, -40.0f, 0.0f, -30.0f },
        { "Level", 0, -40.0f, 0.0f, 0.0f },
        { "Tone", 1, 20.0f, 20000.0f, 632.5f },
        { "High", 1, 20.0f, 20000.0f, 20000.0f },
    };
    auto x = 12;
    for (const auto& d : dials)
    {
        // The start value goes in as the parameter's default, so nothing has to be set afterwards.
        // The range itself has no skew; the mapping is passed to the dial separately. The caption
        // doubles as the parameter ID, so captions in the table have to differ.
        auto& parameter = holder.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { d.caption, 1 }, d.caption, juce::NormalisableRange<float> (d.start, d.end), d.value));
        auto& dial = board.place (std::make_unique<Dial> (parameter, d.mapping,
                                                          [] (float v) { return formatNumber (v, 1, false); }),
                                  {});
        auto& labelled = board.place (std::make_unique<Labelled> (d.caption, dial, 30, 52), { x, 194, 52, 58 });
        // Capturing the reference captures the dial object and not the loop's local name, so the
        // callback still works after this pass of the loop. The text comes from the dial's own
        // formatter, which keeps the label and the dial in the same format.
        labelled.valueText = [&dial] { return dial.formatter (dial.currentValue()); };
        x += 64;
    }

    // Picker and icon buttons.
    board.caption ("picker: placeholder, with value, pop-up open, highlighted, pressed, long, narrow", 12, 264);
    const struct
    {
        const char* text;
        bool hasValue, open, over, down;
        int width;
    } pickers[] = {
        { "Load plugin\xe2\x80\xa6", false, false, false, false, 200 },
        { "Tape Saturator", true, false, false, false, 200 },
        { "Tape Saturator", true, true, false, false, 200 },
        { "Load plugin\xe2\x80\xa6", false, false, true, false, 200 },
        { "Load plugin\xe2\x80\xa6", false, false, false, true, 200 },
        { "An Extraordinarily Long Plug-in Name", true, false, false, false, 160 },
        { "Narrow", true, false, false, false, 19 },
    };
    // Pickers run from left to right and wrap before x = 960. The first four start at 12, 224, 436
    // and 648; the fifth would start at 860 and end at 1060, so it moves to x = 12 on the next
    // row, at y = 318.
    auto px = 12, py = 280;
    for (const auto& p : pickers)
    {
        auto picker = std::make_unique<PickerButton> ("picker", plugIcon());
        // The table holds the dots as UTF-8 bytes, which the plain const char* constructor of
        // juce::String doesn't accept as such, so the conversion is spelled out.
        picker->setButtonText (juce::String::fromUTF8 (p.text));
        picker->hasValue = p.hasValue;
        picker->popupOpen = p.open;
        if (px + p.width > 960)
            px = 12, py += 38;
        board.place (std::make_unique<StatedButton> (std::move (picker), p.over, p.down), { px, py, p.width, 30 });
        px += p.width + 12;
    }

    board.caption ("icon buttons: rest, highlighted, pressed; speaker, plug", 12, 356);
    // Pressed is paired with highlighted, as it is when a mouse button goes down over a control.
    const struct
    {
        bool over, down;
    } states[] = { { false, false }, { true, false }, { true, true } };
    x = 12;
    for (const auto& icon : { galleryGear, speakerIcon(), plugIcon() })
        for (const auto& s : states)
        {
            board.place (std::make_unique<StatedButton> (std::make_unique<IconButton> ("icon", icon), s.over, s.down),
                         { x, 372, 30, 30 });
            x += 38;
        }

    // Curve chips.
    static std::vector<StoredCurve> curves;
    curves.clear();
    const struct
    {
        const char* name;
        juce::uint32 colour;
        bool visible;
        float opacity;
    } stored[] = {
        { "Reference", 0xff3987e5, true, 1.0f },
        { "EQ off (hidden)", 0xffa395ff, false, 1.0f },
        { "Tape at 30%", 0xff199e70, true, 0.3f },
        { "At 60%", 0xffd95926, true, 0.6f },
        { "A stored curve with a long name", 0xffef6f9c, true, 1.0f },
    };
    for (const auto& s : stored)
    {
        StoredCurve c;
        c.name = s.name;
        c.colour = juce::Colour (s.colour);
        c.visible = s.visible;
        c.opacity = s.opacity;
        curves.push_back (c);
    }
    board.caption ("curve chips (the last one clipped by the edge); no curves", 12, 414);
    board.place (std::make_unique<CurveChips> (curves), { 12, 430, 620, 26 });
    static std::vector<StoredCurve> none;
    board.place (std::make_unique<CurveChips> (none), { 640, 430, 320, 26 });

    // Readout strips.
    const auto readingFor = [] (Rd id) {
        Reading r;
        r.valid = true;
        switch (id)
        {
            case Rd::latencySamples: r.value = 12.375f; break;
            case Rd::polarity:
                r.text = "Inverted";
                r.warning = 1;
                break;
            case Rd::levelChange: r.value = -1.52f; break;
            case Rd::nullDepth:
                r.value = -47.3f;
                r.warning = 2;
                break;
            case Rd::loudnessIn: r.value = -18.2f; break;
            case Rd::fundamental: r.value = 1500.0f; break;
            case Rd::correlation: r.value = 0.62f; break;
            case Rd::dynamicSlope: r.value = 0.5f; break;
            case Rd::thd: r.valid = false; break;
            default: r.value = -60.0f; break;
        }
        return r;
    };

    // Strips keep pointers to these lists, so like the curves they are static in order to outlive
    // the board.
    static std::vector<int> liveChosen { 0, 2, 3, 4, 8 };
    static std::vector<int> benchChosen { 0, 3, 9, 18 };
    static std::vector<int> inputChosen { 16, 18, 12 };
    // The same five readings as the first list, shown at 300 pixels: two cells fit according to
    // the caption, and 5 - 2 gives the "+3".
    static std::vector<int> manyChosen { 0, 2, 3, 4, 8 };
    static std::vector<int> noneChosen;

    const struct
    {
        const char* caption;
        std::vector<int>* chosen;
        int source;
        bool signal;
        int width;
        bool right;
    } strips[] = {
        { "readout strip: Live, lamp off, with \"+\"", &liveChosen, 0, false, 720, false },
        { "Test bench (warnings, invalid, kHz), a cell's menu open", &benchChosen, 1, false, 620, true },
        { "Input, lamp lit", &inputChosen, 2, true, 380, false },
        { "Audio file at 300 px: two cells and \"+3\"", &manyChosen, 3, false, 300, false },
        { "no reading chosen", &noneChosen, 0, false, 160, false },
    };
    // Strips flow like the pickers, with a limit of x = 970. The first fills the row at 470; the
    // second would end at 748 + 620 = 1368, so it moves to 560. The third moves to 650, where the
    // fourth and fifth follow at x = 408 and 724.
    auto sy = 470;
    auto sx = 12;
    ReadoutStrip* dragged = nullptr;
    ReadoutStrip* withMenu = nullptr;
    for (const auto& s : strips)
    {
        // A row step of 90 holds the 14 pixels of caption and the 71 of the strip, with 5 to
        // spare.
        if (sx + s.width > 970)
            sx = 12, sy += 90;
        board.caption (s.caption, sx, sy);
        auto& strip = board.place (std::make_unique<ReadoutStrip>(), { sx, sy + 14, s.width, 71 });
        strip.chosen = s.chosen;
        strip.available = offeredReadings ((ReadoutSource) s.source);
        strip.sourceIndex = (ReadoutSource) s.source;
        strip.signalPresent = s.signal;
        strip.rightAligned = s.right;
        strip.readingFor = readingFor;
        // Strips are recognised by their source, so the table needs a strip with source 2 for the
        // drag and one with source 1 for the menu; the assertions further down stop the test if
        // one is missing.
        if (s.source == 2)
            dragged = &strip;
        if (s.source == 1)
            withMenu = &strip;
        sx += s.width + 16;
    }

    // One strip caught mid-drag: its first cell dragged 60 px to the right.
    ASSERT_NE (dragged, nullptr);
    // Taken before the drag starts, because both mouse events need the same starting point. The
    // matching mouseUp is held back until the picture is taken, which keeps the strip in its
    // dragging state.
    const auto from = dragged->layout().cell (0).getCentre().toFloat();
    dragged->mouseDown (ui_test::mouseEvent (*dragged, from, from));
    dragged->mouseDrag (ui_test::mouseEvent (*dragged, from.translated (60.0f, 0.0f), from, ui_test::leftButton, 1, true));

    // The overlay, darkening a small window.
    board.caption ("centred overlay", 760, 6);
    auto& window = board.place (std::make_unique<Board>(), { 760, 22, 200, 140 });
    window.caption ("window content", 8, 8);
    window.place (std::make_unique<juce::TextButton> ("Behind"), { 8, 100, 80, 26 });
    // The card moves into the overlay, not into the window's list, so the overlay is its owner.
    // Here it gets just a height; the 120 is passed to the overlay.
    auto card = std::make_unique<Board>();
    card->setSize (0, 60);
    card->caption ("feedback panel", 8, 8);
    auto& overlay = window.place (std::make_unique<CentredOverlay> (std::move (card), 120), { 0, 0, 200, 140 });
    overlay.resized();

    // One strip with a cell's menu open: the cell highlighted, with its cross.
    ASSERT_NE (withMenu, nullptr);
    ui_test::click (*withMenu, withMenu->layout().cell (1).getCentre().toFloat());

    // Has to come while the drag is unfinished and the menu is open, since the steps after it end
    // both states.
    const auto image = renderBoard (board);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (ui_test::settleModals());
    dragged->mouseUp (ui_test::mouseEvent (*dragged, from, from));
    // Detached while both objects still exist, so no component is left referring to the
    // look-and-feel when it is destroyed.
    board.setLookAndFeel (nullptr);
    ui_test::writeScreenshot (image, "controls.png");

    // Parts at full size, for a closer look.
    ui_test::writeScreenshot (image.getClippedImage ({ 0, 340, 1000, 440 }), "controls-dials-pickers.png");
    // The rectangles count image pixels, twice the board's units. This one covers y from 610 to
    // 770, which includes the last row of strips, from its captions at 650 to its lower edge at
    // 735. The cut before it covers y from 170 to 390 and the left 500 units.
    ui_test::writeScreenshot (image.getClippedImage ({ 0, 1220, 1960, 320 }), "controls-strips.png");
}
