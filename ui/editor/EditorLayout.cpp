/*
 * Chooses the size the editor opens at and places its controls and painted areas whenever that
 * size changes. applyRestoredSize gathers the saved size, the displays and the pointer, lets
 * restoredSize decide from those inputs, and calls setSize, which leads to resized(). From there
 * the header is filled first, then the control strip, then the body, with layoutControlStrip and
 * layoutMeasurementBody doing the finer work. Rectangles such as graphArea, sideCards and
 * controlStripArea stay in members for the painting and tooltip code, so those of a mode that is
 * not showing are set to empty.
 */
#include "ui/editor/VesperineEditor.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** Cuts a piece of at most `want` px off the left of what remains of a row. */
struct RowCursor
{
    int x, y, right, height;

    juce::Rectangle<int> take (int want)
    {
        // The inner jmax keeps the upper limit from going negative, so a used-up row yields pieces
        // of zero width. With x = 90 and right = 100, take (28) returns 10 px and the next take
        // returns 0.
        const auto width = juce::jlimit (0, juce::jmax (0, right - x), want);
        const juce::Rectangle<int> piece { x, y, width, height };
        x += width;
        return piece;
    }

    void skip (int gap) { x = juce::jmin (right, x + gap); }
};

/** The display whose whole area holds the point, else the one whose centre is
    nearest (the later one on equal distance); null when there is none.
*/
const VesperineEditor::SizeInputs::Display* displayFor (const VesperineEditor::SizeInputs& inputs)
{
    // The test uses the whole area, so a pointer over a taskbar or dock still picks that display;
    // the usable area matters only for the size caps.
    for (const auto& display : inputs.displays)
        if (display.area.contains (inputs.pointer))
            return &display;

    const VesperineEditor::SizeInputs::Display* nearest = nullptr;
    auto best = std::numeric_limits<double>::max();

    for (const auto& display : inputs.displays)
    {
        const auto distance = display.area.getCentre().toDouble().getDistanceFrom (inputs.pointer.toDouble());

        if (distance <= best)
        {
            best = distance;
            nearest = &display;
        }
    }

    return nearest;
}

/** The view tabs from left to right, by view index. */
constexpr std::array<int, 10> tabOrder { 0, 1, 2, 6, 9, 7, 3, 4, 5, 8 };
} // namespace

//==============================================================================
juce::Point<int> VesperineEditor::restoredSize (const SizeInputs& inputs)
{
    const auto m = minimumWidth (inputs.hasRack);
    auto widthCap = maximumWidth;
    auto heightCap = maximumHeight;

    if (const auto* display = displayFor (inputs))
    {
        const auto w = display->usable.getWidth();
        const auto h = display->usable.getHeight();
        // A display narrower than the minimum still allows the minimum width, so the window may
        // then be wider than the usable area.
        widthCap = w < m ? m : juce::jmin (w, maximumWidth);
        // In the middle range 100 px of the usable height stay free: 1000 px give a cap of 900.
        // Below 883 px the cap is minimumHeight itself.
        heightCap = h < 883 ? minimumHeight : (h < 1700 ? h - 100 : maximumHeight);
    }

    // An unsaved height starts from defaultHeight and still passes through the cap below, whereas
    // an unsaved or too small width simply becomes the minimum.
    auto height = inputs.savedHeight > 0 ? inputs.savedHeight : defaultHeight;
    height = height < minimumHeight ? minimumHeight : juce::jmin (height, heightCap);

    const auto width = (inputs.savedWidth <= 0 || inputs.savedWidth < m) ? m
                                                                         : juce::jmin (inputs.savedWidth, widthCap);
    return { width, height };
}

void VesperineEditor::applyRestoredSize()
{
    SizeInputs inputs;
    inputs.hasRack = chainRack != nullptr;
    inputs.savedWidth = processorRef.getEditorSettings().editorWidth;
    inputs.savedHeight = processorRef.getEditorSettings().editorHeight;
    inputs.pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        inputs.displays.push_back ({ display.totalArea, display.userArea });

    // The limits are set before the size, and both use the same hasRack, so that the restored
    // width is chosen against the minimum width that the window enforces.
    setResizable (true, true);
    setResizeLimits (minimumWidth (inputs.hasRack), minimumHeight, maximumWidth, maximumHeight);

    const auto size = restoredSize (inputs);
    setSize (size.x, size.y);
}

