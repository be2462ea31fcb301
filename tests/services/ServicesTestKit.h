#pragma once

#include "services/Worker.h"
#include "support/ScopedEnv.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "support/TempFolder.h"

namespace vesperine::test
{

/** A fresh folder under the system's temporary folder (a random name, since
    tests may run in parallel processes) with HOME pointed at a folder inside
    it, so that the per-user data folder of a test is its own. Everything goes
    when the object does.
*/
struct TempHome
{
    explicit TempHome (const juce::String& homeName = "home")
        : root (vesperine::test::uniqueTempFolder ("vesperine-services")),
          home (makeFolder (root.getChildFile (homeName))),
          homeVariable ("HOME", home.getFullPathName())
    {
    }

    ~TempHome()
    {
        root.deleteRecursively();
    }

    /** ~/.config/Wendmoor/Vesperine */
    juce::File dataFolder() const { return home.getChildFile (".config/Wendmoor/Vesperine"); }

    juce::File root, home;
    ScopedEnv homeVariable;

private:
    static juce::File makeFolder (const juce::File& folder)
    {
        folder.createDirectory();
        return folder;
    }
};

/** Waits until every job posted to the worker so far has run. */
inline bool waitForJobs (wendmoor::Worker& worker)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    worker.post ([done] { done->signal(); });
    return done->wait (60000);
}

inline juce::String sha256Of (const std::string& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString();
}

} // namespace vesperine::test
