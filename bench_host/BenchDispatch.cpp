/*
 * Turns each whole message into a call on the command interface. A load takes its own path,
 * because it must be answered even when there are no commands; the other kinds reach a switch that
 * runs only when commands exist. The last sample rate and block size, taken from a load or a rate
 * message, are kept between messages because the unload command is called with them.
 */
#include "bench_host/BenchDispatch.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

// The commands pointer is not owned, so its object must outlive the dispatcher.
BenchDispatcher::BenchDispatcher (BenchCommands* c, ReplySender r)
    : commands (c), reply (std::move (r))
{
}

void BenchDispatcher::load (const BenchLoad& message)
{
    // The rate and block size stay even when the load fails: an unload
    // afterwards uses them.
    storedSampleRate = message.sampleRate;
    storedBlockSize = message.blockSize;

    juce::String error;

    // Success sends no reply from here. Without commands the error text stays empty, so the
    // default one is sent.
    if (commands != nullptr && commands->load (message, error))
        return;

    if (reply != nullptr)
        reply (encodeBenchLoadError (error.isNotEmpty() ? error : juce::String (defaultLoadError)));
}

void BenchDispatcher::dispatch (const juce::MemoryBlock& message)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto kind = static_cast<BenchMessageKind> (readBenchMessageKind (message));

    if (kind == BenchMessageKind::load)
        return load (readBenchLoad (message));

    // Stored ahead of the null check, so the getters report the new rate even without commands;
    // the switch below then passes on these stored values.
    if (kind == BenchMessageKind::sampleRate)
    {
        const auto rate = readBenchSampleRate (message);
        storedSampleRate = rate.sampleRate;
        storedBlockSize = rate.blockSize;
    }

    if (commands == nullptr)
        return;

    // A kind number that matches no case falls to the default and is dropped.
    switch (kind)
    {
        case BenchMessageKind::unload:
            commands->unload (storedSampleRate, storedBlockSize);
            break;

        case BenchMessageKind::parameterValues:
            commands->setParameterValues (readBenchParameterValues (message));
            break;

        case BenchMessageKind::state:
            commands->setState (readBenchState (message));
            break;

        case BenchMessageKind::testSignal:
        {
            const auto signal = readBenchTestSignal (message);
            commands->setTestSignal (signal.frequencyHz, signal.levelDbfs);
            break;
        }

        case BenchMessageKind::settingSweep:
        {
            const auto sweep = readBenchSettingSweep (message);
            commands->setSettingSweep (sweep.parameterIndex, sweep.steps);
            break;
        }

        case BenchMessageKind::programFile:
        {
            // Only a full path names a file; anything else is taken as none.
            const auto path = readBenchProgramFile (message);
            commands->setProgramFile (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
            break;
        }

        case BenchMessageKind::sampleRate:
            commands->setSampleRate (storedSampleRate, storedBlockSize);
            break;

        case BenchMessageKind::views:
        {
            const auto views = readBenchViews (message);
            commands->setViews (views.viewBits, views.hammersteinLevelDbfs);
            break;
        }

        // A load has already returned above, and the other kinds listed here call no command.
        case BenchMessageKind::load:
        case BenchMessageKind::results:
        case BenchMessageKind::status:
        case BenchMessageKind::loadError:
        case BenchMessageKind::processId:
        case BenchMessageKind::pluginFault:
        case BenchMessageKind::pluginStuck:
        case BenchMessageKind::chunk:
        default:
            break;
    }
}

void BenchDispatcher::dispatchTooLarge (const juce::MemoryBlock& firstPiece)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Only a load is answered; other oversized messages are dropped silently. The load's fields
    // are not read, so the stored rate and block size keep their earlier values.
    if (readBenchMessageKind (firstPiece) == (int) BenchMessageKind::load && reply != nullptr)
        reply (encodeBenchLoadError (tooLargeLoadError));
}

} // namespace vesperine