//==============================================================================
void VesperineEditor::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();

    // Only a size other than the one restored at opening is the user's.
    if (initialSize.x >= 0 && (W != initialSize.x || H != initialSize.y))
        userResized = true;

    // Once the flag is set, each new size is stored, including a return to the size restored at
    // opening.
    if (userResized)
    {
        processorRef.getEditorSettings().editorWidth = W;
        processorRef.getEditorSettings().editorHeight = H;
    }

    // Header: the icon buttons from the right, clear of the window's own buttons.
    const auto leftInset = shell != nullptr ? shell->getHeaderLeftInset() : 0;
    brandX = leftInset + 16;
    auto rightEdge = W - 16;

    if (shell != nullptr)
    {
        const auto r = shell->getHeaderRightInset();
        rightEdge = W - r - (r > 0 ? 8 : 16);
    }

    // The tools are placed from right to left, each from the one before, and headerToolsX ends up
    // 8 px left of the last. With W = 1000 and no shell, settings starts at 956, feedback at 920,
    // and headerToolsX is 912.
    settingsButton.setBounds (rightEdge - 28, 12, 28, 28);
    feedbackButton.setBounds (settingsButton.getX() - 36, 12, 28, 28);
    headerToolsX = feedbackButton.getX() - 8;

    if (shell != nullptr)
    {
        audioButton.setBounds (feedbackButton.getX() - 36, 12, 28, 28);
        headerToolsX = audioButton.getX() - 8;

        if (audioPanel != nullptr)
            audioPanel->setTopLeftPosition (audioButton.getRight() - audioPanel->getWidth(), 48);
    }

    if (settingsDialog != nullptr)
        settingsDialog->setBounds (0, 0, W, H);

    if (feedbackOverlay != nullptr)
        feedbackOverlay->setBounds (0, 0, W, H);

    // Carrying on from headerToolsX = 912, the source switch spans 690 to 912. Its 218 px inside
    // the 2 px border split into 94 for the bench, then 62 each for file and live.
    sourceArea = { headerToolsX - 222, 12, 222, 28 };
    retryButton.setBounds (headerToolsX - 300, 12, 64, 28);
    {
        RowCursor row { sourceArea.getX() + 2, 14, sourceArea.getX() + 220, 24 };
        benchButton.setBounds (row.take (94));
        // Half of what remains after the bench button; the live button then takes the rest,
        // including an odd pixel.
        fileButton.setBounds (row.take ((row.right - row.x) / 2));
        liveButton.setBounds (row.take (row.right - row.x));
    }

    const auto headerH = juce::jmin (H, 52);
    const auto controlH = juce::jmax (headerH - 24, 0);
    auto avail = juce::jmax (W - 32, 0);
    // Width is handed out from avail piece by piece with jmin, so that in a narrow window the
    // brand and role areas shrink to nothing instead of going negative.
    const auto x0 = juce::jmin (avail, leftInset);
    avail -= x0;
    const auto x = x0 + 16;
    int g = 0;

    if (shell != nullptr)
    {
        // An empty role area also keeps fillSegmentBackground from drawing a frame for it when
        // there is a shell.
        roleArea = {};
        g = x + juce::jmin (avail, 151);
    }
    else
    {
        const auto brand = juce::jmin (avail, 168);
        auto rest = avail - brand;
        roleArea = { x + 168, 12, juce::jmin (rest, 240), controlH };
        rest -= roleArea.getWidth();

        // Integer division leaves a remainder, which the last button absorbs: 240 px less the 4 px
        // border gives 78, 78 and 80.
        const auto third = juce::jmax (0, roleArea.getWidth() - 4) / 3;
        RowCursor row { roleArea.getX() + 2, 14, roleArea.getRight() - 2, juce::jmax (0, controlH - 4) };
        soloButton.setBounds (row.take (third));
        preButton.setBounds (row.take (third));
        postButton.setBounds (row.take (row.right - row.x));
        g = roleArea.getRight() + juce::jmin (rest, 8);
    }

    linkBox.setBounds (g, 12, 96, controlH);

    // The picker shares the link box's place; only one of them shows.
    const auto plainPicker = processorRef.getMeasured() == nullptr || (chainRack != nullptr && solo);
    // g is the left edge of the picker and limit the furthest right it may reach. With no shell
    // and W = 1000, g is 432; a plain picker has 752 - 432 = 320 px of room and is capped at 168.
    // Beside the source switch the room is 512 - 432 = 80, so the lower bound of 120 applies.
    const auto limit = plainPicker ? headerToolsX - 160 : sourceArea.getX() - 178;
    const auto cap = plainPicker ? 168 : 214;
    // The 68 px hold the window and remove buttons: two gaps of 6 and two widths of 28. A plain
    // picker gets none, so its row is used up and both buttons come out with zero width.
    const auto extra = plainPicker ? 0 : 68;
    const auto room = limit - g;
    const auto pickerWidth = room < 120 ? 120 : juce::jmin (cap, room);
    pickerArea = { g, 12, juce::jmax (pickerWidth + extra, 0), controlH };
    {
        RowCursor row { pickerArea.getX(), 12, pickerArea.getRight(), controlH };
        pluginPicker.setBounds (row.take (pickerWidth));
        row.skip (6);
        pluginWindowButton.setBounds (row.take (28));
        row.skip (6);
        removeButton.setBounds (row.take (28));
    }

    if (browser != nullptr && browserChain < 0)
    {
        // The browser hangs from y = 48, so this height leaves 20 px below it, and it never falls
        // under 200. It is set before onContentChanged runs, so that the callback can work with
        // the new limit.
        browser->maxHeight = juce::jmax (H, 268) - 68;

        if (browser->onContentChanged)
            browser->onContentChanged();

        browser->setTopLeftPosition (pluginPicker.getX(), 48);
    }

    // The strip of parameter controls along the bottom.
    auto bodyH = H - headerH;
    // layoutControlStrip only appends, so without this the dividers would pile up with each
    // resize.
    groupDividers.clear();

    if (showsMeasurements && inputOnly)
    {
        controlStripArea = {};
    }
    else
    {
        const auto stripH = juce::jmin (bodyH, 76);
        controlStripArea = { 0, H - stripH, W, stripH };
        bodyH -= stripH;

        if (! controlStripArea.isEmpty())
            layoutControlStrip (controlStripArea);
    }

    // The body: the rack, the readout strip, then the card or the setup panel.
    auto R = juce::jmax (W - 24, 0);
    auto Q = juce::jmax (bodyH - 24, 0);
    auto top = headerH + 12;
    auto left = 12;

    if (chainRack != nullptr && solo)
    {
        const auto rackWidth = juce::jmin (R, 248);
        chainRack->setBounds (12, top, rackWidth, Q);
        const auto gap = juce::jmin (R - rackWidth, 12);
        left = 12 + rackWidth + gap;
        R -= rackWidth + gap;
    }

    readoutStrip.rightAligned = true;

    if (showsMeasurements)
    {
        // Each gap is limited to what is left, so top and Q stay consistent in a low window. At H
        // = 700 with the strip shown, top is 64 and Q is 548; the readouts and their gap take 83,
        // leaving 465 px from y = 147.
        readoutArea = { left, top, R, juce::jmin (Q, 71) };
        readoutStrip.setBounds (readoutArea);
        const auto gap = juce::jmin (Q - readoutArea.getHeight(), 12);
        top += readoutArea.getHeight() + gap;
        Q -= readoutArea.getHeight() + gap;

        setupArea = {};
        layoutMeasurementBody (left, top, R, Q);
    }
    else
    {
        readoutArea = {};
        readoutStrip.setBounds ({});
        // tooltipAt reads graphArea and sideCards, so rectangles left from the measurement view
        // would still answer to the pointer over the setup panel.
        graphArea = toolbarArea = tabsArea = {};
        sideCards = {};

        const auto setupW = juce::jmin (R, 720);
        const auto setupH = juce::jmin (Q, 330);
        setupArea = juce::Rectangle<int> (left, top, R, Q).withSizeKeepingCentre (setupW, setupH);
    }
}

