#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable starts the framework once, on the main thread, so
// that tests may use timers, the message thread and the plug-in formats.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
