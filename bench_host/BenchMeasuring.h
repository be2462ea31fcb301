#pragma once

#include "bench_host/BenchDispatch.h"
#include "bench_host/BenchPluginLoader.h"
#include "engine/inspector/Inspector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesperine
{

/** The bench program's measuring side: the plug-in formats that it creates
    plug-ins with (VST3 first, then the system's VST2), its own measuring
    thread, and the copy of that thread's record that the results report reads.

    Commands arrive on the message thread; the status callback is called on
    the measuring thread.
*/
class BenchMeasuring final : public BenchCommands,
                             public BenchResultsSource
{
public:
    BenchMeasuring();
    ~BenchMeasuring() override;

    //==============================================================================
    bool load (const BenchLoad& load, juce::String& error) override;
    void unload (double sampleRate, int blockSize) override;

    void setParameterValues (const std::vector<float>& values) override { inspector.setParameterValues (values); }
    void setState (const juce::MemoryBlock& state) override { inspector.setState (state); }
    void setTestSignal (float frequencyHz, float levelDbfs) override { inspector.setTestSignal (frequencyHz, levelDbfs); }
    void setSettingSweep (int parameterIndex, int steps) override { inspector.setSettingSweep (parameterIndex, steps); }
    void setProgramFile (const juce::File& file) override { inspector.setProgramFile (file); }
    void setSampleRate (double sampleRate, int blockSize) override { inspector.setSampleRate (sampleRate, blockSize); }
    void setViews (int viewBits, float hammersteinLevelDbfs) override { inspector.setViews (viewBits, hammersteinLevelDbfs); }

    BenchResultsSource* getResultsSource() override { return this; }
    void setStatusCallback (std::function<void (const juce::String&)> callback) override;

    //==============================================================================
    void copyLatestResults() override;
    std::array<juce::int64, 5> getProgressValues() const override;
    bool isBusy() const override { return inspector.isBusy(); }
    juce::int64 getBlocksProcessed() const override { return inspector.getProcessedBlocks(); }
    juce::MemoryBlock writeResults() const override;
    juce::String getFaultedPluginName() const override { return inspector.getFaultedPluginName(); }
    juce::String getPluginInProcess() const override;

private:
    // The formats outlive the measuring thread, which may still hold one of
    // their plug-ins while it ends.
    juce::AudioPluginFormatManager formats;
    BenchPluginMaker maker;
    Inspector inspector;

    // About 215 kB: kept on the heap, read and written on the message thread only.
    std::unique_ptr<BenchResults> results { std::make_unique<BenchResults>() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchMeasuring)
};

} // namespace vesperine
