#pragma once

#include <string>

/**
    The addresses of the maker's two servers: the web site (only probed) and
    the archive server (lists, modules, icons, firmware).

    They are settings rather than constants so that they can be pointed at
    another server, a test server on 127.0.0.1 among them. The built-in
    defaults lie in the reserved ".invalid" domain: they never resolve, so an
    application left with them starts offline and works from its cache.

    Both values are whole root addresses ending in "/", scheme included.
*/
class HostSettings
{
public:
    static constexpr const char* defaultWebRoot = "https://www.vorn-audio.invalid/";
    static constexpr const char* defaultArchiveRoot = "http://archive.vorn-audio.invalid/";

    static std::string getWebRoot();
    static std::string getArchiveRoot();

    /** A root without a trailing "/" gets one. An empty text restores the default. */
    static void setWebRoot (const std::string& url);
    static void setArchiveRoot (const std::string& url);

    /** True when the address's host lies in the reserved ".invalid" domain,
        which is known never to resolve and so can fail without a look-up. */
    static bool isNeverReachable (const std::string& url);
};
