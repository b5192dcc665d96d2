#pragma once

#include <string>

/** Whether a name that came from outside (server data, archives, the device) may become one part of
    a local path: not empty, not "." or "..", not beginning with "~" (the framework's path builder
    takes a leading "~" for a home folder), and without a "/", a backslash or a zero byte, so that
    joined to a folder it names an entry of that folder. */
bool isPlainName (const std::string& name);

/** The name made plain for use as one file name: path separators and control characters become
    "_", a leading "." or "~" gets a "_" before it, and an empty name becomes the fallback (itself
    made plain the same way; "_" when that is empty too). The result always passes isPlainName.
    Patch, clip, group and IR names go through here before they name a file; the text shown and
    stored as the item's name stays as it was. */
std::string makePlainName (const std::string& name, const std::string& fallback);
