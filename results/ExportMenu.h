#pragma once

#include "engine/record/BenchResults.h"
#include "engine/record/MeasurementView.h"
#include "results/CurveRef.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <span>
#include <vector>

namespace vesperine
{

//==============================================================================
/** The ids of the export menu's items. The FRD submenu's item for curve i of
    the curve list has the id firstFrd + i.
*/
namespace exportMenuIds
{
constexpr int curvesCsv = 1;
constexpr int measurementsJson = 2;
constexpr int imagePng = 3;
constexpr int viewCsv = 5;
constexpr int notInEverything = 6; ///< the note under the JSON item: never chosen
constexpr int firstFrd = 100;
} // namespace exportMenuIds

//==============================================================================
/** What one chosen menu id asks for. */
struct ExportCommand
{
    enum class Kind
    {
        none,
        curvesCsv,
        measurementsJson,
        image,
        view,
        frd
    };

    Kind kind = Kind::none;
    int curveIndex = -1; ///< for frd: the index into the curve list
};

/** Maps a menu result to what it runs: 1 and 2 the curves CSV and the JSON
    document, 3 the image, 5 the open view's CSV, 100 and above the FRD file of
    curve id - 100. Every other id, 0 (dismissed) among them, is Kind::none.
*/
ExportCommand exportCommandForId (int itemId) noexcept;

//==============================================================================
/** One item of the export menu, in menu order. */
struct ExportMenuItem
{
    int id = 0;
    juce::String text;
    juce::String subtitle;     ///< drawn as the item's right-hand text; empty in the submenu
    bool inFrdSubmenu = false; ///< belongs to the "A curve as FRD" submenu
    bool enabled = true;
};

/** The name of the submenu that holds one item per curve. */
inline constexpr const char* frdSubmenuName = "A curve as FRD";

/** The title of a bench view whose data can be exported ("The Hammerstein
    model", "The impulse response", "The timings"), or an empty string.
*/
juce::String exportViewTitle (MeasurementView view);

/** The long measurements that run only while their view is open and that
    the record does not hold ("the Hammerstein model", "the reverb", "the
    timings", in that order): what "Everything" leaves out. A measurement that
    ran and found nothing (a reverb stage that heard no decay) is held.
*/
juce::StringArray measurementsNotHeld (const BenchResults& record);

/** The export menu's items in the order the editor adds them: the image, the
    curves CSV, the JSON document, a note of what the document leaves out
    (only when notHeld names something; disabled, never chosen), the open
    view's CSV (only on the test bench with the Hammerstein, reverb or
    performance view open; disabled while viewHasResult is false), then one
    FRD item per curve.
*/
std::vector<ExportMenuItem> exportMenuItems (bool showingBench, MeasurementView currentView, bool viewHasResult,
                                             std::span<const CurveRef> curves,
                                             const juce::StringArray& notHeld = {});

//==============================================================================
/** The name that suggested files and the documents carry: the measured rig's
    name, or "Vesperine" when nothing is measured or the name is empty.
*/
juce::String exportBaseName (const juce::String& measuredRigName);

/** "test bench", "audio file" or "live"; the test bench wins when both flags are set. */
juce::String exportSourceWord (bool showingBench, bool showingAudioFile);

//==============================================================================
/** The save dialog that one export opens. */
struct ExportDialog
{
    /** Save mode, files only, warn before overwriting (the value 134). */
    static constexpr int flags = juce::FileBrowserComponent::saveMode
                               | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::String title;
    juce::File initialFile;
    juce::String pattern;
};

/** The dialog for a command: its title, pattern and suggested file in the
    given folder (normally the user's documents), the name made legal and cut
    to 128 characters with its extension kept. The view's dialog depends on the
    open view (the reverb view the impulse response, the Hammerstein view the
    model, any other the timings). Returns nothing for Kind::none and for an FRD index that is not
    below the number of curves.
*/
std::optional<ExportDialog> exportDialogFor (const ExportCommand& command,
                                             const juce::String& baseName,
                                             MeasurementView currentView,
                                             std::span<const CurveRef> curves,
                                             const juce::File& folder);

} // namespace vesperine
