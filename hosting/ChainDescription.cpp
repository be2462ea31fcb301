#include "hosting/ChainDescription.h"

#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/HostedLayout.h"
#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"

#include <optional>

namespace vesperine
{

namespace
{

/** What a save from any thread holds while it reads the slots and asks the
    hosted plug-ins for their states.

    The list lock keeps the slot list still. Off the message thread the message
    manager's lock is taken first: hosted VST3 plug-ins take it inside their own
    state calls, and a save holding the list lock while waiting for it would
    deadlock against a message thread that waits for the list lock to change
    the slots. Taking it first also keeps the message thread's renames and
    bypass changes out of the save. A juce::Thread that is asked to stop gives
    up waiting for the message thread and saves under the list lock alone.
*/
class SaveGuard
{
public:
    explicit SaveGuard (const juce::CriticalSection& listLock)
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            if (! mm->currentThreadHasLockedMessageManager())
                messageLock.emplace (juce::Thread::getCurrentThread());

        listLock.enter();
        heldLock = &listLock;
    }

    ~SaveGuard() { heldLock->exit(); }

private:
    std::optional<juce::MessageManagerLock> messageLock;
    const juce::CriticalSection* heldLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SaveGuard)
};

bool defaultAutoName (const juce::String& name)
{
    if (! name.matchesWildcard ("Chain *", false))
        return false;

    return name.fromFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789");
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> ChainInstance::createXml() const
{
    const SaveGuard guard (listLock);

    auto element = std::make_unique<juce::XmlElement> ("CHAIN");
    element->setAttribute ("name", name);
    element->setAttribute ("autoName", autoName ? 1 : 0);

    for (auto& slot : slots)
    {
        auto* slotElement = element->createNewChildElement ("SLOT");
        slotElement->setAttribute ("bypass", slot->bypassed.load() ? 1 : 0);
        slotElement->addChildElement (describeForBench (*slot->instance).createXml().release());

        juce::MemoryBlock state;
        slot->instance->getStateInformation (state);
        slotElement->setAttribute ("state", state.toBase64Encoding());
    }

    return element;
}

bool ChainInstance::restoreFromXml (const juce::XmlElement& element, double newSampleRate, int newBlockSize,
                                    juce::String& error)
{
    std::vector<std::unique_ptr<ChainSlot>> oldSlots;
    double rate = 0.0;
    int block = 0;

    {
        // A host may prepare the chain from its own thread meanwhile: the rate
        // and block size change under `lock` alone, and are read back under it.
        const juce::ScopedLock listGuard (listLock);
        const juce::ScopedLock processGuard (lock);
        oldSlots.swap (slots);
        rate = sampleRate = newSampleRate;
        block = blockSize = hostedBlockSize (newBlockSize);
    }

    // The forwarded parameters must let go of the old plug-ins before they die.
    rebuildParameters();
    updateLatency();
    oldSlots.clear();

    {
        // A save on another thread may be reading them.
        const juce::ScopedLock listGuard (listLock);

        if (element.hasAttribute ("name"))
            name = element.getStringAttribute ("name");

        autoName = element.getBoolAttribute ("autoName", defaultAutoName (name));
    }

    auto allStarted = true;

    for (auto* slotElement : element.getChildWithTagNameIterator ("SLOT"))
    {
        juce::PluginDescription description;
        const auto* pluginElement = slotElement->getChildByName ("PLUGIN");
        const auto described = pluginElement != nullptr && description.loadFromXml (*pluginElement);
        const auto state = decodeMemoryBlockText (slotElement->getStringAttribute ("state"));

        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String creationError;

        if (! state.has_value())
            creationError = "its saved settings are damaged.";
        else if (described && formatManager != nullptr)
            instance = formatManager->createPluginInstance (description, rate, block, creationError);

        if (instance == nullptr)
        {
            allStarted = false;
            error = (description.name.isNotEmpty() ? description.name : juce::String ("A plugin")) + " didn't start"
                  + (creationError.isNotEmpty() ? ": " + creationError : juce::String ("."));
            continue;
        }

        configureHostedLayout (*instance);

        if (! state->isEmpty())
            instance->setStateInformation (state->getData(), (int) state->getSize());

        addSlot (std::move (instance), {});
        slots.back()->bypassed = slotElement->getBoolAttribute ("bypass", false);
        updateLatency();
    }

    return allStarted;
}

void ChainInstance::getStateInformation (juce::MemoryBlock& destination)
{
    writeXmlBinary (*createXml(), destination);
}

void ChainInstance::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto element = parseOutsideXmlBinary (data, sizeInBytes))
        applyStateXml (*element);
}

