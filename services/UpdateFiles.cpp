#include "services/UpdateFiles.h"

#include "platform/OutsideBytes.h"

#include <cmath>

namespace wendmoor
{

namespace
{
/** Far more than the three values need: a larger file is not ours. */
constexpr size_t maxStateFileBytes = 64 * 1024;
} // namespace

UpdateState loadUpdateState (const juce::File& file)
{
    UpdateState state;
    const auto parsed = vesperine::parseOutsideJson (vesperine::readOutsideTextFile (file, maxStateFileBytes));

    if (isJsonObject (parsed))
    {
        const auto& values = parsed.getDynamicObject()->getProperties();
        state.automatic = (bool) values.getWithDefault ("automatic", true);
        // A number past a double's range reads as infinite: taken as never
        // checked, or no automatic check would ever fall due again.
        const auto lastCheck = (double) values.getWithDefault ("lastCheck", 0.0);
        state.lastCheck = std::isfinite (lastCheck) ? lastCheck : 0.0;
        state.latest = values["latest"].toString();
    }

    return state;
}

bool saveUpdateState (const juce::File& file, const UpdateState& state)
{
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    object->setProperty ("automatic", state.automatic);
    object->setProperty ("lastCheck", state.lastCheck);
    object->setProperty ("latest", state.latest);

    // The framework's multi-line form already breaks lines with CR LF.
    return file.getParentDirectory().createDirectory().wasOk()
        && file.replaceWithText (juce::JSON::toString (json, false), false, false, "\r\n");
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

juce::int64 installerSize (const juce::var& feedSize)
{
    const auto stated = (double) feedSize;
    return stated >= 0.0 && stated <= 9007199254740992.0 && stated == std::floor (stated) ? (juce::int64) stated : 0;
}

juce::String installerFileName (const juce::String& feedFile)
{
    const auto name = juce::File::createLegalFileName (feedFile);

    // "." and ".." would name the folder itself or the one above it.
    if (name == "." || name == "..")
        return {};

    return name;
}

} // namespace wendmoor
