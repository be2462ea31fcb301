#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace vesperine::redaction
{

/** Takes out of a crash report's free text what could identify the user or
    leak a secret, applying these rules in order, each to the result of the
    one before:

    1. a value after a label such as "Authorization:", "cookie=", "token" or
       any label whose name holds "key" or "token" ("api_key:",
       "access_token=") becomes "<redacted>" up to the end of its line; the
       label and its separator stay as written;
    2. a web address keeps its scheme and host (without any user name or
       password) and its path, query or fragment becomes "/<path>";
    3. a run of 32 or more hexadecimal digits standing as a word becomes
       "<hex>";
    4. the full path of an audio file becomes "<audio file>";
    5. a bare audio file name becomes "<audio file>";
    6. the home folder (when it has 4 characters or more), written with
       either slash and in any case, becomes "~", unless it is only the start
       of a longer folder name.

    Every rule is a hand-written scan in time and memory linear in the text
    (the home folder rule also in the home folder's length), so even an
    adversarial text of megabytes ends quickly. A text longer than
    maximumTextBytes, or one that cannot be handled for lack of memory,
    becomes "<unreadable>".
*/
juce::String redactText (const juce::String& text, const juce::String& homeFolder);

/** The longest text redactText() handles. */
constexpr size_t maximumTextBytes = 16 * 1024 * 1024;

/** The rules one by one, on UTF-8 bytes (for tests and for redactText). */
std::string redactLabelledSecrets (const std::string& text);
std::string redactWebAddresses (const std::string& text);
std::string redactHexRuns (const std::string& text);
std::string redactAudioPaths (const std::string& text);
std::string redactAudioNames (const std::string& text);
std::string redactHomeFolder (const std::string& text, const std::string& homeFolder);

} // namespace vesperine::redaction
