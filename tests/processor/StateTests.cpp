/*
 * Tests how the processor's state is written to and read from a "VESPERINE" XML element. Most
 * cases build such an element, restore it into a fresh rig and inspect the result. Settings,
 * curves and parameters are applied by the restore itself, while chains stay pending as XML until
 * a timer tick builds them, so tests that look at chains call tickUntilRestored first. The last
 * tests save or restore from a second thread, where the work depends on the message loop turning.
 */
#include "ChainTestKit.h"
#include "ProcessorTestRig.h"
#include "hosting/OutsideText.h"
#include "results/CurveExports.h"
#include "support/CurveExportChecks.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <future>
#include <thread>

#include <sys/resource.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** A "VESPERINE" element with the given attributes and children, as a host would hand it back. */
std::unique_ptr<juce::XmlElement> stateXml (const juce::String& attributes, const juce::String& children = {})
{
    // The text is pasted in unescaped, so it must already be well-formed XML. parseXML returns
    // null for anything else, and callers dereference the result straight away.
    return juce::parseXML ("<VESPERINE " + attributes + ">" + children + "</VESPERINE>");
}

// The encoding is the byte count in decimal, a dot, then the characters: 240 floats give "960."
// and the data. Tests below swap the part before the dot to make a count that disagrees with the
// data.
juce::String floatsText (int count, float value)
{
    juce::MemoryOutputStream stream;

    for (int i = 0; i < count; ++i)
        stream.writeFloat (value);

    return stream.getMemoryBlock().toBase64Encoding();
}

/** 240 floats of `value`, with `damaged` at every point whose index is a multiple of `every`. */
juce::String floatsText (float value, float damaged, int every)
{
    juce::MemoryOutputStream stream;

    // Index 0 is a multiple of any step, so the first point is damaged in each use. A step of 3
    // damages 80 of the 240 points, a step of 1 damages them all.
    for (int i = 0; i < 240; ++i)
        stream.writeFloat (i % every == 0 ? damaged : value);

    return stream.getMemoryBlock().toBase64Encoding();
}

/** One "PARAM" child per parameter, every one with the same value text. */
juce::String paramsValued (const juce::String& value)
{
    namespace id = ParameterIds;
    juce::String children;

    for (auto* name : { id::role, id::link, id::monitor, id::match, id::matchTime, id::deltaTrim, id::lock, id::probe,
                        id::toneHz, id::normalise, id::source, id::probeLevel })
        children << "<PARAM id=\"" << name << "\" value=\"" << value << "\"/>";

    return children;
}

// Visibility and opacity differ from the values a curve gets when the state leaves them out, so a
// field lost on the way shows up. The steps of 0.25 and 1.5 are exact in a float, and the flags
// are 0 at multiples of 3, so both flag values occur.
StoredCurve sampleCurve()
{
    StoredCurve curve;
    curve.name = "Before";
    curve.colour = juce::Colour (0xff6fbd5eu);
    curve.visible = false;
    curve.opacity = 0.4f;

    for (int i = 0; i < StoredCurve::numPoints; ++i)
    {
        curve.magnitudeDb[(size_t) i] = -0.25f * (float) i;
        curve.phaseDeg[(size_t) i] = 1.5f * (float) i - 180.0f;
        curve.pointValid[(size_t) i] = (std::uint8_t) (i % 3 != 0);
    }

    return curve;
}

// Compares with no tolerance, so a round trip has to bring back the same floats. A NaN in either
// curve makes the two unequal, even to themselves.
bool sameCurve (const StoredCurve& a, const StoredCurve& b)
{
    return a.name == b.name && a.colour == b.colour && a.visible == b.visible && a.opacity == b.opacity
        && a.magnitudeDb == b.magnitudeDb && a.phaseDeg == b.phaseDeg && a.pointValid == b.pointValid;
}

/** Calls onSave from inside its own state call. */
class StateProbe final : public fixtures::FixtureInstance
{
public:
    StateProbe() : FixtureInstance ("Probe") {}

    void getStateInformation (juce::MemoryBlock& block) override
    {
        // The hook runs on whichever thread asked for the state and before the fixture writes its
        // own, so it sees the processor in the middle of a save. An empty hook is skipped.
        if (onSave != nullptr)
            onSave();

        FixtureInstance::getStateInformation (block);
    }

    std::function<void()> onSave;
};

