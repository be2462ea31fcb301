#pragma once

#include "clap/ClapTestHost.h"
#include "plugin/clap/ClapAdapter.h"
#include "processor/VesperineProcessor.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vesperine::test
{

//==============================================================================
/**
    The CLAP adapter compiled into the test, with the test's host offering
    timers: the framework's loop is the test's own main thread, messages run
    only when the host's timer fires (tick), and the processor behind the
    instance is at hand for what an editor would do to it.
*/
struct InProcessClap
{
    InProcessClap()
    {
        host.offersTimers = true;
        plugin = (new clap::Adapter (&host.host))->table();

        if (! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
        }
    }

    ~InProcessClap()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    VesperineProcessor& processor() const { return *clap::Adapter::from (plugin).getProcessor(); }

    const clap_plugin_params_t* params() const
    {
        return static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    }

    /** The host's id of a processor parameter. */
    clap_id idOf (const char* parameterId) const
    {
        auto* wanted = processor().getValueTreeState().getParameter (parameterId);

        for (uint32_t i = 0; i < params()->count (plugin); ++i)
        {
            clap_param_info_t info {};

            if (params()->get_info (plugin, i, &info) && juce::String (info.name) == wanted->getName (256))
                return info.id;
        }

        return CLAP_INVALID_ID;
    }

    /** Fires the host's timer until the condition holds (false after the time). */
    bool tickUntil (const std::function<bool()>& condition, int milliseconds = 5000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            host.tick (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    /** Fires the timer until the processor's own timer has run `count` more times. */
    bool tickProcessorTimer (int count) const
    {
        const auto target = inside (processor()).timerTicks() + count;
        return tickUntil ([&] { return inside (processor()).timerTicks() >= target; });
    }

    ClapTestHost host;
    const clap_plugin_t* plugin = nullptr;
};

} // namespace vesperine::test
