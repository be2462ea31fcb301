/*
 * Takes chains of plug-ins through their XML form and back, and checks what survives. Most tests
 * start from the two-slot chain drums() builds, write it with createXml, alter an attribute or
 * child, and feed the result to a fresh chain through restoreFromXml, to a live one through
 * setStateInformation, or to buildRigFromDescription, which returns a ready processor. Outcomes
 * are read from the public slots, the error text and a second createXml. The chains are given a
 * pointer to the host's formats, so a test that needs a FixtureHost declares it first and it is
 * destroyed last.
 */
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/FixtureFormat.h"
#include "hosting/MemoryBlockText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vesperine
{
namespace
{

// Returns a reference, so tests can both plant a state and read it back. The slot index must
// exist, and the cast throws std::bad_cast when the slot holds something other than a fixture.
juce::String& stateOf (ChainInstance& chain, int slot)
{
    return dynamic_cast<fixtures::FixtureInstance&> (*chain.slots[(size_t) slot]->instance).stateText;
}

// Wraps the XML the way JUCE processors store it, which is the form setStateInformation and
// buildRigFromDescription are handed in these tests.
juce::MemoryBlock binary (const juce::XmlElement& element)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);
    return block;
}

// The text must be well-formed XML, because parseXML returns null for anything else and the result
// is dereferenced at once.
juce::MemoryBlock binary (const juce::String& xmlText)
{
    return binary (*juce::parseXML (xmlText));
}

/** A chain "Drums" of Gain (bypassed, with a state) then Polarity. */
std::unique_ptr<ChainInstance> drums (test::FixtureHost& host)
{
    auto chain = std::make_unique<ChainInstance> (&host.formats);
    chain->name = "Drums";
    chain->autoName = false;
    // The empty second argument means no factory, so a copy of this slot can only be made from its
    // description through the formats.
    chain->addSlot (host.make ("Gain"), {});
    chain->addSlot (host.make ("Polarity"), {});
    stateOf (*chain, 0) = "gain settings";
    chain->slots[0]->bypassed = true;
    // Writing the bypass flag does not refresh the latency sum by itself, so it is brought up to
    // date here.
    chain->updateLatency();
    return chain;
}

//==============================================================================
TEST (ChainDescription, WritesAndRestoresAChain)
{
    test::FixtureHost host;
    const auto original = drums (host);
    const auto xml = original->createXml();

    // Attributes in their documented order.
    const auto text = xml->toString();
    // The search is case sensitive, so "name=" is not found inside "autoName=".
    EXPECT_LT (text.indexOf ("name="), text.indexOf ("autoName="));
    EXPECT_LT (text.indexOf ("bypass="), text.indexOf ("state="));
    EXPECT_EQ (xml->getChildByName ("SLOT")->getChildByName ("PLUGIN")->getStringAttribute ("file"), "fixture:Gain");

    // The restored chain starts empty and shares nothing with the original but the formats, so
    // whatever it holds afterwards came from the XML.
    ChainInstance restored (&host.formats);
    juce::String error;
    EXPECT_TRUE (restored.restoreFromXml (*xml, 44100.0, 256, error));
    EXPECT_TRUE (error.isEmpty());

    EXPECT_EQ (restored.name, "Drums");
    EXPECT_FALSE (restored.autoName);
    ASSERT_EQ (restored.slots.size(), 2u);
    EXPECT_EQ (restored.slots[0]->instance->getName(), "Gain");
    EXPECT_EQ (restored.slots[1]->instance->getName(), "Polarity");
    EXPECT_TRUE (restored.slots[0]->bypassed.load());
    EXPECT_FALSE (restored.slots[1]->bypassed.load());
    EXPECT_EQ (stateOf (restored, 0), "gain settings");
    // Writing the restored chain out again catches any attribute that the checks above do not look
    // at one by one.
    EXPECT_EQ (restored.createXml()->toString(), text);
    // The rate given to restoreFromXml reaches the hosted plug-ins, without a separate
    // prepareToPlay.
    EXPECT_EQ (restored.slots[0]->instance->getSampleRate(), 44100.0);
}

