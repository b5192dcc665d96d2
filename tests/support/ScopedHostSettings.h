#pragma once

#include <string>

/**
    Points the two server roots (web site and archive server) somewhere for the life of a test,
    typically at a loopback server, and puts the defaults back afterwards.
*/
class ScopedHostSettings
{
public:
    ScopedHostSettings (const std::string& webRoot, const std::string& archiveRoot);
    ~ScopedHostSettings();

    ScopedHostSettings (const ScopedHostSettings&) = delete;
    ScopedHostSettings& operator= (const ScopedHostSettings&) = delete;
};
