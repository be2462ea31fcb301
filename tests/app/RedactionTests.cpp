#include "app/CrashScrubber.h"
#include "app/Redaction.h"
#include "services/CrashConsent.h"
#include "services/ServicesTestKit.h"
#include "services/VersionAndFolders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vesperine::test
{
namespace
{
struct Case
{
    const char* text;
    const char* expected;
};

/** Keeps the process's cached consent as it was. */
struct ConsentScope
{
    explicit ConsentScope (int value) : saved (crashReportsConsent.load()) { crashReportsConsent.store (value); }
    ~ConsentScope() { crashReportsConsent.store (saved); }
    int saved;
};

struct HomeScope
{
    explicit HomeScope (const juce::String& home) : saved (CrashScrubber::homeFolder) { CrashScrubber::homeFolder = home; }
    ~HomeScope() { CrashScrubber::homeFolder = saved; }
    juce::String saved;
};

juce::String redact (const char* text, const char* home = "/home/ada")
{
    return redaction::redactText (juce::String::fromUTF8 (text), home);
}
} // namespace

TEST (Redaction, TakesOutSecretsAddressesHexAudioFilesAndTheHomeFolder)
{
    const Case cases[] = {
        // Labelled secrets: the label and separator stay, the line's rest goes.
        { "Authorization: Bearer abc.def\nnext", "Authorization: <redacted>\nnext" },
        { "x TOKEN=xyz rest", "x TOKEN=<redacted>" },
        { "Set-Cookie: id=42; Path=/", "Set-Cookie: <redacted>" },
        { "License key = ABCD-EFGH", "License key = <redacted>" },
        { "x-api-key:abc", "x-api-key:<redacted>" },
        { "url?access_token=abc123&x=1", "url?access_token=<redacted>" },
        { "api_key: sk-123", "api_key: <redacted>" },
        { "{\"apiKey\": \"s3cr3t\"}", "{\"apiKey\": <redacted>" },
        { "token:  \nnext", "token:  \n<redacted>" },
        { "token:\n", "token:\n" },
        { "monkey business; tokens are fine", "monkey business; tokens are fine" },

        // Web addresses keep scheme and host, never a user's name or password.
        { "see https://example.org/a/b?c=d#e now", "see https://example.org/<path> now" },
        { "http://example.org/", "http://example.org" },
        { "HTTP://Example.org:8080", "HTTP://Example.org:8080" },
        { "http://host?q=1", "http://host/<path>" },
        { "https://user:pass@host.example/x", "https://host.example/<path>" },
        { "https://a@b:c@host/", "https://host" },
        { "xhttps://host/path", "xhttps://host/path" },

        // Hex runs of 32 digits or more standing as a word.
        { "id 0123456789abcdef0123456789abcde", "id 0123456789abcdef0123456789abcde" },
        { "id 0123456789abcdef0123456789ABCDEF.", "id <hex>." },
        { "g0123456789abcdef0123456789abcdef", "g0123456789abcdef0123456789abcdef" },

        // Full paths of audio files, then bare audio file names.
        { "Loading C:\\Users\\Bo\\Music\\Take 1.WAV failed", "Loading <audio file> failed" },
        { "file=/srv/x/kick.wav", "file=<audio file>" },
        { "file=C:/x/kick.aiff!", "file=<audio file>!" },
        { "(/tmp/a.mp3)", "(<audio file>)" },
        { "/a.wav /b.txt", "<audio file> /b.txt" },
        { "cp /a/b.txt /c/d.ogg", "cp /a/b.txt <audio file>" },
        { "\\\\server\\share\\x.aifc", "<audio file>" },
        { "played drums.flac twice", "played <audio file> twice" },
        { "My Song.wave", "My <audio file>" },
        { "take.wavx and take.mp3x", "take.wavx and take.mp3x" },
        { "\xc3\xa9t\xc3\xa9.opus", "<audio file>" },

        // The home folder, with either slash and in any case.
        { "/home/ada/projects/x", "~/projects/x" },
        { "at \\HOME\\Ada\\x", "at ~\\x" },
        { "//home/ada", "~" },
        { "/home/ada2/x /home/ada.old /home/ada-b /home/ada_c", "/home/ada2/x /home/ada.old /home/ada-b /home/ada_c" },
    };

    for (auto& c : cases)
        EXPECT_EQ (redact (c.text), juce::String::fromUTF8 (c.expected)) << c.text;
}

TEST (Redaction, HomeFolderFormsAndLength)
{
    EXPECT_EQ (redact ("c:/users/ada/Music", "C:\\Users\\Ada\\"), "~/Music");
    EXPECT_EQ (redact ("in C:\\Users\\Ada2", "C:\\Users\\Ada"), "in C:\\Users\\Ada2");
    EXPECT_EQ (redact ("/ab/x", "/ab"), "/ab/x");
    EXPECT_EQ (redact ("/a+b/x", "/a+b"), "~/x");
}

TEST (Redaction, TextsTooLongBecomeUnreadable)
{
    const auto huge = juce::String::repeatedString ("a", (int) redaction::maximumTextBytes + 1);
    EXPECT_EQ (redaction::redactText (huge, "/home/ada"), "<unreadable>");
}

TEST (Redaction, AdversarialMegabyteTextsEnd)
{
    constexpr int size = 1 << 20;
    const auto repeat = [] (const char* piece) { return juce::String::repeatedString (piece, size / (int) std::strlen (piece)); };

    // A path start at every second character, all of one path.
    EXPECT_EQ (redaction::redactText (repeat ("=/") + "x.wav", {}), "=<audio file>");
    EXPECT_EQ (redaction::redactText ("\\\\" + repeat ("\\") + "y.flac", {}), "<audio file>");

    for (auto* piece : { "=/", "\\", "a", "/home/ad", "//", "token:", "key=", "http://", "https://a@", ".wav",
                         "a.", " /", "C:/", "0123456789abcdef", "\xc3\xa9" })
    {
        const auto result = redaction::redactText (repeat (piece), "/home/ada");
        EXPECT_TRUE (result.isNotEmpty()) << piece;
        EXPECT_NE (result, "<unreadable>") << piece;
    }
}

//==============================================================================
TEST (CrashScrubber, DropsEveryEventWhileConsentIsRefused)
{
    ConsentScope consent (1);
    const auto event = juce::JSON::parse ("{\"message\": {\"formatted\": \"x\"}}");

    EXPECT_FALSE (CrashScrubber::scrubEvent (event).isVoid());

    // The switch turned off applies to the very next event.
    crashReportsConsent.store (0);
    EXPECT_TRUE (CrashScrubber::scrubEvent (juce::JSON::parse ("{\"message\": {\"formatted\": \"x\"}}")).isVoid());
}

TEST (CrashScrubber, RemovesIdentifyingKeysAndRedactsTheFreeTexts)
{
    ConsentScope consent (1);
    HomeScope home ("/home/ada");

    const auto event = juce::JSON::parse (R"({
        "event_id": "e", "server_name": "ada-laptop", "user": {"id": 1}, "breadcrumbs": [1],
        "message": {"formatted": "open /home/ada/kick.wav", "message": "token=abc", "params": "token=abc"},
        "exception": {"values": [{"type": "SIGSEGV", "value": "at https://u:p@h/x"}, {"value": 42}]},
        "debug_meta": {"images": [{"code_file": "/home/ada/bin/app", "debug_file": "C:\\x\\Take.WAV"}]}
    })");

    const auto scrubbed = CrashScrubber::scrubEvent (event);

    EXPECT_EQ (juce::JSON::toString (scrubbed, true),
               juce::JSON::toString (juce::JSON::parse (R"({
        "event_id": "e",
        "message": {"formatted": "open <audio file>", "message": "token=<redacted>", "params": "token=abc"},
        "exception": {"values": [{"type": "SIGSEGV", "value": "at https://h/<path>"}, {"value": 42}]},
        "debug_meta": {"images": [{"code_file": "~/bin/app", "debug_file": "<audio file>"}]}
    })"),
                                     true));

    // Without any of the parts the event passes as it was, less the removed keys.
    const auto bare = juce::JSON::parse (R"({"level": "fatal", "user": "x", "message": 3})");
    EXPECT_EQ (juce::JSON::toString (CrashScrubber::scrubEvent (bare), true), "{\"level\": \"fatal\", \"message\": 3}");
}

TEST (CrashConsent, ReadsThePrivacyFileOnce)
{
    TempHome temp;
    const auto file = wendmoor::privacyFile();
    file.getParentDirectory().createDirectory();

    const struct
    {
        const char* content;
        bool allowed;
    } cases[] = {
        { nullptr, true },
        { "{\"crashReports\": false}", false },
        { "{\"crashReports\": null}", false },
        { "{\"crashReports\": 0}", false },
        { "{\"crashReports\": true}", true },
        { "not JSON {", true },
        { "[false]", true },
        { "{\"other\": false}", true },
        { "", true },
    };

    ConsentScope consent (-1);

    for (auto& c : cases)
    {
        file.deleteFile();

        if (c.content != nullptr)
            file.replaceWithText (c.content);

        crashReportsConsent.store (-1);
        EXPECT_EQ (crashReportsAllowed(), c.allowed) << (c.content != nullptr ? c.content : "no file");
        EXPECT_EQ (crashReportsConsent.load(), c.allowed ? 1 : 0);

        // Cached: the file is not read again.
        file.replaceWithText (c.allowed ? "{\"crashReports\": false}" : "{}");
        EXPECT_EQ (crashReportsAllowed(), c.allowed);
    }
}

} // namespace vesperine::test
