#include "net/FTPTransfer.h"
#include "tests/network/QtPrinters.h"
#include "tests/paint/RuleName.h"
#include "tests/support/Patience.h"
#include "tests/support/PeerServer.h"
#include "tests/support/ScriptedFtp.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using testsupport::kEventBoundMs;

// Every message Qt logs while a transfer runs, to prove the password stays out of them.
QStringList gLogged;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    gLogged << message;
}

// Waits without the event loop: the transfers run on their own threads. The bound only keeps a
// broken transfer from hanging the suite.
int resultOf(QFuture<int> future, int boundMs = kEventBoundMs) {
    const QDeadlineTimer deadline(boundMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QThread::msleep(10);
    return future.isFinished() ? future.result() : -1;
}

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (char& b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}

class FTPTransferTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        peer = new testsupport::PeerServer;
        previousHandler = qInstallMessageHandler(recordMessage);
    }
    static void TearDownTestSuite() {
        qInstallMessageHandler(previousHandler);
        delete peer;
        peer = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(peer->isRunning()) << peer->error().toStdString();
        ASSERT_TRUE(peer->reset());
        ASSERT_TRUE(peer->setFtpAccount(account, password));
        gLogged.clear();
    }
    void TearDown() override { expectPasswordUnseen(); }

    void expectPasswordUnseen() const {
        EXPECT_FALSE(peer->logText().contains(password.toUtf8()));
        EXPECT_FALSE(peer->logText().contains(QUrl::toPercentEncoding(password)));
        for (const QString& line : gLogged)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }

    int upload(const QString& name, const QByteArray& data,
               std::shared_ptr<platform::FTPProgress> progress = {}) {
        return resultOf(platform::ftpUpload(peer->ftpFolderAddress(), name, data,
                                            progress ? progress : std::make_shared<platform::FTPProgress>()));
    }

    static testsupport::PeerServer* peer;
    static QtMessageHandler previousHandler;
    // Characters that mean something in an address must reach the server as they are.
    QString account = QStringLiteral("letterhound-glyphscout");
    QString password = QStringLiteral("p:a/s s@w%rd");
};

testsupport::PeerServer* FTPTransferTest::peer = nullptr;
QtMessageHandler FTPTransferTest::previousHandler = nullptr;

TEST_F(FTPTransferTest, UploadArrivesByteIdenticalAndDeleteRemovesIt) {
    const QByteArray data = randomBytes(300000);
    auto progress = std::make_shared<platform::FTPProgress>();
    ASSERT_EQ(upload("1765000000.jpg", data, progress), CURLE_OK);
    EXPECT_EQ(progress->total, data.size());
    EXPECT_EQ(progress->sent, data.size());
    EXPECT_EQ(peer->uploadedFiles(), QStringList{"1765000000.jpg"});
    EXPECT_TRUE(peer->keptCopy("1765000000.jpg") == data);

    EXPECT_EQ(resultOf(platform::ftpDelete(peer->ftpFolderAddress(), "1765000000.jpg")), CURLE_OK);
    EXPECT_TRUE(peer->uploadedFiles().isEmpty());
    const QStringList commands = peer->ftpCommands();
    EXPECT_TRUE(commands.contains("STOR 1765000000.jpg")) << commands.join(", ").toStdString();
    EXPECT_TRUE(commands.contains("DELE 1765000000.jpg")) << commands.join(", ").toStdString();
    // The account logged in; its password was sent, and never logged.
    EXPECT_TRUE(commands.contains("USER " + account));
    EXPECT_EQ(commands.count("PASS"), 2);
}

TEST_F(FTPTransferTest, AnEmptyFileIsUploadedToo) {
    ASSERT_EQ(upload("1.jpg", {}), CURLE_OK);
    EXPECT_EQ(peer->uploadedFiles(), QStringList{"1.jpg"});
}

TEST_F(FTPTransferTest, AFolderWithoutItsSlashStillHoldsTheFileAndItsDeletion) {
    QString folder = peer->ftpFolderAddress();
    folder.chop(1);
    ASSERT_EQ(
        resultOf(platform::ftpUpload(folder, "2.jpg", "abc", std::make_shared<platform::FTPProgress>())),
        CURLE_OK);
    EXPECT_EQ(peer->uploadedFiles(), QStringList{"2.jpg"});
    EXPECT_EQ(resultOf(platform::ftpDelete(folder, "2.jpg")), CURLE_OK);
    EXPECT_TRUE(peer->uploadedFiles().isEmpty());
}

