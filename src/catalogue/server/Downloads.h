#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

class ServerConnection;

/*
    Fetching a zip archive from the maker's server and unpacking it into local files.
*/

/** Downloads the archive at url into a temporary file and writes its entries, returning the full
    paths written, in archive order. Runs on the calling thread until done.

    One entry is written to path itself, unless path is an existing folder, which then receives it
    under its bare name; two or more entries need path to be an existing folder and go into it under
    their bare names (the text after the last "/" of the stored name). Entries of size 0 (folders)
    and entries whose name is empty or begins with "." are skipped. Each bare name must be a plain
    name that stays inside the folder.

    Nothing is written until the whole archive has been checked: every entry to be written is
    unpacked beside its target and must give exactly its stated size and CRC-32; only then are the
    files renamed over their targets, so a failure leaves the previous copies in place.

    Every failure records its text on the connection and throws std::runtime_error with it. While
    the connection's status is ServerStatus::Failed nothing is attempted. */
juce::StringArray downloadAndUnzip (ServerConnection& connection, const std::string& url,
                                    const std::string& path);

/** The name suffix of the temporary file of the call numbered n (counting from 0 in the process):
    "dl" and n in lower-case hexadecimal without leading zeros. */
juce::String temporaryDownloadSuffix (uint32_t n);