/** Keeps the process's address space within `extraBytes` of what it uses now, while it lives. */
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (rlim_t extraBytes)
    {
        // The old limit is read first because the destructor puts it back. The limit holds for the
        // whole process, so other threads are capped too while this object lives.
        getrlimit (RLIMIT_AS, &previous);

        // The first field of statm is the total program size in pages, which is the quantity
        // RLIMIT_AS restricts. This ties the helper to Linux.
        const auto pages = (long) juce::File ("/proc/self/statm").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();

        rlimit capped = previous;
        // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it
        // again without special rights. With 4096-byte pages, 100000 pages in use and 512 MiB
        // extra give 409600000 + 536870912 bytes.
        capped.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + extraBytes;
        setrlimit (RLIMIT_AS, &capped);
    }

    ~AddressSpaceCap() { setrlimit (RLIMIT_AS, &previous); }

private:
    rlimit previous {};
};

/** A state with a stored curve, 13 sweep steps and a test tone of 250 Hz. */
juce::MemoryBlock distinctiveState()
{
    // A fresh processor has 9 sweep steps and no curves, so these values tell a restored state
    // from an untouched one.
    ChainRig saved;
    saved->getEditorSettings().sweepSteps = 13;
    saved->getStoredCurves() = { sampleCurve() };
    setParameter (*saved, ParameterIds::toneHz, 250.0f);
    return saved.save();
}

/** Restores on a thread of the host's own while this thread, the message
    thread, waits for it without turning its loop, as a host's message thread
    may. False when the restore waited for the message thread.
*/
bool restoreOnHostThread (VesperineProcessor& processor, const juce::MemoryBlock& state)
{
    juce::WaitableEvent returned;
    std::thread host ([&] {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        returned.signal();
    });

    // The message thread is blocked here with its loop standing still. A restore that needs the
    // loop cannot return in this time, and the wait then ends with false after 20 seconds.
    const auto atOnce = returned.wait (20000);

    // Turning the loop lets a restore that was waiting for it finish, so that the join below does
    // not hang. The result stays false.
    if (! atOnce)
        runMessageLoopUntil ([&] { return returned.wait (0); }, 20000);

    // The thread uses the event, the processor and the state by reference, so it has to end before
    // this function returns.
    host.join();
    return atOnce;
}

} // namespace

//==============================================================================
TEST (PluginState, AFreshProcessorSavesItsInitialSettings)
{
    // The expected layout is 12 "PARAM" children at indices 0 to 11, "CURVES" at 12 and "CHAINS"
    // at 13. A new parameter shifts the last two.
    ChainRig rig;
    const auto xml = rig.saveXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VESPERINE"));
    EXPECT_EQ (xml->getNumChildElements(), 12 + 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAM");

    const std::pair<const char*, const char*> attributes[] = {
        { "editorW", "0" },
        { "editorH", "0" },
        { "sweepParam", "-1" },
        { "sweepParamName", "" },
        { "sweepSteps", "9" },
        { "programFile", "" },
        { "showEqFit", "1" },
        { "hammersteinOrders", "6" },
        { "hammersteinLevel", "0.0" },
        { "readoutsLive", "0,2,3,4,5,6,7,8" },
        { "readoutsBench", "0,2,3,4,9,20,21,11" },
        { "readoutsSignal", "12,13,14,15,16,17,18,9" },
    };

    // Stops the test on a different number of attributes, since the loop uses the same index in
    // the table. Going by index also pins the order in which they are written.
    ASSERT_EQ (xml->getNumAttributes(), (int) std::size (attributes));

    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), attributes[i].first);
        EXPECT_EQ (xml->getAttributeValue (i), attributes[i].second) << attributes[i].first;
    }

    EXPECT_EQ (xml->getChildElement (12)->getTagName(), "CURVES");
    EXPECT_EQ (xml->getChildElement (12)->getNumChildElements(), 0);

    const auto* chains = xml->getChildElement (13);
    ASSERT_TRUE (chains->hasTagName ("CHAINS"));
    EXPECT_EQ (chains->getStringAttribute ("played"), "0");
    EXPECT_EQ (chains->getStringAttribute ("against"), "-1");
    EXPECT_EQ (chains->getStringAttribute ("mode"), "0");
    ASSERT_EQ (chains->getNumChildElements(), 1);
    EXPECT_EQ (chains->getChildElement (0)->getStringAttribute ("colour"), "ff3987e5");
    EXPECT_EQ (chains->getChildElement (0)->getStringAttribute ("name"), "Chain 1");
}

