/*
 * Writes new content beside the target first and swaps it in at the end, so a failure leaves the
 * old file as it was. replaceFileContent checks the target, streams the bytes into a temporary
 * file, flushes, and renames only after the stream has reported success. Each failing step returns
 * early with a sentence made by failure(), and the temporary cleans up after itself.
 * replaceFileWithText turns its string into bytes and takes the same path.
 */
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

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file, juce::String& reason)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
    {
        reason = stream->getStatus().getErrorMessage();
        return nullptr;
    }

    // juce::FileOutputStream opens an existing file with its position at the end. Without these
    // two calls the new bytes would be appended to whatever is already there.
    stream->setPosition (0);
    stream->truncate();
    return stream;
}

bool writeWhole (juce::OutputStream& stream, const void* data, size_t numBytes, juce::String& reason)
{
    // Zero bytes count as written without a call to write, so data may be null for an empty
    // export.
    auto ok = numBytes == 0 || stream.write (data, numBytes);
    stream.flush();

    // A buffered file stream only finds out on flush that the disk is full.
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (&stream))
    {
        if (fileStream->getStatus().failed())
            reason = fileStream->getStatus().getErrorMessage();

        // Other kinds of stream have no status to ask, so for them the return value of write alone
        // decides.
        ok = ok && fileStream->getStatus().wasOk();
    }

    return ok;
}

/** The system's own words, as a sentence. */
juce::Result failure (const juce::String& systemText, const char* otherwise)
{
    auto text = systemText.trim();

    if (text.isEmpty())
        return juce::Result::fail (otherwise);

    // System texts vary in form: "permission denied" becomes "Permission denied.", while a text
    // that already ends in a full stop gets no second one.
    text = text.substring (0, 1).toUpperCase() + text.substring (1);
    return juce::Result::fail (text.endsWithChar ('.') ? text : text + ".");
}
} // namespace

juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes,
                                 const ExportStreamOpener& openStream)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen.");

    if (target.isDirectory())
        return juce::Result::fail ("That is a folder, not a file.");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("There is no folder " + folder.getFullPathName() + ".");

    // Removes whatever is left of the temporary file when it goes out of scope.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the rename, because Windows can refuse to move
        // a file that is still open. A stream from openStream leaves reason empty, so a failed
        // opening then shows the fallback sentence.
        juce::String reason;
        auto stream = openStream ? openStream (temporary.getFile()) : openFileStream (temporary.getFile(), reason);

        if (stream == nullptr)
            return failure (reason, "The file could not be created there.");

        if (! writeWhole (*stream, data, numBytes, reason))
            return failure (reason, "The file could not be written whole.");
    }

    // rename() replaces the target in one step: there is no moment at which
    // it is gone, unlike juce::File::moveFileTo, which deletes it first.
    std::error_code error;
    std::filesystem::rename (toPath (temporary.getFile()), toPath (target), error);

    if (error)
        return failure (error.message(), "The file could not be put in place.");

    return juce::Result::ok();
}

juce::MemoryBlock exportTextBytes (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeText (text, false, false, "\r\n");
    return out.getMemoryBlock();
}

juce::Result replaceFileWithText (const juce::File& target, const juce::String& text, const ExportStreamOpener& openStream)
{
    const auto bytes = exportTextBytes (text);
    return replaceFileContent (target, bytes.getData(), bytes.getSize(), openStream);
}

} // namespace vesperine
