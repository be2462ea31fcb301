#pragma once

#include "results/ExportWriters.h"

namespace vesperine
{

/** Shows the warning box of a failed export (its title, the file's full
    path, the default "OK" button); does nothing for other outcomes. Message
    thread only.
*/
void showExportFailure (const ExportOutcome& outcome);

} // namespace vesperine
