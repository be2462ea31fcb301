#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace vesperine
{

/** What the shared editor code reaches of the standalone program: its own
    audio device, its play-through switch and its custom title bar.

    The standalone program's main window is the one implementation. Inside a
    DAW no shell is ever made, so appShell stays null and every feature that
    needs one is simply absent.

    Message thread only; the play-through flag behind isPlayThroughOn() and
    setPlayThrough() is atomic in the shell because the device callback reads
    it too.
*/
class AppShell
{
public:
    /** Registers this shell as the live one (appShell). */
    AppShell();

    /** Unregisters this shell, if it is still the live one. */
    virtual ~AppShell();

    /** Width, in pixels, that the editor keeps free at the left end of its header. */
    virtual int getHeaderLeftInset() const = 0;

    /** Width, in pixels, that the editor keeps free at the right end of its
        header, where the window buttons sit.
    */
    virtual int getHeaderRightInset() const = 0;

    /** The standalone program's audio device manager. */
    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    /** Whether the processor's output reaches the device's outputs. */
    virtual bool isPlayThroughOn() const = 0;

    /** Switches play-through and saves the standalone settings (also when
        the value does not change).
    */
    virtual void setPlayThrough (bool on) = 0;

    /** Asked with a point in window coordinates: whether it is bare header
        background, which drags the window like a native caption. The editor
        fills it and empties it again in its destructor; empty means "no".
    */
    std::function<bool (juce::Point<int>)> isCaptionAt;

    /** What the program says once about its start (a damaged settings file
        set aside), for the editor's status line; empty when nothing.
    */
    juce::String startupNotice;

private:
    JUCE_DECLARE_NON_COPYABLE (AppShell)
};

/** The live shell, or null (always null inside a DAW). Message thread. */
extern AppShell* appShell;

} // namespace vesperine
