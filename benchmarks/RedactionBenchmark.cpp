// How long crash-report redaction takes for a text of 1 MiB built to be as
// hard as possible for each rule (runs that start a path at every second
// character, endless labels, address starts, separators, near-misses of the
// home folder), and for a plain text of the same size. Every rule scans its
// text in linear time, so each figure stays in the tens of milliseconds.
//
//   benchmark_RedactionBenchmark

#include "app/Redaction.h"

#include <chrono>
#include <cstdio>
#include <cstring>

int main()
{
    constexpr int size = 1 << 20;
    const char* pieces[] = { "=/", "\\", "a", "/home/ad", "//", "token:", "key=", "http://", "https://a@", ".wav",
                             "a.", " /", "C:/", "0123456789abcdef", "x ", "Lorem ipsum dolor sit amet, " };

    double slowest = 0;

    for (auto* piece : pieces)
    {
        const auto text = juce::String::repeatedString (piece, size / (int) std::strlen (piece));
        const auto start = std::chrono::steady_clock::now();
        const auto result = vesperine::redaction::redactText (text, "/home/ada");
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        slowest = std::max (slowest, ms);
        std::printf ("%-32s %8.1f ms  (%d bytes left)\n", (juce::String ("\"") + piece + "\" x " + juce::String (size / (int) std::strlen (piece))).toRawUTF8(),
                     ms, (int) result.getNumBytesAsUTF8());
    }

    std::printf ("slowest: %.1f ms for 1 MiB\n", slowest);
    return 0;
}
