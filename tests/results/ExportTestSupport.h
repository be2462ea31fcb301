#pragma once

#include "results/CurveRef.h"
#include "results/ExportFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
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

/** The text split at line feeds; a last line feed ends the last line. */
inline juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    if (text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    return lines;
}

/** A cell a reader takes as a plain finite number: digits, a point, a sign. */
inline bool isPlainNumber (const juce::String& cell)
{
    return cell.isNotEmpty() && cell.containsOnly ("0123456789.-") && std::isfinite (cell.getDoubleValue());
}

/** A curves CSV a spreadsheet reads as it should: a header and 240 rows of
    `cells` cells each, every data cell empty or a plain finite number.
*/
inline void expectPlainCurvesCsv (const juce::String& text, int cells)
{
    const auto lines = linesOf (text);
    ASSERT_EQ (lines.size(), 241) << text.substring (0, 200);
    EXPECT_TRUE (lines[0].startsWith ("frequency_hz,"));

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto row = juce::StringArray::fromTokens (lines[i], ",", {});
        ASSERT_EQ (row.size(), cells) << lines[i];

        for (const auto& cell : row)
            EXPECT_TRUE (cell.isEmpty() || isPlainNumber (cell)) << lines[i];
    }
}

/** An FRD file with its two comment lines and nothing but three plain numbers on every other line. */
inline void expectPlainFrd (const juce::String& text)
{
    const auto lines = linesOf (text);
    ASSERT_GE (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("* Vesperine: ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("* ")) << lines[1];

    for (int i = 2; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", {});
        EXPECT_TRUE (fields.size() == 3 && isPlainNumber (fields[0]) && isPlainNumber (fields[1]) && isPlainNumber (fields[2]))
            << lines[i];
    }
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
