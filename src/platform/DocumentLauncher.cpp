#include "platform/DocumentLauncher.h"

#include <cerrno>
#include <mutex>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::mutex handlerLock;
DocumentLauncher::Handler installedHandler;
} // namespace

bool DocumentLauncher::openFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return false;

    return hand (file.getFullPathName());
}

bool DocumentLauncher::openUrl (const juce::String& url)
{
    if (!(url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://")))
        return false;

    return hand (url);
}

void DocumentLauncher::setHandler (Handler handler)
{
    std::lock_guard<std::mutex> lock (handlerLock);
    installedHandler = std::move (handler);
}

bool DocumentLauncher::hand (const juce::String& target)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock (handlerLock);
        handler = installedHandler;
    }

    // Called outside the lock, so that a handler may replace itself.
    return handler ? handler (target) : startOpener (target);
}

bool DocumentLauncher::startOpener (const juce::String& target)
{
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    const std::string program = "xdg-open";
    const std::string argument = target.toStdString();
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()),
                           nullptr };

    // Fork twice so that the opener is adopted by init and no zombie is left to reap.
    const pid_t child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        const pid_t opener = fork();

        if (opener == 0)
        {
            setsid();
            execvp (argv[0], argv);
            _exit (127);
        }

        _exit (opener < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
