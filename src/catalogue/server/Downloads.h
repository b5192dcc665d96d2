#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

class ServerConnection;

/*
    Fetching a zip archive from the maker's server and unpacking it into local files.
*/

/** The most that the entries of one archive may state as their unpacked sizes, all together: 1 GiB,
    many times the largest file the server sends (a firmware image), and little enough that a bad
    archive cannot fill the disk. A larger archive fails with "Unable to uncompress <url> - it states
    more than 1073741824 bytes unpacked" before anything is written. */
constexpr juce::int64 maxUnpackedArchiveBytes = (juce::int64) 1 << 30;

/** Downloads the archive at url into a temporary file and writes its entries, returning the full
    paths written, in archive order. Runs on the calling thread until done.

    One entry is written to path itself, unless path is an existing folder, which then receives it
    under its bare name; two or more entries need path to be an existing folder and go into it under
    their bare names (the text after the last "/" of the stored name). Entries of size 0 (folders)
    and entries whose name is empty or begins with "." are skipped. Each bare name must be a plain
    name that stays inside the folder.

    Nothing is written until the whole archive has been checked: the sizes its entries state must
    add up to no more than maxUnpackedArchiveBytes, and every entry to be written is unpacked beside
    its target and must give exactly its stated size and CRC-32. Only then are the files renamed over
    their targets, one by one; when one of those renames fails, the files renamed before it are put
    back as they were (or removed, where there was none), so a failure leaves the previous copies.

    The archive is fetched into a file of the system's temporary folder, named by
    StagedFile::createUniqueFile with the suffix temporaryDownloadSuffix, so that no other call or
    process shares it; it is removed on every way out.

    Every failure records its text on the connection and throws std::runtime_error with it. While
    the connection's status is ServerStatus::Failed nothing is attempted. */
juce::StringArray downloadAndUnzip (ServerConnection& connection, const std::string& url,
                                    const std::string& path);

/** The name suffix of the temporary file of the call numbered n (counting from 0 in the process):
    "dl" and n in lower-case hexadecimal without leading zeros. */
juce::String temporaryDownloadSuffix (uint32_t n);