// With no autoName attribute the name decides: "Chain", a space and then digits alone counts as
// automatic. "Chain 12" passes, while "Chain 3b" has a trailing letter, "Chain" has no number and
// "chain 3" differs in case.
TEST (ChainDescription, GuessesAutoNameWhenTheAttributeIsMissing)
{
    const struct
    {
        const char* name;
        bool autoName;
    } cases[] { { "Chain 3", true }, { "Chain 12", true }, { "Chain 3b", false }, { "Drums", false }, { "Chain", false }, { "chain 3", false } };

    for (const auto& c : cases)
    {
        ChainInstance chain (nullptr);
        // Starts from the opposite of the expected answer, so a restore that left the flag
        // untouched would fail every case.
        chain.autoName = ! c.autoName;
        juce::XmlElement element ("CHAIN");
        element.setAttribute ("name", c.name);
        juce::String error;
        EXPECT_TRUE (chain.restoreFromXml (element, 48000.0, 512, error));
        EXPECT_EQ (chain.autoName, c.autoName) << c.name;
    }

    // An explicit attribute wins.
    ChainInstance chain (nullptr);
    juce::String error;
    // "Chain 3" on its own gives true in the table above, so false here can only come from the
    // attribute.
    chain.restoreFromXml (*juce::parseXML ("<CHAIN name=\"Chain 3\" autoName=\"0\"/>"), 48000.0, 512, error);
    EXPECT_FALSE (chain.autoName);
}

// Covers the two ways a state is applied to a live chain. When the XML lists the same plug-ins in
// the same order the instances are kept, which pointer equality and an unchanged creation count
// prove; otherwise all the slots are made again.
TEST (ChainDescription, SettingTheStateKeepsTheSamePluginsAndRebuildsOtherwise)
{
    test::FixtureHost host;
    auto chain = drums (host);
    const auto first = chain->slots[0]->instance.get();
    const auto second = chain->slots[1]->instance.get();

    // Same plug-ins in the same order: states and bypass flags in place.
    auto element = chain->createXml();
    element->getChildElement (0)->setAttribute ("bypass", 0);
    // The length is passed explicitly: "new settings" is 12 characters, so the terminating null
    // stays out of the state.
    juce::MemoryBlock gainState ("new settings", 12);
    element->getChildElement (0)->setAttribute ("state", gainState.toBase64Encoding());
    const auto madeBefore = host.fixtures->created;

    // Each call to binary makes its own temporary block. Both live until the end of this full
    // expression, so the data pointer stays valid during the call.
    chain->setStateInformation (binary (*element).getData(), (int) binary (*element).getSize());

    EXPECT_EQ (chain->slots[0]->instance.get(), first);
    EXPECT_EQ (chain->slots[1]->instance.get(), second);
    EXPECT_FALSE (chain->slots[0]->bypassed.load());
    EXPECT_EQ (stateOf (*chain, 0), "new settings");
    EXPECT_EQ (host.fixtures->created, madeBefore);

    // Moved, removed, added or replaced plug-ins: the chain is rebuilt.
    const auto rebuilt = [&] (std::function<void (juce::XmlElement&)> change, int expectedSlots) {
        // Works on the chain's current XML, so the calls below build on each other: the slot count
        // goes from 2 to 3, back to 2, and stays at 2 for the move and the replacement. The return
        // value is the number of fixtures created by applying the change.
        auto e = chain->createXml();
        change (*e);
        const auto made = host.fixtures->created;
        const auto block = binary (*e);
        chain->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ ((int) chain->slots.size(), expectedSlots);
        EXPECT_EQ (chain->createXml()->toString(), e->toString());
        return host.fixtures->created - made;
    };

    // Appending a copy of the first slot makes 3 new instances, not 1, because the two unchanged
    // slots are rebuilt as well.
    EXPECT_EQ (rebuilt ([] (juce::XmlElement& e) { e.addChildElement (new juce::XmlElement (*e.getChildElement (0))); }, 3), 3);
    EXPECT_EQ (rebuilt ([] (juce::XmlElement& e) { e.removeChildElement (e.getChildElement (2), true); }, 2), 2);
    EXPECT_EQ (rebuilt ([] (juce::XmlElement& e) {
                   auto* moved = e.getChildElement (0);
                   // Passing false detaches the element without deleting it, so the same pointer
                   // can be added again at the end, where the parent takes ownership back.
                   e.removeChildElement (moved, false);
                   e.addChildElement (moved);
               },
                        2),
               2);
    EXPECT_EQ (rebuilt ([] (juce::XmlElement& e) {
                   auto* slot = e.getChildElement (0);
                   slot->deleteAllChildElements();
                   // The slot keeps its attributes and only its plug-in description is swapped.
                   // The release is needed because addChildElement takes ownership of the raw
                   // pointer.
                   slot->addChildElement (fixtures::TanhClipperFixture().getPluginDescription().createXml().release());
               },
                        2),
               2);

    // Not a chain: nothing changes.
    const auto before = chain->createXml()->toString();
    // One input is readable XML with the wrong tag, and the next is bytes that are not binary XML
    // at all; both must leave the chain's written form identical.
    const auto other = binary (juce::String ("<DIFFERENCE/>"));
    chain->setStateInformation (other.getData(), (int) other.getSize());
    chain->setStateInformation ("junk", 4);
    EXPECT_EQ (chain->createXml()->toString(), before);
}

