#include "support/ZipFixture.h"

#include <juce_core/juce_core.h>

std::string ZipFixture::build (const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    // A fixed time keeps the archives of a test the same from run to run.
    const juce::Time stamp (2024, 0, 1, 12, 0, 0);

    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.data.data(), entry.data.size(), true),
                          entry.compressionLevel, juce::String::fromUTF8 (entry.name.c_str()), stamp);

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