TEST (PluginState, AFullRoundTripRestoresAnEqualState)
{
    // The values set here differ from those a fresh processor saves, because a setting left at its
    // default would pass even if the restore ignored it.
    ChainRig saved;
    setParameter (*saved, ParameterIds::toneHz, 250.0f);
    setParameter (*saved, ParameterIds::monitor, 2.0f);
    saved->getEditorSettings().editorWidth = 1280;
    saved->getEditorSettings().editorHeight = 800;
    saved->getEditorSettings().sweepParameter = 0;
    saved->getEditorSettings().sweepParameterName = "Amount";
    saved->getEditorSettings().sweepSteps = 13;
    saved->setProgramFile ("/tmp/drums.wav");
    saved->getEditorSettings().showEqFit = false;
    saved->getEditorSettings().hammersteinOrders = 4;
    saved->getEditorSettings().hammersteinLevel = -9.5f;
    saved->getEditorSettings().readoutsLive = { 29, 0, 4 };
    // An empty list has to come back empty. It is a choice of its own and must not turn into the
    // default readouts.
    saved->getEditorSettings().readoutsBench = {};
    saved->getStoredCurves() = { sampleCurve(), StoredCurve() };

    saved.add (0, "Amount");
    saved->addChain();
    saved.add (1, "Gain");
    saved.add (1, "Drive");
    saved->setSlotBypassed (1, 1, true);
    saved->getChains()[1]->name = "Mine";
    saved->getChains()[1]->autoName = false;
    dynamic_cast<fixtures::FixtureInstance&> (saved.slot (0, 0)).stateText = "amount state";
    saved->setPlayedChain (1);
    saved->setChainMode (ChainMode::difference);
    const auto first = saved.saveXml();

    ChainRig restored;
    restored.restore (*first);
    // The restore has left the chains as pending XML. Without this tick the slot and chain checks
    // below would look at the fresh rig's single chain.
    ASSERT_TRUE (restored.tickUntilRestored());

    EXPECT_EQ (restored->getEditorSettings().editorWidth, 1280);
    EXPECT_EQ (restored->getEditorSettings().sweepParameterName, "Amount");
    EXPECT_EQ (restored->getEditorSettings().readoutsLive, (std::vector<int> { 29, 0, 4 }));
    EXPECT_TRUE (restored->getEditorSettings().readoutsBench.empty());
    ASSERT_EQ (restored->getStoredCurves().size(), 2u);
    EXPECT_TRUE (sameCurve (restored->getStoredCurves()[0], sampleCurve()));
    EXPECT_FLOAT_EQ (getParameter (*restored, ParameterIds::toneHz), 250.0f);
    EXPECT_EQ (dynamic_cast<fixtures::FixtureInstance&> (restored.slot (0, 0)).stateText, "amount state");
    EXPECT_TRUE (restored->getChains()[1]->slots[1]->bypassed.load());
    EXPECT_NE (inside (*restored).difference(), nullptr);

    // Comparing the whole text catches a difference in any written value. A setting that the save
    // left out would be absent from both texts, which is why several values are checked one by one
    // above.
    const auto second = restored.saveXml();
    EXPECT_EQ (second->toString(), first->toString());
}

TEST (PluginState, OutOfRangeAndNonFiniteNumbersAreClampedOrTakeTheirDefaults)
{
    struct Case
    {
        const char* attributes;
        int sweepSteps, orders;
        float level;
    };

    // The first two rows go past the upper and lower ends: 40 steps become 17, 1 becomes 2, and a
    // level of -30 becomes -24. The last two rows are not finite and take the default 0, so "-inf"
    // does not end up at the lower limit of -24.
    const Case cases[] = {
        { R"(sweepSteps="40" hammersteinOrders="9" hammersteinLevel="-30")", 17, 7, -24.0f },
        { R"(sweepSteps="1" hammersteinOrders="1" hammersteinLevel="3")", 2, 2, 0.0f },
        { R"(hammersteinLevel="nan")", 9, 6, 0.0f },
        { R"(hammersteinLevel="-inf")", 9, 6, 0.0f },
    };

    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.restore (*stateXml (c.attributes));
        EXPECT_EQ (rig->getEditorSettings().sweepSteps, c.sweepSteps) << c.attributes;
        EXPECT_EQ (rig->getEditorSettings().hammersteinOrders, c.orders) << c.attributes;
        EXPECT_EQ (rig->getEditorSettings().hammersteinLevel, c.level) << c.attributes;
    }

    // 0.05 is raised to 0.1 and 7 is lowered to 1. Here the default and the upper limit are both
    // 1, so NaN and infinity give that value too.
    const std::pair<const char*, float> opacities[] = { { "0.05", 0.1f }, { "7", 1.0f }, { "nan", 1.0f }, { "inf", 1.0f } };

    for (auto [text, expected] : opacities)
    {
        ChainRig rig;
        rig.restore (*stateXml ({}, "<CURVES><CURVE opacity=\"" + juce::String (text) + "\"/></CURVES>"));
        ASSERT_EQ (rig->getStoredCurves().size(), 1u);
        EXPECT_FLOAT_EQ (rig->getStoredCurves()[0].opacity, expected) << text;
    }
}