// A failing slot makes restoreFromXml return false, yet the remaining slots are still loaded. The
// error names the plug-in and, when one is known, gives the reason after a colon.
TEST (ChainDescription, APluginThatDoesNotStartIsLeftOutAndNamed)
{
    test::FixtureHost host;
    auto element = drums (host)->createXml();

    const auto restoreWith = [&] (std::function<void (juce::XmlElement&)> change, juce::String& error) {
        // Each case alters its own copy, so the changes do not add up from one call to the next.
        auto e = std::make_unique<juce::XmlElement> (*element);
        change (*e);
        ChainInstance chain (&host.formats);
        const auto ok = chain.restoreFromXml (*e, 48000.0, 512, error);
        EXPECT_FALSE (ok);
        return chain.slots.size();
    };

    juce::String error;
    // With the PLUGIN element gone there is no name to report, hence the general wording.
    EXPECT_EQ (restoreWith ([] (juce::XmlElement& e) { e.getChildElement (0)->deleteAllChildElements(); }, error), 1u);
    EXPECT_EQ (error, "A plugin didn't start.");

    EXPECT_EQ (restoreWith ([] (juce::XmlElement& e) {
                   auto* plugin = e.getChildElement (1)->getChildByName ("PLUGIN");
                   plugin->setAttribute ("name", "Ghost");
                   plugin->setAttribute ("file", "fixture:Ghost");
               },
                            error),
               1u);
    EXPECT_EQ (error, "Ghost didn't start: there is no fixture called Ghost");

    // The slot keeps its name but asks for a format nobody registered, so the reason after the
    // colon is the one JUCE's format manager gives.
    EXPECT_EQ (restoreWith ([] (juce::XmlElement& e) { e.getChildElement (0)->getChildByName ("PLUGIN")->setAttribute ("format", "Nowhere"); }, error), 1u);
    EXPECT_EQ (error, "Gain didn't start: No compatible plug-in format exists for this plug-in");

    ChainInstance withoutFormats (nullptr);
    // Without formats both slots fail and the error ends up naming the second, so a later failure
    // replaces an earlier one. No reason follows the name here.
    EXPECT_FALSE (withoutFormats.restoreFromXml (*element, 48000.0, 512, error));
    EXPECT_EQ (error, "Polarity didn't start.");
    EXPECT_TRUE (withoutFormats.slots.empty());
}

