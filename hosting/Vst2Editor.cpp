#include "hosting/Vst2Editor.h"

#include "hosting/Vst2Instance.h"

namespace vesperine
{

using namespace vst2;

Vst2Editor::Vst2Editor (Vst2Instance& instanceIn)
    : AudioProcessorEditor (instanceIn), instance (instanceIn)
{
    // The host window lives on the X display; without one there is nothing to embed into.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        embedding = std::make_unique<juce::XEmbedComponent> (true, false);
        hostWindow = embedding->getHostWindowID();
    }

    int width = 400, height = 300;
    instance.getEditorSize (width, height);

    if (hostWindow != 0)
    {
        embedding->setSize (width, height);
        instance.dispatch (effEditOpen, 0, reinterpret_cast<void*> ((std::uintptr_t) hostWindow));
        instance.getEditorSize (width, height);
    }

    if (embedding != nullptr)
        addAndMakeVisible (*embedding);

    instance.editor = this;
    setSize (juce::jmax (64, width), juce::jmax (32, height));
    startTimer (33);
}

Vst2Editor::~Vst2Editor()
{
    stopTimer();
    instance.editor = nullptr;

    if (hostWindow != 0)
        instance.dispatch (effEditClose);

    if (embedding != nullptr)
        embedding->removeClient();

    embedding.reset();
}

void Vst2Editor::resized()
{
    if (embedding != nullptr)
    {
        embedding->setBounds (getLocalBounds());
        embedding->updateEmbeddedBounds();
    }
}

void Vst2Editor::timerCallback()
{
    instance.dispatch (effEditIdle);
}

} // namespace vesperine