void ChainInstance::applyStateXml (const juce::XmlElement& element)
{
    if (! element.hasTagName ("CHAIN"))
        return;

    juce::Array<const juce::XmlElement*> slotElements;

    for (auto* slotElement : element.getChildWithTagNameIterator ("SLOT"))
        slotElements.add (slotElement);

    auto samePlugins = slotElements.size() == (int) slots.size();

    for (int i = 0; samePlugins && i < slotElements.size(); ++i)
    {
        juce::PluginDescription description;
        const auto* pluginElement = slotElements[i]->getChildByName ("PLUGIN");
        samePlugins = pluginElement != nullptr && description.loadFromXml (*pluginElement)
                   && description.isDuplicateOf (describeForBench (*slots[(size_t) i]->instance));
    }

    if (! samePlugins)
    {
        const auto [rate, block] = preparedRateAndBlock();
        juce::String ignoredError;
        restoreFromXml (element, rate, block, ignoredError);
        return;
    }

    for (int i = 0; i < slotElements.size(); ++i)
    {
        auto& slot = *slots[(size_t) i];

        // A damaged state text leaves that plug-in's settings as they are.
        if (const auto state = decodeMemoryBlockText (slotElements[i]->getStringAttribute ("state")); state && ! state->isEmpty())
            slot.instance->setStateInformation (state->getData(), (int) state->getSize());

        slot.bypassed = slotElements[i]->getBoolAttribute ("bypass", false);
    }

    updateLatency();
}

//==============================================================================
namespace
{

std::unique_ptr<ChainInstance> buildChain (const juce::XmlElement& element, juce::AudioPluginFormatManager* formatManager,
                                           double sampleRate, int blockSize, juce::String& error)
{
    auto chain = std::make_unique<ChainInstance> (formatManager);

    if (! chain->restoreFromXml (element, sampleRate, blockSize, error))
        return {};

    return chain;
}

} // namespace

std::unique_ptr<Rig> buildRigFromDescription (const juce::MemoryBlock& description,
                                              juce::AudioPluginFormatManager* formatManager,
                                              double sampleRate,
                                              int blockSize,
                                              juce::String& error)
{
    const auto element = parseOutsideXmlBinary (description.getData(),
                                                (int) juce::jmin (description.getSize(), (size_t) std::numeric_limits<int>::max()));

    if (element == nullptr)
    {
        error = "The chain's description didn't arrive whole.";
        return {};
    }

    std::unique_ptr<Rig> rig;

    if (element->hasTagName ("CHAIN"))
    {
        rig = buildChain (*element, formatManager, sampleRate, blockSize, error);
    }
    else if (element->hasTagName ("DIFFERENCE"))
    {
        std::unique_ptr<ChainInstance> chains[2];
        auto places = 0;

        for (auto* chainElement : element->getChildWithTagNameIterator ("CHAIN"))
        {
            chains[places] = buildChain (*chainElement, formatManager, sampleRate, blockSize, error);

            if (++places == 2)
                break;
        }

        if (chains[0] != nullptr && chains[1] != nullptr)
        {
            auto difference = std::make_unique<DifferenceInstance> (std::move (chains[0]), std::move (chains[1]));

            if (element->hasAttribute ("name"))
                difference->name = element->getStringAttribute ("name");

            rig = std::move (difference);
        }
    }

    if (rig != nullptr)
    {
        rig->setRateAndBufferSizeDetails (sampleRate, hostedBlockSize (blockSize));
        rig->prepareToPlay (sampleRate, hostedBlockSize (blockSize));
    }
    else if (error.isEmpty())
        error = "The chain's description wasn't one Vesperine knows.";

    return rig;
}

} // namespace vesperine
