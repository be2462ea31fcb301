/*
 * Drives the audio settings panel against fake driver types and checks what a user would see, such
 * as rows, box texts, notes and errors, together with what the device manager and the shell end up
 * with. OpenPanel holds the panel and resizes it as its content changes, while choose and click
 * stand in for the user. A choice takes effect before choose returns, but a click needs the
 * message loop to run. The fake audio is declared before the panel that uses it, so that the panel
 * is destroyed first.
 */
#include "FakeAudio.h"

#include "ui/controls/Palette.h"
#include "ui/controls/VesperineLookAndFeel.h"
#include "ui/panels/AudioPanel.h"
#include "ui_controls/ControlTesting.h"
#include "ui_controls/Rendering.h"

#include <gtest/gtest.h>

namespace vesperine::ui_test
{
namespace
{
// The notes are compared whole with getNoteText(), so a change of wording in the panel has to be
// made here too. This one is expected whenever play-through is off, whatever the monitor says.
const juce::String silentNote =
    "The output is silent, so a microphone can't feed back into itself. Turn it on to hear the plugin.";
const juce::String unprocessedNote =
    "The speakers carry the input as it came in, unprocessed. Mind the feedback with a microphone near them.";
const juce::String passesOnNote = "The speakers carry only what Vesperine passes on: in Live, the plugin's "
                                  "output. Mind the feedback with a microphone near them.";

// The order of the choices matters: the tests address them by index, and bypass is expected to set
// index 1 and return to 0. The caller's holder takes ownership of the new parameter.
std::unique_ptr<juce::AudioParameterChoice> makeMonitor()
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "monitor", 1 }, "Monitor",
                                                         juce::StringArray { "Processed", "Reference", "Delta" }, 0);
}

/** A panel sized by its own rule whenever its content changes, as the
    editor opens it, counting those calls.
*/
struct OpenPanel
{
    OpenPanel (FakeAudio& audio, juce::RangedAudioParameter* monitor) : panel (audio.shell, monitor)
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.onContentChanged = [this] {
            ++contentChanges;
            panel.setSize (AudioPanel::width, panel.getContentHeight());
        };
        // The callback was not yet set while the panel was being built, so the first sizing is
        // done by hand. It counts too, which is why tests compare contentChanges with an earlier
        // value.
        panel.onContentChanged();
    }

    // The panel does not own its look and feel, so it is detached before either goes. The panel is
    // declared last of the two and is destroyed first.
    ~OpenPanel() { panel.setLookAndFeel (nullptr); }

    std::vector<juce::String> rowLabels() const
    {
        std::vector<juce::String> labels;

        for (const auto& row : panel.rows)
            labels.push_back (row.label);

        return labels;
    }

    VesperineLookAndFeel lookAndFeel;
    AudioPanel panel;
    int contentChanges = 0;
};

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

/** Chooses the item with this text as a user would, with the change callback. */
void choose (juce::ComboBox& box, const juce::String& text)
{
    // indexOf gives -1 for a text that isn't listed. The fatal assertion then leaves this
    // function, but the calling test goes on.
    const auto index = itemTexts (box).indexOf (text);
    ASSERT_GE (index, 0) << text;
    // The synchronous notification runs the panel's change callback before this returns, so a test
    // can read the device manager on its next line. Choosing the item that is already selected
    // sends no change.
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

/** Clicks a button through the message loop, as a mouse click reaches it. */
void click (juce::Button& button)
{
    struct Seen final : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { clicked = true; }
        bool clicked = false;
    } seen;

    // triggerClick() only posts the click, so the button has not toggled when it returns. This
    // listener shows when the click has arrived, and the loop runs until then or for 2000 ms at
    // most.
    button.addListener (&seen);
    button.triggerClick();
    test::runMessageLoopUntil ([&] { return seen.clicked; }, 2000);
    // The listener is a local object, so it has to be removed before the assertion can leave the
    // function; otherwise the button would keep a dangling pointer.
    button.removeListener (&seen);
    ASSERT_TRUE (seen.clicked);
}