TEST (PluginState, DamagedStatesNeverReachTheOutputTheParametersOrTheExports)
{
    // A block made with a size alone starts uninitialised, so the fill is needed. With all flags
    // at 1 the state claims that the damaged points are valid, and the restore has to find out for
    // itself.
    juce::MemoryBlock allValid (240);
    allValid.fillWith (1);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Magnitudes NaN at every third point, phases infinite at every fifth: 128 points stay valid.
    const auto curves = "<CURVES><CURVE name=\"Two&#13;&#10;lines&#9;\" magnitude=\"" + floatsText (-3.0f, nan, 3)
                      + "\" phase=\"" + floatsText (10.0f, -inf, 5) + "\" valid=\"" + allValid.toBase64Encoding()
                      + "\"/><CURVE name=\"Lies\" magnitude=\"2000000000." + floatsText (inf, inf, 1).fromFirstOccurrenceOf (".", false, false)
                      + "\" phase=\"" + floatsText (inf, inf, 1) + "\" valid=\"" + allValid.toBase64Encoding() + "\"/></CURVES>";

    struct Case
    {
        const char* what;
        juce::String children;
        std::vector<juce::uint32> chainColours; // expected, when the case restores chains
        int validPoints = -1;                   // of the first stored curve, when it has one
    };

    // A colour that cannot be read falls back to the palette entry for the chain's position, so
    // the expected value depends on the index and not on how many chains failed before it.
    const auto palette = [] (int i) { return VesperineProcessor::chainPaletteColour (i).getARGB(); };

    // "1e39" is an ordinary number as text but beyond the largest float, about 3.4e38, so it
    // becomes infinite on conversion. In the colour case the third chain keeps its readable
    // colour, and the fourth, with no colour, gets palette entry 3.
    const Case cases[] = {
        { "nan", paramsValued ("nan"), {} },
        { "inf", paramsValued ("inf"), {} },
        { "-inf", paramsValued ("-inf"), {} },
        { "1e39", paramsValued ("1e39"), {} },
        { "not a number", paramsValued ("abc"), {} },
        { "out of range",
          R"(<PARAM id="role" value="7"/><PARAM id="link" value="-4"/><PARAM id="monitor" value="9"/>)"
          R"(<PARAM id="match" value="-1"/><PARAM id="matchTime" value="50"/><PARAM id="deltaTrim" value="-10"/>)"
          R"(<PARAM id="lock" value="3"/><PARAM id="probe" value="5"/><PARAM id="toneHz" value="1e6"/>)"
          R"(<PARAM id="normalise" value="-1"/><PARAM id="source" value="9"/><PARAM id="probeLevel" value="40"/>)",
          {} },
        { "chain colours",
          R"(<CHAINS><CHAIN colour="not a colour"/><CHAIN colour="#12"/><CHAIN colour="ff00ff00"/><CHAIN/></CHAINS>)",
          { palette (0), palette (1), 0xff00ff00u, palette (3) } },
        { "stored curves", curves, {}, 128 },
    };

    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.restore (*stateXml ({}, c.children));
        ASSERT_TRUE (rig.tickUntilRestored()) << c.what;

        // None of the role values in these cases can be used, including the 7, so the role has to
        // be solo after each of them.
        EXPECT_EQ (rig->getRole(), Role::solo) << c.what;
        expectParametersInRange (*rig, c.what);

        if (! c.chainColours.empty())
        {
            std::vector<juce::uint32> colours;
            for (auto colour : rig->getChainColours())
                colours.push_back (colour.getARGB());
            EXPECT_EQ (colours, c.chainColours) << c.what;
        }

        for (const auto& curve : rig->getStoredCurves())
        {
            EXPECT_FALSE (curve.name.containsAnyOf ("\r\n\t")) << c.what;
            // Checks the points marked invalid as well: clearing a flag is not enough, the number
            // behind it must be finite too.
            for (size_t i = 0; i < curve.pointValid.size(); ++i)
                EXPECT_TRUE (std::isfinite (curve.magnitudeDb[i]) && std::isfinite (curve.phaseDeg[i])) << c.what << " " << i;
        }

        if (c.validPoints >= 0)
        {
            ASSERT_EQ (rig->getStoredCurves().size(), 2u);
            EXPECT_EQ (rig->getStoredCurves()[0].name, "Twolines");
            // 80 points have a NaN magnitude and 48 an infinite phase, and 16 have both, so 240 -
            // 80 - 48 + 16 = 128 remain valid.
            EXPECT_EQ (std::count (rig->getStoredCurves()[0].pointValid.begin(), rig->getStoredCurves()[0].pointValid.end(), 1), c.validPoints);
            EXPECT_EQ (std::count (rig->getStoredCurves()[1].pointValid.begin(), rig->getStoredCurves()[1].pointValid.end(), 1), 0)
                << "a magnitude whose count lies is zeros, and a phase that is all infinite leaves nothing valid";

            // The restored curves go through both text exports, because their names and numbers
            // end up in files that other programs read.
            const auto snapshot = std::make_unique<AnalysisSnapshot>();
            const auto list = collectCurves (*snapshot, {}, rig->getStoredCurves());
            expectPlainCurvesCsv (curvesCsvText (list), 1 + 2 * (int) list.size());

            for (const auto& curve : list)
                expectPlainFrd (frdText (curve, curve.name, "live"));
        }

        // Whatever was restored, every probe plays finite samples through the measured plug-in.
        if (rig->getChains()[0]->slots.empty())
            rig.add (0, "Gain");

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // Counts on across blocks and probes, so the input noise has no jump where a block or
        // probe begins. Each probe gets 20 blocks of 64 samples, 1280 in all.
        std::int64_t position = 0;

        for (auto probe : { probeOff, probeSine, probePink })
        {
            setParameter (*rig, ParameterIds::probe, (float) probe);

            for (int block = 0; block < 20; ++block, position += 64)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, noiseSample (ch, position + i));

                rig->processBlock (buffer, midi);
                ASSERT_EQ (firstNonFinite (buffer), juce::String()) << c.what << ", probe " << (int) probe;
            }
        }

        // Silence is finite as well, so the check in the loop would accept an output that had gone
        // dead. The last block must hold some signal.
        EXPECT_GT (buffer.getMagnitude (0, 0, 64), 0.0f) << c.what;
        // These readings are computed from the audio, and a NaN that got into them would not show
        // in the output buffer.
        for (const auto* value : { &rig->getComparison().referenceLoudness, &rig->getComparison().processedLoudness,
                                   &rig->getComparison().loudnessDifferenceDb, &rig->getComparison().nullDepthDb })
            EXPECT_TRUE (std::isfinite (value->load())) << c.what;
    }
}

