#include "processor/VesperineProcessor.h"

#include "engine/record/SafeValues.h"
#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// The saved state: the parameter tree ("VESPERINE") with the editor's and the
// bench's settings as attributes, the stored curves ("CURVES") and the chains
// ("CHAINS"), in the framework's binary XML form. The chains of a restored
// state are rebuilt by the next timer tick, so that no plug-in is created in
// the host's state call.

namespace vesperine
{

namespace
{
constexpr int curveArrayBytes = StoredCurve::numPoints * (int) sizeof (float);
constexpr int curveFlagBytes = StoredCurve::numPoints;
constexpr juce::uint32 defaultCurveColour = 0xff3987e5;

/** The attributes that live in members, not in the parameter tree. */
const char* const memberAttributes[] = { "sweepParam", "sweepParamName", "sweepSteps", "programFile", "showEqFit",
                                         "hammersteinOrders", "hammersteinLevel", "readoutsLive",
                                         "readoutsBench", "readoutsSignal" };

/** A number attribute, its default where it is absent or not a finite number, then clamped. */
double readClampedDouble (const juce::XmlElement& element, const char* name, double fallback, double low, double high)
{
    return finiteIn (parseFiniteNumber (element.getStringAttribute (name)).value_or (fallback), low, high, fallback);
}

juce::String colourText (juce::Colour colour)
{
    return juce::String::toHexString ((juce::int64) colour.getARGB());
}

/** The hexadecimal ARGB text of a curve, its default where it is absent or not hexadecimal. */
juce::Colour readCurveColour (const juce::XmlElement& element)
{
    const auto argb = parseArgbText (element.getStringAttribute ("colour")).value_or (defaultCurveColour);

    // The one curve colour that was retired from the palette maps to its successor.
    return juce::Colour (argb == 0xffecc75a ? 0xffa395ff : argb);
}

/** The block a memory-block text holds, only when it declares exactly `bytes`
    bytes and decodes to them. The count is checked before anything is decoded,
    so that a damaged count never makes a block of its size.
*/
std::optional<juce::MemoryBlock> decodeExactly (const juce::String& text, int bytes)
{
    if (text.upToFirstOccurrenceOf (".", false, false) != juce::String (bytes) || ! text.containsChar ('.'))
        return {};

    auto block = decodeMemoryBlockText (text);

    if (! block.has_value() || (int) block->getSize() != bytes)
        return {};

    return block;
}

void writeFloats (juce::XmlElement& element, const char* name, const std::array<float, StoredCurve::numPoints>& values)
{
    juce::MemoryOutputStream stream;

    for (auto v : values)
        stream.writeFloat (v); // little-endian

    element.setAttribute (name, stream.getMemoryBlock().toBase64Encoding());
}

void readFloats (const juce::XmlElement& element, const char* name, std::array<float, StoredCurve::numPoints>& values)
{
    if (const auto block = decodeExactly (element.getStringAttribute (name), curveArrayBytes))
    {
        juce::MemoryInputStream stream (*block, false);

        for (auto& v : values)
            v = stream.readFloat();
    }
}

std::unique_ptr<juce::XmlElement> createCurveXml (const StoredCurve& curve)
{
    auto element = std::make_unique<juce::XmlElement> ("CURVE");
    element->setAttribute ("name", curve.name);
    element->setAttribute ("colour", colourText (curve.colour));
    element->setAttribute ("visible", curve.visible ? 1 : 0);
    element->setAttribute ("opacity", (double) curve.opacity);
    writeFloats (*element, "magnitude", curve.magnitudeDb);
    writeFloats (*element, "phase", curve.phaseDeg);
    element->setAttribute ("valid", juce::MemoryBlock (curve.pointValid.data(), curve.pointValid.size()).toBase64Encoding());
    return element;
}

StoredCurve readCurve (const juce::XmlElement& element)
{
    StoredCurve curve;
    curve.name = withoutControlCharacters (element.getStringAttribute ("name"));
    curve.colour = readCurveColour (element);
    curve.visible = element.getBoolAttribute ("visible", true);
    curve.opacity = (float) readClampedDouble (element, "opacity", 1.0, 0.1, 1.0);
    readFloats (element, "magnitude", curve.magnitudeDb);
    readFloats (element, "phase", curve.phaseDeg);

    if (const auto flags = decodeExactly (element.getStringAttribute ("valid"), curveFlagBytes))
        std::memcpy (curve.pointValid.data(), flags->getData(), (size_t) curveFlagBytes);

    // A point holding a number that is not finite is an invalid point: left
    // out of the views and the exports, and saved again as zeros.
    for (size_t i = 0; i < curve.pointValid.size(); ++i)
    {
        if (! (std::isfinite (curve.magnitudeDb[i]) && std::isfinite (curve.phaseDeg[i])))
        {
            curve.pointValid[i] = 0;
            curve.magnitudeDb[i] = 0.0f;
            curve.phaseDeg[i] = 0.0f;
        }
    }

    return curve;
}

/** Holds every parameter value of a restored tree to its parameter before
    the tree takes it: a value that is not a finite number (the framework
    would read "nan" as NaN and "abc" as 0) takes the parameter's default, one
    outside the parameter's range is clamped to it. So a damaged state never
    puts a number on the audio path that the parameter could not hold.
*/
void checkParameterValues (juce::XmlElement& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* child : tree.getChildIterator())
    {
        // The framework matches a parameter's entry by its "id" alone, whatever the tag.
        auto* parameter = parameters.getParameter (child->getStringAttribute ("id"));

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto fallback = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        child->setAttribute ("value", readClampedDouble (*child, "value", fallback, range.start, range.end));
    }
}

/** The older single-plug-in form as a "CHAINS" element of one chain. */
std::unique_ptr<juce::XmlElement> migrateHosted (const juce::XmlElement& hosted)
{
    auto chainsElement = std::make_unique<juce::XmlElement> ("CHAINS");
    auto* slot = chainsElement->createNewChildElement ("CHAIN")->createNewChildElement ("SLOT");
    slot->setAttribute ("state", hosted.getStringAttribute ("state"));

    if (auto* plugin = hosted.getChildByName ("PLUGIN"))
        slot->addChildElement (withoutMixedContent (*plugin).release());

    return chainsElement;
}

/** Off the message thread, waits until the message thread is between
    messages, which is where the settings, the curves, the chain list and
    the chains' names change; the chains' own saves then take no message
    lock of their own. (A juce::Thread asked to stop gives up waiting.)
*/
class MessageThreadPause
{
public:
    MessageThreadPause()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            if (! mm->currentThreadHasLockedMessageManager())
                lock.emplace (juce::Thread::getCurrentThread());
    }

