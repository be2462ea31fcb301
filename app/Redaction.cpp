#include "app/Redaction.h"

#include <array>
#include <new>
#include <string_view>

namespace vesperine::redaction
{

namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isLineEnd (char c) noexcept { return c == '\r' || c == '\n'; }
bool isAlpha (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isWord (char c) noexcept { return isAlpha (c) || isDigit (c) || c == '_'; }
bool isHex (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSeparator (char c) noexcept { return c == '/' || c == '\\'; }
char lower (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }
bool isOneOf (char c, std::string_view set) noexcept { return set.find (c) != std::string_view::npos; }

std::string lowerCopy (std::string_view text)
{
    std::string result (text);

    for (auto& c : result)
        c = lower (c);

    return result;
}

// The text's byte at i, or 0 past its end (no rule treats 0 as special).
char at (const std::string& text, size_t i) noexcept { return i < text.size() ? text[i] : '\0'; }

//==============================================================================
// Labels whose value is a secret: the name holds one of these words.
constexpr std::array<std::string_view, 4> secretWords { "key", "token", "cookie", "authorization" };

bool isLabelChar (char c) noexcept { return isWord (c) || c == '-'; }

bool isSecretLabel (std::string_view label)
{
    const auto name = lowerCopy (label);

    for (auto word : secretWords)
        if (name.find (word) != std::string::npos)
            return true;

    return false;
}

//==============================================================================
constexpr std::array<std::string_view, 21> audioExtensions {
    "wav", "wave", "aif", "aiff", "aifc", "flac", "mp3", "ogg", "oga", "opus", "m4a",
    "aac", "wma", "caf", "w64", "bwf", "rf64", "mp4", "alac", "ape", "dsf"
};

/** The length of the audio extension after a "." at i (the whole word that
    follows must be one), or 0.
*/
size_t audioExtensionAt (const std::string& text, size_t i)
{
    if (at (text, i) != '.')
        return 0;

    // No extension is longer than 4 characters, so the word is read no further.
    auto end = i + 1;

    while (end < text.size() && isWord (text[end]) && end - i <= 5)
        ++end;

    const auto length = end - i - 1;

    if (length == 0 || length > 4)
        return 0;

    const auto word = lowerCopy (std::string_view (text).substr (i + 1, length));

    for (auto extension : audioExtensions)
        if (word == extension)
            return length;

    return 0;
}

/** A character a full path may hold at i: not a quote, "<", ">", "|",
    "*", "?", ":" or line end, and not white space that starts another
    path ("/" or "\\" after it).
*/
bool pathContinuesAt (const std::string& text, size_t i)
{
    const auto c = text[i];

    if (isOneOf (c, "\"'`<>|*?:\r\n"))
        return false;

    return ! (isSpace (c) && (at (text, i + 1) == '/' || (at (text, i + 1) == '\\' && at (text, i + 2) == '\\')));
}

bool isFileNameChar (char c) noexcept { return ! isSpace (c) && ! isOneOf (c, "\"'`<>|*?\\/"); }
} // namespace

//==============================================================================
std::string redactLabelledSecrets (const std::string& text)
{
    std::string out;
    size_t copied = 0, i = 0;
    const auto n = text.size();

    while (i < n)
    {
        if (! isLabelChar (text[i]) || (i > 0 && isLabelChar (text[i - 1])))
        {
            ++i;
            continue;
        }

        auto labelEnd = i;

        while (labelEnd < n && isLabelChar (text[labelEnd]))
            ++labelEnd;

        auto j = labelEnd;

        // A quoted label, as in JSON ("api_key": "...").
        if (at (text, j) == '"' || at (text, j) == '\'')
            ++j;

        while (j < n && isSpace (text[j]))
            ++j;

        if (! isSecretLabel (std::string_view (text).substr (i, labelEnd - i)) || (at (text, j) != ':' && at (text, j) != '='))
        {
            i = labelEnd;
            continue;
        }

        const auto separatorEnd = j + 1;
        auto valueStart = separatorEnd;

        while (valueStart < n && isSpace (text[valueStart]))
            ++valueStart;

        // The value needs one character of its line; white space after the
        // separator serves when nothing else is left.
        while (valueStart > separatorEnd && (valueStart == n || isLineEnd (text[valueStart])))
            --valueStart;

        if (valueStart == n || isLineEnd (text[valueStart]))
        {
            i = labelEnd;
            continue;
        }

        auto lineEnd = valueStart;

        while (lineEnd < n && ! isLineEnd (text[lineEnd]))
            ++lineEnd;

        out.append (text, copied, valueStart - copied).append ("<redacted>");
        copied = i = lineEnd;
    }

    return out.append (text, copied, std::string::npos);
}

std::string redactWebAddresses (const std::string& text)
{
    std::string out;
    size_t copied = 0, i = 0;
    const auto n = text.size();

    while (i < n)
    {
        const auto startsAddress = (i == 0 || ! isWord (text[i - 1]))
                                && lower (text[i]) == 'h' && lower (at (text, i + 1)) == 't'
                                && lower (at (text, i + 2)) == 't' && lower (at (text, i + 3)) == 'p';

        if (! startsAddress)
        {
            ++i;
            continue;
        }

        auto schemeEnd = i + 4;

        if (lower (at (text, schemeEnd)) == 's')
            ++schemeEnd;

        const auto hostStart = schemeEnd + 3;

        if (text.compare (schemeEnd, 3, "://") != 0)
        {
            ++i;
            continue;
        }

        auto hostEnd = hostStart;

        while (hostEnd < n && ! isSpace (text[hostEnd]) && ! isOneOf (text[hostEnd], "/?#\"'<>|"))
            ++hostEnd;

        if (hostEnd == hostStart)
        {
            ++i;
            continue;
        }

        auto end = hostEnd;

        if (end < n && isOneOf (text[end], "/?#"))
            while (++end < n && ! isSpace (text[end]) && ! isOneOf (text[end], "\"'<>|"))
            {
            }

        // Only what follows the last "@" is the host: a user name and
        // password before it never leave the machine.
        const auto host = std::string_view (text).substr (hostStart, hostEnd - hostStart);
        const auto atSign = host.rfind ('@');

        out.append (text, copied, schemeEnd - copied).append ("://").append (atSign == std::string_view::npos ? host : host.substr (atSign + 1));

        const auto rest = end - hostEnd;

        if (rest > 1 || (rest == 1 && text[hostEnd] != '/'))
            out.append ("/<path>");

        copied = i = end;
    }

    return out.append (text, copied, std::string::npos);
}

std::string redactHexRuns (const std::string& text)
{
    std::string out;
    size_t copied = 0, i = 0;
    const auto n = text.size();

    while (i < n)
    {
        if (! isWord (text[i]))
        {
            ++i;
            continue;
        }

        auto end = i;
        auto allHex = true;

        for (; end < n && isWord (text[end]); ++end)
            allHex = allHex && isHex (text[end]);

        if (allHex && end - i >= 32)
        {
            out.append (text, copied, i - copied).append ("<hex>");
            copied = end;
        }

        i = end;
    }

    return out.append (text, copied, std::string::npos);
}

std::string redactAudioPaths (const std::string& text)
{
    std::string out;
    size_t copied = 0, p = 0;
    const auto n = text.size();

    // The scan from a path's first character runs to the first audio
    // extension or to the first character no path may hold. Every start
    // inside a scan that ended without an extension ends there too, so the
    // last scan is remembered and each character is scanned once.
    size_t scannedFrom = 1, scannedTo = 0, foundAt = std::string::npos;

    const auto scan = [&] (size_t from) -> size_t // where the extension's "." is, or npos
    {
        if (from < scannedFrom || from > scannedTo)
        {
            auto r = from;

            while (r < n && audioExtensionAt (text, r) == 0 && pathContinuesAt (text, r))
                ++r;

            scannedFrom = from;
            scannedTo = r;
            foundAt = audioExtensionAt (text, r) > 0 ? r : std::string::npos;
        }

        return foundAt;
    };

    while (p < n)
    {
        // Where the path proper starts, and the leading character kept.
        std::array<std::pair<size_t, size_t>, 3> starts {}; // {path start, kept length}
        size_t count = 0;

        if (isAlpha (text[p]) && at (text, p + 1) == ':' && isSeparator (at (text, p + 2)))
            starts[count++] = { p + 3, 0 };

        if (text[p] == '\\' && at (text, p + 1) == '\\')
            starts[count++] = { p + 2, 0 };

        if (p == 0 && text[p] == '/')
            starts[count++] = { p + 1, 0 };
        else if ((isSpace (text[p]) || text[p] == '(' || text[p] == '=') && at (text, p + 1) == '/')
            starts[count++] = { p + 2, 1 };

        auto matched = false;

        for (size_t k = 0; k < count && ! matched; ++k)
        {
            const auto dot = scan (starts[k].first);

            if (dot == std::string::npos)
                continue;

            out.append (text, copied, p - copied).append (text, p, starts[k].second).append ("<audio file>");
            copied = p = dot + 1 + audioExtensionAt (text, dot);
            matched = true;
        }

        if (! matched)
            ++p;
    }

    return out.append (text, copied, std::string::npos);
}

std::string redactAudioNames (const std::string& text)
{
    std::string out;
    size_t copied = 0, i = 0;
    const auto n = text.size();

    while (i < n)
    {
        if (! isFileNameChar (text[i]))
        {
            ++i;
            continue;
        }

        auto end = i;

        while (end < n && isFileNameChar (text[end]))
            ++end;

        // The name runs to the last audio extension in the word.
        for (auto dot = end; dot-- > i + 1;)
        {
            if (const auto length = audioExtensionAt (text, dot); length > 0)
            {
                out.append (text, copied, i - copied).append ("<audio file>");
                copied = dot + 1 + length;
                break;
            }
        }

        i = end;
    }

    return out.append (text, copied, std::string::npos);
}

std::string redactHomeFolder (const std::string& text, const std::string& homeFolder)
{
    // The home folder as pieces between separators; either separator matches
    // either, and case is ignored, so both sides are compared normalised.
    std::string pattern;
    size_t pieces = 0;

    for (size_t i = 0; i < homeFolder.size();)
    {
        while (i < homeFolder.size() && isSeparator (homeFolder[i]))
            ++i;

        auto end = i;

        while (end < homeFolder.size() && ! isSeparator (homeFolder[end]))
            ++end;

        if (end > i)
        {
            if (pieces++ > 0)
                pattern += '/';

            pattern += lowerCopy (std::string_view (homeFolder).substr (i, end - i));
        }

        i = end;
    }

    if (pieces == 0)
        return text;

    const auto leadingSeparator = isSeparator (homeFolder.front());

    if (leadingSeparator)
        pattern.insert (0, 1, '/');

    auto normalised = lowerCopy (text);

    for (auto& c : normalised)
        if (c == '\\')
            c = '/';

    std::string out;
    size_t copied = 0, from = 0;
    const auto n = text.size();

    for (;;)
    {
        const auto found = normalised.find (pattern, from);

        if (found == std::string::npos)
            break;

        const auto end = found + pattern.size();
        const auto next = at (text, end);

        if (end < n && (isWord (next) || next == '.' || next == '-'))
        {
            from = found + 1;
            continue;
        }

        // A run of separators before the folder belongs to the match.
        auto start = found;

        if (leadingSeparator)
            while (start > copied && isSeparator (text[start - 1]))
                --start;

        out.append (text, copied, start - copied).append ("~");
        copied = from = end;
    }

    return out.append (text, copied, std::string::npos);
}

juce::String redactText (const juce::String& text, const juce::String& homeFolder)
{
    try
    {
        std::string bytes = text.toStdString();

        if (bytes.size() > maximumTextBytes)
            return "<unreadable>";

        bytes = redactLabelledSecrets (bytes);
        bytes = redactWebAddresses (bytes);
        bytes = redactHexRuns (bytes);
        bytes = redactAudioPaths (bytes);
        bytes = redactAudioNames (bytes);

        if (homeFolder.length() >= 4)
            bytes = redactHomeFolder (bytes, homeFolder.toStdString());

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
    catch (const std::bad_alloc&)
    {
        return "<unreadable>";
    }
}

} // namespace vesperine::redaction
