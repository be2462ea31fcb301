/*
 * Drives the chain rack with synthetic mouse and key events and checks what the processor, the
 * rack's zones and its drawn pixels hold afterwards. Each test builds its own RackRig, where a
 * change in the chains comes back through onChainsChanged and lays the rack out again. Clicks aim
 * at the centres of zones from the latest layout, so a position must be looked up again once the
 * layout has moved. Drawing is judged by single pixels and by the colour and glyph count of text
 * runs. Renames end on posted messages, so those tests run the message loop before they check or
 * leave.
 */
#include "hosting/FixtureFormat.h"
#include "processor/VesperineProcessor.h"
#include "support/MessageLoop.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VesperineLookAndFeel.h"
#include "ui/panels/ChainRack.h"
#include "ui_controls/ControlTesting.h"
#include "ui_controls/Rendering.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::ui_test
{
namespace
{
using Zone = ChainRack::Zone;
constexpr int rackWidth = 308; // the content is 8 px narrower: room for the scroll bar
// 300 px, so a bound written as W - 34 starts at x = 266.
constexpr int W = rackWidth - 8;

/** A standalone-type processor whose chains hold in-process fixtures,
    shown in a rack that is laid out again whenever the chains change, as
    the editor does.
*/
struct RackRig
{
    RackRig()
    {
        // JUCE's AudioProcessor constructor reads this setting, so it must be in place before the
        // processor is made. It is put back straight after, or the next processor made on this
        // thread would take on the standalone type as well.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VesperineProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // Waits up to three seconds for the analyser's thread to end before the processor is
        // prepared and the chains are filled.
        processor->getAnalyzer().stopThread (3000);
        processor->prepareToPlay (48000.0, 64);

        // The format manager takes ownership in addFormat. The rig keeps a plain pointer so that
        // add() can register more fixtures, and that pointer is good only while the processor
        // lives.
        fixtures = new test::FixtureFormat();
        processor->getFormatManager().addFormat (fixtures);

        rack = std::make_unique<ChainRack> (*processor);
        rack->setLookAndFeel (&lookAndFeel);
        rack->setSize (rackWidth, 640);
        // The callback holds this, so a rig must stay where it was built. It counts before it
        // updates, and the tests read the count to tell a refresh from no refresh.
        processor->onChainsChanged = [this] {
            ++changes;
            rack->update();
        };
    }

    // The callback goes first because it reaches into the rig. The rack then lets go of the
    // look-and-feel before it is destroyed, and it is destroyed ahead of the processor it was
    // built on.
    ~RackRig()
    {
        processor->onChainsChanged = nullptr;
        rack->setLookAndFeel (nullptr);
        rack.reset();
    }

    /** Appends a fixture named `name` to a chain. */
    void add (int chain, const juce::String& name)
    {
        // The factory keeps its own copy of the name, since it may run after the caller's string
        // has gone. It has to be registered before addPluginToChain asks for the same name through
        // the description.
        fixtures->add (name, [name] { return std::make_unique<fixtures::FixtureInstance> (name); });
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:" + name;
        juce::String error;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // plug-in missing.
        ASSERT_TRUE (processor->addPluginToChain (chain, d, error)) << error;
    }

    // Tests hold on to this reference through many updates, so it relies on the rack keeping one
    // content object and changing only what is inside it.
    ChainRack::Content& content() const { return *rack->content; }

    // Finds the first zone of the current layout that matches all three values. Zones of a whole
    // chain have slot -1, and Add chain has chain -1 too. The result is a copy, so it outlives the
    // next layout but may then be out of date.
    Zone zone (int type, int chain, int slot = -1) const
    {
        for (const auto& z : content().zones)
            if (z.type == type && z.chain == chain && z.slot == slot)
                return z;

        // A zone that was not laid out comes back default-made, which the tests recognise by its
        // type, ChainRack::none.
        return {};
    }

    // The position is in the content's coordinates, as the mouse events expect. It does not tell
    // whether the zone exists, so check zone() where that is in doubt.
    juce::Point<float> centre (int type, int chain, int slot = -1) const
    {
        return zone (type, chain, slot).bounds.getCentre().toFloat();
    }

    // Reads the processor and not the rack, so it shows the real order even when the rack has not
    // been told of a change.
    juce::StringArray slotNames (int chain) const
    {
        juce::StringArray names;

        for (auto& slot : processor->getChains()[(size_t) chain]->slots)
            names.add (slot->instance->getName());

        return names;
    }

    // Paints the content over the window colour, through a renderer that draws into the image and
    // notes each text run. Every call starts a new renderer, so the runs handed out replace those
    // of an earlier call and counts never add up across renders.
    juce::Image render (std::vector<RecordingRenderer::Run>* runs = nullptr)
    {
        auto& c = content();
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        {
            // The Graphics object lives in its own scope so that its drawing is finished before
            // the next renderer opens the same image. The scope below does the same before the
            // image is read.
            juce::Graphics g (image);
            g.fillAll (palette::window);
        }
        RecordingRenderer renderer (image);
        {
            juce::Graphics g (renderer);
            c.paintEntireComponent (g, false);
        }

        if (runs != nullptr)
            *runs = renderer.runs;

        return image;
    }

    /** The whole rack (title, mode buttons, chains) for a person to look at. */
    void screenshot (const juce::String& fileName)
    {
        juce::Image image (juce::Image::ARGB, rack->getWidth(), rack->getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (palette::window);
            rack->paintEntireComponent (g, false);
        }
        // The content starts 58 px down the rack. With one empty chain it is 110 px high, so the
        // picture is cut to 168 px; a taller content is cut at the rack's own 640 px.
        expectScreenshot (image.getClippedImage ({ 0, 0, rackWidth, juce::jmin (rack->getHeight(), 58 + content().getHeight()) }),
                          fileName);
    }

    // Declared first, so it is destroyed last, after everything that may draw with it.
    VesperineLookAndFeel lookAndFeel;
    std::unique_ptr<VesperineProcessor> processor;
    // Owned by the processor's format manager, never deleted here.
    test::FixtureFormat* fixtures = nullptr;
    std::unique_ptr<ChainRack> rack;
    // Calls of onChainsChanged so far. Filling the chains counts too, so tests set it to zero just
    // before the step they measure.
    int changes = 0;
};

// Compares each colour channel by itself and leaves alpha out. With the default tolerance 100
// matches 110 but not 111, which absorbs rounding when translucent colours are blended.
bool near (juce::Colour a, juce::Colour b, int tolerance = 10)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Text is recognised by its exact colour and its number of glyphs, not by its letters. Any other
// text of the same length and colour would be counted as well, so test names have to be chosen
// with care.
int countRuns (const std::vector<RecordingRenderer::Run>& runs, juce::Colour colour, int glyphs)
{
    return (int) std::count_if (runs.begin(), runs.end(),
                                [&] (const auto& r) { return r.colour == colour && r.glyphs == glyphs; });
}

/** A key as the editor receives it; its Return and Escape act on a posted message. */
void pressKey (ChainRack::Content& content, int key)
{
    content.renameEditor->keyPressed (juce::KeyPress (key));
    // Asks for renameEditor afresh on each pass because handling the key clears it. A timeout is
    // not reported here; the caller's own checks show it.
    test::runMessageLoopUntil ([&] { return content.renameEditor == nullptr; }, 2000);
}
} // namespace

//==============================================================================
TEST (ChainRack, HeaderZonesFollowTheChainsAndTheMode)
{
    RackRig rig;
    auto& c = rig.content();
    ASSERT_EQ (c.getWidth(), W);

    // One empty chain: nothing to remove, Play takes the corner.
    EXPECT_EQ (rig.zone (ChainRack::removeChain, 0).type, ChainRack::none);
    // The button spans x 266 to 288, which leaves 12 px to the right edge.
    EXPECT_EQ (rig.zone (ChainRack::play, 0).bounds, juce::Rectangle<int> (W - 34, 4, 22, 22));
    // An empty chain is 66 px high. A gap of 10 puts Add chain at y = 76, and its 30 px plus 4
    // below make the content 110.
    EXPECT_EQ (c.chainBoxes.at (0).bounds.getHeight(), 66);
    EXPECT_EQ (c.getHeight(), 110);
    EXPECT_EQ (rig.zone (ChainRack::addChain, -1).bounds, juce::Rectangle<int> (0, 76, W, 30));

    // One plug-in: the button empties the chain.
    rig.add (0, "EQ");
    EXPECT_EQ (rig.zone (ChainRack::removeChain, 0).bounds, juce::Rectangle<int> (W - 30, 4, 22, 22));
    // Play moves left to make room: it now ends at 266, 4 px before the remove button at 270.
    EXPECT_EQ (rig.zone (ChainRack::play, 0).bounds.getX(), W - 56);
    EXPECT_EQ (c.tooltipAt (rig.zone (ChainRack::removeChain, 0).bounds.getCentre()), "Empty chain\nTakes its plugins out.");
    // One row adds 34 px to the box, 66 + 34 = 100, and the same 34 to the content, 110 + 34 =
    // 144.
    EXPECT_EQ (c.chainBoxes.at (0).bounds.getHeight(), 100);
    EXPECT_EQ (c.getHeight(), 144);
    EXPECT_EQ (rig.zone (ChainRack::slotName, 0, 0).bounds, juce::Rectangle<int> (30, 35, W - 110, 20));
    EXPECT_EQ (rig.zone (ChainRack::bypass, 0, 0).bounds, juce::Rectangle<int> (W - 74, 35, 20, 20));

    // Difference with two chains: only the chain not played can be subtracted.
    rig.rack->differenceButton.onClick();
    ASSERT_EQ (rig.processor->getChains().size(), 2u);
    EXPECT_EQ (rig.zone (ChainRack::subtract, 0).type, ChainRack::none);
    // Subtract takes the next place to the left, x 218 to 240, again 4 px before Play at 244.
    EXPECT_EQ (rig.zone (ChainRack::subtract, 1).bounds.getX(), W - 82);
    EXPECT_EQ (c.tooltipAt (rig.zone (ChainRack::removeChain, 1).bounds.getCentre()),
               "Remove chain\nTakes the chain and its plugins out.");
    EXPECT_EQ (c.tooltipAt (rig.zone (ChainRack::play, 0).bounds.getCentre()),
               "Play\nThe chain you hear, and the one the others are subtracted from.");
    EXPECT_TRUE (rig.rack->differenceButton.getToggleState());
    EXPECT_FALSE (rig.rack->parallelButton.getToggleState());

    rig.rack->parallelButton.onClick();
    // Both chains are still there, so it is the mode alone that takes the subtract zone away.
    EXPECT_EQ (rig.zone (ChainRack::subtract, 1).type, ChainRack::none);
    EXPECT_TRUE (rig.rack->parallelButton.getToggleState());

    // The later zones never shadow the buttons; nothing answers outside them.
    EXPECT_EQ (c.zoneAt (rig.zone (ChainRack::bypass, 0, 0).bounds.getCentre()).type, ChainRack::bypass);
    EXPECT_EQ (c.zoneAt ({ 4, 40 }).type, ChainRack::none);
    EXPECT_EQ (c.tooltipAt ({ 4, 40 }), "");

    // No chains at all (a state in the making): Add chain alone.
    auto kept = std::move (inside (*rig.processor).chains());
    // A vector that was moved from may hold anything, so it is cleared to be certain that the rack
    // sees no chains.
    inside (*rig.processor).chains().clear();
    rig.rack->update();
    ASSERT_EQ (c.zones.size(), 1u);
    EXPECT_EQ (c.zones[0].type, ChainRack::addChain);
    EXPECT_EQ (c.zones[0].bounds.getY(), 0);
    // Add chain now starts at the top: 0 + 30 + 4 = 34.
    EXPECT_EQ (c.getHeight(), 34);
    // Gives the processor its chains back before the rig is torn down. The rack is not updated
    // again, so its zones stay those of the empty state.
    inside (*rig.processor).chains() = std::move (kept);
}

TEST (ChainRack, DifferenceAddsASecondChainOnce)
{
    RackRig rig;
    rig.rack->differenceButton.onClick();
    EXPECT_EQ (rig.processor->getChains().size(), 2u);
    EXPECT_EQ (rig.processor->getChainMode(), ChainMode::difference);

    // The second click finds two chains already there and must leave the count alone.
    rig.rack->differenceButton.onClick();
    EXPECT_EQ (rig.processor->getChains().size(), 2u);

    // With Difference chosen and a single chain left, Parallel shows as on.
    rig.processor->removeChain (1);
    EXPECT_TRUE (rig.rack->parallelButton.getToggleState());
    EXPECT_FALSE (rig.rack->differenceButton.getToggleState());
}

// Each zone is clicked at its centre and the effect is read from the processor or from the rack's
// callbacks.
TEST (ChainRack, ClicksRunTheirZonesActions)
{
    RackRig rig;
    auto& c = rig.content();
    rig.add (0, "EQ");
    rig.add (0, "Comp");
    rig.processor->addChain();
    rig.processor->addChain();

    click (c, rig.centre (ChainRack::play, 2));
    EXPECT_EQ (rig.processor->playedIndex(), 2);

    click (c, rig.centre (ChainRack::addChain, -1));
    EXPECT_EQ (rig.processor->getChains().size(), 4u);
    click (c, rig.centre (ChainRack::removeChain, 3));
    EXPECT_EQ (rig.processor->getChains().size(), 3u);

    // Bypass flips the slot, and its tooltip says so.
    const auto bypassAt = rig.zone (ChainRack::bypass, 0, 1).bounds.getCentre();
    EXPECT_EQ (c.tooltipAt (bypassAt), "Bypass\nSkips this plugin, so the chain plays without it.");
    click (c, bypassAt.toFloat());
    EXPECT_TRUE (rig.processor->getChains()[0]->slots[1]->bypassed.load());
    EXPECT_EQ (c.tooltipAt (bypassAt), "Bypassed\nThis plugin is skipped. Click to put it back in the chain.");
    click (c, bypassAt.toFloat());
    EXPECT_FALSE (rig.processor->getChains()[0]->slots[1]->bypassed.load());

    // The window callbacks get the row's instance; nothing runs without them.
    click (c, rig.centre (ChainRack::pluginWindow, 0, 0));
    std::vector<juce::AudioPluginInstance*> opened;
    rig.rack->onOpenPlugin = [&] (juce::AudioPluginInstance* p) { opened.push_back (p); };
    click (c, rig.centre (ChainRack::pluginWindow, 0, 0));
    click (c, rig.centre (ChainRack::slotName, 0, 1));
    // The row takes in x = 10 but the name zone starts at 30. This press hits the row alone and
    // opens nothing, which is why two calls are expected and not three.
    click (c, { 10.0f, (float) rig.zone (ChainRack::slotRow, 0, 1).bounds.getCentreY() }); // the row's margin
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0], rig.processor->getChains()[0]->slots[0]->instance.get());
    EXPECT_EQ (opened[1], rig.processor->getChains()[0]->slots[1]->instance.get());

    int addedTo = -1;
    juce::Rectangle<int> anchor;
    rig.rack->onAddPlugin = [&] (int chain, juce::Rectangle<int> r) { addedTo = chain; anchor = r; };
    click (c, rig.centre (ChainRack::addPlugin, 1));
    EXPECT_EQ (addedTo, 1);
    // The callback gets the zone in the rack's coordinates, not the content's. For an unscrolled
    // rack that is a shift of 58 px down, as the next check spells out.
    EXPECT_EQ (anchor, rig.rack->getLocalArea (&c, rig.zone (ChainRack::addPlugin, 1).bounds));
    EXPECT_EQ (anchor.getY(), rig.zone (ChainRack::addPlugin, 1).bounds.getY() + 58);

    // A release over another zone than the pressed one does nothing.
    pressAndRelease (c, rig.centre (ChainRack::removePlugin, 0, 0), rig.centre (ChainRack::removePlugin, 0, 1));
    EXPECT_EQ (rig.processor->getChains()[0]->slots.size(), 2u);
    click (c, rig.centre (ChainRack::removePlugin, 0, 0));
    EXPECT_EQ (rig.slotNames (0), juce::StringArray ({ "Comp" }));
}