//==============================================================================
std::vector<std::vector<Labelled*>> VesperineEditor::controlStripGroups()
{
    // The order of groups, and of rows within them, is their order from left to right; the strip
    // draws a divider between neighbouring groups.
    if (! showsMeasurements)
        return { { &testSignalRow, &frequencyRow, &levelRow } };

    std::vector<std::vector<Labelled*>> groups { { &listenRow },
                                                 { &gainMatchRow, &matchTimeRow, &deltaTrimRow },
                                                 { &alignmentRow } };

    if (fromFile)
        groups.push_back ({ &audioFileRow });
    else
        groups.push_back ({ &testSignalRow, &frequencyRow, &levelRow });

    return groups;
}

// Measures all rows first, then places them in a second pass, so that the whole set is centred.
// Both passes must add the same gaps. With groups of one and three rows, each 100 px wide, the
// total is 100 + 41 + 340 = 481; in a strip 1000 px wide the first row starts at 260, the divider
// falls at 380 and the second group starts at 401.
void VesperineEditor::layoutControlStrip (juce::Rectangle<int> strip)
{
    constexpr int withinGroup = 20, betweenGroups = 41, rowHeight = 60;
    const auto groups = controlStripGroups();

    auto total = 0;

    for (size_t gi = 0; gi < groups.size(); ++gi)
    {
        total += gi > 0 ? betweenGroups : 0;

        for (size_t ci = 0; ci < groups[gi].size(); ++ci)
            total += (ci > 0 ? withinGroup : 0) + groups[gi][ci]->preferredWidth();
    }

    auto x = strip.getX() + strip.getWidth() / 2 - total / 2;
    const auto y = strip.getY() + (strip.getHeight() - rowHeight) / 2;

    for (size_t gi = 0; gi < groups.size(); ++gi)
    {
        if (gi > 0)
        {
            // The 41 px between groups are 20 px, the 1 px line that paintSurface draws, and 20 px
            // again.
            groupDividers.push_back (x + 20);
            x += betweenGroups;
        }

        for (size_t ci = 0; ci < groups[gi].size(); ++ci)
        {
            if (ci > 0)
                x += withinGroup;

            auto* row = groups[gi][ci];
            const auto width = row->preferredWidth();
            row->setBounds (x, y, width, rowHeight);
            x += width;
        }
    }
}

