#include "hosting/vst2/Vst2Format.h"

#include "hosting/HostedLayout.h"
#include "hosting/vst2/Vst2Instance.h"
#include "hosting/vst2/Vst2Module.h"
#include "platform/Vst2SearchFolders.h"

namespace vesperine
{

using namespace vst2;

bool Vst2Format::fileMightContainThisPluginType (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile() || ! file.hasFileExtension ("so"))
        return false;

    // A library inside a VST3 bundle belongs to the VST3 format, at any depth.
    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        if (folder.getFileExtension().equalsIgnoreCase (".vst3"))
            return false;

        if (folder.isRoot() || folder == folder.getParentDirectory())
            return true;
    }
}

juce::String Vst2Format::getNameOfPluginFromIdentifier (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}

bool Vst2Format::pluginNeedsRescanning (const juce::PluginDescription& description)
{
    const auto file = juce::File::createFileWithoutCheckingPath (description.fileOrIdentifier);
    const auto modified = file.exists() ? file.getLastModificationTime() : juce::Time();
    return modified != description.lastFileModTime;
}

bool Vst2Format::doesPluginStillExist (const juce::PluginDescription& description)
{
    return juce::File::isAbsolutePath (description.fileOrIdentifier)
        && juce::File (description.fileOrIdentifier).existsAsFile();
}

juce::StringArray Vst2Format::searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool)
{
    juce::StringArray results;

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        // Every file, so that the extension is compared ignoring case as the check does.
        // Links are followed, but never back into a folder already being walked: a
        // link to a parent would otherwise repeat every plug-in below it, and two
        // such links make the walk branch at every level.
        for (const auto& entry : juce::RangedDirectoryIterator (folders[i], recursive, "*",
                                                                juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            const auto path = entry.getFile().getFullPathName();

            if (fileMightContainThisPluginType (path))
                results.add (path);
        }
    }

    return results;
}

juce::FileSearchPath Vst2Format::getDefaultLocationsToSearch()
{
    return platform::getVst2SearchFolders();
}

void Vst2Format::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path)
{
    if (! fileMightContainThisPluginType (path))
        return;

    const juce::File library (path);
    juce::String error;
    auto module = loadModule (library, error);

    if (module == nullptr)
        return;

    auto* effect = openEffect (*module, 0, error);

    if (effect == nullptr)
        return;

    bool faulted = false;
    const auto category = dispatchGuarded (effect, effGetPlugCategory, nullptr, faulted);

    if (category != kPlugCategShell)
    {
        auto description = describeEffect (effect, library, 0, {}, faulted);
        closeEffectGuarded (effect, faulted);

        if (faulted)
            module->keepLoadedForGood();
        else
            results.add (description.release());

        return;
    }

    std::vector<std::pair<std::int32_t, juce::String>> entries;

    for (int i = 0; i < 4096 && ! faulted; ++i)
    {
        char name[512] = {};
        const auto id = (std::int32_t) dispatchGuarded (effect, effShellGetNextPlugin, name, faulted);

        if (id == 0)
            break;

        name[511] = 0;
        entries.emplace_back (id, vstTextToString (name));
    }

    closeEffectGuarded (effect, faulted);

    if (faulted)
        module->keepLoadedForGood();

    for (const auto& [id, name] : entries)
    {
        auto* entryEffect = openEffect (*module, id, error);

        if (entryEffect == nullptr)
            continue;

        bool entryFaulted = false;
        auto description = describeEffect (entryEffect, library, id, name, entryFaulted);
        closeEffectGuarded (entryEffect, entryFaulted);

        if (entryFaulted)
            module->keepLoadedForGood();
        else
            results.add (description.release());
    }
}

void Vst2Format::createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                       PluginCreationCallback callback)
{
    juce::String error;
    auto module = loadModule (juce::File::createFileWithoutCheckingPath (description.fileOrIdentifier), error);

    if (module == nullptr)
    {
        callback (nullptr, error);
        return;
    }

    const auto shellId = description.hasSharedContainer ? (std::int32_t) description.uniqueId : 0;
    auto* effect = openEffect (*module, shellId, error);

    if (effect == nullptr)
    {
        callback (nullptr, error);
        return;
    }

    // Every parameter is read and made an object on this (the message) thread,
    // and the channels sized for the framework's buses and the chains' buffers:
    // counts beyond what they take are refused here, before any of it is made.
    // The counts read now are the ones the instance keeps.
    const auto counts = Vst2Instance::countsOf (*effect);

    if (const auto refusal = Vst2Instance::refusalFor (counts); refusal.isNotEmpty())
    {
        bool faulted = false;
        closeEffectGuarded (effect, faulted);

        if (faulted)
            module->keepLoadedForGood();

        callback (nullptr, refusal);
        return;
    }

    auto instance = std::make_unique<Vst2Instance> (std::move (module), effect, description, counts);
    // A block size of 0 stays unset: the host callback then answers its default.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize > 0 ? hostedBlockSize (blockSize) : blockSize);
    callback (std::move (instance), {});
}

} // namespace vesperine