TEST (PluginState, ReadoutListsKeepDistinctIndicesInRange)
{
    ChainRig rig;
    const std::vector<int> bench = rig->getEditorSettings().readoutsBench;
    // The second 3 is a repeat and 40 and -1 are out of range, which leaves 3 and 7. An attribute
    // that is present but empty clears its list, while one that is absent leaves the list as it
    // was.
    rig.restore (*stateXml (R"(readoutsLive="3,3,40,-1,7" readoutsSignal="")"));

    EXPECT_EQ (rig->getEditorSettings().readoutsLive, (std::vector<int> { 3, 7 }));
    EXPECT_TRUE (rig->getEditorSettings().readoutsSignal.empty());
    EXPECT_EQ (rig->getEditorSettings().readoutsBench, bench);

    juce::XmlElement element ("X");
    // Covers the reader's edge cases: the space and the plus sign are accepted, the empty entry
    // and "x" are skipped, the number too large for an int is dropped and not wrapped, and "-0"
    // reads as 0. The 1 already in the list is replaced, not kept in front.
    element.setAttribute ("list", " 5, +6,,x,99999999999999,-0,29");
    std::vector<int> list { 1 };
    VesperineProcessor::readIntListAttribute (element, "list", list);
    EXPECT_EQ (list, (std::vector<int> { 5, 6, 0, 29 }));

    const std::vector<int> values { 0, 2, 3 };
    EXPECT_EQ (VesperineProcessor::joinIntList (values.begin(), values.end()), "0,2,3");
}

