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

    /** The hosts of the two outside media services whose embedded players the news page may show:
        the audio service (paths under "/player") and the video service (paths under "/embed"). A
        host name with an optional ":port"; a whole address gives its host and port. Empty by
        default, and an empty one lets nothing through. */
    static std::string getAudioServiceHost();
    static std::string getVideoServiceHost();
    static void setAudioServiceHost (const std::string& host);
    static void setVideoServiceHost (const std::string& host);

    /** True when the address's host lies in the reserved ".invalid" domain,
        which is known never to resolve and so can fail without a look-up. */
    static bool isNeverReachable (const std::string& url);
};
