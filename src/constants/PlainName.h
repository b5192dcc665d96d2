#pragma once

#include <string>

/** Whether a name that came from outside (server data, archives, the device) may become one part of
    a local path: not empty, not "." or "..", not beginning with "~" (the framework's path builder
    takes a leading "~" for a home folder), and without a "/", a backslash or a zero byte, so that
    joined to a folder it names an entry of that folder. */
bool isPlainName (const std::string& name);
