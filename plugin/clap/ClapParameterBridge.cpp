#include "plugin/clap/ClapAdapter.h"

#include "platform/OutsideBytes.h"
#include "processor/VesperineProcessor.h"

#include <cmath>
#include <cstring>

// The parameter bridge: the parameters as the host sees them (ids, ranges,
// texts), the host's value events into the processor, and the processor's own
// changes and gestures out to the host.

namespace vesperine::clap
{

namespace
{
// The adapter applying the host's own changes on this thread, if any.
thread_local const void* applyingForHost = nullptr;
} // namespace

Adapter::HostChangeScope::HostChangeScope (const Adapter& a) noexcept : previous (applyingForHost)
{
    applyingForHost = &a;
}

Adapter::HostChangeScope::~HostChangeScope()
{
    applyingForHost = previous;
}

bool Adapter::applyingHostChanges() const noexcept
{
    return applyingForHost == this;
}

void Adapter::copyText (const juce::String& text, char* buffer, size_t capacity)
{
    if (buffer != nullptr && capacity > 0)
        text.copyToUTF8 (buffer, capacity);
}

//==============================================================================
juce::RangedAudioParameter* Adapter::parameterFor (clap_id id) const
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == id)
            return parameters[(int) i];

    return nullptr;
}

bool Adapter::parameterInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= (uint32_t) parameters.size())
        return false;

    auto* p = parameters[(int) index];
    const auto& range = p->getNormalisableRange();

    info = {};
    info.id = parameterIds[index];
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    if ((p->isDiscrete() || p->isBoolean()) && range.interval == 1.0f)
        info.flags |= CLAP_PARAM_IS_STEPPED;

    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        info.flags |= CLAP_PARAM_IS_ENUM;

    if (p == bypass.get())
        info.flags |= CLAP_PARAM_IS_BYPASS;

    info.cookie = nullptr;
    copyText (p->getName (int (CLAP_NAME_SIZE) - 1), info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = p->convertFrom0to1 (p->getDefaultValue());
    return true;
}

bool Adapter::parameterValue (clap_id id, double& value) const
{
    auto* p = parameterFor (id);

    if (p == nullptr)
        return false;

    value = p->convertFrom0to1 (p->getValue());
    return true;
}

bool Adapter::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    auto* p = parameterFor (id);

    if (p == nullptr || buffer == nullptr || capacity == 0)
        return false;

    const auto text = p->getText (p->convertTo0to1 ((float) value), (int) capacity - 1);
    copyText (text, buffer, capacity);
    return true;
}

bool Adapter::textToValue (clap_id id, const char* text, double& value) const
{
    auto* p = parameterFor (id);

    if (p == nullptr || ! isValidUtf8 (text, std::strlen (text)))
        return false;

    // A text that reads as no number ("nan", "inf", "1e999") is refused; one
    // out of range gives the nearest end of the range.
    const auto normalised = p->getValueForText (juce::String::fromUTF8 (text));

    if (! std::isfinite (normalised))
        return false;

    value = p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

void Adapter::applyEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
            || header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value_t))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);

        // A value that is no number changes nothing; one out of range is held to the range.
        if (auto* p = parameterFor (event.param_id); p != nullptr && std::isfinite (event.value))
        {
            // The host already knows this value: the processor's listeners
            // hear of it, the host not again (this adapter's listener skips it).
            const HostChangeScope fromHost (*this);
            p->setValue (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, event.value))));
            p->sendValueChangedMessageToListeners (p->getValue());
        }
    }
}

void Adapter::queue (OutgoingEvent event)
{
    if (event.index < 0 || applyingHostChanges())
        return;

    // A value change that finds no room is dropped (the host still reads the
    // value); a gesture's begin and end have places kept for them.
    outgoing.push (event, event.type != CLAP_EVENT_PARAM_VALUE);

    if (! active && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Adapter::sendQueuedEvents (const clap_output_events_t* out)
{
    const auto canSend = out != nullptr && out->try_push != nullptr;

    outgoing.drain ([&] (const OutgoingEvent& e) {
        if (! canSend || e.index >= parameters.size())
            return;

        const auto id = parameterIds[(size_t) e.index];

        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t v {};
            v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = id;
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            v.value = parameters[e.index]->convertFrom0to1 (e.normalised);
            out->try_push (out, &v.header);
        }
        else
        {
            clap_event_param_gesture_t g {};
            g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
            g.param_id = id;
            out->try_push (out, &g.header);
        }
    });
}

//==============================================================================
// Changes made by the processor or its editor, sent on to the host.

namespace
{
int parameterListIndex (const juce::Array<juce::RangedAudioParameter*>& list, juce::AudioProcessor& processor, int index)
{
    auto* p = processor.getParameters()[index];
    return list.indexOf (dynamic_cast<juce::RangedAudioParameter*> (p));
}
} // namespace

void Adapter::audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float newValue)
{
    queue ({ CLAP_EVENT_PARAM_VALUE, parameterListIndex (parameters, *source, index), newValue });
}

void Adapter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int index)
{
    queue ({ CLAP_EVENT_PARAM_GESTURE_BEGIN, parameterListIndex (parameters, *source, index), 0.0f });
}

void Adapter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int index)
{
    queue ({ CLAP_EVENT_PARAM_GESTURE_END, parameterListIndex (parameters, *source, index), 0.0f });
}

void Adapter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The host hears of these on its main thread, in onMainThread.
    bool tell = false;

    if (details.latencyChanged && ! activating)
        tell = latencyChanged = true;

    if (details.nonParameterStateChanged)
        tell = stateChanged = true;

    if (details.parameterInfoChanged)
        tell = parameterInfoChanged = true;

    if (tell && host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

} // namespace vesperine::clap