TEST (ChainRack, AZoneLeftBehindByAChangeDoesNoHarm)
{
    RackRig rig;
    auto& c = rig.content();
    rig.add (0, "EQ");
    rig.add (0, "Comp");

    // The slot goes without the rack hearing of it: its old zones stay.
    const auto bypassAt = rig.centre (ChainRack::bypass, 0, 1);
    const auto windowAt = rig.centre (ChainRack::pluginWindow, 0, 1);
    // Taking the slot from the chain directly does not pass through the processor, so
    // onChainsChanged stays silent and the rack keeps zones for a slot that no longer exists.
    auto taken = rig.processor->getChains()[0]->takeSlot (1);
    EXPECT_EQ (c.tooltipAt (bypassAt.toInt()), "Bypass\nSkips this plugin, so the chain plays without it.");
    click (c, bypassAt);
    // The stale zone speaks of slot 1, and its click must not fall on slot 0, the one that is
    // left.
    EXPECT_FALSE (rig.processor->getChains()[0]->slots[0]->bypassed.load());

    // Starts as a pointer that is not null, so finding null at the end proves that the callback
    // ran and was given no instance.
    juce::AudioPluginInstance* opened = taken.get();
    rig.rack->onOpenPlugin = [&] (juce::AudioPluginInstance* p) { opened = p; };
    rig.rack->update(); // the bypass click's refresh laid the rack out again: make the stale zone anew
    c.zones.push_back ({ ChainRack::pluginWindow, 0, 1, juce::Rectangle<int> (20, 20).withCentre (windowAt.toInt()) });
    // The stale zone stands at both ends of the list, so it is hit whichever way the zones are
    // searched.
    c.zones.insert (c.zones.begin(), c.zones.back());
    click (c, windowAt);
    EXPECT_EQ (opened, nullptr);
    rig.processor->refreshMeasured();
}