struct FailureCase {
    const char* rule;
    const char* ftpMode;
    bool deletion; // else an upload
    int code;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.rule; }
};

class FTPFailure : public FTPTransferTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FTPFailure, GivesTheTransferCode) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(peer->setFtpMode(c.ftpMode)) << peer->error().toStdString();
    if (c.deletion) {
        ASSERT_TRUE(peer->setFtpMode("normal"));
        ASSERT_EQ(upload("3.jpg", "abc"), CURLE_OK);
        ASSERT_TRUE(peer->setFtpMode(c.ftpMode));
        EXPECT_EQ(resultOf(platform::ftpDelete(peer->ftpFolderAddress(), "3.jpg")), c.code);
    } else {
        EXPECT_EQ(upload("3.jpg", "abc"), c.code);
        EXPECT_TRUE(peer->uploadedFiles().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FTPFailure,
    ::testing::Values(
        FailureCase{"a wrong password is refused at login", "wrongpassword", false, CURLE_LOGIN_DENIED},
        FailureCase{"a closed port refuses the connection", "closed", false, CURLE_COULDNT_CONNECT},
        FailureCase{"a refused deletion is reported", "refusedelete", true, CURLE_QUOTE_ERROR},
        FailureCase{"a wrong password also fails the deletion", "wrongpassword", true, CURLE_LOGIN_DENIED}),
    painttest::ruleName<FailureCase>);

TEST_F(FTPTransferTest, DeletingAFileThatIsNotThereIsReported) {
    EXPECT_EQ(resultOf(platform::ftpDelete(peer->ftpFolderAddress(), "404.jpg")), CURLE_QUOTE_ERROR);
}

TEST_F(FTPTransferTest, ANameWithALineEndSendsNoCommand) {
    ASSERT_EQ(upload("4.jpg", "abc"), CURLE_OK);
    EXPECT_NE(resultOf(platform::ftpDelete(peer->ftpFolderAddress(), "x\r\nDELE 4.jpg")), CURLE_OK);
    EXPECT_EQ(peer->uploadedFiles(), QStringList{"4.jpg"});
}

TEST_F(FTPTransferTest, AnAddressThatIsNotAnFtpFolderTouchesNoNetwork) {
    for (const QString& folder :
         {QString(), QStringLiteral("http://127.0.0.1:%1/upload/").arg(peer->ftpPort()),
          QStringLiteral("ftp:///upload/")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(
            resultOf(platform::ftpUpload(folder, "5.jpg", "abc", std::make_shared<platform::FTPProgress>())),
            CURLE_URL_MALFORMAT);
        EXPECT_EQ(resultOf(platform::ftpDelete(folder, "5.jpg")), CURLE_URL_MALFORMAT);
    }
    EXPECT_TRUE(peer->ftpCommands().isEmpty());
}

TEST_F(FTPTransferTest, CancelDuringASlowTransferAbortsIt) {
    ASSERT_TRUE(peer->setFtpMode("slow"));
    // At the slow mode's 16 KB/s this would take minutes: only the cancel ends it in time.
    const QByteArray data = randomBytes(4 << 20);
    auto progress = std::make_shared<platform::FTPProgress>();
    QFuture<int> future = platform::ftpUpload(peer->ftpFolderAddress(), "6.jpg", data, progress);
    const QDeadlineTimer deadline(kEventBoundMs);
    qint64 last = 0;
    bool grew = true;
    while (progress->sent < 100000 && !deadline.hasExpired() && !future.isFinished()) {
        const qint64 now = progress->sent;
        grew = grew && now >= last;
        last = now;
        QThread::msleep(5);
    }
    ASSERT_FALSE(future.isFinished()) << future.result();
    EXPECT_TRUE(grew);
    EXPECT_EQ(progress->total, data.size());
    progress->cancel();
    EXPECT_EQ(resultOf(future), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_GT(progress->sent, 0);
    EXPECT_LT(progress->sent, data.size());
    EXPECT_TRUE(peer->keptFiles().isEmpty()); // nothing arrived whole
    // The server may hold what came before the cancel: the run deletes it like a whole upload.
    EXPECT_EQ(resultOf(platform::ftpDelete(peer->ftpFolderAddress(), "6.jpg")), CURLE_OK);
    EXPECT_TRUE(peer->uploadedFiles().isEmpty());
}

TEST_F(FTPTransferTest, CancelWhileTheServerStillReadsTheLastBytesAbortsToo) {
    // A picture small enough to sit whole in the socket buffers: every byte is handed out at
    // once, and the transfer then waits for the server, which reads 100 bytes a second: it
    // has read the last of them long after the cancel.
    ASSERT_TRUE(peer->setFtpMode("slow"));
    ASSERT_TRUE(peer->set("ftpRate", 100));
    const QByteArray data = randomBytes(10000);
    auto progress = std::make_shared<platform::FTPProgress>();
    QFuture<int> future = platform::ftpUpload(peer->ftpFolderAddress(), "8.jpg", data, progress);
    const QDeadlineTimer deadline(kEventBoundMs);
    while (progress->sent < data.size() && !deadline.hasExpired() && !future.isFinished())
        QThread::msleep(5);
    ASSERT_EQ(progress->sent, data.size());
    ASSERT_FALSE(future.isFinished());
    progress->cancel();
    EXPECT_EQ(resultOf(future), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(peer->keptFiles().isEmpty());
}

// The control connection ends with the upload, on its worker: nothing is left open for whoever
// lets go of the progress last (the window's thread) to close and wait on.
TEST_F(FTPTransferTest, TheConnectionIsClosedWhenTheUploadEnds) {
    auto progress = std::make_shared<platform::FTPProgress>();
    ASSERT_EQ(upload("q.jpg", "abc", progress), CURLE_OK);
    testsupport::sleepUntil([&] { return peer->ftpCommands().contains(QStringLiteral("QUIT")); }, 20);
    EXPECT_TRUE(peer->ftpCommands().contains(QStringLiteral("QUIT"))) << "with the progress still held";
}

// A server that takes the connection and then says nothing: no greeting, or no reply to the
// login. The transfer would wait for its deadline (15 s, 30 s), which ends it as timed out (28);
// a cancel ends it at once, as cancelled.
TEST(FTPSilentServer, ACancelEndsTheWaitForItAsCancelled) {
    for (const QByteArray& silentAt : {QByteArray(""), QByteArray("USER")}) {
        SCOPED_TRACE(silentAt.isEmpty() ? "no greeting" : "no reply to USER");
        testsupport::ScriptedFtp ftp({silentAt});
        auto progress = std::make_shared<platform::FTPProgress>();
        QFuture<int> future = platform::ftpUpload(ftp.folder(), "9.jpg", "abc", progress);
        // The scripted server works on this thread: the wait runs the event loop. Once it has the
        // connection (and the command), the transfer waits on it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ftp.connections == 1 &&
                       (silentAt.isEmpty() ||
                        !ftp.heard.filter(QString::fromLatin1(silentAt + ' ')).isEmpty());
            },
            kEventBoundMs));
        ASSERT_FALSE(future.isFinished());
        progress->cancel();
        EXPECT_EQ(resultOf(future), CURLE_ABORTED_BY_CALLBACK) << ftp.heard.join(" | ").toStdString();
    }
}

// Servers that keep back an answer. Once the file is stored, or DELE answered, the reply to QUIT
// changes nothing: the caller hears at once, and the connection ends on the worker without it.
// A DELE left unanswered fails by its deadline, and the caller hears that it is over before the
// farewell.
struct HeldBackCase {
    const char* rule;
    QByteArrayList silentAt;
    bool deletion; // else an upload
    int code;
    bool over;        // the caller heard that the work was over before the transfer ended
    const char* left; // what the folder holds as "f.jpg" afterwards
    friend void PrintTo(const HeldBackCase& c, std::ostream* os) { *os << c.rule; }
};

class FTPHeldBack : public ::testing::TestWithParam<HeldBackCase> {};

TEST_P(FTPHeldBack, EndsWithoutWaitingForWhatChangesNothing) {
    const HeldBackCase& c = GetParam();
    testsupport::ScriptedFtp ftp(c.silentAt);
    ftp.files["f.jpg"] = "there";
    auto progress = std::make_shared<platform::FTPProgress>();
    const QFuture<int> future = c.deletion ? platform::ftpDelete(ftp.folder(), "f.jpg", progress)
                                           : platform::ftpUpload(ftp.folder(), "f.jpg", "abc", progress);
    const auto over = [&] { return c.deletion ? progress->deletionOver.load() : progress->stored.load(); };
    bool overFirst = false;
    // The scripted server works on this thread: the wait runs the event loop.
    const bool ended = QTest::qWaitFor(
        [&] {
            overFirst = overFirst || (over() && !future.isFinished());
            return future.isFinished();
        },
        kEventBoundMs);
    ASSERT_TRUE(ended) << ftp.heard.join(" | ").toStdString();
    EXPECT_EQ(future.result(), c.code);
    EXPECT_EQ(overFirst, c.over);
    EXPECT_EQ(ftp.files.value("f.jpg"), QByteArray(c.left));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp.hungUp == 1; }, kEventBoundMs))
        << "the connection was closed";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FTPHeldBack,
    ::testing::Values(
        HeldBackCase{
            "an upload whose goodbye is never answered succeeds", {"QUIT"}, false, CURLE_OK, true, "abc"},
        HeldBackCase{
            "a deletion whose goodbye is never answered succeeds", {"QUIT"}, true, CURLE_OK, true, ""},
        HeldBackCase{"a deletion never answered gives up by its deadline",
                     {"DELE"},
                     true,
                     CURLE_OPERATION_TIMEDOUT,
                     true,
                     "there"}),
    painttest::ruleName<HeldBackCase>);

