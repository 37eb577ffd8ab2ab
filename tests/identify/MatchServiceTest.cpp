/*
 * Tests the match query against a local peer server through the program's own HTTP socket. A query
 * address built by matchQueryURL is fetched, and the tests check what the server recorded, whether
 * an earlier FTP upload is seen, and how parseMatchReply reads each reply mode the server can be
 * switched into. One PeerServer serves the whole suite: it is created once in SetUpTestSuite and
 * reset before each test, so recorded requests and a mode set by an earlier test do not carry
 * over. fetch wraps a single GET, waits a bounded time for finished, and collects the status, body
 * and error code from the socket's callbacks.
 */
#include "identify/MatchReply.h"
#include "net/FTPTransfer.h"
#include "net/HTTPSocket.h"
#include "tests/network/QtPrinters.h"
#include "tests/paint/RuleName.h"
#include "tests/support/Patience.h"
#include "tests/support/PeerServer.h"

#include <QImage>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// One request through the program's socket, as a run sends it.
struct Fetched {
    // answered is true only if finished came within the bound; when only the error callback ran,
    // status stays 0 and content stays empty.
    bool answered = false;
    int status = 0;
    int error = 0;
    QByteArray content;
};

// The callbacks capture got by reference, which holds because the socket is destroyed before fetch
// returns.
Fetched fetch(const QString& address) {
    platform::HTTPSocket socket;
    Fetched got;
    socket.pageReceived = [&got](platform::HTTPSocket*, const QString&, int status,
                                 const platform::HTTPSocket::Headers&, const QByteArray& content) {
        got.status = status;
        got.content = content;
    };
    socket.error = [&got](platform::HTTPSocket*, int code) { got.error = code; };
    // The spy is attached before get, so a finished signal sent early is still counted.
    QSignalSpy finished(&socket, &platform::HTTPSocket::finished);
    socket.get(address);
    // wait returns false when the bound runs out, and the tests treat that as a failure.
    got.answered = finished.wait(testsupport::kEventBoundMs);
    return got;
}

class MatchServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { peer = new testsupport::PeerServer; }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override {
        // A server that failed to start stops every test here, with its own error text.
        ASSERT_TRUE(peer->isRunning()) << peer->error().toStdString();
        // reset clears the recorded requests and the mode that MatchMode rows switch.
        ASSERT_TRUE(peer->reset());
    }
    static testsupport::PeerServer* peer;
};

testsupport::PeerServer* MatchServiceTest::peer = nullptr;

TEST_F(MatchServiceTest, TheServerReadsBackTheWordAndNameAsSent) {
    // The word holds &, #, a blank, a dot and a letter beyond ASCII. The name holds &, #, =, + and
    // blanks. Sent unencoded, any of these would cut or split the query, so the decoded values
    // must come back unchanged.
    const QString word = QString::fromUtf8("a&b #c d.\xc3\xa9");
    const QString name = QStringLiteral("1 2&3#4=5+6.jpg");
    const Fetched got = fetch(matchQueryURL(peer->matchAddress(), word, name).toString(QUrl::FullyEncoded));
    ASSERT_TRUE(got.answered);
    EXPECT_EQ(got.status, 200);
    const auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/match");
    const QUrlQuery query(requests[0].query);
    EXPECT_EQ(query.queryItemValue("word", QUrl::FullyDecoded), word);
    EXPECT_EQ(query.queryItemValue("fname", QUrl::FullyDecoded), name);
    // Exactly two items means no character leaked out into a third parameter.
    EXPECT_EQ(query.queryItems().size(), 2);
    // Nothing was uploaded since reset, so the server finds no file of that name.
    EXPECT_FALSE(requests[0].fileThere);
}

TEST_F(MatchServiceTest, AQueryAfterTheUploadFindsItsFileThere) {
    // The upload must finish before the query, so the server can find the file; a result of 0
    // means the upload succeeded.
    const QString name = uploadFileName();
    QFuture<int> upload = platform::ftpUpload(peer->ftpFolderAddress(), name, "\xff\xd8\xff\xd9",
                                              std::make_shared<platform::FTPProgress>());
    upload.waitForFinished();
    ASSERT_EQ(upload.result(), 0);
    ASSERT_TRUE(fetch(matchQueryURL(peer->matchAddress(), "A", name).toString(QUrl::FullyEncoded)).answered);
    const auto requests = peer->requests();
    ASSERT_FALSE(requests.empty());
    // back() is the query, because it is the latest request the server saw.
    EXPECT_EQ(requests.back().path, "/match");
    EXPECT_TRUE(requests.back().fileThere);
}