//==============================================================================
TEST (ChainRack, DraggingARowReordersItsChain)
{
    // One drag in a chain of A, B and C: the row taken hold of, the height it is dropped at, and
    // the order and number of refreshes expected. A drop on either gap next to the row leaves the
    // order as it is and must refresh nothing.
    struct Case
    {
        const char* what;
        int row;
        int dropY;
        juce::StringArray order;
        int refreshes;
    };

    // Rows at y 30, 64 and 98: gaps at 28, 62, 96 and 130.
    const Case cases[] = {
        { "second row above the first", 1, 28, { "B", "A", "C" }, 1 },
        { "second row on its own upper gap", 1, 60, { "A", "B", "C" }, 0 },
        { "second row on its own lower gap", 1, 97, { "A", "B", "C" }, 0 },
        { "first row below the last", 0, 140, { "B", "C", "A" }, 1 },
        { "a tie between two gaps picks the upper", 2, 45, { "C", "A", "B" }, 1 },
    };

    // The nearest gap wins. For row 2 dropped at 45, the gaps at 28 and 62 are both 17 px away,
    // the upper is taken and C moves to the front. A drop at 140 is nearest to 130, the gap after
    // the last row.
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        RackRig rig;
        auto& c = rig.content();

        for (const auto* name : { "A", "B", "C" })
            rig.add (0, name);

        const auto from = rig.centre (ChainRack::slotName, 0, k.row);
        // Clears what the three added plug-ins counted, so only the drop is measured.
        rig.changes = 0;
        c.mouseDown (mouseEvent (c, from, from, leftButton));
        c.mouseDrag (mouseEvent (c, { from.x, (float) k.dropY }, from, leftButton, 1, true));
        EXPECT_TRUE (c.dragging);
        c.mouseUp (mouseEvent (c, { from.x, (float) k.dropY }, from, leftButton, 1, true));

        EXPECT_EQ (rig.slotNames (0), k.order);
        EXPECT_EQ (rig.changes, k.refreshes);
        EXPECT_FALSE (c.dragging);
        // -1 stands for no drop bar, so the drag leaves nothing to draw.
        EXPECT_EQ (c.dropY, -1);
    }
}