TEST (PluginState, CurveArraysOfTheWrongSizeAreZeros)
{
    const auto phase = floatsText (240, 45.0f);
    juce::MemoryBlock flags (240);
    flags.fillWith (1);

    // 959 bytes: the same characters as 960 under a smaller count.
    const auto short959 = "959." + floatsText (240, -3.0f).fromFirstOccurrenceOf (".", false, false);
    // The counts are one byte short, negative, far too large with and without data, and honest but
    // one float too long (964 bytes). The last text has no dot, so it holds no data at all.
    const juce::String magnitudes[] = { short959, "-1." + phase.fromFirstOccurrenceOf (".", false, false),
                                        "2000000000." + phase.fromFirstOccurrenceOf (".", false, false),
                                        "2000000000.", floatsText (241, 1.0f), "960" };

    for (const auto& magnitude : magnitudes)
    {
        ChainRig rig;
        // Made after the rig, so the rig's own memory is not part of the extra 512 MiB. A restore
        // that reserved the claimed 2000000000 bytes would exceed the cap and fail.
        const AddressSpaceCap cap (512u << 20);
        rig.restore (*stateXml ({}, "<CURVES><CURVE name=\"c\" colour=\"ffecc75a\" magnitude=\"" + magnitude + "\" phase=\""
                                        + phase + "\" valid=\"" + flags.toBase64Encoding() + "\"/></CURVES>"));

        ASSERT_EQ (rig->getStoredCurves().size(), 1u) << magnitude.substring (0, 16);
        const auto& curve = rig->getStoredCurves()[0];
        // The damage stays within one array: magnitudes become zeros while phase and flags keep
        // their values. The colour ffecc75a in the state is expected back as ffa395ff.
        EXPECT_EQ (curve.magnitudeDb, decltype (curve.magnitudeDb) {}) << magnitude.substring (0, 16);
        EXPECT_EQ (curve.phaseDeg[239], 45.0f);
        EXPECT_EQ (curve.pointValid[0], 1);
        EXPECT_EQ (curve.colour.getARGB(), 0xffa395ffu);
    }

    ChainRig rig;
    rig.restore (*stateXml ({}, R"(<CURVES><CURVE colour="not a colour"/></CURVES>)"));
    // An unreadable colour gives the one that a fresh processor's first chain has, and a curve
    // without a visible attribute is shown.
    EXPECT_EQ (rig->getStoredCurves()[0].colour.getARGB(), 0xff3987e5u);
    EXPECT_TRUE (rig->getStoredCurves()[0].visible);
}

TEST (PluginState, TheOlderSinglePlugInFormMigratesToOneChain)
{
    const juce::String stateText ("legacy settings");
    const auto encoded = juce::MemoryBlock (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8()).toBase64Encoding();

    ChainRig rig;
    rig.restore (*stateXml ({}, "<HOSTED state=\"" + encoded + "\"><PLUGIN name=\"Amount\" format=\"Fixture\" "
                                                               "file=\"fixture:Amount\" uniqueId=\"0\" isInstrument=\"0\"/></HOSTED>"));
    // The old form is turned into a "CHAINS" element during the restore, and the plug-in itself is
    // created at the tick. The converted chain has no attributes, so its name and colour are
    // filled in like those of any chain that lacks them.
    ASSERT_NE (inside (*rig).pendingChains(), nullptr);
    EXPECT_EQ (inside (*rig).pendingChains()->getChildElement (0)->getNumAttributes(), 0);
    ASSERT_TRUE (rig.tickUntilRestored());

    ASSERT_EQ (rig->getChains().size(), 1u);
    EXPECT_EQ (rig->getChains()[0]->name, "Chain 1");
    ASSERT_EQ (rig->getChains()[0]->slots.size(), 1u);
    EXPECT_FALSE (rig->getChains()[0]->slots[0]->bypassed.load());
    EXPECT_EQ (rig.slot (0, 0).getName(), "Amount");
    EXPECT_EQ (dynamic_cast<fixtures::FixtureInstance&> (rig.slot (0, 0)).stateText, stateText);
}

