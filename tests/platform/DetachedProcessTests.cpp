/*
 * Starts small shell scripts through startDetachedProcess and checks what they were given, which
 * failures are reported to the caller, and how allowOwnerToExecute changes a file's mode. Each
 * test works in its own scratch folder, deleted at the end. As a detached program cannot be waited
 * for, the first test learns the outcome from a record file that the script writes.
 */
#include <gtest/gtest.h>

#include "platform/DetachedProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TempFolder.h"

using namespace vesperine::platform;

namespace
{
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder { vesperine::test::uniqueTempFolder ("vesperine-detached") };
};

// Polls for at least 30 seconds (3000 waits of 10 ms) before giving up, and returns at once when
// the file is already there.
bool waitForFile (const juce::File& file)
{
    // A detached program is not ours to wait for; its output is the only sign of it.
    for (int i = 0; i < 3000 && ! file.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    return file.existsAsFile();
}
} // namespace

TEST (DetachedProcess, RunsTheProgramWithItsArgumentsAndNoInheritedDescriptor)
{
    ScratchFolder scratch;
    const auto record = scratch.folder.getChildFile ("record.txt");
    const auto script = scratch.folder.getChildFile ("program.sh");

    // A descriptor left open without close-on-exec, at a number the shell does not use itself.
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    ASSERT_EQ (::dup2 (pipeEnds[0], 200), 200);

    // The script writes to a .tmp name and then renames it within the same folder, so the record
    // is complete as soon as waitForFile can see it.
    script.replaceWithText ("#!/bin/sh\n"
                            "if [ -e /proc/$$/fd/200 ]; then fd=inherited; else fd=closed; fi\n"
                            "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$fd\"; } > '"
                                + record.getFullPathName() + ".tmp'\n"
                                                             "mv '"
                                + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    ASSERT_TRUE (allowOwnerToExecute (script));

    // The arguments hold a space, a command substitution and an empty string: a shell in between
    // would split, run or lose them.
    EXPECT_TRUE (startDetachedProcess ({ script.getFullPathName(), "two words", "$(touch x)", "" }));
    ::close (200);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);

    ASSERT_TRUE (waitForFile (record));
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    // Drops only blank lines of the file; the empty argument survives because the script puts it
    // in brackets, as "[]".
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.joinIntoString ("|"), "3|[two words]|[$(touch x)]|[]|closed");
    EXPECT_FALSE (scratch.folder.getChildFile ("x").exists());
}

TEST (DetachedProcess, AProgramThatCannotStartIsReported)
{
    ScratchFolder scratch;
    const auto notExecutable = scratch.folder.getChildFile ("plain.sh");
    const auto notAProgram = scratch.folder.getChildFile ("text");
    notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n");
    notAProgram.replaceWithText ("just some words\n");
    ASSERT_TRUE (allowOwnerToExecute (notAProgram));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
    };
    // The text file has its execute bit but no "#!" line, so the kernel itself refuses to run it.
    const Case cases[] = {
        { "no arguments", {} },
        { "missing program", { scratch.folder.getChildFile ("missing").getFullPathName() } },
        { "no execute permission", { notExecutable.getFullPathName() } },
        { "not a program", { notAProgram.getFullPathName() } },
        { "a folder", { scratch.folder.getFullPathName() } },
    };

    for (auto& c : cases)
        EXPECT_FALSE (startDetachedProcess (c.arguments)) << c.name;
}

TEST (DetachedProcess, AllowOwnerToExecuteAddsOnlyTheOwnersBit)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("file");
    file.replaceWithText ("x");
    const auto path = file.getFullPathName().toStdString();
    ASSERT_EQ (::chmod (path.c_str(), 0640), 0);

    EXPECT_TRUE (allowOwnerToExecute (file));

    struct stat info
    {};
    ASSERT_EQ (::stat (path.c_str(), &info), 0);
    // The mask removes the file type from st_mode; 0640 with the owner's execute bit 0100 gives
    // 0740.
    EXPECT_EQ (info.st_mode & 07777, 0740u);

    EXPECT_FALSE (allowOwnerToExecute (scratch.folder.getChildFile ("missing")));
}
