/*
 * Counts how often a host listener is told of a session change. The processor finds changes by
 * looking: a test edits the state, calls noticeStateChanges and reads the listener's counter. The
 * first look after an edit must report it and the next look must stay quiet. A restore replaces
 * the state in two stages, at once and at the next timer tick, and neither stage may count as an
 * edit.
 */
#include "ChainTestKit.h"
#include "ProcessorTestRig.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vesperine;
using namespace vesperine::test;

namespace
{
/** Counts what a host hears: a session change, and a parameter change. */
struct HostEar final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++sessionChanges;
    }

    std::atomic<int> sessionChanges { 0 }, parameterChanges { 0 };
};

struct HeardRig
{
    HeardRig()
    {
        // The listener goes on before the plug-ins, so it may hear them being added. The two looks
        // below settle that state, and the counter is then set back to 0.
        rig->addListener (&ear);
        rig.add (0, "Gain");
        rig.add (0, "Amount");
        rig->noticeStateChanges(); // the starting point
        rig->noticeStateChanges();
        ear.sessionChanges = 0;
    }

    // This body runs before the members are destroyed, so the listener is taken off while both rig
    // and ear still exist.
    ~HeardRig() { rig->removeListener (&ear); }

    ChainRig rig;
    HostEar ear;
};
} // namespace

TEST (SessionChanges, EverythingASaveWritesBesideTheParametersIsToldOncePerChange)
{
    const struct
    {
        const char* what;
        std::function<void (ChainRig&)> change;
    } cases[] = {
        { "a plug-in added", [] (ChainRig& r) { r.add (0, "Drive"); } },
        { "a plug-in removed", [] (ChainRig& r) { r->removeSlot (0, 1); } },
        { "a slot bypassed", [] (ChainRig& r) { r->setSlotBypassed (0, 0, true); } },
        { "slots reordered", [] (ChainRig& r) { r->getChains()[0]->moveSlot (0, 1); } },
        { "a chain renamed", [] (ChainRig& r) { r->getChains()[0]->name = "Mine", r->getChains()[0]->autoName = false; } },
        { "a chain added", [] (ChainRig& r) { r->addChain(); } },
        { "subtract mode", [] (ChainRig& r) { inside (*r).chainMode() = ChainMode::difference; } },
        { "a curve stored", [] (ChainRig& r) { r->getStoredCurves().emplace_back(); } },
        { "the editor resized", [] (ChainRig& r) { r->getEditorSettings().editorWidth = 1500, r->getEditorSettings().editorHeight = 900; } },
        { "the EQ fit hidden", [] (ChainRig& r) { r->getEditorSettings().showEqFit = false; } },
        { "a readout chosen", [] (ChainRig& r) { r->getEditorSettings().readoutsLive[0] = 29; } },
        { "the sweep steps", [] (ChainRig& r) { r->getEditorSettings().sweepSteps = 5; } },
    };

    for (auto& c : cases)
    {
        // A fresh rig per case keeps the counts apart. The second look would raise the count to 2
        // if the first had not taken the new state as its reference.
        HeardRig heard;
        c.change (heard.rig);
        heard.rig->noticeStateChanges();
        heard.rig->noticeStateChanges();
        EXPECT_EQ (heard.ear.sessionChanges.load(), 1) << c.what;
    }

    // A stored curve edited in place (its chip's opacity) counts as well.
    HeardRig heard;
    heard.rig->getStoredCurves().emplace_back();
    heard.rig->noticeStateChanges();
    // The list still holds one curve, so comparing sizes would miss this edit. The count was 1 for
    // the added curve and becomes 2.
    heard.rig->getStoredCurves()[0].opacity = 0.5f;
    heard.rig->noticeStateChanges();
    EXPECT_EQ (heard.ear.sessionChanges.load(), 2);

    // A parameter reaches the host on its own path, not as a session change.
    setParameter (*heard.rig, ParameterIds::probeLevel, -30.0f);
    heard.rig->noticeStateChanges();
    EXPECT_EQ (heard.ear.sessionChanges.load(), 2);
    EXPECT_GT (heard.ear.parameterChanges.load(), 0);
}

TEST (SessionChanges, ARestoreIsNoChangeEvenWhileItsChainsWaitForTheTimer)
{
    HeardRig heard;
    auto& rig = heard.rig;
    rig->setSlotBypassed (0, 1, true);
    rig->getStoredCurves().emplace_back();
    const auto saved = rig.saveXml();
    rig->noticeStateChanges();
    heard.ear.sessionChanges = 0;

    // Two edits before one look make one report. Both also move the rig away from the saved state,
    // so the restore below has something to bring back.
    rig->removeSlot (0, 0);
    rig->getStoredCurves().clear();
    rig->noticeStateChanges();
    ASSERT_EQ (heard.ear.sessionChanges.load(), 1);

    // Restored: the curves at once, the chains only at the next tick; no look
    // in between counts the half-restored state as a change.
    rig.restore (*saved);
    rig->noticeStateChanges();
    ASSERT_TRUE (rig.tickUntilRestored());
    rig->noticeStateChanges();
    EXPECT_EQ (rig->getChains()[0]->slots.size(), 2u);
    EXPECT_EQ (heard.ear.sessionChanges.load(), 1);

    // The next edit after it is heard again.
    rig->setSlotBypassed (0, 1, false);
    rig->noticeStateChanges();
    EXPECT_EQ (heard.ear.sessionChanges.load(), 2);
}
