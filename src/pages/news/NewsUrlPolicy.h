#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    Which addresses the news page's web view may load, which it hands to the archive import, and
    what becomes of a request for a new window. Pure: decided from the address text and the four
    configured places alone, so it is tested over a table.

    An address is parsed, not searched: only http and https, no user part, a plain host name (or
    IPv4 address) and a numeric port. A host matches a configured one when it is the same or a
    sub-domain of it (never for an address given by number), on the same port (the scheme's default
    when none is written). So "https://other.example/?u=<web root>" or "https://<web root host>.evil/"
    never pass.

    Loaded: "about:blank" exactly; pages of the web root's host (under the root's path); the audio
    service's host with a path of "/player" or below; the video service's host with "/embed" or
    below. An address whose last four characters are ".zip" (exactly so: ".ZIP" is an ordinary page)
    is never loaded: it is imported when it lies on the web root's or the archive root's host, and
    refused without a request otherwise. An empty service host lets nothing through.

    Any thread; copies only.
*/
class NewsUrlPolicy
{
public:
    enum class Navigation
    {
        Load,          // let the view load it
        Refuse,        // stay on the page
        ImportArchive, // not loaded: downloaded and imported into the Patch Pool
        RefuseArchive  // an archive from elsewhere: not loaded, not requested
    };

    enum class NewWindow
    {
        Ignore,             // nothing happens
        LoadHere,           // shown in this view (and decided again there)
        OpenInSystemBrowser // handed to the system's browser
    };

    /** Whole root addresses ("scheme://host[:port]/path/"), service hosts as "host[:port]". */
    NewsUrlPolicy (std::string webRoot, std::string archiveRoot, std::string audioServiceHost,
                   std::string videoServiceHost);

    /** The places as HostSettings holds them now. */
    static NewsUrlPolicy fromHostSettings();

    Navigation forNavigation (const juce::String& url) const;

    /** An archive server address loads here; an audio service address opens in the system
        browser; anything else is ignored. */
    NewWindow forNewWindow (const juce::String& url) const;

    /** The group an archive's patches go into: the text after the address's last "/" and before
        its last ".zip", percent escapes left as they are. */
    static juce::String archiveGroupName (const juce::String& url);

private:
    std::string webRoot;
    std::string archiveRoot;
    std::string audioServiceHost;
    std::string videoServiceHost;
};