TEST (ChainRack, ShortDragsAreClicksAndOtherZonesDoNotDrag)
{
    RackRig rig;
    auto& c = rig.content();
    rig.add (0, "A");
    rig.add (0, "B");
    int opened = 0;
    rig.rack->onOpenPlugin = [&] (juce::AudioPluginInstance*) { ++opened; };

    // Under 5 px on the name: the plug-in's window.
    const auto name = rig.centre (ChainRack::slotName, 0, 1);
    // 3 px each way is about 4.2 px of travel, still under the limit of 5, so the release counts
    // as a click on the name.
    drag (c, name, { name + juce::Point<float> (3.0f, 3.0f) });
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (rig.slotNames (0), juce::StringArray ({ "A", "B" }));

    // Under 5 px on the number strip: nothing.
    const juce::Point<float> number { 20.0f, name.y };
    // x = 20 lies in the row but left of the name, which starts at 30. Four pixels are too few for
    // a drag, and a click there has no action.
    drag (c, number, { number + juce::Point<float> (0.0f, -4.0f) });
    EXPECT_EQ (opened, 1);

    // A press on a button never drags.
    const auto button = rig.centre (ChainRack::pluginWindow, 0, 1);
    c.mouseDown (mouseEvent (c, button, button, leftButton));
    // The pointer travels far more than 5 px, so it is the zone pressed, and not the distance,
    // that rules the drag out.
    c.mouseDrag (mouseEvent (c, { button.x, 20.0f }, button, leftButton, 1, true));
    EXPECT_FALSE (c.dragging);
    c.mouseUp (mouseEvent (c, { button.x, 20.0f }, button, leftButton, 1, true));
    EXPECT_EQ (rig.slotNames (0), juce::StringArray ({ "A", "B" }));
}