TEST (ChainDescription, RestoringWhileTheHostPreparesTheChainOnItsOwnThread)
{
    // A host may prepare the chain on its own thread while the message thread
    // restores it; run in the ThreadSanitizer tree, an unlocked rate or block
    // size is a reported race. Either way every slot ends at one rate.
    test::FixtureHost host;
    const auto element = drums (host)->createXml();
    ChainInstance chain (&host.formats);
    juce::String error;
    ASSERT_TRUE (chain.restoreFromXml (*element, 48000.0, 512, error)) << error;

    std::atomic<bool> stop { false };
    // Prepares the chain over and over until told to stop, so its calls land at many different
    // points of the restores below.
    std::thread hostThread ([&] {
        while (! stop)
            chain.prepareToPlay (44100.0, 256);
    });

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE (chain.restoreFromXml (*element, 96000.0, 128, error)) << error;
        auto changed = std::make_unique<juce::XmlElement> (*element);
        // Dropping the second slot makes the plug-in list differ from the chain's, which forces a
        // rebuild instead of an in-place update.
        changed->removeChildElement (changed->getChildElement (1), true);
        chain.applyStateXml (*changed); // rebuilt at the rate the chain has
    }

    // The flag must be set before the join, or the loop on the other thread would not end. After
    // the join the slots can be read without the lock.
    stop = true;
    hostThread.join();

    ASSERT_FALSE (chain.slots.empty());
    const auto rate = chain.slots[0]->instance->getSampleRate();
    // Either thread may have set the rate last. The first restore's 48000 cannot remain, since
    // twenty restores at 96000 came after it.
    EXPECT_TRUE (rate == 44100.0 || rate == 96000.0) << rate;

    for (const auto& slot : chain.slots)
        EXPECT_EQ (slot->instance->getSampleRate(), rate);
}

//==============================================================================
TEST (MemoryBlockText, RefusesCountsTheTextCannotHold)
{
    juce::MemoryBlock bytes ("0123456789abcdef", 16);
    // The text form is the byte count, a dot and then the encoded bytes, so this one starts with
    // "16.".
    const auto text = bytes.toBase64Encoding();

    ASSERT_TRUE (decodeMemoryBlockText (text).has_value());
    EXPECT_EQ (*decodeMemoryBlockText (text), bytes);

    // No text and a count of zero are both valid and decode to an empty block, which is distinct
    // from the nullopt a damaged text gives.
    for (const auto* empty : { "", "0." })
    {
        ASSERT_TRUE (decodeMemoryBlockText (empty).has_value()) << empty;
        EXPECT_TRUE (decodeMemoryBlockText (empty)->isEmpty()) << empty;
    }

    // Keeps the dot, so putting another number in front gives a text whose count disagrees with
    // its data.
    const auto body = text.fromFirstOccurrenceOf (".", true, false);

    // Sixteen bytes take 22 characters of 6 bits, or 132 bits, while a count of 17 needs 136 and
    // is refused. The others have a negative, far too large or overflowing count, a leading space,
    // no dot, no count or a letter in its place.
    for (const auto& damaged : { juce::String ("-1."), juce::String ("2000000000."), juce::String ("99999999999999999999.AAAA"),
                                 juce::String ("17") + body, juce::String ("-16") + body, juce::String (" 16") + body,
                                 juce::String ("16"), juce::String (".AAAA"), juce::String ("x.AAAA") })
        EXPECT_FALSE (decodeMemoryBlockText (damaged).has_value()) << damaged;
}

