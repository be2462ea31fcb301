/*
 * Replaces real sound hardware with scripted drivers, so that code using a genuine
 * juce::AudioDeviceManager can be tested anywhere. A FakeTypeSpec travels from the test through
 * FakeAudio into a FakeType, which lists its names to the manager and hands a copy to the
 * FakeDevice it creates. The devices count into the one FakeStats that FakeAudio owns, so a test
 * can see what was asked of them. No audio runs: start() and stop() notify the callback, but
 * nothing asks it for samples.
 */
#pragma once

#include "ui/shell/AppShell.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace vesperine::ui_test
{

/** What one fake driver type offers. */
struct FakeTypeSpec
{
    juce::String name;
    bool separate = true;              ///< inputs and outputs listed apart
    juce::StringArray inputs, outputs; ///< with separate false, outputs serves both ways
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 64, 256, 480 };
    juce::String openError;    ///< what open() returns; empty opens
    bool controlPanel = false; ///< whose control panel reports a change
};

/** What the fake devices were asked to do. */
struct FakeStats
{
    int opens = 0;
    int panelsShown = 0;
};

class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const FakeTypeSpec& s, FakeStats& st, bool withInputs)
        : juce::AudioIODevice (name, s.name), spec (s), stats (st), inputs (withInputs)
    {
    }

    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override
    {
        return inputs ? juce::StringArray { "Left", "Right" } : juce::StringArray();
    }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.sizes; }
    // Takes the second size, 256 in the default list, or the first when the list holds just one,
    // since jmin (1, 0) is 0.
    int getDefaultBufferSize() override { return spec.sizes[juce::jmin (1, spec.sizes.size() - 1)]; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        // Counted ahead of the error check, so a refused open counts as well.
        ++stats.opens;

        // A refusal returns before the channels, rate, size and opened flag change, so isOpen()
        // stays as it was.
        if (spec.openError.isNotEmpty())
            return spec.openError;

        activeInputs = ins;
        activeOutputs = outs;
        currentRate = rate;
        currentSize = size;
        opened = true;
        return {};
    }

    void close() override
    {
        // Stopping first lets the callback hear audioDeviceStopped() while the device still
        // reports itself open, with its rate and size.
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // Ignored on a closed device and while a callback is set: a second one does not replace
        // the first until stop() has run.
        if (opened && newCallback != nullptr && callback == nullptr)
        {
            // Told before it is stored, so isPlaying() is still false inside
            // audioDeviceAboutToStart(), where the rate and size can already be read.
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        // The pointer is cleared before the call, so isPlaying() is false inside
        // audioDeviceStopped(), and a repeated stop(), as from close(), notifies nobody.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return opened ? currentSize : 0; }
    double getCurrentSampleRate() override { return opened ? currentRate : 0.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    bool hasControlPanel() const override { return spec.controlPanel; }

    bool showControlPanel() override
    {
        ++stats.panelsShown;
        return true;
    }

private:
    // A copy, so the device does not depend on the FakeType that made it; stats is shared and has
    // to outlive both.
    const FakeTypeSpec spec;
    FakeStats& stats;
    const bool inputs;
    bool opened = false;
    double currentRate = 0.0;
    int currentSize = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeType final : public juce::AudioIODeviceType
{
public:
    FakeType (FakeTypeSpec s, FakeStats& st) : juce::AudioIODeviceType (s.name), spec (std::move (s)), stats (st) {}

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return spec.separate && wantInputNames ? spec.inputs : spec.outputs;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return spec.separate; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The output names the device when both names are given. An input-only request, such as
        // "Mic" with no output, falls back to the input name and is looked up among the inputs.
        const auto name = outputName.isNotEmpty() ? outputName : inputName;

        if (! getDeviceNames (outputName.isEmpty()).contains (name))
            return nullptr;

        // The caller takes ownership. The device has input channels only if an input was named.
        return new FakeDevice (name, spec, stats, inputName.isNotEmpty());
    }

private:
    const FakeTypeSpec spec;
    FakeStats& stats;
};

/** A shell lending a device manager, recording play-through calls. */
struct FakeShell final : public AppShell
{
    explicit FakeShell (juce::AudioDeviceManager& m) : manager (m) {}

    int getHeaderLeftInset() const override { return 0; }
    int getHeaderRightInset() const override { return 135; }
    juce::AudioDeviceManager& getDeviceManager() override { return manager; }
    bool isPlayThroughOn() const override { return playThrough; }

    void setPlayThrough (bool on) override
    {
        playThrough = on;
        playThroughCalls.push_back (on);
    }

    juce::AudioDeviceManager& manager;
    bool playThrough = true;
    std::vector<bool> playThroughCalls;
};

/** A device manager holding only fake driver types, opened on the first
    type's default devices, and a shell lending it.
*/
struct FakeAudio
{
    explicit FakeAudio (const std::vector<FakeTypeSpec>& specs)
    {
        // Types go in before initialise(), because a manager that has none by then creates the
        // platform's own.
        for (const auto& spec : specs)
            manager.addAudioDeviceType (std::make_unique<FakeType> (spec, stats));

        manager.initialise (2, 2, nullptr, true);
    }

    // Declared before the manager and so destroyed after it: the devices it lets go of hold a
    // reference to these counts.
    FakeStats stats;
    juce::AudioDeviceManager manager;
    FakeShell shell { manager };
};

//==============================================================================
// Driver types used by the tests.

inline FakeTypeSpec separateType()
{
    FakeTypeSpec spec;
    spec.name = "Separate";
    spec.inputs = { "Mic", "Line in" };
    spec.outputs = { "Speakers", "Headphones" };
    return spec;
}

inline FakeTypeSpec singleListType()
{
    FakeTypeSpec spec;
    spec.name = "Single";
    spec.separate = false;
    spec.outputs = { "Interface A", "Interface B" };
    return spec;
}

inline FakeTypeSpec failingType()
{
    auto spec = separateType();
    spec.name = "Failing";
    spec.openError = "The audio device is busy: another program holds it.";
    return spec;
}

inline FakeTypeSpec panelType()
{
    auto spec = singleListType();
    spec.name = "With panel";
    spec.controlPanel = true;
    return spec;
}

} // namespace vesperine::ui_test