    /** True on the message thread, or while it is paused for this one. */
    bool holdsMessageThread() const { return ! lock.has_value() || lock->lockWasGained(); }

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace

//==============================================================================
void VesperineProcessor::readIntListAttribute (const juce::XmlElement& element, const juce::String& attribute,
                                               std::vector<int>& list)
{
    if (! element.hasAttribute (attribute))
        return;

    std::vector<int> taken;
    const auto text = element.getStringAttribute (attribute);

    if (text.isNotEmpty())
    {
        for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
        {
            if (piece.isEmpty())
                continue;

            // The leading decimal integer, saturated so that a long run of digits stays out of range.
            auto p = piece.getCharPointer();

            while (p.isWhitespace())
                ++p;

            auto negative = false;

            if (*p == '-' || *p == '+')
                negative = (p.getAndAdvance() == '-');

            juce::int64 value = 0;

            while (p.isDigit() && value < 1000)
                value = value * 10 + (p.getAndAdvance() - '0');

            if (negative)
                value = -value;

            if (value < 0 || value > 29 || std::find (taken.begin(), taken.end(), (int) value) != taken.end())
                continue;

            taken.push_back ((int) value);
        }
    }

    list = std::move (taken);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VesperineProcessor::createChainsXml()
{
    const juce::ScopedLock listGuard (chainListLock);

    auto element = std::make_unique<juce::XmlElement> ("CHAINS");
    element->setAttribute ("played", playedChain);
    element->setAttribute ("against", againstChain);
    element->setAttribute ("mode", (int) chainMode);

    for (size_t i = 0; i < chains.size(); ++i)
    {
        // The hosted plug-ins' own state calls run here, outside chainLock, so
        // the audio thread keeps playing while the host saves.
        auto chainElement = chains[i]->createXml();
        chainElement->setAttribute ("colour", colourText (i < chainColours.size() ? chainColours[i] : chainPaletteColour ((int) i)));
        element->addChildElement (chainElement.release());
    }

    return element;
}

void VesperineProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The settings, the curves and the chain list are the message thread's:
    // a save from another thread reads them while that thread is paused. A
    // restore handed to the message thread and not yet applied is applied
    // first, so the save writes what the host gave last.
    const MessageThreadPause pause;

    if (pause.holdsMessageThread())
        runHandedOverJobs();

    const auto tree = parameters.copyState();

    if (! tree.isValid())
        return;

    auto xml = tree.createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute ("editorW", editorSettings.editorWidth);
    xml->setAttribute ("editorH", editorSettings.editorHeight);
    xml->setAttribute ("sweepParam", editorSettings.sweepParameter);
    xml->setAttribute ("sweepParamName", editorSettings.sweepParameterName);
    xml->setAttribute ("sweepSteps", editorSettings.sweepSteps);
    xml->setAttribute ("programFile", programFile);
    xml->setAttribute ("showEqFit", editorSettings.showEqFit ? 1 : 0);
    xml->setAttribute ("hammersteinOrders", editorSettings.hammersteinOrders);
    xml->setAttribute ("hammersteinLevel", (double) editorSettings.hammersteinLevel);
    xml->setAttribute ("readoutsLive", joinIntList (editorSettings.readoutsLive.begin(), editorSettings.readoutsLive.end()));
    xml->setAttribute ("readoutsBench", joinIntList (editorSettings.readoutsBench.begin(), editorSettings.readoutsBench.end()));
    xml->setAttribute ("readoutsSignal", joinIntList (editorSettings.readoutsSignal.begin(), editorSettings.readoutsSignal.end()));

    auto* curves = xml->createNewChildElement ("CURVES");

    for (const auto& curve : storedCurves)
        curves->addChildElement (createCurveXml (curve).release());

    // A restore the timer has not applied yet is written back as it came, so a
    // save in between loses nothing.
    std::unique_ptr<juce::XmlElement> chainsElement;

    {
        const juce::ScopedLock guard (chainLock);

        if (pendingChains != nullptr)
            chainsElement = std::make_unique<juce::XmlElement> (*pendingChains);
    }

    if (chainsElement == nullptr)
        chainsElement = createChainsXml();

    xml->addChildElement (chainsElement.release());
    writeXmlBinary (*xml, destination);
}

void VesperineProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The session watch leaves the state alone from here until the restore has
    // been applied, wherever and whenever that runs.
    ++stateRestoresRunning;

