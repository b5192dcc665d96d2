/*
 * Keeps the process-wide server addresses behind one mutex and recognises URLs whose host can
 * never resolve. Getters return copies made under the lock, so a caller's string is unaffected by
 * a later setter. isNeverReachable() works on its argument alone and needs no lock.
 */
#include "platform/HostSettings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace
{
std::mutex hostLock;
std::string webRoot = HostSettings::defaultWebRoot;
std::string archiveRoot = HostSettings::defaultArchiveRoot;
std::string audioServiceHost;
std::string videoServiceHost;

// Makes a set root end in a slash, so "host/a" becomes "host/a/". An empty one restores the
// fallback exactly as it is.
std::string normalised (const std::string& url, const char* fallback)
{
    if (url.empty())
        return fallback;

    return url.back() == '/' ? url : url + "/";
}
} // namespace

std::string HostSettings::getWebRoot()
{
    std::lock_guard<std::mutex> lock (hostLock);
    return webRoot;
}

std::string HostSettings::getArchiveRoot()
{
    std::lock_guard<std::mutex> lock (hostLock);
    return archiveRoot;
}

void HostSettings::setWebRoot (const std::string& url)
{
    std::lock_guard<std::mutex> lock (hostLock);
    webRoot = normalised (url, defaultWebRoot);
}

void HostSettings::setArchiveRoot (const std::string& url)
{
    std::lock_guard<std::mutex> lock (hostLock);
    archiveRoot = normalised (url, defaultArchiveRoot);
}

std::string HostSettings::getAudioServiceHost()
{
    std::lock_guard<std::mutex> lock (hostLock);
    return audioServiceHost;
}

std::string HostSettings::getVideoServiceHost()
{
    std::lock_guard<std::mutex> lock (hostLock);
    return videoServiceHost;
}

// Stored as given, without the slash handling the roots get; an empty string is kept as empty.
void HostSettings::setAudioServiceHost (const std::string& host)
{
    std::lock_guard<std::mutex> lock (hostLock);
    audioServiceHost = host;
}

void HostSettings::setVideoServiceHost (const std::string& host)
{
    std::lock_guard<std::mutex> lock (hostLock);
    videoServiceHost = host;
}

bool HostSettings::isNeverReachable (const std::string& url)
{
    auto start = url.find ("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of ("/?#", start);
    std::string host = url.substr (start, end == std::string::npos ? std::string::npos : end - start);

    if (auto at = host.rfind ('@'); at != std::string::npos)
        host = host.substr (at + 1);
    // Colons inside a bracketed IPv6 address are not port separators, so such a host is left
    // whole.
    if (auto colon = host.rfind (':'); colon != std::string::npos && host.find (']') == std::string::npos)
        host = host.substr (0, colon);
    // Comes after the port is cut, since a final dot stands before the colon.
    while (!host.empty() && host.back() == '.')
        host.pop_back();

    std::transform (host.begin(), host.end(), host.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });

    // The dot keeps "notinvalid" from matching, and the size test keeps the subtraction from
    // wrapping on short hosts.
    const std::string suffix = ".invalid";
    return host == "invalid" || (host.size() > suffix.size() &&
                                 host.compare (host.size() - suffix.size(), suffix.size(), suffix) == 0);
}
