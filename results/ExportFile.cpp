#include "results/ExportFile.h"

#include <filesystem>
#include <system_error>

namespace vesperine
{

namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        return nullptr;

    stream->setPosition (0);
    stream->truncate();
    return stream;
}

bool writeWhole (juce::OutputStream& stream, const void* data, size_t numBytes)
{
    auto ok = numBytes == 0 || stream.write (data, numBytes);
    stream.flush();

    // A buffered file stream only finds out on flush that the disk is full.
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (&stream))
        ok = ok && fileStream->getStatus().wasOk();

    return ok;
}
} // namespace

bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes,
                         const ExportStreamOpener& openStream)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // Removes whatever is left of the temporary file when it goes out of scope.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        auto stream = openStream ? openStream (temporary.getFile()) : openFileStream (temporary.getFile());

        if (stream == nullptr || ! writeWhole (*stream, data, numBytes))
            return false;
    }

    // rename() replaces the target in one step: there is no moment at which
    // it is gone, unlike juce::File::moveFileTo, which deletes it first.
    std::error_code error;
    std::filesystem::rename (toPath (temporary.getFile()), toPath (target), error);
    return ! error;
}

juce::MemoryBlock exportTextBytes (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeText (text, false, false, "\r\n");
    return out.getMemoryBlock();
}

bool replaceFileWithText (const juce::File& target, const juce::String& text, const ExportStreamOpener& openStream)
{
    const auto bytes = exportTextBytes (text);
    return replaceFileContent (target, bytes.getData(), bytes.getSize(), openStream);
}

} // namespace vesperine
