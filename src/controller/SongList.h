#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** The device's song list names ("Songlist Name Request"), rebuilt whole by every reply. */
struct SongList
{
    struct Entry
    {
        uint16_t number = 0;
        std::string name;
    };

    bool valid = false;
    uint8_t nameLength = 0;
    std::vector<Entry> entries;
};
