#include "results/StatusLine.h"

#include "results/ReadoutWording.h"
#include "engine/record/NumberText.h"

namespace vesperine
{

namespace
{
/** True when the path names a file that exists and is not a folder. A path
    that is not absolute names nothing the user chose, so it never counts.
*/
bool isExistingFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

juce::String problemText (const ReadoutInputs& in)
{
    if (in.pluginProblem.isNotEmpty())
        return in.pluginProblem;

    if (in.benchProblemShown)
        return in.benchProblem;

    return {};
}

juce::String statusText (const ReadoutInputs& in)
{
    if (auto problem = problemText (in); problem.isNotEmpty())
        return problem;

    if (in.startupNotice.isNotEmpty() && ! in.hasResult)
        return in.startupNotice;

    if (in.showingAudioFile && ! in.hasResult)
    {
        const auto& message = in.benchResults.audioFile.message;

        if (message.isNotEmpty())
            return message;

        if (isExistingFile (in.programFile))
            return "Playing the file through the plugin" + readout::ellipsis();

        return "Choose an audio file below: Vesperine plays it through a copy of the plugin and measures what it does to it.";
    }

    if (in.showingAudioFile || in.hasResult)
        return in.summaryText;

    if (in.showingBench)
        return readout::measuringPlugin();

    return "Waiting for instance A on this link.";
}

juce::String formatLevelDb (float levelDb)
{
    if (levelDb <= -150.0f)
        return "<" + readout::minusSign() + "150";

    return formatNumber (levelDb, 1, false);
}

} // namespace vesperine
