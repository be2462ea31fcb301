#include "ui/panels/PluginBrowser.h"

// The browser's groups: which category a plug-in falls into, the order of the
// category groups, and the one order of the rows in either grouping.

namespace vesperine
{

namespace
{
struct Keyword
{
    const char* key;
    const char* category;
};

/** Tested in order against the words of a plug-in's own category field,
    with "starts with".
*/
const Keyword categoryKeys[] = {
    { "eq", "EQ" },
    { "filter", "Filter" },
    { "dynamics", "Dynamics" },
    { "distortion", "Distortion" },
    { "reverb", "Reverb" },
    { "delay", "Delay" },
    { "modulation", "Modulation" },
    { "pitch", "Pitch" },
    { "spatial", "Stereo & spatial" },
    { "surround", "Stereo & spatial" },
    { "mastering", "Mastering" },
    { "restoration", "Restoration" },
    { "analyzer", "Analysis" },
    { "tools", "Tools" },
    { "generator", "Generators" },
    { "instrument", "Instruments" },
    { "synth", "Instruments" },
};

/** Tested in order against " name descriptive-name " (lower case), with
    "contains"; the spaces added around the names let " eq" find a word
    that begins with "eq" and "verb " a word that ends with "verb". The
    first keyword found wins, wherever it stands, so the order matters:
    "Stereo Delay" is a delay and "Gain Meter" a meter.
*/
const Keyword nameKeywords[] = {
    { "reverb", "Reverb" },
    { "verb ", "Reverb" },
    { "delay", "Delay" },
    { "echo", "Delay" },
    { "compress", "Dynamics" },
    { "limit", "Dynamics" },
    { "gate", "Dynamics" },
    { "expander", "Dynamics" },
    { "de-ess", "Dynamics" },
    { "deess", "Dynamics" },
    { "transient", "Dynamics" },
    { "dynamic", "Dynamics" },
    { " eq", "EQ" },
    { "equaliz", "EQ" },
    { "equalis", "EQ" },
    { "filter", "Filter" },
    { "saturat", "Distortion" },
    { "distort", "Distortion" },
    { "overdrive", "Distortion" },
    { "fuzz", "Distortion" },
    { "clipper", "Distortion" },
    { "crush", "Distortion" },
    { "tube", "Distortion" },
    { "drive", "Distortion" },
    { "chorus", "Modulation" },
    { "flang", "Modulation" },
    { "phaser", "Modulation" },
    { "tremolo", "Modulation" },
    { "vibrato", "Modulation" },
    { "rotary", "Modulation" },
    { "pitch", "Pitch" },
    { "tune", "Pitch" },
    { "harmoniz", "Pitch" },
    { "stereo", "Stereo & spatial" },
    { "imager", "Stereo & spatial" },
    { "width", "Stereo & spatial" },
    { "panner", "Stereo & spatial" },
    { "meter", "Analysis" },
    { "analy", "Analysis" },
    { "scope", "Analysis" },
    { "spectr", "Analysis" },
    { "inspect", "Analysis" },
    { "loudness", "Analysis" },
    { "denois", "Restoration" },
    { "de-nois", "Restoration" },
    { "declick", "Restoration" },
    { "restor", "Restoration" },
    { "master", "Mastering" },
    { "gain", "Tools" },
    { "utility", "Tools" },
    { "trim", "Tools" },
};

static_assert (std::size (categoryKeys) == 17 && std::size (nameKeywords) == 51);

const char* const unknownMaker = "Unknown maker";

/** Compares code point by code point, each upper-cased; a shorter prefix
    comes first. Negative, 0 or positive.
*/
int compareIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        const auto c = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());
        const auto d = juce::CharacterFunctions::toUpperCase (q.getAndAdvance());

        if (c != d)
            return c < d ? -1 : 1;

        if (c == 0)
            return 0;
    }
}

/** The pieces of a text between "|" characters, each trimmed; none for an
    empty text, an empty piece for two "|" in a row.
*/
juce::StringArray categoryTokens (const juce::String& field)
{
    juce::StringArray tokens;

    if (field.isEmpty())
        return tokens;

    int start = 0;

    for (;;)
    {
        const auto bar = field.indexOfChar (start, '|');
        tokens.add (field.substring (start, bar < 0 ? field.length() : bar).trim());

        if (bar < 0)
            return tokens;

        start = bar + 1;
    }
}
} // namespace

const juce::StringArray& PluginBrowser::categoryNames()
{
    static const juce::StringArray names { "EQ", "Filter", "Dynamics", "Distortion",
                                           "Reverb", "Delay", "Modulation", "Pitch",
                                           "Stereo & spatial", "Mastering", "Restoration", "Analysis",
                                           "Tools", "Generators", "Other", "Instruments" };
    return names;
}

juce::String PluginBrowser::categoryOf (const juce::PluginDescription& description)
{
    if (description.isInstrument)
        return "Instruments";

    for (const auto& token : categoryTokens (description.category.toLowerCase()))
        for (const auto& keyword : categoryKeys)
            if (token.startsWith (keyword.key))
                return keyword.category;

    const auto names = " " + description.name.toLowerCase() + " " + description.descriptiveName.toLowerCase() + " ";

    for (const auto& keyword : nameKeywords)
        if (names.contains (keyword.key))
            return keyword.category;

    return "Other";
}

int PluginBrowser::categoryRank (const juce::String& groupName)
{
    const auto& names = categoryNames();

    for (int i = 0; i < names.size(); ++i)
        if (names[i] == groupName)
            return i;

    return names.size();
}

juce::String PluginBrowser::groupNameOf (const juce::PluginDescription& description)
{
    if (! byMaker)
        return categoryOf (description);

    return description.manufacturerName.isEmpty() ? juce::String (unknownMaker) : description.manufacturerName;
}

bool PluginBrowser::sortsBefore (const GroupedPlugin& a, const GroupedPlugin& b)
{
    const auto& groupA = a.first;
    const auto& groupB = b.first;

    if (groupA != groupB)
    {
        if (! byMaker)
            return categoryRank (groupA) < categoryRank (groupB);

        const auto unknownA = groupA == unknownMaker;
        const auto unknownB = groupB == unknownMaker;

        if (unknownA != unknownB)
            return unknownB;

        // Makers whose names differ only in letter case stay apart: ignoring
        // case first, then exactly, so the order is strict and each heading
        // appears once.
        if (const auto byName = compareIgnoringCase (groupA, groupB); byName != 0)
            return byName < 0;

        return groupA.compare (groupB) < 0;
    }

    if (const auto byName = compareIgnoringCase (a.second.name, b.second.name); byName != 0)
        return byName < 0;

    return a.second.pluginFormatName.compare (b.second.pluginFormatName) < 0;
}

} // namespace vesperine