// A slot may vanish between the drag and the release. The drop then has nothing to move, yet it
// must still refresh once so that the rack stops showing the lost row.
TEST (ChainRack, ADropRefreshesEvenWhenTheSlotHasGone)
{
    RackRig rig;
    auto& c = rig.content();

    for (const auto* name : { "A", "B", "C" })
        rig.add (0, name);

    const auto from = rig.centre (ChainRack::slotName, 0, 2);
    c.mouseDown (mouseEvent (c, from, from, leftButton));
    c.mouseDrag (mouseEvent (c, { from.x, 28.0f }, from, leftButton, 1, true));
    EXPECT_EQ (c.dropIndex, 0);

    auto taken = rig.processor->getChains()[0]->takeSlot (2);
    // The count starts after the slot is taken, so the single change expected below can come only
    // from the drop.
    rig.changes = 0;
    c.mouseUp (mouseEvent (c, { from.x, 28.0f }, from, leftButton, 1, true));
    EXPECT_EQ (rig.slotNames (0), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (rig.changes, 1);
}

//==============================================================================
TEST (ChainRack, RenamingCommitsTrimmedCutOrAutomaticNames)
{
    // One rename: the chain, the text typed and the key that ends it, then the name, the automatic
    // flag and the number of refreshes expected. Blank text hands the name back to automatic
    // numbering, so the chain at index 1 becomes "Chain 2".
    struct Case
    {
        const char* what;
        int chain;
        juce::String typed;
        int key;
        juce::String name;
        bool autoName;
        int changes;
    };

    const juce::String long60 = juce::String::repeatedString ("x", 60);
    const Case cases[] = {
        { "trimmed", 0, "  Drums \t", juce::KeyPress::returnKey, "Drums", false, 1 },
        { "cut at 48", 0, long60, juce::KeyPress::returnKey, long60.substring (0, 48), false, 1 },
        { "blank goes back to its number", 1, "   ", juce::KeyPress::returnKey, "Chain 2", true, 1 },
        { "unchanged changes nothing", 1, "Chain 2", juce::KeyPress::returnKey, "Chain 2", true, 0 },
        { "Escape keeps the name", 0, "Drums", juce::KeyPress::escapeKey, "Chain 1", true, 0 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        RackRig rig;
        auto& c = rig.content();
        rig.processor->addChain();
        inside (*rig.processor).benchReloadPending() = true; // a refresh would clear it
        rig.changes = 0;

        doubleClick (c, rig.centre (ChainRack::chainName, k.chain));
        ASSERT_NE (c.renameEditor, nullptr);
        EXPECT_EQ (c.renameChain, k.chain);
        EXPECT_EQ (c.renameEditor->getText(), rig.processor->getChains()[(size_t) k.chain]->name);
        EXPECT_EQ (c.renameEditor->getBounds(), rig.zone (ChainRack::chainName, k.chain).bounds);

        // setText does not pass through the editor's input filter, so all 60 characters reach the
        // commit and the cut to 48 has to happen there.
        c.renameEditor->setText (k.typed);
        // Turns null only when the editor is deleted. That tells the deletion apart from the
        // moment the rack lets go of it, which comes first.
        const juce::Component::SafePointer<juce::TextEditor> editor (c.renameEditor.get());
        pressKey (c, k.key);
        EXPECT_EQ (c.renameEditor, nullptr);
        EXPECT_EQ (c.renameChain, -1);

        const auto& chain = *rig.processor->getChains()[(size_t) k.chain];
        EXPECT_EQ (chain.name, k.name);
        EXPECT_EQ (chain.autoName, k.autoName);
        EXPECT_EQ (rig.changes, k.changes);
        // Still set, so the rename was announced without the full refresh that would have cleared
        // it.
        EXPECT_TRUE (inside (*rig.processor).benchReloadPending());

        // The editor outlives its own callback and goes on a later message.
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return editor == nullptr; }, 2000));
    }
}

