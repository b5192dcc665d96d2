#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/**
    An HTTP/1.1 server inside the test process, on 127.0.0.1 and a free port, for code that talks to
    the maker's servers. Tests say what each path answers, including the ways a real server fails:
    an empty body, a dropped connection, a body cut short, an error status, a stall. Every request is
    logged by its path, in the order it arrived.

    One accept thread and one tracked thread per connection; each answer closes its connection.
    Unknown paths answer 404. The destructor stops the server and joins every thread, ending stalls.
*/
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target; // as sent: path and query
        std::string path;   // target without its query
        std::string headers;
    };

    struct Response
    {
        enum class Mode
        {
            Whole,             // status line, headers, the whole body
            CutShort,          // the whole body's length announced, only `sent` bytes sent, then closed
            Drop,              // the request read, then the connection closed without a byte
            StallBeforeAnswer, // the request read, then silence until released or stopped
            StallInBody        // headers and the first `sent` bytes, then silence until released or stopped
        };

        int status = 200;
        std::string body;
        Mode mode = Mode::Whole;
        size_t sent = 0;
        std::vector<std::pair<std::string, std::string>> headers;

        static Response ok (std::string body);
        static Response empty();
        static Response notFound();
        static Response withStatus (int status, std::string body);
        static Response redirect (const std::string& location);
        static Response dropped();
        static Response cutShort (std::string body, size_t sent);
        static Response stallBeforeAnswer();
        static Response stallInBody (std::string body, size_t sent);
    };

    using Handler = std::function<Response (const Request&)>;

    /** Binds, listens and starts accepting; throws std::runtime_error when it cannot. */
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    int port() const { return boundPort; }

    /** "http://127.0.0.1:<port>/" */
    std::string baseUrl() const;

    /** baseUrl() followed by path, whose leading "/" is optional. */
    std::string url (const std::string& path) const;

    /** What path (without a query, leading "/" optional) answers from now on. */
    void setRoute (const std::string& path, Response response);
    void setHandler (const std::string& path, Handler handler);
    void clearRoutes();

    /** The path of every request so far, in arrival order. */
    std::vector<std::string> servedPaths() const;
    void clearLog();

    /** Waits until at least count requests have arrived; false when timeoutMs passed first. */
    bool waitForRequests (size_t count, int timeoutMs = 5000) const;

    /** Ends the stalls of every request logged so far (each connection closes without more data). */
    void releaseStalls();

    /** Stops accepting, ends every connection and joins every thread. Called by the destructor. */
    void stop();

    /** An address on 127.0.0.1 where nothing listens, so a connection there is refused. */
    static std::string refusedUrl();

private:
    struct Connection
    {
        std::thread thread;
        int socket = -1;
        bool finished = false;
    };

    void acceptLoop();
    void serve (std::list<Connection>::iterator connection);
    bool readRequest (int socket, Request& request);
    bool sendAll (int socket, const std::string& data);
    void stall (unsigned generation);
    void closeGracefully (int socket);
    Handler handlerFor (const std::string& path) const;
    void reapFinished();

    int listenSocket = -1;
    int wakePipe[2] = { -1, -1 };
    int boundPort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> routes;
    std::vector<std::string> log;
    std::list<Connection> connections;
    unsigned stallRelease = 0;
    std::atomic<bool> stopping{ false };

    std::thread acceptThread;
};