TEST (PluginState, ThreeChainsRestoredIntoTheVst3PluginPlayChainZero)
{
    ChainRig saved;
    saved->addChain();
    saved->addChain();
    saved.add (2, "Gain");
    saved->setPlayedChain (2);
    const auto xml = saved.saveXml();

    // Same state, but the rig now runs as a VST3. The stored choice of chain 2 is kept, while the
    // index that is played is 0.
    ChainRig vst3 (juce::AudioProcessor::wrapperType_VST3);
    vst3.restore (*xml);
    ASSERT_TRUE (vst3.tickUntilRestored());
    EXPECT_EQ (vst3->getChains().size(), 3u);
    EXPECT_EQ (inside (*vst3).playedChain(), 2);
    EXPECT_EQ (vst3->playedIndex(), 0);
    // Gain sits in chain 2 and chain 0 is empty, so there is nothing to measure.
    EXPECT_EQ (vst3->getMeasured(), nullptr);
    // The empty test comes first and guards the index. Both outcomes mean that chain 2 has no
    // bench.
    EXPECT_TRUE (inside (*vst3).chainBenches().empty() || inside (*vst3).chainBenches()[2].bench == nullptr);
}

TEST (PluginState, DataThatIsNotOursRestoresNothingYetRefreshesLinkAndLatency)
{
    ChainRig rig;
    rig->getEditorSettings().sweepSteps = 5;
    // Read before anything changes, because the test expects a rise of one and not a fixed number.
    const auto countA = linkSlotFor (3).countA.load();

    // The role and link change behind the listeners' back, as a host's raw write could.
    rig->getValueTreeState().getRawParameterValue (ParameterIds::role)->store (0.0f);
    rig->getValueTreeState().getRawParameterValue (ParameterIds::link)->store (3.0f);

    const char garbage[] = "not a state";
    // The data is refused, yet the link membership must follow the raw values stored above. The
    // size includes the terminating zero, 12 bytes in all.
    rig->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (linkSlotFor (3).countA.load(), countA + 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig->getLatencySamples() == 0; }, 2000));

    // This one is well-formed XML under another tag. Its 3 sweep steps and two chains must be
    // ignored, so the 5 stays and nothing becomes pending.
    rig.restore (*juce::parseXML (R"(<OTHER sweepSteps="3"><CHAINS><CHAIN/><CHAIN/></CHAINS></OTHER>)"));
    EXPECT_EQ (rig->getEditorSettings().sweepSteps, 5);
    EXPECT_EQ (inside (*rig).pendingChains(), nullptr);

    // A raw store does not tell the listeners, so the membership has to be updated by hand
    // afterwards.
    rig->getValueTreeState().getRawParameterValue (ParameterIds::role)->store (2.0f);
    rig->updateLinkMembership();
}

TEST (PluginState, ASaveBeforeTheNextTickWritesThePendingChainsUnchanged)
{
    ChainRig rig;
    const auto chains = juce::parseXML (R"(<CHAINS played="1" against="0" mode="1" extra="kept">
                                              <CHAIN name="A" colour="ff000001"/><CHAIN name="B"/></CHAINS>)");
    auto state = stateXml ({});
    // The parent takes ownership of the child it is given, so it gets a copy and the original
    // stays available for the comparison.
    state->addChildElement (new juce::XmlElement (*chains));
    rig.restore (*state);

    const auto saved = rig.saveXml();
    const auto* written = saved->getChildByName ("CHAINS");
    ASSERT_NE (written, nullptr);
    // The false makes attribute order count. The "extra" attribute would be lost if the save
    // rebuilt the element from chain objects, so its presence shows that the pending XML itself
    // was written.
    EXPECT_TRUE (written->isEquivalentTo (chains.get(), false));
    EXPECT_EQ (rig->getChains().size(), 1u);
}

TEST (PluginState, PendingChainsHoldingTextAreSavedTwiceWithoutTheTextBeforeTheNextTick)
{
    // Hosts save right after a restore: written back as received, the text
    // beside the CHAIN once crashed the framework's single-line writer.
    juce::MemoryBlock state;
    ASSERT_TRUE (juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("hosting/regressions/pending-chains-mixed-content.bin").loadFileAsData (state));

    ChainRig rig;
    rig->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_NE (inside (*rig).pendingChains(), nullptr);

    // The second round shows that a save leaves the pending chains in place and that cleaning the
    // text out once does not upset the next save.
    for (int save = 0; save < 2; ++save)
    {
        juce::MemoryBlock saved;
        rig->getStateInformation (saved);
        const auto xml = parseOutsideXmlBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* chains = xml->getChildByName ("CHAINS");
        ASSERT_NE (chains, nullptr);
        EXPECT_EQ (writeXmlText (*chains), "<CHAINS><CHAIN><SLOT/></CHAIN></CHAINS>");
    }
}

