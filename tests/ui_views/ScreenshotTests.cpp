// Renders the card's live forms and the bench card frame into PNG files under
// the build tree's screenshots folder, at twice the size, for a person to look at.

#include "ViewTestKit.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Draws one state and passes the picture on under its file name. Each call below uses a different
// name.
void shoot (ViewState& state, const char* fileName)
{
    // The card is 900 by 520 at an offset of 12, so at scale 2 it covers 1800 by 1040 pixels.
    const auto rendered = renderCard (state, { 12, 12, 900, 520 }, 2.0f);
    expectScreenshot (rendered.image, fileName);
}
} // namespace

// Each block builds its own state, so a flag or zoom set for one picture cannot leak into the
// next.
TEST (Screenshots, LiveForms)
{
    {
        auto state = makeViewState();
        // In solo mode the spectrum is drawn without hasData, which is why the two solo pictures
        // leave that flag alone.
        state->soloWithoutPlugin = true;
        fillMusic (state->snapshot);
        shoot (*state, "views-spectrum-solo-music.png");
    }
    {
        auto state = makeViewState();
        state->soloWithoutPlugin = true;
        fillTone (state->snapshot, 440.0f, false);
        shoot (*state, "views-spectrum-solo-tone.png");
    }
    {
        auto state = makeViewState();
        // Without solo mode the snapshot is shown only when this flag is set.
        state->hasData = true;
        fillTone (state->snapshot, 1000.0f, true);
        state->status = "A clean test sine. The harmonics stay far below it.";
        shoot (*state, "views-output-spectrum-test-sine.png");
    }
    {
        auto state = makeViewState();
        state->hasData = true;
        fillMusic (state->snapshot);
        state->status = "The plugin lifts the presence range by about 3 dB. It adds little of its own. "
                        "Its latency is 64 samples and it reports it.";
        shoot (*state, "views-transfer-function.png");
    }
    {
        auto state = makeViewState();
        // Neither data nor the flag is set, so the picture shows the empty plots together with a
        // status that says what is being waited for.
        state->status = "Waiting for instance A on this link.";
        shoot (*state, "views-transfer-function-no-data.png");
    }
    {
        auto state = makeViewState();
        state->hasData = true;
        fillMusic (state->snapshot);
        // One decade of the range, to show how grid and labels look when zoomed in.
        state->fLow = 200.0;
        state->fHigh = 2000.0;
        shoot (*state, "views-transfer-function-zoomed.png");
    }
}

// The same approach for the bench, where the pictures with results need a filled record handed to
// the state first.
TEST (Screenshots, BenchCardFrame)
{
    {
        auto state = makeViewState();
        state->onBench = true;
        state->status = "Measuring the plugin" + juce::String::fromUTF8 ("\xe2\x80\xa6");
        shoot (*state, "views-bench-frame-fresh.png");
    }
    {
        auto state = makeViewState();
        state->onBench = true;
        state->hasData = true;
        auto record = measuredRecord();
        fillMusic (record->snapshot);
        takeBenchResults (*state, *record);
        // Has to follow takeBenchResults, which provides the results this reads. The record in
        // turn must be filled before it is handed over.
        state->snapshot = state->results->snapshot;
        state->status = "The plugin lifts the presence range by about 3 dB.";
        shoot (*state, "views-bench-response-frame.png");
    }
    {
        auto state = makeViewState();
        state->onBench = true;
        // No record is taken over here, so the view has nothing but its placeholder to draw.
        state->view = MeasurementView::performance;
        shoot (*state, "views-bench-performance-placeholder.png");
    }
    {
        auto state = makeViewState();
        state->onBench = true;
        state->view = MeasurementView::reverb;
        auto record = measuredRecord();
        auto& reverb = record->reverb;
        // The flags go with the summary figures below; the decay times of the single bands are not
        // filled in, as this picture is about the subtitle.
        reverb.valid = reverb.hasTail = reverb.midValid = 1;
        reverb.rt60MidSeconds = 1.84f;
        reverb.edtMidSeconds = 1.52f;
        reverb.edtValid[4] = 1;
        reverb.preDelayMs = 21.0f;
        reverb.c80Db = -2.4f;
        takeBenchResults (*state, *record);
        shoot (*state, "views-bench-reverb-subtitle.png");
    }
    {
        // A silent plug-in: the stage ran and found no decay.
        auto state = makeViewState();
        state->onBench = true;
        state->view = MeasurementView::reverb;
        auto record = measuredRecord();
        // Clears the reverb result first and marks it as measured afterwards. The other way round,
        // the assignment would overwrite the mark and the view would wait for the stage.
        record->reverb = ReverbResult();
        record->reverb.measured = 1;
        takeBenchResults (*state, *record);
        shoot (*state, "views-bench-reverb-no-decay.png");
    }
}
