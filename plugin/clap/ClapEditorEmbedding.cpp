/*
 * Runs the life of the editor component from creation through embedding and resizing to deletion.
 * createEditor hooks a size listener to the editor and destroyEditor unhooks it; sizing, parenting
 * and showing return false while there is no editor. Sizes from the host are limited by
 * constrainEditorSize before setEditorSize applies them. Sizes the editor takes on by itself go
 * the other way, through the listener to the host's request_resize, and resizingForHost tells the
 * two directions apart.
 */
#include "plugin/clap/ClapAdapter.h"

#include "platform/ThreadRules.h"
#include "processor/VesperineProcessor.h"

// The editor embedded in the host's X11 window: made, sized, parented, shown
// and destroyed on the message thread, its own size changes passed to the host.

namespace vesperine::clap
{

bool Adapter::createEditor()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // A repeated create keeps the existing editor, so the listener isn't added again.
    if (editor != nullptr)
        return true;

    if (processor == nullptr)
        return false;

    editor.reset (processor->createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    // The host sizes the editor's window: it takes any size its constraints allow.
    if (! editor->isResizable())
        editor->setResizable (true, false);

    editor->addComponentListener (&editorSizeListener);
    return true;
}

void Adapter::destroyEditor()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (editor == nullptr)
        return;

    // The listener comes off before the deletion, and the processor is told while the pointer is
    // still valid.
    editor->removeComponentListener (&editorSizeListener);

    if (processor != nullptr)
        processor->editorBeingDeleted (editor.get());

    editor.reset();
}

bool Adapter::editorSize (uint32_t& width, uint32_t& height) const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (editor == nullptr)
        return false;

    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

void Adapter::constrainEditorSize (uint32_t& width, uint32_t& height) const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The cap keeps the cast to int from going negative: 4294967295 becomes 16384, not -1.
    auto bounds = juce::Rectangle<int> ((int) juce::jmin (width, 16384u), (int) juce::jmin (height, 16384u));

    if (editor != nullptr)
        if (auto* constrainer = editor->getConstrainer())
            bounds = bounds.withWidth (juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), bounds.getWidth()))
                         .withHeight (juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), bounds.getHeight()));

    width = (uint32_t) juce::jmax (1, bounds.getWidth());
    height = (uint32_t) juce::jmax (1, bounds.getHeight());
}

bool Adapter::setEditorSize (uint32_t width, uint32_t height)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (editor == nullptr)
        return false;

    constrainEditorSize (width, height);
    // Stays true until the function returns, so the listener doesn't send the host's own resize
    // back to it as a new request.
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize ((int) width, (int) height);
    return true;
}

bool Adapter::setEditorParent (unsigned long window)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (editor == nullptr || window == 0)
        return false;

    editor->setVisible (true);
    // The X11 window id travels as the native parent handle.
    editor->addToDesktop (0, reinterpret_cast<void*> (window));
    return editor->isOnDesktop();
}

bool Adapter::showEditor (bool shown)
{
    if (editor == nullptr)
        return false;

    editor->setVisible (shown);
    return true;
}

void Adapter::EditorSizeListener::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    auto& a = adapter;

    if (! wasResized || a.resizingForHost || a.hostGui == nullptr || a.hostGui->request_resize == nullptr)
        return;

    a.hostGui->request_resize (a.host, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
}

} // namespace vesperine::clap
