#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace
{
// The longest a single poll on a connection waits before its loop looks at stopping again.
constexpr int pollSliceMs = 50;
// Tested before each read, so a request may pass it by up to one 4096-byte buffer before it is
// refused.
constexpr size_t maxRequestBytes = 65536;

std::string reasonPhrase (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

std::string normalisedPath (const std::string& path)
{
    // Routes are stored with a leading slash because request paths carry one: "a/b" becomes "/a/b"
    // and an empty path becomes "/".
    return path.empty() || path[0] != '/' ? "/" + path : path;
}

std::string head (const LoopbackHttpServer::Response& response)
{
    std::string text =
        "HTTP/1.1 " + std::to_string (response.status) + " " + reasonPhrase (response.status) + "\r\n";
    // The length is that of the whole body even when the mode sends only part of it, which lets a
    // client notice that the answer is incomplete.
    text += "Content-Length: " + std::to_string (response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        text += name + ": " + value + "\r\n";
    // Each connection serves a single request, and this header tells the client not to reuse it.
    text += "Connection: close\r\n\r\n";
    return text;
}

int openListeningSocket (int& port)
{
    const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;

    const int yes = 1;
    ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port. getsockname, called after bind, reads back which
    // one it was.
    address.sin_port = 0;

    socklen_t length = sizeof (address);
    if (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (s, 64) != 0 ||
        ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (s);
        return -1;
    }

    port = ntohs (address.sin_port);
    return s;
}
} // namespace

//==============================================================================

LoopbackHttpServer::Response LoopbackHttpServer::Response::ok (std::string body)
{
    Response r;
    r.body = std::move (body);
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::empty()
{
    return {};
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::notFound()
{
    return withStatus (404, "Not Found");
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::withStatus (int status, std::string body)
{
    Response r;
    r.status = status;
    r.body = std::move (body);
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::redirect (const std::string& location)
{
    Response r;
    r.status = 302;
    r.headers.push_back ({ "Location", location });
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::dropped()
{
    Response r;
    r.mode = Mode::Drop;
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::cutShort (std::string body, size_t sent)
{
    Response r;
    // The whole body is kept and cut only on sending. A sent larger than the body sends all of it.
    r.body = std::move (body);
    r.mode = Mode::CutShort;
    r.sent = sent;
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::stallBeforeAnswer()
{
    Response r;
    r.mode = Mode::StallBeforeAnswer;
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::stallInBody (std::string body, size_t sent)
{
    Response r;
    r.body = std::move (body);
    r.mode = Mode::StallInBody;
    r.sent = sent;
    return r;
}

//==============================================================================

LoopbackHttpServer::LoopbackHttpServer()
{
    listenSocket = openListeningSocket (boundPort);
    if (listenSocket < 0)
        throw std::runtime_error ("loopback server: cannot listen on 127.0.0.1");

    // The destructor does not run when a constructor throws, so the listening socket has to be
    // closed here by hand. The pipe is non-blocking so that the write in stop() cannot hang.
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close (listenSocket);
        throw std::runtime_error ("loopback server: cannot make its wake pipe");
    }

    // Started last, because the new thread polls the socket and the pipe straight away.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

std::string LoopbackHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + "/";
}

std::string LoopbackHttpServer::url (const std::string& path) const
{
    // baseUrl() already ends in a slash, so "a" and "/a" give the same address.
    return baseUrl() + (!path.empty() && path[0] == '/' ? path.substr (1) : path);
}

void LoopbackHttpServer::setRoute (const std::string& path, Response response)
{
    // The handler holds its own copy of the response and returns a fresh copy for every request.
    setHandler (path, [response] (const Request&) { return response; });
}

void LoopbackHttpServer::setHandler (const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> guard (lock);
    // Replaces an earlier handler for the same path. Requests that have already fetched the old
    // one still finish with it.
    routes[normalisedPath (path)] = std::move (handler);
}

void LoopbackHttpServer::clearRoutes()
{
    std::lock_guard<std::mutex> guard (lock);
    routes.clear();
}

std::vector<std::string> LoopbackHttpServer::servedPaths() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log;
}

void LoopbackHttpServer::clearLog()
{
    std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // Counts requests since the last clearLog(), including those logged before this call, and
    // gives false if the time runs out first.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                             [&] { return log.size() >= count; });
}

void LoopbackHttpServer::releaseStalls()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // A counter rather than a flag: it ends the stalls of requests logged so far, while a
        // later request takes the new value and can stall again.
        ++stallRelease;
    }
    changed.notify_all();
}

void LoopbackHttpServer::stop()
{
    // Only the first call does the work, so the destructor may follow an explicit stop() without
    // joining or closing anything twice.
    if (stopping.exchange (true))
        return;

    {
        // Taken so that a stall deciding to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> guard (lock);
    }
    changed.notify_all();

    // The accept thread polls without a time limit, so this byte is what wakes it when no client
    // connects.
    const char wake = 1;
    [[maybe_unused]] const auto ignored = ::write (wakePipe[1], &wake, 1);

    if (acceptThread.joinable())
        acceptThread.join();

    // No connection is added any more; each ends within a poll slice.
    std::list<Connection> all;
    {
        // The list is moved out under the lock but joined without it, since each connection thread
        // needs the lock to mark itself finished. Splicing keeps the nodes and the iterators held
        // by those threads valid.
        std::lock_guard<std::mutex> guard (lock);
        all.splice (all.end(), connections);
    }
    for (auto& connection : all)
        connection.thread.join();

    ::close (listenSocket);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
}

std::string LoopbackHttpServer::refusedUrl()
{
    int port = 0;
    // Listening briefly finds a port that was free, and closing it leaves nothing there to accept.
    // The port is not held afterwards, so the address is meant for prompt use.
    const int s = openListeningSocket (port);
    if (s >= 0)
        ::close (s);
    return "http://127.0.0.1:" + std::to_string (port) + "/";
}

//==============================================================================

void LoopbackHttpServer::acceptLoop()
{
    while (!stopping)
    {
        pollfd fds[2] = { { listenSocket, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at before the listening socket, so a client that is waiting at
        // shutdown is not accepted.
        if ((fds[1].revents & POLLIN) != 0 || stopping)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;

        const int client = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;

        // Joins ended connections as new ones arrive, so that their threads do not pile up over a
        // long test. The last ones are left for stop().
        reapFinished();

        // Held until the thread is stored in its node: serve() needs the same lock to set
        // finished, so a connection cannot count as finished before it has a thread to join.
        std::lock_guard<std::mutex> guard (lock);
        const auto connection = connections.emplace (connections.end());
        connection->socket = client;
        connection->thread = std::thread ([this, connection] { serve (connection); });
    }
}

void LoopbackHttpServer::reapFinished()
{
    std::list<Connection> done;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto it = connections.begin(); it != connections.end();)
        {
            // Taken before the splice, after which the iterator belongs to the other list and
            // stepping it would leave this one.
            const auto next = std::next (it);
            if (it->finished)
                done.splice (done.end(), connections, it);
            it = next;
        }
    }
    // These waits are short, because setting finished is the last thing serve() does.
    for (auto& connection : done)
        connection.thread.join();
}

void LoopbackHttpServer::serve (std::list<Connection>::iterator connection)
{
    const int s = connection->socket;

    Request request;
    // A request that cannot be read is closed without an answer and does not appear in the log.
    if (readRequest (s, request))
    {
        // A stall belongs to the release generation of its request's arrival, so a release that
        // follows the request's appearance in the log always ends it.
        unsigned generation = 0;
        {
            std::lock_guard<std::mutex> guard (lock);
            log.push_back (request.target);
            generation = stallRelease;
        }
        changed.notify_all();

        // The handler runs without the lock, so it may itself change routes or take its time.
        // Handlers can run on several connection threads at once, and must not throw, since an
        // exception leaving a thread ends the process.
        const auto response = handlerFor (request.path) (request);
        const auto header = head (response);

        switch (response.mode)
        {
            case Response::Mode::Whole:
                if (sendAll (s, header + response.body))
                    closeGracefully (s);
                break;
            case Response::Mode::CutShort:
                if (sendAll (s, header + response.body.substr (0, response.sent)))
                    closeGracefully (s);
                break;
            // Nothing is sent, so the client sees the connection end without any answer.
            case Response::Mode::Drop:
                break;
            case Response::Mode::StallBeforeAnswer:
                // A released stall sends nothing more; the socket is then closed.
                stall (generation);
                break;
            case Response::Mode::StallInBody:
                if (sendAll (s, header + response.body.substr (0, response.sent)))
                    stall (generation);
                break;
        }
    }

    ::close (s);

    // The last touch of this object: from here on the thread may be joined.
    std::lock_guard<std::mutex> guard (lock);
    connection->finished = true;
}

bool LoopbackHttpServer::readRequest (int s, Request& request)
{
    std::string received;
    size_t end = std::string::npos;

    while (end == std::string::npos)
    {
        if (stopping || received.size() > maxRequestBytes)
            return false;

        pollfd fd{ s, POLLIN, 0 };
        const int ready = ::poll (&fd, 1, pollSliceMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;

        char buffer[4096];
        const auto n = ::recv (s, buffer, sizeof (buffer), 0);
        if (n <= 0)
            return false;
        received.append (buffer, (size_t) n);
        // The whole text is searched each time because the blank line may be split between two
        // reads. Reading stops once it is found, so a request body is not waited for.
        end = received.find ("\r\n\r\n");
    }

    const auto lineEnd = received.find ("\r\n");
    const auto line = received.substr (0, lineEnd);
    const auto firstSpace = line.find (' ');
    // With no first space, npos + 1 wraps to 0 and this search fails as well, so the check below
    // catches both cases.
    const auto secondSpace = line.find (' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return false;

    request.method = line.substr (0, firstSpace);
    // "GET /a?b=1 HTTP/1.1" gives the target "/a?b=1", which is logged, and the path "/a", which
    // selects the route. Without a question mark the two are equal.
    request.target = line.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = request.target.substr (0, request.target.find ('?'));
    request.headers = received.substr (lineEnd + 2, end - lineEnd - 2);
    return true;
}

bool LoopbackHttpServer::sendAll (int s, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        if (stopping)
            return false;

        pollfd fd{ s, POLLOUT, 0 };
        const int ready = ::poll (&fd, 1, pollSliceMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;

        // MSG_NOSIGNAL turns a connection closed by the client into an error result instead of a
        // SIGPIPE that would end the test process. A call may take only part of the data, so done
        // marks where the next one starts.
        const auto n = ::send (s, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        done += (size_t) n;
    }
    return true;
}

void LoopbackHttpServer::stall (unsigned generation)
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition is tested before waiting, so a release that came while the handler ran is not
    // lost: with generation 3 and the counter already at 4, this returns at once.
    changed.wait (guard, [&] { return stopping || stallRelease != generation; });
}

void LoopbackHttpServer::closeGracefully (int s)
{
    // Closing with unread bytes in the receive queue would reset the connection and could discard
    // the answer before the client has read it; so say we are done and let the client close first.
    ::shutdown (s, SHUT_WR);

    // Reads and discards until the client closes, but for two seconds at most, so a client that
    // keeps its end open cannot hold the thread for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (!stopping && std::chrono::steady_clock::now() < deadline)
    {
        pollfd fd{ s, POLLIN, 0 };
        const int ready = ::poll (&fd, 1, pollSliceMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;

        char buffer[4096];
        if (::recv (s, buffer, sizeof (buffer), 0) <= 0)
            return;
    }
}

LoopbackHttpServer::Handler LoopbackHttpServer::handlerFor (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    // The match is exact and ignores the query. The handler is returned as a copy, so it stays
    // usable after the lock is gone, even if the route is cleared meanwhile.
    if (const auto it = routes.find (path); it != routes.end())
        return it->second;

    // Wrapped as a handler so that serve() treats a path without a route like any other.
    return [] (const Request&) { return Response::notFound(); };
}