TEST (ChainRack, TypingIsLimitedTo48Characters)
{
    RackRig rig;
    auto& c = rig.content();
    c.startRename (0, rig.zone (ChainRack::chainName, 0).bounds);
    c.renameEditor->selectAll();
    // Unlike setText, this goes through the input filter, as typing does. The old name is selected
    // and so replaced, which leaves room for 48 of the 60 characters.
    c.renameEditor->insertTextAtCaret (juce::String::repeatedString ("y", 60));
    EXPECT_EQ (c.renameEditor->getText().length(), 48);
    c.finishRename (false);
    // Gives the editor that was let go the chance to be deleted on its later message before the
    // rig is torn down.
    test::runMessageLoopFor (20);
}

TEST (ChainRack, RenamingAMeasuredChainRenamesTheDifference)
{
    RackRig rig;
    auto& c = rig.content();
    rig.processor->addChain();
    rig.add (0, "A");
    rig.add (1, "B");
    // Both chains hold a plug-in by now, so Difference finds its two chains and adds none.
    rig.rack->differenceButton.onClick();
    ASSERT_NE (inside (*rig.processor).difference(), nullptr);

    for (const auto& [chain, name] : { std::pair { 0, "Drums" }, std::pair { 1, "Tape" } })
    {
        c.startRename (chain, rig.zone (ChainRack::chainName, chain).bounds);
        c.renameEditor->setText (name);
        pressKey (c, juce::KeyPress::returnKey);
    }

    // The difference is named after the played chain first and the subtracted one second, and it
    // has to follow both renames. fromUTF8 is needed because a juce::String made from a plain
    // literal expects ASCII.
    EXPECT_EQ (inside (*rig.processor).difference()->name, juce::String::fromUTF8 ("Drums \xe2\x88\x92 Tape"));
    test::runMessageLoopFor (20);
}

// The rename is tied to the chain and not to its index: it follows the chain when others go, and
// ends when the chain itself goes.
TEST (ChainRack, ARenameStaysWithItsChain)
{
    // A chain above goes: the name still reaches the chain it was typed for.
    {
        RackRig rig;
        auto& c = rig.content();
        rig.processor->addChain();
        rig.processor->addChain();
        rig.processor->getChains()[1]->name = "Keys";
        // Marks the name as given by hand, so that renumbering after the removal leaves "Keys"
        // alone.
        rig.processor->getChains()[1]->autoName = false;

        c.startRename (2, rig.zone (ChainRack::chainName, 2).bounds);
        c.renameEditor->setText ("Bass");
        rig.processor->removeChain (0);
        ASSERT_NE (c.renameEditor, nullptr);
        // With chain 0 gone, the chain being renamed moves from index 2 to 1, and the editor has
        // to move with it to the new name zone.
        EXPECT_EQ (c.renameChain, 1);
        EXPECT_EQ (c.renameEditor->getBounds(), rig.zone (ChainRack::chainName, 1).bounds);

        pressKey (c, juce::KeyPress::returnKey);
        EXPECT_EQ (rig.processor->getChains()[0]->name, "Keys");
        EXPECT_EQ (rig.processor->getChains()[1]->name, "Bass");
        test::runMessageLoopFor (20);
    }

    // The chain itself goes: the rename closes then, and no chain gets the text.
    {
        RackRig rig;
        auto& c = rig.content();
        rig.processor->addChain();
        rig.processor->addChain();

        c.startRename (1, rig.zone (ChainRack::chainName, 1).bounds);
        c.renameEditor->setText ("Bass");
        rig.processor->removeChain (1);
        EXPECT_EQ (c.renameEditor, nullptr);
        EXPECT_EQ (c.renameChain, -1);

        rig.processor->addChain();
        // Index 1 belongs to a living chain again, so a late commit that trusted the old index
        // would rename the wrong one. With no rename open it must do nothing.
        c.finishRename (true);

        for (auto& chain : rig.processor->getChains())
            EXPECT_NE (chain->name, "Bass");

        test::runMessageLoopFor (20);
    }
}

