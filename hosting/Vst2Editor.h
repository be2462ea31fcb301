#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace vesperine
{

class Vst2Instance;

/** The plug-in's own editor of a Vst2Instance, shown through X11 embedding: the
    plug-in opens its window inside the host window of an XEmbedComponent.

    Message thread only. It must be deleted before its instance. Without a
    display (or when the plug-in reports no editor size) it stays an empty
    editor of the size the plug-in reported, 400 by 300 when none.
*/
class Vst2Editor final : public juce::AudioProcessorEditor,
                         private juce::Timer
{
public:
    explicit Vst2Editor (Vst2Instance&);
    ~Vst2Editor() override;

    void resized() override;

    /** The X11 window handed to the plug-in with effEditOpen; 0 when none. */
    unsigned long getHostWindowId() const noexcept { return hostWindow; }

private:
    void timerCallback() override;

    Vst2Instance& instance;
    std::unique_ptr<juce::XEmbedComponent> embedding;
    unsigned long hostWindow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Editor)
};

} // namespace vesperine
