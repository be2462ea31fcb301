#pragma once

#include "processor/VesperineProcessor.h"
#include "ui/controls/LayoutBoxes.h"
#include "ui/controls/VesperineFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The editor's left-hand panel in the Solo role: the processor's chains as
    stacked boxes, one row per hosted plug-in. The user plays a chain, subtracts
    one from the played one, adds, removes, empties, renames and reorders,
    bypasses plug-ins, opens a plug-in's window, and asks for the plug-in
    browser; "Parallel" and "Difference" switch what is measured.

    The rack keeps no copy of the chain state: it reads the processor's chains
    whenever it lays out, hit-tests, paints or builds a tooltip. It changes a
    chain itself only to reorder its plug-ins and to rename it; everything else
    goes through the processor's operations, after which the owner calls
    update() (from the processor's onChainsChanged).

    Message thread only.
*/
class ChainRack final : public juce::Component
{
public:
    enum ZoneType
    {
        none = 0,
        play = 1,
        subtract = 2,
        removeChain = 3,
        chainName = 4,
        slotRow = 5,
        slotName = 6,
        bypass = 7,
        pluginWindow = 8,
        removePlugin = 9,
        addPlugin = 10,
        addChain = 11
    };

    /** One hit zone, in content coordinates. */
    struct Zone
    {
        int type = none;
        int chain = -1; ///< -1 for the Add chain zone
        int slot = -1;  ///< -1 for zones of a whole chain
        juce::Rectangle<int> bounds;
    };

    /** The box of one chain, for painting. */
    struct ChainBox
    {
        int chain = -1;
        juce::Rectangle<int> bounds;
    };

    //==============================================================================
    /** The scrolled list of chain boxes. */
    class Content final : public juce::Component,
                          public juce::TooltipClient
    {
    public:
        Content (ChainRack& owner, VesperineProcessor& processor);
        ~Content() override;

        /** Recomputes the zones, the boxes, the rename editor's place and the
            height, for the current width; then repaints.
        */
        void rebuild();

        void paint (juce::Graphics&) override;

        juce::String getTooltip() override;

        /** The tooltip for a point in content coordinates. */
        juce::String tooltipAt (juce::Point<int> position) const;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        void startRename (int chain, juce::Rectangle<int> bounds);
        void finishRename (bool commit);

        /** The first zone holding the point, or the "none" zone. */
        Zone zoneAt (juce::Point<int> position) const;

        std::vector<Zone> zones;
        std::vector<ChainBox> chainBoxes;
        juce::Point<int> hoverPosition { -1, -1 };
        Zone pressedZone;
        std::unique_ptr<juce::TextEditor> renameEditor;
        int renameChain = -1;
        bool dragging = false;
        int dropIndex = -1;
        int dropY = -1;

    private:
        void click (const Zone& pressed);
        juce::AudioPluginInstance* instanceAt (int chain, int slot) const;
        bool isBypassed (int chain, int slot) const;

        /** The slot's plug-in faulted and was silenced, or a bench stopped
            its chain's copy stuck inside it: its row is marked.
        */
        bool isFaulted (int chain, int slot) const;

        /** Where a chain now stands in the processor's list; -1 when it has gone. */
        int indexOf (const ChainInstance* chain) const;
        int chainCount() const noexcept { return (int) processor->getChains().size(); }

        ChainRack* rack;
        VesperineProcessor* processor;

        /** The chain being renamed, followed by address across rebuilds so that
            the name goes to that chain wherever it now stands.
        */
        const ChainInstance* renameTarget = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    //==============================================================================
    explicit ChainRack (VesperineProcessor& processor);
    ~ChainRack() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Lays the content out again after a change of the chains: the mode
        buttons' states, the content's width, its zones; then repaints.
    */
    void update();

    std::function<void (int chain, juce::Rectangle<int> anchor)> onAddPlugin;
    std::function<void (juce::AudioPluginInstance*)> onOpenPlugin;

    VesperineProcessor& processor;
    std::shared_ptr<VesperineFonts> fonts;
    juce::TextButton parallelButton { "Parallel" };
    juce::TextButton differenceButton { "Difference" };
    SegmentBox modeBox { { &parallelButton, &differenceButton } };
    juce::Viewport viewport;
    std::unique_ptr<Content> content;

private:
    bool differenceShown() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainRack)
};

} // namespace vesperine
