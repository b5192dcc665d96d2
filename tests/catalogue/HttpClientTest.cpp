/*
 * Runs HttpClient::get and HttpClient::probe against a loopback server whose routes answer,
 * redirect, drop the connection, cut the body short or stall. Each test sets its routes first,
 * then requests them through fetch, which gathers the result and the received bytes. The outcome
 * tells three endings apart: a whole answer, whatever its status; an answer that broke off; and no
 * answer. Limits hold, in order, the connection time-out, the stall limit and the number of
 * redirects allowed.
 */
#include "catalogue/server/HttpClient.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Response = LoopbackHttpServer::Response;
using Outcome = HttpClient::Outcome;

// Gives a failed check a readable name in place of a raw enum value. The last return is reached by
// a value outside the listed ones.
const char* nameOf (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::Complete:
            return "Complete";
        case Outcome::NoAnswer:
            return "NoAnswer";
        case Outcome::Broken:
            return "Broken";
    }
    return "?";
}

struct Fetched
{
    HttpClient::Result result;
    std::string body;
};

// Long enough never to end a healthy request here; the stall cases shorten what they test.
const HttpClient::Limits roomy{ 5000, 5000, 5 };

Fetched fetch (const std::string& url, const HttpClient::Limits& limits = roomy,
               const std::atomic<bool>* cancel = nullptr)
{
    juce::MemoryBlock block;
    Fetched fetched;
    {
        // The stream has to be destroyed before the block is read: a MemoryOutputStream grows its
        // block ahead of need and trims it to the written size when it ends. Without the inner
        // scope the body could carry extra bytes at its end.
        juce::MemoryOutputStream out (block, false);
        fetched.result = HttpClient::get (url, limits, out, cancel);
    }
    fetched.body = block.toString().toStdString();
    return fetched;
}

class HttpClientTest : public ::testing::Test
{
protected:
    LoopbackHttpServer server;
};

