#include "constants/PlainChildFile.h"

#include "constants/PlainName.h"

juce::File plainChildFile (const juce::File& folder, const juce::String& name, const juce::String& fallback)
{
    const auto plain = makePlainName (name.toStdString(), fallback.toStdString());
    auto child = folder.getChildFile (juce::String::fromUTF8 (plain.c_str()));

    // makePlainName already rules out separators and "..": this only guards against a platform
    // that reads some other form as a path.
    if (child.getParentDirectory() != folder)
        child = folder.getChildFile ("_");

    return child;
}
