/*
 * Tests the loopback HTTP server itself with plain sockets, so that its answers can be compared
 * byte for byte without an HTTP client in between. A test sets routes or handlers, sends a raw
 * request through get, and looks at what arrives before the server closes the connection. Stalled
 * answers need a second thread for the client, while the test thread waits for the request to
 * arrive and then releases or destroys the server.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Sends a request over a plain socket and returns every byte the server sent until it closed.
std::string sendAndReceive (int port, const std::string& request)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons ((uint16_t) port);
    // The marker text keeps a refused connection apart from one that was accepted and closed
    // without a byte, which gives an empty string.
    if (::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (s);
        return "<no connection>";
    }

    ::send (s, request.data(), request.size(), MSG_NOSIGNAL);

    std::string received;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::recv (s, buffer, sizeof (buffer), 0);
        // Zero means that the server closed its side and a negative value is an error; both end
        // the reading. The loop relies on the server closing after its answer, as it does not look
        // at Content-Length.
        if (n <= 0)
            break;
        received.append (buffer, (size_t) n);
    }
    ::close (s);
    return received;
}

std::string get (int port, const std::string& target)
{
    return sendAndReceive (port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

using Response = LoopbackHttpServer::Response;

TEST (LoopbackHttpServer, AnswersWithTheBytesOfEachRoute)
{
    LoopbackHttpServer server;
    server.setRoute ("/abc", Response::ok ("abc"));
    server.setRoute ("empty", Response::empty());
    server.setRoute ("/moved", Response::redirect ("http://127.0.0.1/abc"));
    server.setRoute ("/cut", Response::cutShort ("abcdef", 2));
    server.setRoute ("/drop", Response::dropped());

    // The query is left out when a route is looked up, so "/abc?x=1" gets the answer of "/abc".
    // The cut answer announces 6 bytes and sends 2.
    const struct
    {
        std::string target;
        std::string bytes;
    } cases[] = {
        { "/abc", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc" },
        { "/abc?x=1", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc" },
        { "/empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
        { "/moved", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: "
                    "http://127.0.0.1/abc\r\nConnection: close\r\n\r\n" },
        { "/cut", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nab" },
        { "/drop", "" },
        { "/unknown", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (get (server.port(), c.target), c.bytes) << c.target;

    // The log keeps the order of the requests and the query, and also lists dropped and unknown
    // targets.
    EXPECT_EQ (server.servedPaths(), (std::vector<std::string>{ "/abc", "/abc?x=1", "/empty", "/moved",
                                                                "/cut", "/drop", "/unknown" }));
    // A path gives the same URL with or without its leading slash, as the base URL already ends in
    // one.
    EXPECT_EQ (server.url ("/a/b"), server.baseUrl() + "a/b");
    EXPECT_EQ (server.url ("a/b"), server.baseUrl() + "a/b");
}

TEST (LoopbackHttpServer, HandlersSeeTheRequest)
{
    LoopbackHttpServer server;
    server.setHandler ("/echo", [] (const LoopbackHttpServer::Request& r)
                       { return Response::ok (r.method + " " + r.target + " " + r.path); });

    const auto answer = get (server.port(), "/echo?q=2");
    // The body starts 4 characters after the start of the blank line that ends the headers.
    EXPECT_EQ (answer.substr (answer.find ("\r\n\r\n") + 4), "GET /echo?q=2 /echo");
}

TEST (LoopbackHttpServer, StallHoldsUntilReleased)
{
    LoopbackHttpServer server;
    server.setRoute ("/stall", Response::stallInBody ("abcdef", 4));

    std::string answer;
    std::thread client ([&] { answer = get (server.port(), "/stall"); });

    ASSERT_TRUE (server.waitForRequests (1));
    server.releaseStalls();
    client.join();

    // Releasing a stall closes the connection without sending the rest: 4 of the 6 announced bytes
    // arrive.
    EXPECT_EQ (answer, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nabcd");
}

TEST (LoopbackHttpServer, StopEndsStallsAndRefusesNewConnections)
{
    // Held by pointer so that the test can destroy the server while a client is still waiting on
    // it.
    auto server = std::make_unique<LoopbackHttpServer>();
    server->setRoute ("/stall", Response::stallBeforeAnswer());
    const int port = server->port();

    // Differs from the empty string expected below, so the check fails if the client never stored
    // an answer.
    std::string answer = "unset";
    std::thread client ([&] { answer = get (port, "/stall"); });
    ASSERT_TRUE (server->waitForRequests (1));

    server.reset();
    client.join();

    EXPECT_EQ (answer, "");
    EXPECT_EQ (get (port, "/stall"), "<no connection>");
}

TEST (LoopbackHttpServer, RefusedUrlHasNoListener)
{
    const auto url = LoopbackHttpServer::refusedUrl();
    ASSERT_EQ (url.rfind ("http://127.0.0.1:", 0), 0u);
    // The prefix checked above is 17 characters long, so the port starts at index 17; stoi stops
    // at the first character that is not a digit.
    const int port = std::stoi (url.substr (17));
    EXPECT_EQ (get (port, "/"), "<no connection>");
}
} // namespace
