// Debian's Dragonfly reverbs (dragonfly-reverb-vst, installed by
// scripts/setup.sh), measured at their defaults by the measuring thread with
// the Reverb view open, then exported: every figure that was measured is in
// each export, and every one that was not is null or left out, never a 0.

#include "engine/inspector/Inspector.h"
#include "engine/inspector/ViewBits.h"
#include "hosting/vst2/Vst2Format.h"
#include "results/ExportWriters.h"
#include "results/ViewCsvExports.h"

#include "ExportTestSupport.h"
#include "support/InspectorWaits.h"

namespace vesperine::test
{
namespace
{

/** The record once the impulse response of the plug-in in file has been
    measured at 48 kHz; null (with the reason as a failure) when it cannot be.
*/
std::unique_ptr<BenchResults> measureImpulseResponse (const juce::File& file)
{
    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());

    if (types.size() != 1)
    {
        ADD_FAILURE() << file.getFullPathName() << " describes " << types.size() << " plug-ins";
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }

    auto record = std::make_unique<BenchResults>();
    Inspector inspector;
    inspector.setViews (ViewBits::impulseResponse, -12.0f);
    inspector.setProcessor (std::move (instance), 48000.0, 512);

    if (! waitForResults (inspector, *record, [] (const BenchResults& r) { return r.reverb.measured != 0; }))
    {
        ADD_FAILURE() << "the impulse response is measured";
        return nullptr;
    }

    return record;
}

juce::var reverbGroupOf (const BenchResults& record)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("measurements.json");
    const AnalysisSnapshot snapshot;
    ExportInputs inputs (snapshot, record);
    inputs.showingBench = true;
    inputs.sampleRate = 48000.0;

    if (writeDataExport (file, true, "Reverb", inputs).status != ExportOutcome::Status::written)
        return {};

    return juce::JSON::parse (file.loadFileAsString())["reverb"];
}

TEST (RealReverbExports, WhatNoBandGaveIsNullAndWhatWasMeasuredIsThere)
{
    struct Case
    {
        const char* file;
        bool midEdtAccepted; // at its defaults: an EDT at 500 Hz or 1 kHz
        double rt60MidLow, rt60MidHigh;
    };

    const Case cases[] = {
        { "/usr/lib/lxvst/DragonflyHallReverb-vst.so", true, 1.0, 2.0 },
        { "/usr/lib/lxvst/DragonflyPlateReverb-vst.so", false, 0.3, 0.8 },
    };

    for (const auto& c : cases)
    {
        const juce::File file (c.file);
        SCOPED_TRACE (file.getFileName());

        if (! file.existsAsFile())
            GTEST_SKIP() << c.file << " is not installed (scripts/setup.sh installs it)";

        const auto record = measureImpulseResponse (file);
        ASSERT_NE (record, nullptr);
        const auto& reverb = record->reverb;
        ASSERT_EQ (reverb.valid, 1);
        ASSERT_EQ (reverb.hasTail, 1);
        ASSERT_EQ (reverb.midValid, 1);
        EXPECT_EQ (reverb.edtMidHolds(), c.midEdtAccepted);

        // Everything as JSON.
        const auto group = reverbGroupOf (*record);
        ASSERT_TRUE (group.isObject());
        ASSERT_FALSE (group["rt60_mid_s"].isVoid());
        EXPECT_GT ((double) group["rt60_mid_s"], c.rt60MidLow);
        EXPECT_LT ((double) group["rt60_mid_s"], c.rt60MidHigh);
        EXPECT_EQ (group["edt_mid_s"].isVoid(), ! c.midEdtAccepted);

        if (c.midEdtAccepted)
        {
            EXPECT_GT ((double) group["edt_mid_s"], 0.1);
        }

        for (int band = 0; band < ReverbResult::numBands; ++band)
        {
            const auto octave = group["octaves"][band];
            EXPECT_EQ (octave["edt_s"].isVoid(), reverb.edtValid[band] == 0) << band;
            EXPECT_EQ (octave["rt60_s"].isVoid(), reverb.rt60Valid[band] == 0) << band;

            for (const auto* key : { "edt_s", "rt60_s" })
                if (! octave[key].isVoid())
                    EXPECT_GT ((double) octave[key], 0.0) << band << " " << key;
        }

        // The view's table: its first line names the EDT only where one was accepted.
        const auto csv = impulseResponseCsvText (reverb);
        const auto firstLine = csv.upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (firstLine.contains (", RT60 ")) << firstLine;
        EXPECT_EQ (firstLine.contains (" and EDT "), c.midEdtAccepted) << firstLine;
        EXPECT_FALSE (firstLine.contains ("EDT 0.000")) << firstLine;
    }
}

} // namespace
} // namespace vesperine::test