TEST (ChainRack, LosingTheFocusCommitsTheName)
{
    RackRig rig;
    auto& c = rig.content();

    juce::Component window;
    juce::TextEditor elsewhere;
    window.setSize (rackWidth, 700);
    window.addAndMakeVisible (*rig.rack);
    elsewhere.setBounds (0, 660, rackWidth, 30);
    window.addAndMakeVisible (elsewhere);
    // Keyboard focus needs a real window on the desktop, so this test cannot work on the bare rack
    // as the others do.
    window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window.setVisible (true);
    test::runMessageLoopFor (50);

    doubleClick (c, rig.centre (ChainRack::chainName, 0));
    ASSERT_NE (c.renameEditor, nullptr);
    // The editor must hold the focus before it can lose it. Moving on sooner could leave the
    // rename open.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return c.renameEditor->hasKeyboardFocus (false); }, 2000));
    c.renameEditor->setText ("Vocals");

    elsewhere.grabKeyboardFocus();
    test::runMessageLoopUntil ([&] { return c.renameEditor == nullptr; }, 2000);
    EXPECT_EQ (c.renameEditor, nullptr);
    EXPECT_EQ (rig.processor->getChains()[0]->name, "Vocals");

    // The rack belongs to the rig and the window only shows it, so it is taken out before the
    // window is destroyed.
    window.removeChildComponent (rig.rack.get());
    test::runMessageLoopFor (20);
}

// Opening a rename while another is open drops the first one's text and does not commit it.
TEST (ChainRack, ASecondRenameCancelsTheFirst)
{
    RackRig rig;
    auto& c = rig.content();
    rig.processor->addChain();

    c.startRename (0, rig.zone (ChainRack::chainName, 0).bounds);
    c.renameEditor->setText ("Lost");
    c.startRename (1, rig.zone (ChainRack::chainName, 1).bounds);
    EXPECT_EQ (c.renameChain, 1);
    EXPECT_EQ (rig.processor->getChains()[0]->name, "Chain 1");
    c.finishRename (false);
    test::runMessageLoopFor (20);
}

//==============================================================================
TEST (ChainRack, DrawsTheMarksOfPlayedAndSubtractedChains)
{
    RackRig rig;
    auto& c = rig.content();
    rig.processor->addChain();
    rig.processor->addChain();
    rig.add (0, "Console EQ");
    rig.add (0, "Bus Compressor");
    rig.add (1, "Tape Machine");
    rig.add (2, "Limiter");
    // "Drums" has five glyphs, as many as "plays", so only the colour keeps the two apart when
    // runs are counted.
    rig.processor->getChains()[0]->name = "Drums";
    rig.processor->setPlayedChain (1);

    // Reads the leftmost column at half the box's height, where the outline runs straight and
    // clear of the corners.
    const auto outlineAt = [&] (const juce::Image& image, int chain) {
        const auto b = c.chainBoxes.at ((size_t) chain).bounds;
        return image.getPixelAt (0, b.getCentreY());
    };
    const auto dotAt = [&] (const juce::Image& image, int chain) {
        return image.getPixelAt (15, c.chainBoxes.at ((size_t) chain).bounds.getY() + 15);
    };

    // Parallel: the played chain in the accent, the others in their colours, one status word.
    std::vector<RecordingRenderer::Run> runs;
    auto image = rig.render (&runs);
    rig.screenshot ("chain-rack-parallel.png");
    // The outline is translucent, so the expected colour is the accent blended over the window:
    // 0x8c is 140 of 255, about 55 percent.
    EXPECT_TRUE (near (outlineAt (image, 1), palette::window.overlaidWith (palette::accent.withAlpha ((juce::uint8) 0x8c))));
    EXPECT_TRUE (near (outlineAt (image, 0), palette::grid));
    EXPECT_TRUE (near (dotAt (image, 1), palette::accent));
    EXPECT_TRUE (near (dotAt (image, 2), rig.processor->getChainColours()[2]));
    EXPECT_EQ (countRuns (runs, palette::textDim, 5), 1);  // "plays"
    EXPECT_EQ (countRuns (runs, palette::textDim, 10), 0); // "subtracted"

    // Difference: the subtracted chain in pink, the third one's dot ghosted.
    rig.rack->differenceButton.onClick();
    // Chain 1 is played and chain 2 subtracted, which leaves chain 0 with no part in the
    // difference.
    rig.processor->setAgainstChain (2);
    image = rig.render (&runs);
    rig.screenshot ("chain-rack-difference.png");
    EXPECT_TRUE (near (outlineAt (image, 2), palette::window.overlaidWith (palette::pink.withAlpha ((juce::uint8) 0x80))));
    EXPECT_TRUE (near (outlineAt (image, 0), palette::grid));
    EXPECT_TRUE (near (dotAt (image, 0), palette::textGhost));
    EXPECT_EQ (countRuns (runs, palette::textDim, 10), 1);
    const auto subtractButton = rig.zone (ChainRack::subtract, 2).bounds;
    // Two pixels inside the button's left edge shows its plate: pink at 0x29, about 16 percent,
    // over the card.
    EXPECT_TRUE (near (image.getPixelAt (subtractButton.getX() + 2, subtractButton.getCentreY()),
                       palette::card.overlaidWith (palette::pink.withAlpha ((juce::uint8) 0x29))));

    // Renaming: neither the name nor the status word.
    c.startRename (2, rig.zone (ChainRack::chainName, 2).bounds);
    rig.render (&runs);
    EXPECT_EQ (countRuns (runs, palette::textDim, 10), 0);
    c.finishRename (false);
    test::runMessageLoopFor (20);
}

