#pragma once

// What the tests of faulted and stalled plug-ins read of the editor: the VST2
// test plug-ins' descriptions, a slot's row in the rack and its colour, and
// the editor's picture as a screenshot.

#include "hosting/vst2/Vst2Format.h"
#include "support/VesperineEditorTestAccess.h"
#include "ui/panels/ChainRack.h"

namespace vesperine::test
{

/** The first plug-in of a VST2 library, as the catalogue describes it. */
inline juce::PluginDescription vst2Description (const juce::File& file)
{
    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

/** A VST2 test plug-in by its kind, e.g. "crash_later". */
inline juce::PluginDescription vst2Fixture (const juce::String& kind)
{
    return vst2Description (juce::File (VESPERINE_FIXTURE_VST2_DIR).getChildFile ("fixture_" + kind + ".so"));
}

/** A slot's row zone in the rack. */
inline ChainRack::Zone slotRow (ChainRack& rack, int chain, int slot)
{
    for (const auto& zone : rack.content->zones)
        if (zone.type == ChainRack::slotRow && zone.chain == chain && zone.slot == slot)
            return zone;

    return {};
}

/** The colour at the left end of a slot's row in the rack, inside its outline. */
inline juce::Colour slotRowColour (ChainRack& rack, int chain, int slot)
{
    const auto zone = slotRow (rack, chain, slot);
    const auto image = rack.content->createComponentSnapshot (rack.content->getLocalBounds());
    return image.getPixelAt (zone.bounds.getX() + 4, zone.bounds.getCentreY());
}

/** The whole editor as a PNG file in the build's screenshot folder. */
inline void saveScreenshot (VesperineEditor& editor, const juce::String& name)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace vesperine::test