// Splits the body into the main card and, unless the bench is the source, a column of side cards
// on the right. The toolbar, tabs and option boxes are then placed inside the main card, so the
// column has to be taken off R first.
void VesperineEditor::layoutMeasurementBody (int left, int top, int R, int Q)
{
    sideCards = {};

    if (! fromBench)
    {
        const auto columnWidth = juce::jmin (R, 200);
        const auto columnX = left + R - 200;
        auto y = top;
        auto rest = Q;

        for (size_t i = 0; i < sideCards.size(); ++i)
        {
            // The first two cards are up to 200 px high and the last gets what remains: Q = 465
            // gives 200, 200 and 41 with two gaps of 12.
            const auto height = i < 2 ? juce::jmin (rest, 200) : rest;
            sideCards[i] = { columnX, y, columnWidth, height };
            rest -= height;

            if (i < 2)
            {
                const auto gap = juce::jmin (rest, 12);
                y += height + gap;
                rest -= gap;
            }
        }

        R -= columnWidth + juce::jmin (R - columnWidth, 12);
    }

    graphArea = { left, top, R, Q };

    const auto toolbarH = juce::jmin (juce::jmax (Q, 20) - 20, 26);
    toolbarArea = { graphArea.getX() + 10, graphArea.getBottom() - 10 - toolbarH,
                    juce::jmax (graphArea.getWidth() - 20, 0), toolbarH };
    {
        RowCursor row { toolbarArea.getX(), toolbarArea.getY(), toolbarArea.getRight(), toolbarH };
        storeButton.setBounds (row.take (64));
        row.skip (6);
        normaliseButton.setBounds (row.take (104));
        row.skip (6);
        eqFitButton.setBounds (row.take (64));
        row.skip (10);

        // The export button keeps to the right edge but never starts before the row's cursor, so
        // it narrows instead of covering the EQ fit button. The curve chips get the space between,
        // less a 10 px gap.
        const auto exportX = juce::jmax (row.x, toolbarArea.getRight() - 70);
        exportButton.setBounds (exportX, row.y, toolbarArea.getRight() - exportX, toolbarH);
        curveChips.setBounds (row.x, row.y, juce::jmax (0, exportX - 10 - row.x), toolbarH);
    }

    tabsArea = { graphArea.getX() + 10, graphArea.getY() + 10, graphArea.getWidth() - 20, 28 };
    {
        const auto inner = tabsArea.reduced (2);
        const auto each = juce::jmax (0, inner.getWidth()) / (int) tabOrder.size();

        // i is the position on screen and tabOrder[i] the view, so view 6 sits fourth from the
        // left. The last tab takes the rounding remainder: 745 px inside give nine tabs of 74 and
        // one of 79.
        for (size_t i = 0; i < tabOrder.size(); ++i)
        {
            const auto tabX = inner.getX() + (int) i * each;
            const auto width = i + 1 < tabOrder.size() ? each : juce::jmax (0, inner.getRight() - tabX);
            viewTabs[(size_t) tabOrder[i]].setBounds (tabX, inner.getY(), width, 24);
        }
    }

    // The view options sit in the card's title row, after the view's title.
    const auto titleFont = fonts->font (12.5f, 600);
    // The text width is rounded up so that a fraction of a pixel cannot put the box over the end
    // of the title. The title and font here must match what is painted on the card.
    const auto afterTitle = [&] (const char* title) { return graphArea.getX() + 26 + (int) std::ceil (textWidth (titleFont, title)); };
    const auto y = graphArea.getY() + 51;

    sweepParameterBox.setBounds (afterTitle ("Sweep"), y, 240, 26);
    sweepStepsBox.setBounds (sweepParameterBox.getRight() + 6, y, 92, 26);
    orderBox.setBounds (afterTitle ("Hammerstein model"), y, 104, 26);
    sweepLevelBox.setBounds (orderBox.getRight() + 6, y, 156, 26);
    dynamicsModeBox.setBounds (afterTitle ("Dynamics"), y, 196, 26);
}

} // namespace vesperine
