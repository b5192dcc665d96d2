/*
 * Tests DocumentLauncher at two levels. With a recording handler installed, the first test sees
 * which targets are accepted and in what form. Without one, the second lets a real process start
 * and finds a fake xdg-open through PATH. The handler and PATH are shared by the whole process, so
 * each helper changes them in its constructor and puts them back in its destructor.
 */
#include "platform/DocumentLauncher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// The handler captures this, so the object must stay where it is for as long as it is installed;
// the destructor removes it. Returning true reports each target as opened.
struct RecordingLauncher
{
    RecordingLauncher()
    {
        DocumentLauncher::setHandler (
            [this] (const juce::String& target)
            {
                opened.add (target);
                return true;
            });
    }

    ~RecordingLauncher() { DocumentLauncher::setHandler ({}); }

    juce::StringArray opened;
};

// Puts a stand-in "xdg-open" first on the PATH that writes its arguments, one per line, to a file.
class FakeOpener
{
public:
    FakeOpener()
        : folder (TestEnvironment::home().getChildFile ("fake-bin"))
        , output (TestEnvironment::home().getChildFile ("opened.txt"))
        , savedPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        folder.createDirectory();
        // A file left by an earlier run would end waitForOutput at once with old text.
        output.deleteFile();
        const auto script = folder.getChildFile ("xdg-open");
        // The arguments are written to a .part file that is then renamed, so the output file
        // appears only once it is complete and the polling cannot read half of it.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    output.getFullPathName() + ".part\"\nmv \"" + output.getFullPathName() +
                                    ".part\" \"" + output.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        // The folder goes in front to win over an installed opener. The old path stays behind it
        // because the script needs mv.
        setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeOpener() { setenv ("PATH", savedPath.toRawUTF8(), 1); }

    // Polls up to 500 times at 10 ms, about five seconds, because the opener runs as a separate
    // process. If the file never appears, the result is an empty string.
    juce::String waitForOutput() const
    {
        for (int i = 0; i < 500 && !output.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return output.loadFileAsString();
    }

    juce::File folder;
    juce::File output;

private:
    juce::String savedPath;
};
} // namespace

// Missing files, folders, other schemes, text before the scheme and an empty address are refused.
// The scheme is matched whatever its case, yet the address is passed on unchanged.
TEST (DocumentLauncher, HandsFilesAndWebAddressesToTheLauncher)
{
    RecordingLauncher launcher;
    const auto manual = TestEnvironment::home().getChildFile ("Guide e.pdf");
    manual.replaceWithText ("%PDF-1.4\n");

    EXPECT_TRUE (DocumentLauncher::openFile (manual));
    EXPECT_FALSE (DocumentLauncher::openFile (manual.getSiblingFile ("missing.pdf")));
    EXPECT_FALSE (DocumentLauncher::openFile (TestEnvironment::home()));
    EXPECT_TRUE (DocumentLauncher::openUrl ("http://archive.example/a.pdf"));
    EXPECT_TRUE (DocumentLauncher::openUrl ("HTTPS://www.example/news/"));
    EXPECT_FALSE (DocumentLauncher::openUrl ("file:///etc/passwd"));
    EXPECT_FALSE (DocumentLauncher::openUrl ("-x http://example/"));
    EXPECT_FALSE (DocumentLauncher::openUrl (""));

    // Comparing the whole list also shows that the refused targets did not reach the handler.
    EXPECT_EQ (launcher.opened, juce::StringArray (manual.getFullPathName(), "http://archive.example/a.pdf",
                                                   "HTTPS://www.example/news/"));
}

TEST (DocumentLauncher, StartsTheOpenerWithTheTargetAsItsOneArgument)
{
    FakeOpener opener;

    // Nothing in the address reaches a shell: quotes, $(...) and ; stay text.
    const auto marker = TestEnvironment::home().getChildFile ("must-not-exist");
    const juce::String url = "http://example/a b?q='x'\"y\";$(touch " + marker.getFullPathName() + ")`id`";

    ASSERT_TRUE (DocumentLauncher::openUrl (url));
    // The script prints one argument per line, so an address split at its space would give two
    // lines. Waiting here also lets the opener finish before the marker is looked for.
    EXPECT_EQ (opener.waitForOutput(), url + "\n");
    EXPECT_FALSE (marker.exists());
}
