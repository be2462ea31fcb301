#include "plugin/clap/ClapAdapter.h"

#include "plugin/clap/ClapMessageLoop.h"
#include "processor/VesperineProcessor.h"

namespace vesperine::clap
{

namespace
{
template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;

    return static_cast<const Extension*> (host->get_extension (host, id));
}
} // namespace

//==============================================================================
Adapter::~Adapter()
{
    if (active)
        deactivate();

    if (timerId != CLAP_INVALID_ID)
        hostTimer->unregister_timer (host, timerId);

    MessageLoop::call ([this] {
        destroyEditor();

        if (processor != nullptr)
            processor->removeListener (this);

        processor.reset();
    });
}

bool Adapter::init()
{
    if (processor != nullptr)
        return true;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimer = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    // On the host's main thread when its timers can drive the loop (the
    // framework's queue and display are polled on each tick); else on a
    // thread of the plug-in's own.
    const bool hostCanDrive = hostTimer != nullptr && hostTimer->register_timer != nullptr
                           && hostTimer->unregister_timer != nullptr;

    if (! (hostCanDrive && MessageLoop::startOnHostThread()))
        MessageLoop::start();

    // Registered by every instance whose host offers timers, whichever form
    // the loop took: the timer also tells the host what the processor changed
    // (onMainThread), in hosts whose request_callback never calls back.
    if (hostCanDrive && ! hostTimer->register_timer (host, 10, &timerId))
        timerId = CLAP_INVALID_ID;

    MessageLoop::call ([this] {
        processor = std::make_unique<VesperineProcessor>();
        processor->addListener (this);
    });

    if (processor == nullptr)
        return false;

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters.add (ranged);

    bypass = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    parameters.add (bypass.get());

    // Ids from the parameters' names in the state, so that a host's automation
    // stays with its parameter whatever the order.
    for (auto* p : parameters)
        parameterIds.push_back ((clap_id) (uint32_t) p->getParameterID().hashCode());

    return true;
}

bool Adapter::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (processor == nullptr || sampleRate <= 0.0 || maxFrames == 0)
        return false;

    maxBlock = (int) juce::jmin (maxFrames, (uint32_t) (1 << 20));
    scratch.setSize (juce::jmax (1, (int) channelCount()), maxBlock);
    midi.ensureSize (256);

    activating = true;
    MessageLoop::call ([this, sampleRate] {
        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor->prepareToPlay (sampleRate, maxBlock);
    });
    activating = false;
    latencyChanged = false; // the host reads the latency after activating
    active = true;
    return true;
}

void Adapter::deactivate()
{
    if (! active)
        return;

    active = false;
    MessageLoop::call ([this] { processor->releaseResources(); });
}

void Adapter::reset()
{
    if (processor != nullptr)
        processor->reset();
}

clap_process_status Adapter::process (const clap_process_t& data)
{
    if (processor == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    applyEvents (data.in_events);

    const auto channels = scratch.getNumChannels();
    const auto* in = data.audio_inputs_count > 0 ? &data.audio_inputs[0] : nullptr;
    auto* out = data.audio_outputs_count > 0 ? &data.audio_outputs[0] : nullptr;
    const auto total = (int) data.frames_count;

    // The host's buffers may be smaller or larger than the processor's
    // channel count, and may be the same memory for input and output: the
    // block runs in the adapter's own buffer, in pieces of at most maxBlock.
    for (int start = 0; start < total; start += maxBlock)
    {
        const auto frames = juce::jmin (maxBlock, total - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto hasInput = in != nullptr && in->data32 != nullptr && (uint32_t) ch < in->channel_count;

            if (hasInput)
                scratch.copyFrom (ch, 0, in->data32[ch] + start, frames);
            else
                scratch.clear (ch, 0, frames);
        }

        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), channels, frames);
        midi.clear();

        {
            const juce::ScopedLock guard (processor->getCallbackLock());

            if (processor->isSuspended())
                block.clear();
            else if (bypass->get())
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        }

        if (out != nullptr && out->data32 != nullptr)
            for (uint32_t ch = 0; ch < out->channel_count; ++ch)
                if (out->data32[ch] != nullptr)
                {
                    if ((int) ch < channels)
                        juce::FloatVectorOperations::copy (out->data32[ch] + start, block.getReadPointer ((int) ch), frames);
                    else
                        juce::FloatVectorOperations::clear (out->data32[ch] + start, frames);
                }
    }

    if (out != nullptr)
        out->constant_mask = 0;

    sendQueuedEvents (data.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void Adapter::onTimer()
{
    MessageLoop::dispatchPending();
    onMainThread();
}

void Adapter::onMainThread()
{
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);

    if (parameterInfoChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);

    if (! latencyChanged.exchange (false))
        return;

    // A latency may change only while the plug-in is inactive; otherwise the
    // host restarts it and reads the new one on activation.
    if (active)
    {
        if (host != nullptr && host->request_restart != nullptr)
            host->request_restart (host);
    }
    else if (hostLatency != nullptr && hostLatency->changed != nullptr)
    {
        hostLatency->changed (host);
    }
}

//==============================================================================
uint32_t Adapter::channelCount() const noexcept
{
    if (processor == nullptr)
        return 2;

    return (uint32_t) juce::jmax (1, processor->getMainBusNumOutputChannels());
}

bool Adapter::selectChannels (int channels)
{
    if (processor == nullptr || active)
        return false;

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    bool selected = false;
    MessageLoop::call ([this, &layout, &selected] { selected = processor->setBusesLayout (layout); });
    return selected;
}

} // namespace vesperine::clap
