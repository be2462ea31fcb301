/*
 * Pins which sentence the status line shows for a given editor state, how a level is written, and
 * when the harmonics flag switches on and off. For the status line, a row changes a fresh
 * StatusCase, whose status() packs the fields into ReadoutInputs and asks statusText for the
 * sentence. The other two tests call their functions directly with plain values. Expected
 * sentences and levels pass through utf8, because some hold an ellipsis or a real minus sign.
 */
#include "results/StatusLine.h"

#include "ReadoutTestSupport.h"

#include <vector>

namespace vesperine
{
namespace
{

using test::utf8;

/** The editor's flags and texts around an empty record. */
struct StatusCase
{
    // Builds the inputs anew on each call, so changes made to the case or its record beforehand
    // take effect. A field added to StatusCase must be copied here as well, or a row that sets it
    // changes nothing.
    juce::String status() const
    {
        ReadoutInputs in { *record, record->snapshot, fit };
        in.showingBench = showingBench;
        in.showingAudioFile = showingAudioFile;
        in.hasResult = hasResult;
        in.benchProblemShown = benchProblemShown;
        in.benchProblem = benchProblem;
        in.pluginProblem = pluginProblem;
        in.programFile = programFile;
        in.summaryText = summaryText;
        in.startupNotice = startupNotice;
        return statusText (in);
    }

