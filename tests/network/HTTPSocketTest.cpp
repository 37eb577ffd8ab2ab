/*
 * Drives platform::HTTPSocket against the peer server shared through NetworkTest and checks what
 * its two callbacks report. Reports wires pageReceived and error into vectors. Most tests issue
 * one get, wait through waitForReply for the finished signal, then compare the recorded pages or
 * error codes with the requests the peer server logged. The tests cover encoded targets passed on
 * as they are, error statuses given as pages, redirects not followed, one error per transport
 * failure, the reply-size cap and its memory bound, and a second get or disconnect dropping the
 * outstanding request. Calls to peer->setMode and peer->set come before get, since they shape the
 * next answer.
 */
#include "tests/network/NetworkFixture.h"
#include "tests/network/QtPrinters.h"

#include "net/HTTPSocket.h"
#include "tests/support/PeakMemory.h"

#include <QSignalSpy>
#include <sys/resource.h>

using platform::HTTPSocket;

namespace {

// Peak resident set size of this process so far, from getrusage; on Linux ru_maxrss is in
// kilobytes. A peak never falls, so the difference of two readings shows only growth above the
// earlier high.
long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What one socket reported.
struct Reports {
    // One pageReceived call, stored by value so that checks made after the request has ended still
    // see it.
    struct Page {
        QString url;
        int status;
        HTTPSocket::Headers headers;
        QByteArray content;
    };
    std::vector<Page> pages;
    // Codes from the error callback in arrival order; tests compare the whole vector, so a second
    // report of the same failure would show.
    std::vector<int> errors;

    // Replaces the socket's callbacks with lambdas that capture this, so the Reports object must
    // stay alive for as long as the socket can still report.
    explicit Reports(HTTPSocket& socket) {
        socket.pageReceived = [this](HTTPSocket*, const QString& url, int status,
                                     const HTTPSocket::Headers& headers, const QByteArray& content) {
            pages.push_back({url, status, headers, content});
        };
        socket.error = [this](HTTPSocket*, int code) { errors.push_back(code); };
    }
    // Value of the named header on the first page, matched without regard to case as HTTP header
    // names are; pages.at(0) throws if no page came, and an empty array means the header was
    // absent.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : pages.at(0).headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

class HTTPSocketTest : public NetworkTest {};

// The query holds %2B, %26 and %20, and the target the peer server recorded must match byte for
// byte, so the socket may neither decode nor re-encode the URL.
TEST_F(HTTPSocketTest, ReportsThePageWithItsStatusForTheAddressAsRequested) {
    HTTPSocket socket;
    Reports reports(socket);
    // Encoded reserved characters must reach the server as they are, or they change meaning.
    const QString url = peer->webHost() + "/versions.htm?word=A%2BB%26C&fname=1%20.jpg";
    socket.get(url);
    ASSERT_TRUE(waitForReply(&socket));

    ASSERT_EQ(reports.pages.size(), 1u);
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(reports.pages[0].url, url);
    EXPECT_EQ(reports.pages[0].status, 200);
    EXPECT_EQ(reports.pages[0].content, "gswin,1.0.2,gsmac,1.0,gsweb,2.0");
    EXPECT_EQ(reports.header("Content-Type"), "text/plain; charset=utf-8");
    ASSERT_EQ(peer->requests().size(), 1u);
    EXPECT_EQ(peer->requests()[0].method, "GET");
    EXPECT_EQ(peer->requests()[0].target, "/versions.htm?word=A%2BB%26C&fname=1%20.jpg");
}

// A 404 still counts as a received page: the status goes to pageReceived and the error callback
// stays silent, so judging the status is left to the caller.
TEST_F(HTTPSocketTest, GivesAnErrorStatusToThePageHandler) {
    ASSERT_TRUE(peer->setMode("404"));
    HTTPSocket socket;
    Reports reports(socket);
    socket.get(peer->webHost() + "/gs/glyphscout-servers");
    ASSERT_TRUE(waitForReply(&socket));
    ASSERT_EQ(reports.pages.size(), 1u);
    EXPECT_EQ(reports.pages[0].status, 404);
    EXPECT_TRUE(reports.errors.empty());
}

// The 302 is reported as the page itself, under the URL that was asked for; the peer server's
// target list holding only /redirect shows that no second request went to the Location.
TEST_F(HTTPSocketTest, DoesNotFollowARedirect) {
    HTTPSocket socket;
    Reports reports(socket);
    const QString url = peer->webHost() + "/redirect";
    socket.get(url);
    ASSERT_TRUE(waitForReply(&socket));
    ASSERT_EQ(reports.pages.size(), 1u);
    EXPECT_EQ(reports.pages[0].status, 302);
    EXPECT_EQ(reports.pages[0].url, url);
    EXPECT_EQ(reports.header("Location"), "/versions.htm");
    EXPECT_EQ(peer->targets(), QStringList{"/redirect"});
}

// One transport failure: the peer server mode that causes it, the socket deadline, whether to aim
// at a host name that cannot resolve, and the single error code expected. PrintTo makes gtest
// print the rule text when a case fails.
struct FailureCase {
    const char* rule;
    const char* mode;
    int timeoutMs;
    bool unknownHost;
    int code;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.rule; }
};

class SocketFailure : public NetworkTest, public ::testing::WithParamInterface<FailureCase> {};

// holdAnswers keeps the slow mode from ever answering, so in that case only the 300 ms deadline
// ends the request. Every case must end with exactly one error, no page, and an idle socket.
TEST_P(SocketFailure, ReportsOneErrorWithTheFrameworkCode) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(peer->setMode(c.mode));
    ASSERT_TRUE(peer->holdAnswers()); // the silent server stays silent: only the time-out ends it
    HTTPSocket socket;
    socket.timeoutMs = c.timeoutMs;
    Reports reports(socket);
    // The .invalid top-level domain is reserved and never resolves, so the name lookup itself
    // fails before any connection is tried.
    socket.get(c.unknownHost ? QString("http://glyphscout-peer.invalid/versions.htm")
                             : peer->webHost() + "/versions.htm");
    ASSERT_TRUE(waitForReply(&socket)) << c.rule;
    EXPECT_TRUE(reports.pages.empty()) << c.rule;
    EXPECT_EQ(reports.errors, std::vector<int>{c.code}) << c.rule;
    EXPECT_FALSE(socket.isBusy());
}

