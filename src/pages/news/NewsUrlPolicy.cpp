/*
 * Decides from an address's text whether the web view loads it, imports it, opens it elsewhere or
 * refuses it. parseUrl and parseHost turn the address and the configured places into Address
 * values, which sameHost and isUnder then compare. sameHost demands that both sides parsed, so an
 * address that cannot be taken apart matches no place and falls through to a refusal. The places
 * are parsed anew on each call, and nothing is kept between calls.
 */
#include "pages/news/NewsUrlPolicy.h"

#include "platform/HostSettings.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace
{
/** One address taken apart, or one configured place; ok false when it does not parse. */
struct Address
{
    bool ok = false;
    std::string scheme; // lower case; empty for a configured host given without one
    std::string host;   // lower case, without a trailing "."
    int port = -1;      // -1: none written
    std::string path;   // "/" at least
};

std::string lowerCase (std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

bool hasLetter (const std::string& text)
{
    // Tells a host name from an IPv4 address, which has digits and dots alone.
    return std::any_of (text.begin(), text.end(), [] (unsigned char c) { return std::isalpha (c) != 0; });
}

int defaultPort (const std::string& scheme)
{
    return scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
}

/** A path whose segments climb or stay ("." and "..", also escaped) could leave the prefix it
    names once the server resolves it. */
bool hasDotSegment (const std::string& path)
{
    size_t start = 0;
    // The end itself is a valid start, giving the empty segment after a closing "/". "/a/.." is
    // cut into "", "a" and "..", and the last one gives true.
    while (start <= path.size())
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto segment = lowerCase (path.substr (start, end - start));
        if (segment == "." || segment == ".." || segment == "%2e" || segment == "%2e%2e" ||
            segment == ".%2e" || segment == "%2e.")
            return true;
        start = end + 1;
    }
    return false;
}

/** "host[:port]" into the address; false for anything but a plain host name or IPv4 address. */
bool parseAuthority (const std::string& authority, Address& address)
{
    if (authority.empty() || authority.find ('@') != std::string::npos || authority.front() == '[')
        return false;

    auto host = authority;
    if (const auto colon = authority.find (':'); colon != std::string::npos)
    {
        host = authority.substr (0, colon);
        const auto port = authority.substr (colon + 1);
        // Five digits at most keep std::stoi within an int; 99999 gets that far and fails the
        // range test below. With a second colon, as in "a:1:2", the port text "1:2" is not all
        // digits.
        if (port.size() > 5 ||
            !std::all_of (port.begin(), port.end(), [] (unsigned char c) { return std::isdigit (c); }))
            return false;
        // "host:" with nothing after the colon is accepted and leaves the port at -1, as if none
        // were written.
        if (!port.empty())
        {
            address.port = std::stoi (port);
            if (address.port > 65535)
                return false;
        }
    }

    // Case and a closing dot do not change which host is meant, so "News.Example." becomes
    // "news.example" before it is compared.
    host = lowerCase (host);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty() || host.front() == '.' || host.find ("..") != std::string::npos)
        return false;
    if (!std::all_of (host.begin(), host.end(),
                      [] (unsigned char c) { return std::isalnum (c) || c == '.' || c == '-'; }))
        return false;

    address.host = host;
    return true;
}