/** The height fills 139 + 36 a visible row + 32 while an error shows, and
    the note ends 14 px above the bottom.
*/
void expectLayoutFills (const OpenPanel& open, int visibleRows, bool error)
{
    // Five rows make 139 + 36 * 5 = 319 px without an error and 351 px with one.
    const auto& panel = open.panel;
    EXPECT_EQ (panel.getWidth(), 380);
    EXPECT_EQ (panel.getHeight(), 139 + 36 * visibleRows + (error ? 32 : 0));
    EXPECT_EQ (panel.noteArea.getBottom(), panel.getHeight() - 14);
    EXPECT_EQ (panel.errorArea.isEmpty(), ! error);
}

// Compares the recorded colours of the runs rather than pixels, so smoothed edges can't blur the
// match.
bool paintsInColour (AudioPanel& panel, juce::Colour colour)
{
    std::vector<RecordingRenderer::Run> runs;
    renderComponent (panel, &runs);
    return std::any_of (runs.begin(), runs.end(), [&] (const auto& run) { return run.colour == colour; });
}
} // namespace

TEST (AppShell, RegistersWhileItLivesAndNeverClearsAnotherShell)
{
    juce::AudioDeviceManager manager;
    // appShell is shared by the whole process, so a shell left registered by another test would
    // fail here.
    EXPECT_EQ (appShell, nullptr);
    {
        auto first = std::make_unique<FakeShell> (manager);
        EXPECT_EQ (appShell, first.get());
        FakeShell second (manager);
        EXPECT_EQ (appShell, &second);
        // The second shell has taken over the pointer by now, so the first must leave it alone
        // when it goes.
        first.reset();
        EXPECT_EQ (appShell, &second);
    }
    EXPECT_EQ (appShell, nullptr);
}

TEST (AudioPanel, RowsAndHeightFollowTheDriverTypes)
{
    {
        SCOPED_TRACE ("two types, separate lists");
        FakeAudio audio ({ separateType(), singleListType() });
        OpenPanel open (audio, nullptr);
        // The separate type is given first and is the current one, so Input and Output both show
        // although the other type has a single list.
        EXPECT_EQ (open.rowLabels(), (std::vector<juce::String> { "Driver", "Input", "Output", "Sample rate", "Buffer" }));
        expectLayoutFills (open, 5, false);
        EXPECT_EQ (itemTexts (open.panel.typeBox), juce::StringArray ({ "Separate", "Single" }));
        EXPECT_EQ (itemTexts (open.panel.inputBox), juce::StringArray ({ "None", "Mic", "Line in" }));
        EXPECT_EQ (open.panel.inputBox.getText(), "Mic");
        EXPECT_EQ (open.panel.outputBox.getText(), "Speakers");
    }
    {
        SCOPED_TRACE ("one type: no Driver row");
        FakeAudio audio ({ separateType() });
        OpenPanel open (audio, nullptr);
        EXPECT_EQ (open.rowLabels(), (std::vector<juce::String> { "Input", "Output", "Sample rate", "Buffer" }));
        expectLayoutFills (open, 4, false);
    }
    {
        SCOPED_TRACE ("one list of devices: no Input row, the output row reads Device");
        FakeAudio audio ({ singleListType() });
        OpenPanel open (audio, nullptr);
        EXPECT_EQ (open.rowLabels(), (std::vector<juce::String> { "Device", "Sample rate", "Buffer" }));
        expectLayoutFills (open, 3, false);
    }
}

TEST (AudioPanel, EveryRefreshTellsTheOpenerIncludingTheDeviceManagersBroadcasts)
{
    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, nullptr);
    const auto before = open.contentChanges;

    open.panel.refresh();
    EXPECT_EQ (open.contentChanges, before + 1);

    // The synchronous message reaches the panel without the message loop, so the count can be read
    // at once. One broadcast must lead to exactly one more call.
    audio.manager.sendSynchronousChangeMessage();
    EXPECT_EQ (open.contentChanges, before + 2);
}

TEST (AudioPanel, ASingleListDeviceServesBothWaysAndNoneClearsBoth)
{
    FakeAudio audio ({ singleListType() });
    OpenPanel open (audio, nullptr);

    choose (open.panel.outputBox, "Interface B");
    auto setup = audio.manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Interface B");
    EXPECT_EQ (setup.inputDeviceName, "Interface B");
    EXPECT_EQ (open.panel.outputBox.getText(), "Interface B");

    choose (open.panel.outputBox, "None");
    // The setup is a copy taken before this choice, so it has to be fetched again.
    setup = audio.manager.getAudioDeviceSetup();
    EXPECT_TRUE (setup.outputDeviceName.isEmpty());
    EXPECT_TRUE (setup.inputDeviceName.isEmpty());
    EXPECT_EQ (audio.manager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioPanel, SeparateInputChoiceLeavesTheOutput)
{
    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, nullptr);

    choose (open.panel.inputBox, "Line in");
    const auto setup = audio.manager.getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Line in");
    EXPECT_EQ (setup.outputDeviceName, "Speakers");
    EXPECT_EQ (open.panel.inputBox.getText(), "Line in");
}