TEST (ChainDescription, ADamagedSlotStateFailsThatSlotOnly)
{
    test::FixtureHost host;
    auto chain = drums (host);

    // Both texts claim a size that their missing data cannot back. The chain's own state is
    // unchanged after each round, so the second starts from the same XML as the first.
    for (const auto* damaged : { "-1.", "2000000000." })
    {
        auto element = chain->createXml();
        element->getChildElement (0)->setAttribute ("state", damaged);

        ChainInstance restored (&host.formats);
        juce::String error;
        EXPECT_FALSE (restored.restoreFromXml (*element, 48000.0, 512, error));
        EXPECT_EQ (error, "Gain didn't start: its saved settings are damaged.");
        ASSERT_EQ (restored.slots.size(), 1u);
        EXPECT_EQ (restored.slots[0]->instance->getName(), "Polarity");

        // Applied in place, the damaged state leaves that plug-in's settings alone.
        const auto block = binary (*element);
        // The plug-in list still matches, so this takes the in-place path. There both slots stay,
        // whereas the fresh restore above leaves the damaged one out.
        chain->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (chain->slots.size(), 2u);
        EXPECT_EQ (stateOf (*chain, 0), "gain settings");
    }
}

//==============================================================================
TEST (ChainDescription, BuildsRigsFromDescriptions)
{
    test::FixtureHost host;
    const auto chainXml = drums (host)->createXml();
    juce::String error;

    auto chain = buildRigFromDescription (binary (*chainXml), &host.formats, 44100.0, 128, error);
    ASSERT_NE (chain, nullptr) << error;
    EXPECT_EQ (chain->getName(), "Drums");
    // The rig comes back already prepared at the rate that was passed in.
    EXPECT_EQ (chain->getSampleRate(), 44100.0);

    juce::XmlElement three ("DIFFERENCE");
    three.setAttribute ("name", "Drums against drums");

    for (auto n : { "One", "Two", "Three" })
    {
        // A copy is needed because the parent element takes ownership of each child it is given.
        auto* c = new juce::XmlElement (*chainXml);
        c->setAttribute ("name", n);
        three.addChildElement (c);
    }

    auto difference = buildRigFromDescription (binary (three), &host.formats, 48000.0, 512, error);
    ASSERT_NE (dynamic_cast<DifferenceInstance*> (difference.get()), nullptr);
    EXPECT_EQ (difference->getName(), "Drums against drums");
    // The first two chains become A and B; the third is accepted without an error and has no
    // effect on either.
    EXPECT_EQ (dynamic_cast<DifferenceInstance&> (*difference).getChainA().name, "One");
    EXPECT_EQ (dynamic_cast<DifferenceInstance&> (*difference).getChainB().name, "Two");

    three.removeAttribute ("name");
    difference = buildRigFromDescription (binary (three), &host.formats, 48000.0, 512, error);
    ASSERT_NE (difference, nullptr);
    // With no name attribute the title is made from the two chains' names, joined by a minus sign
    // (U+2212) that is spelled out as UTF-8 bytes.
    EXPECT_EQ (difference->getName(), juce::String (juce::CharPointer_UTF8 ("One \xe2\x88\x92 Two")));

    // Readable XML that is not a usable rig and data that cannot be read as XML get different
    // messages. A slot that fails makes the whole build return null, unlike restoreFromXml, which
    // keeps the other slots.
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        juce::String expectedError;
    } failures[] {
        { "one chain", binary ("<DIFFERENCE><CHAIN name=\"Solo\"/></DIFFERENCE>"),
          "The chain's description wasn't one Vesperine knows." },
        { "another tag", binary ("<PLUGIN/>"), "The chain's description wasn't one Vesperine knows." },
        { "empty", {}, "The chain's description didn't arrive whole." },
        { "not binary XML", juce::MemoryBlock ("CHAIN", 5), "The chain's description didn't arrive whole." },
        { "a plug-in that does not start", binary ("<CHAIN><SLOT/></CHAIN>"), "A plugin didn't start." },
    };

    for (const auto& f : failures)
    {
        // A new string for each case, so a message left over from the previous one cannot satisfy
        // the check.
        juce::String failure;
        EXPECT_EQ (buildRigFromDescription (f.state, &host.formats, 48000.0, 512, failure), nullptr) << f.what;
        EXPECT_EQ (failure, f.expectedError) << f.what;
    }
}

} // namespace
} // namespace vesperine