    // Never null, so status() and the rows dereference it unchecked. It also makes the case
    // non-copyable, which is why rows change it by reference.
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    EqFit fit;
    // With all four false and the texts empty, the status is the wait for instance A.
    bool showingBench = false, showingAudioFile = false, hasResult = false, benchProblemShown = false;
    juce::String benchProblem, pluginProblem, programFile, summaryText, startupNotice;
};

using StatusRow = test::Row<StatusCase>;

// Rows assign this, summary and notice straight to a juce::String, which does not decode UTF-8
// from a plain literal, so they stay ASCII.
const char* const crashed = "The plugin crashed the bench during the step response. Vesperine and your session are fine: "
                            "the bench runs in a process of its own. Retry starts it again.";
// Unlike the other three constants, no row feeds this one in: statusText has to produce it word
// for word.
const char* const choose = "Choose an audio file below: Vesperine plays it through a copy of the plugin and measures what "
                           "it does to it.";
const char* const summary = "Louder by about 6.0 dB.";
const char* const notice = "Your settings file was damaged, so Vesperine started with its defaults.";

// The rows fix a precedence: a plug-in problem, then a bench problem that is shown and has text,
// then the summary once there is a result. Before a result, the start-up notice replaces the
// bench's measuring text.
TEST (StatusText, FirstRuleThatApplies)
{
    // Deletes its file when it goes out of scope, so it must live until the loop below has run.
    const juce::TemporaryFile existing (".wav");
    // TemporaryFile only picks a name; this write creates the file. Four bytes are enough, because
    // the rows need a path that exists, not audio that can be decoded.
    ASSERT_TRUE (existing.getFile().replaceWithText ("RIFF"));
    // Doubles as a full path that exists but is not a file, which must still ask for a choice.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto missing = folder.getChildFile ("vesperine-no-such-file.wav").getFullPathName();
    const auto existingPath = existing.getFile().getFullPathName();
    const auto folderPath = folder.getFullPathName();

    const auto bench = [] (StatusCase& c) { c.showingBench = true; };
    // An empty path stands for no file chosen.
    const auto audioFile = [] (StatusCase& c, const juce::String& path) {
        c.showingAudioFile = true;
        c.programFile = path;
    };

    // The row lambdas capture the locals above by reference and run only in the loop below, so
    // both have to stay in this scope.
    const std::vector<StatusRow> rows {
        { "bench problem first", [&] (auto& c) {
             bench (c);
             c.hasResult = true;
             c.summaryText = summary;
             // Flag and text are both needed: the flag with an empty text falls through to the
             // summary, and the text without the flag leaves the measuring sentence.
             c.benchProblemShown = true;
             c.benchProblem = crashed;
         },
          crashed },
        { "a silenced plug-in before all", [&] (auto& c) {
             bench (c);
             c.hasResult = true;
             c.summaryText = summary;
             c.benchProblemShown = true;
             c.benchProblem = crashed;
             c.pluginProblem = "EQ crashed inside Vesperine and was silenced. Remove it and load it again.";
         },
          "EQ crashed inside Vesperine and was silenced. Remove it and load it again." },
        { "problem gone meanwhile", [&] (auto& c) { bench (c); c.hasResult = true; c.summaryText = summary; c.benchProblemShown = true; }, summary },
        { "problem text not shown", [&] (auto& c) { bench (c); c.benchProblem = crashed; }, "Measuring the plugin…" },
        { "audio file: problem first", [&] (auto& c) {
             // An existing file would otherwise give the playing sentence, so this row shows that
             // the problem outranks it.
             audioFile (c, existingPath);
             c.benchProblemShown = true;
             c.benchProblem = "The bench couldn't load the plugin: Missing licence.";
         },
          "The bench couldn't load the plugin: Missing licence." },
        { "audio file: none chosen", [&] (auto& c) { audioFile (c, {}); }, choose },
        { "audio file: deleted", [&] (auto& c) { audioFile (c, missing); }, choose },
        { "audio file: a folder", [&] (auto& c) { audioFile (c, folderPath); }, choose },
        { "audio file: not a full path", [&] (auto& c) { audioFile (c, existing.getFile().getFileName()); }, choose },
        { "audio file: existing", [&] (auto& c) { audioFile (c, existingPath); }, "Playing the file through the plugin…" },
        { "audio file: rejected", [&] (auto& c) {
             audioFile (c, existingPath);
             // The rejection comes from the bench record, not from an editor text, and replaces
             // the playing sentence while there is no result.
             c.record->audioFile.message = "That file is too short: it needs two seconds or more.";
         },
          "That file is too short: it needs two seconds or more." },
        { "audio file: result", [&] (auto& c) { audioFile (c, existingPath); c.hasResult = true; c.summaryText = summary; }, summary },
        { "audio file: result, empty summary", [&] (auto& c) { audioFile (c, existingPath); c.hasResult = true; }, "" },
        { "live with a reference", [] (auto& c) { c.hasResult = true; c.summaryText = summary; }, summary },
        { "live, summary not made yet", [] (auto& c) { c.hasResult = true; }, "" },
        { "bench before its first pass", [&] (auto& c) { bench (c); c.summaryText = summary; }, "Measuring the plugin…" },
        { "bench with its result", [&] (auto& c) { bench (c); c.hasResult = true; c.summaryText = summary; }, summary },
        { "role B without A", [] (auto&) {}, "Waiting for instance A on this link." },
        { "start-up notice before a result", [&] (auto& c) { bench (c); c.startupNotice = notice; }, notice },
        { "start-up notice after the bench problem", [&] (auto& c) {
             bench (c);
             c.startupNotice = notice;
             c.benchProblemShown = true;
             c.benchProblem = crashed;
         },
          crashed },
        { "start-up notice gone with a result", [&] (auto& c) { bench (c); c.startupNotice = notice; c.hasResult = true; c.summaryText = summary; }, summary },
    };

    for (const auto& row : rows)
    {
        // A new case per row keeps one row's flags from leaking into the next.
        StatusCase c;
        row.change (c);
        EXPECT_EQ (c.status(), utf8 (row.expected)) << row.name;
    }
}

// The floor is tested before rounding: -150 itself prints as below the floor, while -149.96 is
// above it and rounds to −150.0 without the less-than sign. A level that rounds to zero, such as
// -0.04, loses its minus.
TEST (FormatLevelDb, OneDecimalWithAFloorAtMinus150)
{
    const std::vector<std::pair<float, const char*>> rows {
        { -150.0f, "<−150" },
        { -151.0f, "<−150" },
        { -1.0e9f, "<−150" },
        { -149.96f, "−150.0" },
        { -12.34f, "−12.3" },
        { -0.04f, "0.0" },
        { 0.0f, "0.0" },
        { 3.0f, "3.0" },
        { 12.06f, "12.1" },
    };

    for (auto [level, expected] : rows)
        EXPECT_EQ (formatLevelDb (level), utf8 (expected)) << level;
}

//==============================================================================
TEST (HarmonicsBelowFloor, SetBelowMinus120AndHeldUpToMinus114)
{
    struct Case
    {
        // The flag's previous state, which decides between the two limits: at -117 a set flag
        // stays set, while at -119 a clear one stays clear. Setting needs less than -120; holding
        // still works at exactly -114.
        bool wasBelow;
        float loudestDb; // harmonic 3, the only one above the floor
        // Decides whether the harmonic counts at all: -60 over a floor of -65 is 5 dB clear and
        // ignored, so the flag sets; over -67 it is 7 dB clear and keeps the flag off.
        float floorDb;
        // Without valid harmonics the result is false, even if the flag was set and the level is
        // low enough.
        bool valid;
        bool expected;
    };

    const Case rows[] {
        { false, -121.0f, -160.0f, true, true },
        { false, -120.0f, -160.0f, true, false },
        { false, -119.0f, -160.0f, true, false },
        { true, -117.0f, -160.0f, true, true },
        { true, -114.0f, -160.0f, true, true },
        { true, -113.0f, -160.0f, true, false },
        // Harmonics drowned in the noise (not 6 dB above it) count as none.
        { false, -60.0f, -65.0f, true, true },
        { false, -60.0f, -67.0f, true, false },
        { true, -130.0f, -160.0f, false, false },
    };

    for (const auto& row : rows)
    {
        AnalysisSnapshot s;
        s.harmonicsValid = row.valid ? 1 : 0;
        s.noiseFloorDb = row.floorDb;
        // Puts every harmonic far below the floors used here, so that only the one set below can
        // decide the result.
        std::fill (std::begin (s.harmonicDb), std::end (s.harmonicDb), -200.0f);
        s.harmonicDb[0] = 0.0f; // the fundamental never counts
        // Index 0 is the fundamental, so harmonic 3 sits at index 2.
        s.harmonicDb[2] = row.loudestDb;

        EXPECT_EQ (updateHarmonicsBelowFloor (row.wasBelow, s), row.expected)
            << row.wasBelow << " " << row.loudestDb << " " << row.floorDb << " " << row.valid;
    }
}

} // namespace
} // namespace vesperine
