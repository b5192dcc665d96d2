#pragma once

#include <string>
#include <vector>

/**
    Zip archives built in memory for tests, with juce::ZipFile::Builder, so that the loopback server
    can serve them as a body.
*/
class ZipFixture
{
public:
    struct Entry
    {
        std::string name;         // stored name, sub-folders included ("a/b/c.txt"); a folder ends in "/"
        std::string data;         // empty for a folder
        int compressionLevel = 9; // 0 stores the bytes as they are
    };

    /** The bytes of an archive holding the entries in the given order. */
    static std::string build (const std::vector<Entry>& entries);
};
