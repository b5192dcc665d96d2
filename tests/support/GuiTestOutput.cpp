/*
 * Keeps one output folder for the whole process, created when set, with "gui-output" as the
 * default on first use.
 */
#include "support/GuiTestOutput.h"

namespace
{
juce::File outputFolder;
}

namespace GuiTestOutput
{
void setFolder (const juce::File& f)
{
    outputFolder = f;
    outputFolder.createDirectory();
}

juce::File folder()
{
    if (outputFolder == juce::File())
        setFolder (juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output"));
    return outputFolder;
}
} // namespace GuiTestOutput
