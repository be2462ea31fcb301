#pragma once

#include "results/ExportWriters.h"

namespace vesperine
{

/** The warning box's text: the file's full path, then, after a blank line,
    why it could not be written.
*/
juce::String exportFailureMessage (const ExportOutcome& outcome);

/** Shows the warning box of a failed export (its title, the file's full
    path and the reason, the default "OK" button); does nothing for other
    outcomes. Message thread only.
*/
void showExportFailure (const ExportOutcome& outcome);

} // namespace vesperine