TEST_F(MatchServiceTest, ANormalReplyGivesThreeFontsWithPreviewsThatDecode) {
    const Fetched got =
        fetch(matchQueryURL(peer->matchAddress(), "A.b", "1.jpg").toString(QUrl::FullyEncoded));
    ASSERT_TRUE(got.answered);
    // After reset the server answers in its normal mode.
    const MatchReply reply = parseMatchReply(got.content);
    EXPECT_EQ(reply.result, 0);
    ASSERT_EQ(reply.records.size(), 3u);
    EXPECT_EQ(reply.records[0].fontName, "Helvetica Neue");
    EXPECT_EQ(reply.records[0].foundry, "Linotype");
    EXPECT_EQ(reply.records[0].reference, "ref-helvetica-neue");
    for (size_t i = 0; i < reply.records.size(); ++i) {
        SCOPED_TRACE(i);
        const matchRecord& record = reply.records[i];
        // Each address must pass isPreviewAddressAllowed before it is fetched.
        ASSERT_TRUE(isPreviewAddressAllowed(record.previewAddress)) << record.previewAddress.toStdString();
        const Fetched preview = fetch(record.previewAddress);
        ASSERT_EQ(preview.status, 200);
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(preview.content, "GIF"));
        // Each preview differs: (20 + 20 n) x 24, white with n black bars.
        EXPECT_EQ(picture.size(), QSize(40 + 20 * int(i), 24));
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(picture.pixelColor(15, 12), QColor(Qt::black));
    }
}

// One row for each reply mode of the server, with what the socket and the parser should give for
// it.
struct ModeCase {
    const char* rule;
    const char* matchMode;
    int status; // 0: a transport error
    int error;  // the socket's code
    int result; // of the parsed reply
    int records;
    // For example, 1 means record 1 must fail while records 0 and 2 must work.
    int noPreview; // index of a record without a usable preview, -1 none
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.rule; }
};

// The parameterised suite inherits the shared server and its reset.
class MatchMode : public MatchServiceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MatchMode, AnswersAsARunExpects) {
    const ModeCase& c = GetParam();
    ASSERT_TRUE(peer->setMatchMode(c.matchMode)) << peer->error().toStdString();
    // The slow mode also takes a delay, which must stay within fetch's bound or answered fails.
    if (QString(c.matchMode) == "slow") {
        ASSERT_TRUE(peer->set("delay", 0.5));
    }
    const Fetched got = fetch(matchQueryURL(peer->matchAddress(), "A", "1.jpg").toString(QUrl::FullyEncoded));
    ASSERT_TRUE(got.answered);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.error, c.error);
    // Only a 200 reply has a body to parse; for the 500 and cut-off rows, result and records are
    // not checked.
    if (c.status != 200)
        return;
    const MatchReply reply = parseMatchReply(got.content);
    EXPECT_EQ(reply.result, c.result);
    ASSERT_EQ(int(reply.records.size()), c.records);
    for (int i = 0; i < c.records; ++i) {
        const QString address = reply.records[size_t(i)].previewAddress;
        // The && skips the fetch for an address that is not allowed, so such a record counts as
        // unusable without any request.
        const bool usable = isPreviewAddressAllowed(address) && fetch(address).status == 200;
        EXPECT_EQ(usable, i != c.noPreview) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MatchMode,
    ::testing::Values(
        ModeCase{"normal gives three records", "normal", 200, 0, 0, 3, -1},
        ModeCase{"CR LF line ends give the same records", "crlf", 200, 0, 0, 3, -1},
        ModeCase{"nomatch is a SoapFault", "nomatch", 200, 0, 2, 0, -1},
        ModeCase{"norecords has only the headers", "norecords", 200, 0, 0, 0, -1},
        ModeCase{"empty is an empty body", "empty", 200, 0, 1, 0, -1},
        ModeCase{"500 is a bad status", "500", 500, 0, 0, 0, -1},
        ModeCase{"slow answers late but whole", "slow", 200, 0, 0, 3, -1},
        ModeCase{"a cut-off body is a lost connection", "cutoff", 0, platform::HTTPSocket::ErrorLost, 0, 0,
                 -1},
        ModeCase{"nopreview leaves the second record without an address", "nopreview", 200, 0, 0, 3, 1},
        ModeCase{"previewmissing makes the second preview fail", "previewmissing", 200, 0, 0, 3, 1}),
    painttest::ruleName<ModeCase>);

} // namespace