    // A host hands back whatever bytes it kept: they are checked before the parser sees them.
    std::shared_ptr<juce::XmlElement> xml = parseOutsideXmlBinary (data, sizeInBytes);

    // What the state restores is the message thread's. A restore from another
    // thread leaves the parsed state to the message thread and returns without
    // waiting for it: the host's message thread may be waiting for this one.
    callOnMessageThread ([this, xml] {
        const StateRestoreMark restoring (*this);
        --stateRestoresRunning;
        applyState (xml.get());
    });
}

void VesperineProcessor::applyState (juce::XmlElement* xml)
{
    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
    {
        editorSettings.editorWidth = xml->getIntAttribute ("editorW", 0);
        editorSettings.editorHeight = xml->getIntAttribute ("editorH", 0);
        editorSettings.sweepParameter = xml->getIntAttribute ("sweepParam", -1);
        editorSettings.sweepParameterName = xml->getStringAttribute ("sweepParamName");
        editorSettings.sweepSteps = juce::jlimit (2, 17, xml->getIntAttribute ("sweepSteps", 9));

        const auto path = xml->getStringAttribute ("programFile");
        programFile = path.isEmpty() ? juce::String()
                                     : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();

        editorSettings.showEqFit = xml->getBoolAttribute ("showEqFit", true);
        editorSettings.hammersteinOrders = juce::jlimit (2, 7, xml->getIntAttribute ("hammersteinOrders", 6));
        editorSettings.hammersteinLevel = (float) readClampedDouble (*xml, "hammersteinLevel", 0.0, -24.0, 0.0);
        readIntListAttribute (*xml, "readoutsLive", editorSettings.readoutsLive);
        readIntListAttribute (*xml, "readoutsBench", editorSettings.readoutsBench);
        readIntListAttribute (*xml, "readoutsSignal", editorSettings.readoutsSignal);

        for (auto* name : memberAttributes)
            xml->removeAttribute (name);

        storedCurves.clear();

        if (auto* curves = xml->getChildByName ("CURVES"))
        {
            for (auto* curve : curves->getChildIterator())
                storedCurves.push_back (readCurve (*curve));

            xml->removeChildElement (curves, true);
        }

        checkParameterValues (*xml, parameters);

        {
            const juce::ScopedLock guard (chainLock);

            if (auto* chainsElement = xml->getChildByName ("CHAINS"))
            {
                // Kept in a form that a save before the timer can write back.
                pendingChains = withoutMixedContent (*chainsElement);
                xml->removeChildElement (chainsElement, true);
            }
            else if (auto* hosted = xml->getChildByName ("HOSTED"))
            {
                pendingChains = migrateHosted (*hosted);
                xml->removeChildElement (hosted, true);
            }

            parameters.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }

    updateLinkMembership();
    triggerAsyncUpdate();
}

} // namespace vesperine
