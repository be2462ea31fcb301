#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"
#include "hosting/PluginCatalogue.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vesperine
{
namespace
{

juce::MemoryBlock regression (const char* name)
{
    juce::MemoryBlock bytes;
    const auto file = juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("hosting").getChildFile ("regressions").getChildFile (name);
    EXPECT_TRUE (file.loadFileAsData (bytes)) << name;
    return bytes;
}

/** A string holding the bytes as they are, as a stream or an XML attribute
    hands them on. Copied into room made first: the framework's own
    constructor sizes its copy by the characters it decodes, so it would write
    past that copy at a hidden zero character.
*/
juce::String uncheckedString (juce::MemoryBlock bytes)
{
    bytes.append ("", 1);
    juce::String text;
    text.preallocateBytes (bytes.getSize());
    std::memcpy (const_cast<char*> (text.getCharPointer().getAddress()), bytes.getData(), bytes.getSize());
    return text;
}

//==============================================================================
TEST (OutsideText, AcceptsOnlyWellFormedUtf8)
{
    struct Case
    {
        const char* bytes;
        bool valid;
    };

    const Case cases[] = {
        { "", true },
        { "plain <XML/>", true },
        { "\xc3\xa9t\xc3\xa9", true }, // two-byte forms
        { "\xe2\x82\xac", true },      // three bytes
        { "\xf0\x9f\x8e\xb5", true },  // four bytes
        { "\xf4\x8f\xbf\xbf", true },  // U+10FFFF
        { "\xcd", false },             // a lead byte at the end
        { "<C\xcd", false },
        { "\xe3\x2e\x41", false },         // a lead byte without its continuations
        { "\x80", false },                 // a stray continuation byte
        { "\xc0\x80", false },             // overlong
        { "\xe0\x80\xaf", false },         // overlong
        { "\xed\xa0\x80", false },         // a surrogate
        { "\xf4\x90\x80\x80", false },     // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false }, // five bytes
        { "\xff", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << juce::String::toHexString (c.bytes, (int) std::strlen (c.bytes));
}

TEST (OutsideText, ParsesValidTextAndRefusesTheRest)
{
    EXPECT_NE (parseOutsideXml ("<A b=\"\xc3\xa9\"/>"), nullptr);
    EXPECT_EQ (parseOutsideXml (uncheckedString (juce::MemoryBlock ("<A b=\"\xc3\"/>", 10))), nullptr);
    EXPECT_EQ (parseOutsideXml ("not xml"), nullptr);

    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("CHAIN"), binary);
    ASSERT_NE (parseOutsideXmlBinary (binary.getData(), (int) binary.getSize()), nullptr);
    EXPECT_TRUE (parseOutsideXmlBinary (binary.getData(), (int) binary.getSize())->hasTagName ("CHAIN"));
    EXPECT_EQ (parseOutsideXmlBinary (binary.getData(), 8), nullptr);
    EXPECT_EQ (parseOutsideXmlBinary (nullptr, 0), nullptr);
}

TEST (OutsideText, SeesEveryByteOfAStringThatHidesAZeroCharacter)
{
    // C0 80 and C0 C0 decode to a zero character: the framework's byte count
    // stops there, its parser and decoders read on (here to a ";" that sends
    // the parser past the end of the text).
    for (auto* bytes : { "<A>&&\"\xc0\xc0\xc0 x;y</A>", "<A b=\"\xc0\x80\"/>" })
    {
        const auto text = uncheckedString (juce::MemoryBlock (bytes, std::strlen (bytes)));
        EXPECT_EQ (countRawBytes (text), std::strlen (bytes));
        EXPECT_FALSE (isValidUtf8 (text));
        EXPECT_EQ (parseOutsideXml (text), nullptr);
    }

    EXPECT_FALSE (decodeMemoryBlockText (uncheckedString (juce::MemoryBlock ("3.\xc0\x80QUJD", 8))).has_value());
}

TEST (OutsideText, RefusesWhatTheFrameworksParserCannotEnd)
{
    // The framework's parser never returns from the first two processing
    // instructions. A test that returns at all (within the test's time-out)
    // is part of the check.
    struct Case
    {
        const char* text;
        bool parsed;
    };

    const Case cases[] = {
        { "<a><?x?>text</a>", false },
        { "<?xml version=\"1.0\"?><A><B/>\n<?pi data?>e=\"0\"</A>", false },
        { "<a><?x?></a>", false },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<A b=\"&lt;?\">&lt;?x?&gt;</A>", true },
        { "<?xml version=\"1.0\"?><?other?><A/>", true },
        // The framework's parser steps over the end of the text after these.
        { "<A>&#xCC2;&#xCC2", false },
        { "<A b=\"&#x", false },
        { "<A>&#x41;&#65;</A>", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parseOutsideXml (c.text) != nullptr, c.parsed) << c.text;

        juce::MemoryBlock binary;
        binary.append ("VC2!", 4);
        const auto length = (juce::uint32) std::strlen (c.text) + 1;
        binary.append (&length, 4);
        binary.append (c.text, length);
        EXPECT_EQ (parseOutsideXmlBinary (binary.getData(), (int) binary.getSize()) != nullptr, c.parsed) << c.text;

        test::TempFolder data;
        const auto file = data.folder.getChildFile ("plugins.xml");
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (parseOutsideXmlFile (file) != nullptr, c.parsed) << c.text;
    }
}

TEST (OutsideText, WritersDropTextBesideElementsAndKeepTheRest)
{
    // The framework's single-line writer dereferences a null pointer on the
    // first two; the writers must get through every one and write what reads back.
    struct Case
    {
        const char* text;
        const char* written;
    };

    const Case cases[] = {
        { "<CHAINS>x<CHAIN><SLOT/></CHAIN></CHAINS>", "<CHAINS><CHAIN><SLOT/></CHAIN></CHAINS>" },
        { "<A><B>y<C><D/></C>z</B></A>", "<A><B><C><D/></C></B></A>" },
        { "<A>x<B/>y</A>", "<A><B/></A>" },
        { "<A><B>text alone</B><C d=\"1\"/></A>", "<A><B>text alone</B><C d=\"1\"/></A>" },
    };

    for (const auto& c : cases)
    {
        const auto xml = parseOutsideXml (c.text);
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_EQ (writeXmlText (*xml), c.written) << c.text;

        juce::MemoryBlock binary;
        writeXmlBinary (*xml, binary);
        const auto back = parseOutsideXmlBinary (binary.getData(), (int) binary.getSize());
        ASSERT_NE (back, nullptr) << c.text;
        EXPECT_FALSE (hasMixedContent (*back)) << c.text;

        test::TempFolder data;
        const auto file = data.folder.getChildFile ("written.xml");
        ASSERT_TRUE (writeXmlFile (*xml, file));
        EXPECT_NE (parseOutsideXmlFile (file), nullptr) << c.text;
    }
}

//==============================================================================
TEST (OutsideTextRegressions, ChainStatesThatAreNotUtf8LeaveTheChainAsItWas)
{
    for (auto* name : { "chain-state-invalid-utf8.bin", "chain-state-slot-state-invalid-utf8.bin" })
    {
        const auto state = regression (name);
        ChainInstance chain (nullptr);
        chain.name = "Kept";
        chain.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (chain.slots.empty()) << name;
        EXPECT_EQ (chain.name, "Kept") << name;
    }
}

TEST (OutsideTextRegressions, AMemoryBlockTextThatIsNotUtf8IsRefused)
{
    EXPECT_FALSE (decodeMemoryBlockText (uncheckedString (regression ("memory-block-text-invalid-utf8.txt"))).has_value());

    // Characters of several bytes are skipped, as the framework's decoder skips them.
    juce::MemoryBlock bytes ("abc", 3);
    const auto text = bytes.toBase64Encoding();
    const auto withWideCharacters = text.substring (0, 2) + juce::String::fromUTF8 ("\xe2\x82\xac\xc3\xa9") + text.substring (2);
    ASSERT_TRUE (decodeMemoryBlockText (withWideCharacters).has_value());
    EXPECT_EQ (*decodeMemoryBlockText (withWideCharacters), bytes);
}

TEST (OutsideTextRegressions, ADifferenceStateWithTextInAChainIsReadWithoutTheSingleLineWriter)
{
    const auto state = regression ("difference-state-mixed-content.bin");
    ChainInstance a (nullptr), b (nullptr);
    DifferenceInstance difference (&a, &b);
    difference.setStateInformation (state.getData(), (int) state.getSize());

    // The chain names a plug-in that cannot start (no format manager): it stays empty.
    EXPECT_TRUE (a.slots.empty());
    EXPECT_TRUE (b.slots.empty());
}

TEST (OutsideTextRegressions, APluginListThatIsNotUtf8IsReadAsEmpty)
{
    // The first of these once kept the parser busy for good: this test returning
    // at all (within the test's time-out) is the check.
    for (auto* name : { "plugins-xml-parser-runaway.xml", "plugins-xml-overread.xml" })
    {
        test::TempFolder data;
        const auto folder = data.folder.getChildFile ("Vesperine");
        folder.createDirectory();
        const auto bytes = regression (name);
        ASSERT_TRUE (folder.getChildFile ("plugins.xml").replaceWithData (bytes.getData(), bytes.getSize()));

        const PluginCatalogue catalogue (folder, [] (juce::AudioPluginFormat&) { return juce::FileSearchPath(); });
        EXPECT_TRUE (catalogue.knownList.getTypes().isEmpty()) << name;
        EXPECT_TRUE (catalogue.knownList.getBlacklistedFiles().isEmpty()) << name;
    }
}

} // namespace
} // namespace vesperine
