#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Opens a document in its default program: a local file (a reference manual) or a web address
    (the update history, news links) in the default browser. On this platform that is xdg-open,
    started directly with the target as its one argument (no shell, so no text of the target is
    ever read as a command), in a process of its own that the caller does not wait for.

    Tests install a handler that records what would be opened instead.
*/
class DocumentLauncher
{
public:
    /** Receives the target as given (a full path or a URL); returns whether it was handed on. */
    using Handler = std::function<bool (const juce::String& target)>;

    /** Opens an existing file; false when it does not exist or cannot be handed on. */
    static bool openFile (const juce::File& file);

    /** Opens an http or https address; false for any other scheme or when it cannot be handed on. */
    static bool openUrl (const juce::String& url);

    /** Replaces the launcher (an empty handler restores xdg-open). Any thread. */
    static void setHandler (Handler handler);

private:
    static bool hand (const juce::String& target);
    static bool startOpener (const juce::String& target);
};