TEST (PluginState, ASaveOnAnotherThreadNeitherRacesTheChainsNorHoldsTheChainLock)
{
    ChainRig rig;
    std::atomic<int> stateCalls { 0 }, chainLockBusy { 0 };

    // The hosted plug-in's own state call asks, from a third thread standing in
    // for the audio thread, whether chainLock could be taken.
    rig.fixtures->add ("Probe", [&] {
        auto probe = std::make_unique<StateProbe>();
        probe->onSave = [&] {
            // The attempt has to come from another thread: a thread that already holds a JUCE lock
            // can take it again, so trying here would succeed even if the save held it.
            auto audio = std::async (std::launch::async, [&] {
                const juce::ScopedTryLock guard (inside (*rig).chainLock());
                return guard.isLocked();
            });

            if (! audio.get())
                ++chainLockBusy;

            ++stateCalls;
        };
        return probe;
    });

    rig.add (0, "Probe");

    // The vector has no lock of its own. The saver thread alone appends to it, and it is read
    // after the join.
    std::atomic<bool> stop { false }, finished { false };
    std::vector<int> chainCounts;

    std::thread saver ([&] {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            rig->getStateInformation (block);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            const auto* chains = xml != nullptr ? xml->getChildByName ("CHAINS") : nullptr;
            // A save that cannot be read, or has no chains, is recorded as -1 and fails the range
            // check at the end.
            chainCounts.push_back (chains != nullptr ? chains->getNumChildElements() : -1);
        }

        finished = true;
    });

    // Chains grow from 1 to 4 and then swing between 3 and 4, so a save may see 1 to 4 of them.
    // Removing index 1 spares chain 0, which holds the probing plug-in. The short loop run in each
    // round gives the saver a chance to get in.
    for (int i = 0; i < 40; ++i)
    {
        rig->addChain();
        rig.add ((int) rig->getChains().size() - 1, "Gain");
        runMessageLoopFor (2);

        if (rig->getChains().size() > 3)
            rig->removeChain (1);
    }

    runMessageLoopUntil ([&] { return stateCalls.load() > 5; }, 3000);
    stop = true;

    // A save off the message thread waits for it to be between messages: keep it turning.
    runMessageLoopUntil ([&] { return finished.load(); }, 5000);
    // Joining without the loop above would block the message thread while the saver waits for it,
    // and neither could go on.
    saver.join();

    EXPECT_GT (stateCalls.load(), 5);
    EXPECT_EQ (chainLockBusy.load(), 0);

    for (auto count : chainCounts)
        EXPECT_TRUE (count >= 1 && count <= 4) << count;
}

TEST (PluginState, ARestoreOnAnotherThreadReturnsAtOnceAndIsAppliedOnTheMessageThread)
{
    const auto state = distinctiveState();
    ChainRig rig;

    // The loop has not turned when this returns, so the two checks below see the members as they
    // were before the restore.
    ASSERT_TRUE (restoreOnHostThread (*rig, state)) << "the restore waited for the message thread";
    EXPECT_TRUE (rig->getStoredCurves().empty()) << "the message thread's members changed on the host's thread";
    EXPECT_EQ (rig->getEditorSettings().sweepSteps, 9);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! rig->getStoredCurves().empty(); }, 5000));
    EXPECT_TRUE (sameCurve (rig->getStoredCurves()[0], sampleCurve()));
    EXPECT_EQ (rig->getEditorSettings().sweepSteps, 13);
    EXPECT_FLOAT_EQ (getParameter (*rig, ParameterIds::toneHz), 250.0f);
}

TEST (PluginState, ASaveRightAfterARestoreOnAnotherThreadWritesTheRestoredState)
{
    const auto state = distinctiveState();
    ChainRig rig;
    ASSERT_TRUE (restoreOnHostThread (*rig, state));

    // Before the message loop turned: the save applies what was handed over first.
    const auto saved = rig.saveXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("sweepSteps"), 13);
    ASSERT_NE (saved->getChildByName ("CURVES"), nullptr);
    EXPECT_EQ (saved->getChildByName ("CURVES")->getNumChildElements(), 1);
    // The processor itself has changed, so the save applied the waiting state and did not just
    // copy it into its output.
    EXPECT_EQ (rig->getEditorSettings().sweepSteps, 13);
}