TEST_F (HttpClientTest, OutcomeOfEachKindOfAnswer)
{
    const std::string big (300000, 'x');
    server.setRoute ("/body", Response::ok ("abc"));
    server.setRoute ("/big", Response::ok (big));
    server.setRoute ("/empty", Response::empty());
    server.setRoute ("/error", Response::withStatus (500, "oops"));
    server.setRoute ("/dropped", Response::dropped());
    server.setRoute ("/cut", Response::cutShort ("abcdef", 3));
    server.setRoute ("/bigcut", Response::cutShort (big, 200000));
    server.setRoute ("/moved", Response::redirect (server.url ("/body")));

    // A 404 or 500 counts as Complete but not as succeeded. The redirected row expects the status
    // and body of the page it leads to, so 200 and "abc", not 302.
    const struct
    {
        std::string url;
        Outcome outcome;
        int status;
        std::string body;
        bool succeeded;
    } cases[] = {
        { server.url ("/body"), Outcome::Complete, 200, "abc", true },
        { server.url ("/big"), Outcome::Complete, 200, big, true },
        { server.url ("/empty"), Outcome::Complete, 200, "", true },
        { server.url ("/missing"), Outcome::Complete, 404, "Not Found", false },
        { server.url ("/error"), Outcome::Complete, 500, "oops", false },
        { server.url ("/moved"), Outcome::Complete, 200, "abc", true },
        { server.url ("/dropped"), Outcome::NoAnswer, 0, "", false },
        { server.url ("/cut"), Outcome::Broken, 200, "", false },
        { server.url ("/bigcut"), Outcome::Broken, 200, "", false },
        { LoopbackHttpServer::refusedUrl() + "x", Outcome::NoAnswer, 0, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        const auto fetched = fetch (c.url);
        EXPECT_STREQ (nameOf (fetched.result.outcome), nameOf (c.outcome));
        EXPECT_EQ (fetched.result.succeeded(), c.succeeded);
        // Without an answer there is no status to compare, so the 0 in those rows is a filler. The
        // body is compared for Complete rows alone, because a broken answer may already have
        // delivered part of it.
        if (c.outcome != Outcome::NoAnswer)
        {
            EXPECT_EQ (fetched.result.statusCode, c.status);
        }
        if (c.outcome == Outcome::Complete)
        {
            EXPECT_EQ (fetched.body, c.body);
        }
    }
}

TEST_F (HttpClientTest, SilentServerEndsInAnError)
{
    server.setRoute ("/silent", Response::stallBeforeAnswer());
    server.setRoute ("/stalled", Response::stallInBody ("abcdef", 3));

    // The stall limit alone ends a stalled body; the connection time-out alone a missing answer.
    const HttpClient::Limits shortStall{ 5000, 200, 5 };
    const HttpClient::Limits shortConnect{ 200, 5000, 5 };

    // The server sends three of the six announced bytes and then waits, so the short second limit
    // is what ends this request.
    const auto stalled = fetch (server.url ("/stalled"), shortStall);
    EXPECT_STREQ (nameOf (stalled.result.outcome), "Broken");
    EXPECT_EQ (stalled.body, "abc") << "what arrived is handed over, but not as a whole answer";

    EXPECT_STREQ (nameOf (fetch (server.url ("/silent"), shortConnect).result.outcome), "NoAnswer");
    EXPECT_FALSE (HttpClient::probe (server.url ("/silent"), shortConnect));
}

TEST_F (HttpClientTest, CancelFlagEndsARequestUnderWay)
{
    server.setRoute ("/stalled", Response::stallInBody ("abcdef", 3));
    server.setRoute ("/silent", Response::stallBeforeAnswer());
    const HttpClient::Limits endless{ 0, 0, 5 };

    for (const auto* path : { "/stalled", "/silent" })
    {
        SCOPED_TRACE (path);
        // Emptied so that the wait below is for this round's request and is not met by the one
        // from the round before.
        server.clearLog();
        std::atomic<bool> cancel{ false };
        Fetched fetched;
        // The thread writes fetched and reads cancel by reference; fetched may be read here once
        // join has returned. Nothing in this test releases the stalls, so the flag has to end the
        // request.
        std::thread request ([&] { fetched = fetch (server.url (path), endless, &cancel); });

        ASSERT_TRUE (server.waitForRequests (1));
        cancel = true;
        request.join();

        // Broken and NoAnswer are both accepted: the server having seen the request does not tell
        // how much of the answer the client had when the flag was raised.
        EXPECT_NE (fetched.result.outcome, Outcome::Complete);
    }

    // A flag that is already up before the call must end the request too, even with long limits.
    std::atomic<bool> raised{ true };
    EXPECT_STREQ (nameOf (fetch (server.url ("/silent"), roomy, &raised).result.outcome), "NoAnswer");
    EXPECT_FALSE (HttpClient::probe (server.url ("/silent"), roomy, &raised));
}

// For a probe, a 500, an empty body and a 404 all show that the host is there; a dropped or
// refused connection does not.
TEST_F (HttpClientTest, ProbeCountsAnyAnswer)
{
    server.setRoute ("/", Response::ok ("<html/>"));
    server.setRoute ("/error", Response::withStatus (500, "oops"));
    server.setRoute ("/empty", Response::empty());
    server.setRoute ("/dropped", Response::dropped());

    EXPECT_TRUE (HttpClient::probe (server.url ("/"), roomy));
    EXPECT_TRUE (HttpClient::probe (server.url ("/error"), roomy));
    EXPECT_TRUE (HttpClient::probe (server.url ("/empty"), roomy));
    EXPECT_TRUE (HttpClient::probe (server.url ("/unknown"), roomy)) << "a 404 is an answer";
    EXPECT_FALSE (HttpClient::probe (server.url ("/dropped"), roomy));
    EXPECT_FALSE (HttpClient::probe (LoopbackHttpServer::refusedUrl(), roomy));
}

TEST_F (HttpClientTest, FollowsAtMostTheGivenRedirects)
{
    // /r5 -> /r4 -> ... -> /r1 -> /end: five redirects; /r6 needs six.
    server.setRoute ("/end", Response::ok ("end"));
    // Route /r1 leads to /end and each higher one to the route below it, so /rN takes N redirects.
    // With the limit of 5 in roomy, /r5 arrives and /r6 does not.
    for (int i = 1; i <= 6; ++i)
        server.setRoute ("/r" + std::to_string (i),
                         Response::redirect (server.url (i == 1 ? "/end" : "/r" + std::to_string (i - 1))));

    EXPECT_TRUE (HttpClient::probe (server.url ("/r5"), roomy));
    EXPECT_FALSE (HttpClient::probe (server.url ("/r6"), roomy));
    EXPECT_EQ (fetch (server.url ("/r5")).body, "end");
    EXPECT_FALSE (fetch (server.url ("/r6")).result.succeeded());
}

TEST_F (HttpClientTest, NeverReachableHostFails)
{
    // The .invalid top-level domain is reserved and does not resolve, so this needs no network and
    // cannot hit a real host.
    EXPECT_FALSE (HttpClient::probe ("https://www.vorn-audio.invalid/", roomy));
    EXPECT_STREQ (nameOf (fetch ("http://archive.vorn-audio.invalid/archive/x.lst").result.outcome),
                  "NoAnswer");
}

TEST_F (HttpClientTest, LocalFilesAreRead)
{
    juce::TemporaryFile file (".lst");
    ASSERT_TRUE (file.getFile().replaceWithText ("local list"));
    // Makes a file URL, which shows that get and probe also take local files; the temporary file
    // is deleted when the test ends.
    const auto url = juce::URL (file.getFile()).toString (false).toStdString();

    const auto fetched = fetch (url);
    EXPECT_TRUE (fetched.result.succeeded());
    EXPECT_EQ (fetched.body, "local list");
    EXPECT_TRUE (HttpClient::probe (url, roomy));
}
} // namespace
