#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vesperine
{

//==============================================================================
/**
    The standalone program's two settings files, in the framework's XML
    properties format: the user file, which every read and write goes to, and
    the common file, which is only read and stands behind the user file for
    any key that the user file lacks.

    On Linux the files are named here rather than left to the framework's
    defaults: ~/.config/Vesperine/Vesperine.settings for the user and
    /opt/Vesperine/Vesperine.settings for everyone. Neither lies in the
    per-user data folder under the maker's folder.

    A change is written 3000 ms after the last change, by the file's own timer;
    saveIfNeeded() writes what is still pending. Message thread only.

    Each file is checked before the framework reads it (whose reader crashes
    or hangs on some damaged files): it must be readable outside XML (see
    parseOutsideXml) whose VALUE elements the framework can write again. A
    user file that fails is moved aside to "Vesperine.settings.damaged" (it may
    hold the window's place and the audio set-up, so it is kept) and the
    program starts with defaults; a common file that fails is not read. Either
    leaves a notice for the status line.
*/
class StandaloneSettings final
{
public:
    /** The files at their usual places. */
    StandaloneSettings();

    /** The files at the given places (tests). */
    StandaloneSettings (juce::File userFile, juce::File commonFile);

    /** The user file, opened (and the common file with it) on first use. */
    juce::PropertiesFile& getUserSettings();

    /** Saves the user file when it has unsaved changes; then the common file
        when it has any, but only when the user file had nothing pending or
        was saved. A failure is not reported.
    */
    void saveIfNeeded();

    /** What the status line says once about a settings file that was set
        aside at start; empty when both files were sound. Valid once the user
        file is open.
    */
    const juce::String& getNotice() const noexcept { return notice; }

    /** True when the file holds nothing the framework's reader cannot take:
        absent or empty, or outside XML that parses safely, with a
        "PROPERTIES" root whose values hold no mixed content and whose value
        texts parse safely too (the framework parses each one as it saves).
    */
    static bool isSoundSettingsFile (const juce::File& file);

    /** The storage options both files are opened with. */
    static juce::PropertiesFile::Options options();

    static juce::File defaultUserFile();
    static juce::File defaultCommonFile();

private:
    juce::File userFile, commonFile;
    std::unique_ptr<juce::PropertiesFile> user, common;
    juce::String notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettings)
};

} // namespace vesperine
