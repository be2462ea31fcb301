#include "EditorRig.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

TEST (EditorLifetime, OpensAndClosesOnItsProcessor)
{
    EditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    EXPECT_EQ (&rig.editor->processorRef, rig.processor.get());
    EXPECT_TRUE (rig.editor->isTimerRunning());

    rig.editor.reset();
    EXPECT_FALSE (rig.processor->onChainsChanged);
    EXPECT_FALSE (rig.processor->onPluginRemoving);
}

} // namespace vesperine::test