TEST (AudioPanel, RateBufferAndSummaryTexts)
{
    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;

    EXPECT_EQ (itemTexts (panel.rateBox), juce::StringArray ({ "44.1 kHz", "48 kHz" }));

    choose (panel.rateBox, "44.1 kHz");
    EXPECT_EQ (audio.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (panel.rateBox.getText(), "44.1 kHz");
    // The rate has to be chosen first, because the buffer texts depend on it: 64 / 44100 is 1.45
    // ms, shown as 1.5, while at 48 kHz it would be 1.3 and this item would not be found. Likewise
    // 480 / 48000 is 10 ms, shown without a decimal.
    choose (panel.bufferBox, "64 samples  (1.5 ms)");
    EXPECT_EQ (audio.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (panel.bufferBox.getText(), "64 samples  (1.5 ms)");

    choose (panel.rateBox, "48 kHz");
    choose (panel.bufferBox, "480 samples  (10 ms)");
    EXPECT_EQ (panel.bufferBox.getText(), "480 samples  (10 ms)");
    // The escaped bytes are a middle dot in UTF-8, which is why the text goes through fromUTF8.
    EXPECT_EQ (panel.summaryText, juce::String::fromUTF8 ("48 kHz \xc2\xb7 480 \xc2\xb7 10 ms"));
    EXPECT_TRUE (panel.rateBox.isEnabled());
}

TEST (AudioPanel, WithoutADeviceTheRateAndBufferAreEmptyAndDisabled)
{
    FakeAudio audio ({ panelType() });
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;
    // The button has to show while a device is open, or its absence at the end would prove
    // nothing. Its row goes with the device, from four rows to three.
    ASSERT_TRUE (panel.driverPanelButton.isVisible());

    choose (panel.outputBox, "None");

    EXPECT_EQ (panel.summaryText, "No device");
    EXPECT_EQ (panel.rateBox.getNumItems(), 0);
    EXPECT_EQ (panel.bufferBox.getNumItems(), 0);
    EXPECT_FALSE (panel.rateBox.isEnabled());
    EXPECT_FALSE (panel.bufferBox.isEnabled());
    EXPECT_FALSE (panel.driverPanelButton.isVisible());
    expectLayoutFills (open, 3, false);
}

TEST (AudioPanel, JackWithoutAServerSaysSoInPlaceOfNoDevice)
{
    FakeAudio audio ({ separateType() });
    audio.manager.addAudioDeviceType (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;
    panel.refresh();

    choose (panel.typeBox, "JACK");
    ASSERT_EQ (audio.manager.getCurrentAudioDeviceType(), "JACK");

    // The result depends on the machine: with a server running, a device opens and the text under
    // test never appears, so the test is skipped.
    if (audio.manager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "a JACK server runs on this machine";

    EXPECT_EQ (panel.summaryText, "No JACK server running");
    EXPECT_EQ (panel.rateBox.getNumItems(), 0);
    EXPECT_EQ (panel.bufferBox.getNumItems(), 0);
}

TEST (AudioPanel, AFailedDeviceChangeShowsItsTextUntilTheDriverTypeChanges)
{
    // The failing type comes first, so it is current and nothing is open yet.
    FakeAudio audio ({ failingType(), separateType() });
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;
    ASSERT_EQ (audio.manager.getCurrentAudioDeviceType(), "Failing");
    expectLayoutFills (open, 5, false);

    choose (panel.outputBox, "Headphones");
    // The device's own message has to reach the panel unchanged. Showing it makes the panel 32 px
    // taller, from 319 to 351.
    EXPECT_EQ (panel.errorText, failingType().openError);
    expectLayoutFills (open, 5, true);
    EXPECT_TRUE (paintsInColour (panel, palette::bad));

    choose (panel.typeBox, "Separate");
    EXPECT_EQ (audio.manager.getCurrentAudioDeviceType(), "Separate");
    EXPECT_TRUE (panel.errorText.isEmpty());
    expectLayoutFills (open, 5, false);
    EXPECT_FALSE (paintsInColour (panel, palette::bad));
}

TEST (AudioPanel, ALongErrorTakesAtMostTwoLinesInsideItsArea)
{
    auto spec = failingType();
    spec.openError = juce::String::repeatedString ("The device could not be opened. ", 8);
    FakeAudio audio ({ spec });
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;

    choose (panel.outputBox, "Speakers");
    ASSERT_FALSE (panel.errorText.isEmpty());

    const auto image = renderComponent (panel);
    // Both bounds start outside the image, so the first reddish pixel sets them and a bottom of -1
    // means none was found. Reddish is a red above 0xd0 with a green below 0x90.
    int top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getRed() > 0xd0 && image.getPixelAt (x, y).getGreen() < 0x90)
                top = juce::jmin (top, y), bottom = juce::jmax (bottom, y);

    ASSERT_GE (bottom, 0) << "no error text painted";
    // getBottom() is the first row past the area, so the last painted row has to stay below that
    // number.
    EXPECT_GE (top, panel.errorArea.getY());
    EXPECT_LT (bottom, panel.errorArea.getBottom());
}

TEST (AudioPanel, BypassSetsTheMonitorAsOneGestureEachWay)
{
    ParameterHolder holder;
    auto& monitor = holder.add (makeMonitor());
    HostListener host (monitor);

    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, &monitor);
    auto& panel = open.panel;
    ASSERT_TRUE (panel.bypassButton.isVisible());
    EXPECT_FALSE (panel.bypassButton.getToggleState());

    click (panel.bypassButton);
    EXPECT_EQ (monitor.getIndex(), 1);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (panel.getNoteText(), unprocessedNote);

    host.reset();
    click (panel.bypassButton);
    EXPECT_EQ (monitor.getIndex(), 0);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (panel.getNoteText(), passesOnNote);

    // Set elsewhere: Delta is not the unprocessed input.
    click (panel.bypassButton);
    // Index 2 of three choices normalises to 1.0. No message loop runs before the checks, so the
    // button has to follow the parameter within this call.
    monitor.setValueNotifyingHost (monitor.convertTo0to1 (2.0f));
    EXPECT_FALSE (panel.bypassButton.getToggleState());
    EXPECT_EQ (panel.getNoteText(), passesOnNote);
}

TEST (AudioPanel, BypassStartsFromTheParameterAndIsHiddenWithoutOne)
{
    ParameterHolder holder;
    auto& monitor = holder.add (makeMonitor());
    // Set before the panel exists, so no change notification can help it: the panel has to read
    // the value when it is built.
    monitor = 1;

    FakeAudio audio ({ separateType() });
    {
        OpenPanel open (audio, &monitor);
        EXPECT_TRUE (open.panel.bypassButton.getToggleState());
    }
    OpenPanel open (audio, nullptr);
    EXPECT_FALSE (open.panel.bypassButton.isVisible());
    // The hidden button is forced on to show that, without a monitor parameter, the note does not
    // take its toggle state for a bypass.
    open.panel.bypassButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (open.panel.getNoteText(), passesOnNote);
}

TEST (AudioPanel, TheNoteFollowsPlayThroughFirst)
{
    ParameterHolder holder;
    auto& monitor = holder.add (makeMonitor());
    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, &monitor);
    auto& panel = open.panel;

    struct Case
    {
        bool playThrough;
        int monitorIndex;
        const juce::String& note;
    };

    for (const auto& c : { Case { false, 1, silentNote }, Case { false, 0, silentNote },
                           Case { true, 1, unprocessedNote }, Case { true, 0, passesOnNote },
                           Case { true, 2, passesOnNote } })
    {
        // The shell's flag is written directly and before the monitor changes, so both are in
        // place when the note is read. Index 2 must read like index 0, not like index 1.
        audio.shell.playThrough = c.playThrough;
        monitor.setValueNotifyingHost (monitor.convertTo0to1 ((float) c.monitorIndex));
        EXPECT_EQ (panel.getNoteText(), c.note) << "play-through " << c.playThrough << ", monitor " << c.monitorIndex;
    }
}

TEST (AudioPanel, PlayThroughClickCallsTheShellOnceWithTheNewState)
{
    FakeAudio audio ({ separateType() });
    OpenPanel open (audio, nullptr);
    auto& panel = open.panel;
    EXPECT_TRUE (panel.playThroughButton.getToggleState());

    click (panel.playThroughButton);
    // Comparing the whole list of calls shows that a click calls the shell once, not just that the
    // last state is right.
    EXPECT_EQ (audio.shell.playThroughCalls, std::vector<bool> { false });
    EXPECT_EQ (panel.getNoteText(), silentNote);

    click (panel.playThroughButton);
    EXPECT_EQ (audio.shell.playThroughCalls, (std::vector<bool> { false, true }));
    EXPECT_TRUE (panel.playThroughButton.getToggleState());
}

TEST (AudioPanel, DriverPanelShowsOnlyWithOneAndAChangeRestartsTheDevice)
{
    {
        FakeAudio audio ({ separateType() });
        OpenPanel open (audio, nullptr);
        EXPECT_FALSE (open.panel.driverPanelButton.isVisible());
    }

    FakeAudio audio ({ panelType() });
    OpenPanel open (audio, nullptr);
    ASSERT_TRUE (open.panel.driverPanelButton.isVisible());
    expectLayoutFills (open, 4, false);
    EXPECT_EQ (open.panel.driverPanelButton.getRight(), AudioPanel::width - 16);
    EXPECT_EQ (open.panel.driverPanelButton.getWidth(), 128);

    // Opening the panel's device has already been counted, so the restart is measured from here.
    // The click must show the driver's panel once and open the device once more, and the same
    // device stays selected.
    const auto opensBefore = audio.stats.opens;
    click (open.panel.driverPanelButton);
    EXPECT_EQ (audio.stats.panelsShown, 1);
    EXPECT_EQ (audio.stats.opens, opensBefore + 1);
    ASSERT_NE (audio.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (audio.manager.getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().outputDeviceName, "Interface A");
}

TEST (AudioPanel, ABroadcastAfterThePanelIsGoneReachesNothing)
{
    FakeAudio audio ({ separateType() });
    auto refreshes = std::make_shared<int> (0);
    {
        // A bare panel, because OpenPanel would install its own callback. The counter is shared
        // with the lambda and outlives the panel. The first broadcast shows that a living panel
        // hears it; the second comes after its destruction and must leave the count at 1.
        AudioPanel panel (audio.shell, nullptr);
        panel.onContentChanged = [refreshes] { ++*refreshes; };
        audio.manager.sendSynchronousChangeMessage();
        ASSERT_EQ (*refreshes, 1);
    }
    audio.manager.sendSynchronousChangeMessage();
    EXPECT_EQ (*refreshes, 1);
}

TEST (AudioPanel, Screenshots)
{
    const auto shoot = [] (FakeAudio& audio, const char* fileName, const std::function<void (AudioPanel&)>& prepare) {
        ParameterHolder holder;
        auto& monitor = holder.add (makeMonitor());
        OpenPanel open (audio, &monitor);

        // An empty function, which is what nullptr becomes, would throw if it were called.
        if (prepare)
            prepare (open.panel);

        expectScreenshot (renderComponent (open.panel), fileName);
    };

    {
        FakeAudio audio ({ separateType(), singleListType() });
        shoot (audio, "audio-panel-separate.png", [] (AudioPanel& panel) { choose (panel.rateBox, "48 kHz"); });
    }
    {
        FakeAudio audio ({ singleListType() });
        // Set before shoot builds the panel, so the panel starts with play-through off.
        audio.shell.playThrough = false;
        shoot (audio, "audio-panel-single.png", nullptr);
    }
    {
        FakeAudio audio ({ failingType(), separateType() });
        shoot (audio, "audio-panel-error.png", [] (AudioPanel& panel) { choose (panel.outputBox, "Speakers"); });
    }
    {
        FakeAudio audio ({ separateType() });
        shoot (audio, "audio-panel-no-device.png", [] (AudioPanel& panel) {
            // With separate lists, input and output are cleared one by one; choosing None in one
            // leaves the other as it was.
            choose (panel.inputBox, "None");
            choose (panel.outputBox, "None");
        });
    }
}

} // namespace vesperine::ui_test
