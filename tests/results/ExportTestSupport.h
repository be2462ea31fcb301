#pragma once

#include "results/CurveRef.h"
#include "results/ExportFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "support/CurveExportChecks.h"
#include "support/TempFolder.h"

namespace vesperine::test
{

//==============================================================================
/** A fresh folder under the system's temporary folder, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (vesperine::test::uniqueTempFolder ("vesperine-exports"))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Every entry in the folder, hidden ones included. */
    int numEntries() const
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
             + folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*");
    }

    juce::File folder;
};

inline juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return juce::String::fromUTF8 ((const char*) data.getData(), (int) data.getSize());
}

/** The bytes that the exports write for a text, as a string. */
inline juce::String written (const juce::String& text)
{
    const auto bytes = exportTextBytes (text);
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
}

/** Compares a text with its golden file in tests/fixtures/exports, byte for
    byte. With VESPERINE_UPDATE_GOLDEN set in the environment it writes the
    file instead (then look at the difference before committing it).
*/
inline void expectGolden (const char* name, const juce::String& bytes)
{
    const auto file = juce::File (VESPERINE_EXPORT_GOLDEN_DIR).getChildFile (name);

    if (juce::SystemStats::getEnvironmentVariable ("VESPERINE_UPDATE_GOLDEN", {}).isNotEmpty())
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
        return;
    }

    ASSERT_TRUE (file.existsAsFile()) << name;
    EXPECT_TRUE (bytesOf (file) == bytes) << name << " differs from its golden file";
}

/** A stream that writes into the file for a while and then fails, as a full
    disk would.
*/
struct FailingStream final : juce::OutputStream
{
    FailingStream (const juce::File& file, size_t bytesBeforeFailing)
        : inner (file), budget (bytesBeforeFailing)
    {
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto n = std::min (numBytes, budget);
        inner.write (data, n);
        budget -= n;
        return n == numBytes;
    }

    void flush() override { inner.flush(); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }

    juce::FileOutputStream inner;
    size_t budget;
};

inline ExportStreamOpener failingAfter (size_t bytes)
{
    return [bytes] (const juce::File& file) { return std::make_unique<FailingStream> (file, bytes); };
}

//==============================================================================
/** A stored curve with a ramp of values: magnitude -12 + i / 10, phase
    (i mod 360) - 180; valid on every point where validEvery divides i.
*/
inline StoredCurve rampCurve (const juce::String& name, int validEvery)
{
    StoredCurve curve;
    curve.name = name;

    for (int i = 0; i < StoredCurve::numPoints; ++i)
    {
        curve.magnitudeDb[(size_t) i] = -12.0f + (float) i / 10.0f;
        curve.phaseDeg[(size_t) i] = (float) ((i * 7) % 360) - 180.0f;
        curve.pointValid[(size_t) i] = validEvery > 0 && i % validEvery == 0 ? 1 : 0;
    }

    return curve;
}

} // namespace vesperine::test