/** "scheme://host[:port]/path?query#fragment" with an http or https scheme. */
Address parseUrl (const std::string& url)
{
    Address address;
    // Browsers may read a backslash as "/" or drop control characters, and would then find another
    // host than the one found here.
    if (std::any_of (url.begin(), url.end(),
                     [] (unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\' || c >= 0x80; }))
        return address;

    const auto marker = url.find ("://");
    if (marker == std::string::npos)
        return address;

    address.scheme = lowerCase (url.substr (0, marker));
    if (address.scheme != "http" && address.scheme != "https")
        return address;

    const auto authorityStart = marker + 3;
    const auto authorityEnd = std::min (url.find_first_of ("/?#", authorityStart), url.size());
    if (!parseAuthority (url.substr (authorityStart, authorityEnd - authorityStart), address))
        return address;

    const auto pathEnd = std::min (url.find_first_of ("?#", authorityEnd), url.size());
    address.path = url.substr (authorityEnd, pathEnd - authorityEnd);
    if (address.path.empty())
        address.path = "/";
    // The fields are already filled in at this point, so callers must look at ok before using any
    // of them.
    if (hasDotSegment (address.path))
        return address;

    address.ok = true;
    return address;
}

/** A configured service host: "host[:port]", or a whole address whose host and port count. */
Address parseHost (const std::string& text)
{
    if (text.find ("://") != std::string::npos)
        return parseUrl (text);

    // The scheme stays empty here, which lets sameHost take the default port from the address
    // under test.
    Address address;
    address.path = "/";
    address.ok = parseAuthority (text, address);
    return address;
}

bool sameHost (const Address& url, const Address& place)
{
    if (!url.ok || !place.ok)
        return false;

    const int urlPort = url.port >= 0 ? url.port : defaultPort (url.scheme);
    const int placePort =
        place.port >= 0 ? place.port : defaultPort (place.scheme.empty() ? url.scheme : place.scheme);
    if (urlPort != placePort)
        return false;

    if (url.host == place.host)
        return true;

    // Sub-domains of a name; a numeric address has none.
    const auto suffix = "." + place.host;
    // The leading dot makes the match end at a label: "a.news.example" ends in ".news.example",
    // "notnews.example" does not. The size test keeps the subtraction from wrapping below zero.
    return hasLetter (place.host) && url.host.size() > suffix.size() &&
           url.host.compare (url.host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** The path is the prefix itself or lies below it. */
bool isUnder (const std::string& path, std::string prefix)
{
    // "/en/" and "/en" mean the same prefix, and "/" becomes empty and covers all paths. With
    // "/en", both "/en" and "/en/x" pass, while "/english" fails because the comparison includes
    // the "/".
    if (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (prefix.empty())
        return true;
    return path == prefix || path.compare (0, prefix.size() + 1, prefix + "/") == 0;
}
} // namespace

NewsUrlPolicy::NewsUrlPolicy (std::string web, std::string archive, std::string audio, std::string video)
    : webRoot (std::move (web))
    , archiveRoot (std::move (archive))
    , audioServiceHost (std::move (audio))
    , videoServiceHost (std::move (video))
{
}

NewsUrlPolicy NewsUrlPolicy::fromHostSettings()
{
    return { HostSettings::getWebRoot(), HostSettings::getArchiveRoot(), HostSettings::getAudioServiceHost(),
             HostSettings::getVideoServiceHost() };
}

NewsUrlPolicy::Navigation NewsUrlPolicy::forNavigation (const juce::String& url) const
{
    const auto text = url.toStdString();
    const auto address = parseUrl (text);
    const auto web = parseUrl (webRoot);

    // Tested before any rule that loads, so a page rule cannot let an archive into the view. The
    // host decides here; the root's path is not compared.
    if (url.endsWith (".zip"))
        return sameHost (address, web) || sameHost (address, parseUrl (archiveRoot))
                   ? Navigation::ImportArchive
                   : Navigation::RefuseArchive;

    // It has no "://" and so would not parse, hence the comparison as plain text.
    if (text == "about:blank")
        return Navigation::Load;

    if (sameHost (address, web) && isUnder (address.path, web.path))
        return Navigation::Load;

    if (!audioServiceHost.empty() && sameHost (address, parseHost (audioServiceHost)) &&
        isUnder (address.path, "/player"))
        return Navigation::Load;

    if (!videoServiceHost.empty() && sameHost (address, parseHost (videoServiceHost)) &&
        isUnder (address.path, "/embed"))
        return Navigation::Load;

    return Navigation::Refuse;
}

NewsUrlPolicy::NewWindow NewsUrlPolicy::forNewWindow (const juce::String& url) const
{
    const auto address = parseUrl (url.toStdString());

    // The web root is not among the places asked here, so a new window for one of its pages is
    // ignored unless the hosts match.
    if (sameHost (address, parseUrl (archiveRoot)))
        return NewWindow::LoadHere;

    if (!audioServiceHost.empty() && sameHost (address, parseHost (audioServiceHost)))
        return NewWindow::OpenInSystemBrowser;

    return NewWindow::Ignore;
}

juce::String NewsUrlPolicy::archiveGroupName (const juce::String& url)
{
    return url.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".zip", false, false);
}