// Each failure but the silent server's ends its own way, before a time-out far beyond any need.
INSTANTIATE_TEST_SUITE_P(
    Transport, SocketFailure,
    ::testing::Values(
        FailureCase{"nothing listens on the port", "closed", testsupport::kEventBoundMs, false, 102},
        FailureCase{"the server hangs up without an answer", "hangup", testsupport::kEventBoundMs, false,
                    102},
        FailureCase{"a silent server runs into the time-out", "slow", 300, false, 102},
        FailureCase{"a reply longer than the cap is dropped", "huge", testsupport::kEventBoundMs, false, 100},
        FailureCase{"an endless chunked reply is dropped at the cap", "chunked", testsupport::kEventBoundMs,
                    false, 100},
        FailureCase{"a header line of 8 MB is dropped like a body over the cap", "longheader",
                    testsupport::kEventBoundMs, false, 100},
        FailureCase{"a name that does not resolve", "normal", testsupport::kEventBoundMs, true, 103}),
    [](const auto& info) {
        // Names each instance after its mode, adding a suffix for the unresolvable host, because
        // the mode normal alone would not say what fails.
        return std::string(info.param.mode) + (info.param.unknownHost ? "_unknownhost" : "");
    });

// With a 64 KiB cap, the peak resident size may grow by less than 64 * 1024 KB (64 MiB); a socket
// that buffered the whole reply before checking the cap would go far past that.
TEST_F(HTTPSocketTest, AnEndlessReplyIsCutAtItsCapWithMemoryBounded) {
    ASSERT_TRUE(peer->setMode("huge"));
    HTTPSocket socket;
    socket.maxReplyBytes = 64 * 1024;
    Reports reports(socket);
    const long peakBefore = peakResidentKb();
    socket.get(peer->webHost() + "/gs/glyphscout-servers");
    ASSERT_TRUE(waitForReply(&socket));
    EXPECT_TRUE(reports.pages.empty());
    EXPECT_EQ(reports.errors, std::vector<int>{HTTPSocket::ErrorOther});
    // The stand-in offers 512 MB; reading it whole would raise the peak by that much.
    EXPECT_LT(peakResidentKb() - peakBefore, 64 * 1024);
}