// Slow servers: each reply is awaited on its own bound (the greeting on the connect bound),
// however long the login takes as a whole; a reply that never comes is given up at its bound.
// A deletion waits for each reply as long as an upload: a server slow enough to take the file
// gets its deletion.
struct SlowCase {
    const char* rule;
    testsupport::ScriptedFtp::Lateness late;
    QByteArrayList silentAt;
    bool deletion; // else an upload
    int code;
    const char* left; // what the folder holds as "f.jpg" afterwards
};

// The cases run at once: each spends seconds on late replies.
TEST(FTPSlowServer, EachReplyIsAwaitedOnItsOwnBound) {
    const QByteArrayList login{"", "USER", "PASS", "PWD"};
    const SlowCase cases[] = {
        // The longest first: more cases than the transfers' threads, the last waits for one.
        {"a slow deletion silent at one reply gives up",
         {3000, 1, {}},
         {"PWD"},
         true,
         CURLE_OPERATION_TIMEDOUT,
         "there"},
        {"a deletion never greeted gives up", {}, {""}, true, CURLE_OPERATION_TIMEDOUT, "there"},
        // Later than 10 s, well within the 30 s an upload waits for it.
        {"a deletion whose PASS is answered 12 s late is sent and done",
         {12000, 1, {"PASS"}},
         {},
         true,
         CURLE_OK,
         ""},
        // The logins alone take 16 s: more than either waits for its greeting (15 s).
        {"an upload whose login replies come 4 s late stores the file",
         {4000, 1, login},
         {},
         false,
         CURLE_OK,
         "abc"},
        {"a deletion whose login replies come 4 s late is sent and done",
         {4000, 1, login},
         {},
         true,
         CURLE_OK,
         ""},
    };
    std::vector<std::unique_ptr<testsupport::ScriptedFtp>> servers;
    std::vector<QFuture<int>> transfers;
    for (const SlowCase& c : cases) {
        auto& ftp = *servers.emplace_back(std::make_unique<testsupport::ScriptedFtp>(c.silentAt, c.late));
        ftp.files["f.jpg"] = "there";
        transfers.push_back(c.deletion ? platform::ftpDelete(ftp.folder(), "f.jpg")
                                       : platform::ftpUpload(ftp.folder(), "f.jpg", "abc",
                                                             std::make_shared<platform::FTPProgress>()));
    }
    // The scripted servers work on this thread: the wait runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(transfers.begin(), transfers.end(), [](auto& t) { return t.isFinished(); });
        },
        kEventBoundMs));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].rule);
        EXPECT_EQ(transfers[i].result(), cases[i].code) << servers[i]->heard.join(" | ").toStdString();
        EXPECT_EQ(servers[i]->files.value("f.jpg"), QByteArray(cases[i].left));
    }
}

TEST_F(FTPTransferTest, ACancelSetBeforeTheStartSendsNothing) {
    auto progress = std::make_shared<platform::FTPProgress>();
    progress->cancel();
    EXPECT_EQ(upload("7.jpg", "abc", progress), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(peer->ftpCommands().isEmpty());
}

} // namespace