TEST (ChainRack, HoverShowsTheRenameHintAndRowPlates)
{
    RackRig rig;
    auto& c = rig.content();
    rig.add (0, "EQ");

    // Gives the x position where the status word "plays" is drawn, or -1 when it is not drawn at
    // all.
    const auto playsAt = [&] {
        std::vector<RecordingRenderer::Run> runs;
        rig.render (&runs);

        for (const auto& run : runs)
            if (run.colour == palette::textDim && run.glyphs == 5)
                return run.x;

        return -1.0f;
    };
    const auto rowPixel = [&] {
        return rig.render().getPixelAt (20, rig.zone (ChainRack::slotRow, 0, 0).bounds.getY() + 3);
    };

    const auto plain = playsAt();
    ASSERT_GT (plain, 28.0f);
    EXPECT_TRUE (near (rowPixel(), palette::raised));

    // Over the name: the pencil, and the status word moves aside for it.
    const auto name = rig.centre (ChainRack::chainName, 0);
    c.mouseMove (mouseEvent (c, name, name));
    // The pencil takes 16 px, and the word must return to its old place once the pointer leaves
    // the name.
    EXPECT_FLOAT_EQ (playsAt(), plain + 16.0f);

    const auto row = rig.centre (ChainRack::slotRow, 0, 0);
    c.mouseMove (mouseEvent (c, row, row));
    EXPECT_FLOAT_EQ (playsAt(), plain);
    EXPECT_TRUE (near (rowPixel(), palette::hover));

    c.mouseExit (mouseEvent (c, row, row));
    // (-1, -1) lies outside every zone and stands for no pointer, so no row stays lit after the
    // exit.
    EXPECT_EQ (c.hoverPosition, juce::Point<int> (-1, -1));
    EXPECT_TRUE (near (rowPixel(), palette::raised));
}

TEST (ChainRack, DrawsABypassedRowFaint)
{
    RackRig rig;
    rig.add (0, "Saturator");
    rig.add (0, "Reverb");
    const auto power = rig.zone (ChainRack::bypass, 0, 0).bounds;
    // Two pixels inside the power button's left edge, where its plate shows: tinted while the
    // plug-in runs, the row's own colour once it is bypassed.
    const auto plate = juce::Point<int> (power.getX() + 2, power.getCentreY());

    std::vector<RecordingRenderer::Run> runs;
    auto image = rig.render (&runs);
    EXPECT_TRUE (near (image.getPixelAt (plate.x, plate.y), palette::raised.overlaidWith (palette::good.withAlpha ((juce::uint8) 0x29))));
    // "Saturator" has nine glyphs and "Reverb" six, so a count of nine can only mean the row that
    // is bypassed below.
    EXPECT_EQ (countRuns (runs, palette::textFaint, 9), 0);

    rig.processor->setSlotBypassed (0, 0, true);
    image = rig.render (&runs);
    rig.screenshot ("chain-rack-bypassed.png");
    EXPECT_EQ (countRuns (runs, palette::textFaint, 9), 1); // "Saturator"
    EXPECT_TRUE (near (image.getPixelAt (plate.x, plate.y), palette::raised));
}

TEST (ChainRack, DrawsTheDraggedRowAndItsDropBar)
{
    RackRig rig;
    auto& c = rig.content();

    for (const auto* name : { "Gate", "EQ", "Compressor" })
        rig.add (0, name);

    const auto from = rig.centre (ChainRack::slotName, 0, 2);
    c.mouseDown (mouseEvent (c, from, from, leftButton));
    c.mouseDrag (mouseEvent (c, { from.x, 60.0f }, from, leftButton, 1, true));
    // The drop at 60 is 2 px from the gap at 62 and 32 from the one at 28, so the bar goes to 62,
    // between the first and second rows.
    ASSERT_EQ (c.dropY, 62);
    c.mouseMove (mouseEvent (c, { from.x, 45.0f }, from, leftButton)); // over row 0: no hover while dragging

    const auto image = rig.render();
    rig.screenshot ("chain-rack-drag.png");
    EXPECT_TRUE (near (image.getPixelAt (W / 2, 62), palette::accent));
    // The dragged row stays in its old place in the pressed colour until the release; only the bar
    // shows where it will go.
    EXPECT_TRUE (near (image.getPixelAt (20, rig.zone (ChainRack::slotRow, 0, 2).bounds.getY() + 3), palette::pressed));
    EXPECT_TRUE (near (image.getPixelAt (20, rig.zone (ChainRack::slotRow, 0, 0).bounds.getY() + 3), palette::raised));

    c.mouseUp (mouseEvent (c, { from.x, 60.0f }, from, leftButton, 1, true));
    // The gap at 62 has index 1, so the compressor lands between the other two.
    EXPECT_EQ (rig.slotNames (0), juce::StringArray ({ "Gate", "Compressor", "EQ" }));
}

} // namespace vesperine::ui_test