// A single header line of 16000 bytes must still give a page: the header arrives intact and the
// body follows. Only size separates this case from the 8 MB line, which the failure table expects
// to be dropped.
TEST_F(HTTPSocketTest, AHeaderLineOfAFewKilobytesIsRead) {
    ASSERT_TRUE(peer->set("headerBytes", 16000));
    ASSERT_TRUE(peer->setMode("longheader"));
    HTTPSocket socket;
    Reports reports(socket);
    socket.get(peer->webHost() + "/versions.htm");
    ASSERT_TRUE(waitForReply(&socket));
    ASSERT_EQ(reports.pages.size(), 1u);
    EXPECT_EQ(reports.header("X-Filler"), QByteArray(16000, 'a'));
    EXPECT_EQ(reports.pages[0].content, "ok");
}

class HeldWindowThread : public NetworkTest, public ::testing::WithParamInterface<const char*> {};

// The cap counts what the transfer takes in, not what the socket's thread reads: while that
// thread is held (a busy window), the transfer still stops at the cap and hangs up.
TEST_P(HeldWindowThread, AnEndlessReplyStopsAtItsCapWhateverTheWindowDoes) {
    // Streams 256 MiB against a 1 MiB cap. During the measured lambda this thread only sleeps in
    // sleepUntil and runs no events, so the cap has to hold without help from this thread's event
    // loop.
    constexpr qint64 kMB = 1024 * 1024;
    ASSERT_TRUE(peer->set("streamBytes", 256 * kMB));
    ASSERT_TRUE(peer->setMode(GetParam()));
    HTTPSocket socket;
    socket.maxReplyBytes = kMB;
    Reports reports(socket);
    const double growth = testsupport::peakGrowthMB([&] {
        socket.get(peer->webHost() + "/versions.htm");
        // No event of this thread runs until the stand-in has stopped sending, either way.
        ASSERT_TRUE(testsupport::sleepUntil([&] { return peer->streamEnd().has_value(); }, 5));
    });
    const auto end = peer->streamEnd();
    ASSERT_TRUE(end);
    // hungUp means the client closed the connection before the peer server finished sending; the
    // failure text describes the opposite outcome.
    EXPECT_TRUE(end->hungUp) << "the whole stream was taken";
    // The cap, and what the kernel's socket buffers hold beyond it.
    EXPECT_LT(end->size, 64 * kMB);
    EXPECT_LT(growth, 64.0);
    // The event loop runs only from here on, and it delivers the single ErrorOther report for the
    // cut transfer.
    ASSERT_TRUE(waitForReply(&socket));
    EXPECT_TRUE(reports.pages.empty());
    EXPECT_EQ(reports.errors, std::vector<int>{HTTPSocket::ErrorOther});
}

INSTANTIATE_TEST_SUITE_P(Streams, HeldWindowThread, ::testing::Values("huge", "chunked"));

// The peer server holds each answer for 0.2 s, so the first get is still outstanding when the
// second starts; only the second URL may be reported, and the first must vanish without an error.
TEST_F(HTTPSocketTest, ANewRequestDropsTheOutstandingOne) {
    ASSERT_TRUE(peer->set("delay", 0.2));
    ASSERT_TRUE(peer->setMode("slow"));
    HTTPSocket socket;
    Reports reports(socket);
    socket.get(peer->webHost() + "/versions.htm");
    socket.get(peer->webHost() + "/gs/glyphscout-servers");
    ASSERT_TRUE(waitForReply(&socket));
    ASSERT_EQ(reports.pages.size(), 1u);
    EXPECT_EQ(reports.pages[0].url, peer->webHost() + "/gs/glyphscout-servers");
    EXPECT_TRUE(reports.errors.empty());
}

// disconnect must make the socket idle at once and suppress every later callback and the finished
// signal. The witness socket's reply, sent after the same delay, marks the moment the dropped
// request would have been answered.
TEST_F(HTTPSocketTest, DisconnectDropsTheRequestWithoutAReport) {
    ASSERT_TRUE(peer->set("delay", 0.2));
    ASSERT_TRUE(peer->setMode("slow"));
    HTTPSocket socket;
    Reports reports(socket);
    QSignalSpy finished(&socket, &HTTPSocket::finished);
    socket.get(peer->webHost() + "/versions.htm");
    ASSERT_TRUE(socket.isBusy());
    socket.disconnect();
    EXPECT_FALSE(socket.isBusy());
    // Once the stand-in would have answered, still nothing arrived.
    HTTPSocket witness;
    Reports witnessed(witness);
    witness.get(peer->webHost() + "/versions.htm");
    ASSERT_TRUE(waitForReply(&witness));
    EXPECT_TRUE(reports.pages.empty());
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
