/*
 * Tests how the main window handles its second socket's reply, a comma-separated list of matching
 * server, font site and upload folder fetched from gPREF_URLserver. Some tests call
 * HTTPSocket2_PageReceived and HTTPSocket2_Error directly with crafted statuses, bodies and codes;
 * others let the socket fetch from the peer server in various failure modes. Each test checks the
 * server-error and connection alerts the fixture recorded, whether the three GlobalModule
 * addresses changed, how many quits were requested, and that the upload password appears in no
 * alert, log line or request target.
 */
#include "tests/network/NetworkFixture.h"
#include "tests/network/QtPrinters.h"

#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Services.h"

namespace gm = GlobalModule;
using platform::AlertButton;
using platform::AlertSpec;

namespace {

const QString kServerError =
    QStringLiteral("Sorry, a connection could not be established because a network error occurred. (%1)");

class ServerListTest : public NetworkTest {
  protected:
    MainWindow* main() const { return MainWindow::instance(); }
    // Collects the explanations of the server error alerts in order, checking on the way that each
    // one is a Stop alert with only an OK button.
    QStringList serverErrors() const {
        QStringList reasons;
        for (const AlertSpec& a : alertsTitled("Glyphscout Server Error")) {
            EXPECT_EQ(a.icon, AlertSpec::Stop);
            EXPECT_EQ(a.actionCaption, "OK");
            EXPECT_FALSE(a.cancelVisible);
            EXPECT_FALSE(a.alternateVisible);
            reasons << a.explanation;
        }
        return reasons;
    }
    QStringList addresses() const {
        return {gm::gPREF_MATCHaddress, gm::gPREF_GSaddress, gm::gPREF_FTPaddress};
    }
    // Neither the upload password nor its encoded form shows up anywhere a person can read.
    void expectPasswordUnseen() const {
        const QString password = platform::uploadPassword();
        for (const AlertSpec& a : rec->alerts) {
            EXPECT_FALSE(a.message.contains(password));
            EXPECT_FALSE(a.explanation.contains(password));
        }
        for (const QString& line : logged())
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
        // The request targets logged by the peer server, so the password may not travel inside a
        // URL either.
        for (const QString& target : peer->targets())
            EXPECT_FALSE(target.contains(password)) << target.toStdString();
    }
};

// The upload folder expected once the peer server's list is applied: the program's upload account
// name and password fill the user part, and the host is the local FTP port.
QString uploadFolder(quint16 ftpPort) {
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/upload/")
        .arg(platform::uploadAccountName(), platform::uploadPassword())
        .arg(ftpPort);
}

// ---- the reply handler, fed directly -------------------------------------------------

struct ReplyCase {
    const char* rule;
    int status;
    bool otherAddress;
    const char* content;
    QStringList reasons; // the "Glyphscout Server Error" alerts' numbers or words, in order
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.rule; }
};

class ServerListReply : public ServerListTest, public ::testing::WithParamInterface<ReplyCase> {};

// Sets known addresses first, so any write by the handler, including clearing them, shows as a
// difference. Requiring the alert count to equal the server-error count shows that no other alert
// appeared.
TEST_P(ServerListReply, LeavesTheAddressesAloneAndSaysWhy) {
    const ReplyCase& c = GetParam();
    const QStringList before = {"http://old/match", "http://old/site", "ftp://old/"};
    gm::gPREF_MATCHaddress = before[0];
    gm::gPREF_GSaddress = before[1];
    gm::gPREF_FTPaddress = before[2];
    // otherAddress hands over a URL the socket was never asked for, which must be rejected even
    // when the body is good.
    const QString url = c.otherAddress ? peer->webHost() + "/gs/other-servers" : gm::gPREF_URLserver;

    // Called with no request outstanding and with empty headers, so the handler has only the URL,
    // status and body to go on.
    main()->HTTPSocket2_PageReceived(main()->HTTPSocket2(), url, c.status, {}, c.content);

    QStringList expected;
    for (const QString& reason : c.reasons)
        expected << kServerError.arg(reason);
    EXPECT_EQ(serverErrors(), expected) << c.rule;
    EXPECT_EQ(rec->alerts.size(), size_t(expected.size())) << c.rule;
    EXPECT_EQ(addresses(), before) << c.rule;
    expectPasswordUnseen();
}

// A well-formed three-field list; in the 500 case it shows that the status alone is enough to
// reject a reply.
const char* const kGood = "http://m.example/q,http://s.example/,ftp://x:y@files.test/up/";

// Statuses 404, 500 and 301 add an alert naming the number before the server not found alert,
// while the failing 200 and 204 replies give only the latter. A file: matching server and an sftp:
// upload folder are both refused.
INSTANTIATE_TEST_SUITE_P(
    Replies, ServerListReply,
    ::testing::Values(
        ReplyCase{"a 404 gives two alerts", 404, false, "", {"404", "server not found"}},
        ReplyCase{"a server error", 500, false, kGood, {"500", "server not found"}},
        ReplyCase{"a redirect is not followed", 301, false, "", {"301", "server not found"}},
        ReplyCase{"a reply for another address", 200, true, kGood, {"server not found"}},
        ReplyCase{"two fields", 200, false, "http://m.example/q,http://s.example/", {"server not found"}},
        ReplyCase{"no list at all", 200, false, "<html>Moved</html>", {"server not found"}},
        ReplyCase{"an empty reply", 204, false, "", {"server not found"}},
        ReplyCase{"a matching server that is no web address",
                  200,
                  false,
                  "file:///etc/match,http://s.example/,ftp://x:y@files.test/up/",
                  {"server not found"}},
        ReplyCase{"an upload folder that is no ftp address",
                  200,
                  false,
                  "http://m.example/q,http://s.example/,sftp://x:y@files.test/up/",
                  {"server not found"}}));

// The URL is compared without regard to case, fields after the third are ignored, https is
// accepted for the font site, and the upload folder's own user and password are replaced by the
// program's upload account.
TEST_F(ServerListTest, AGoodReplyFillsTheThreeAddresses) {
    const QString upperCaseAddress = gm::gPREF_URLserver.toUpper().replace("HTTP://", "http://");
    main()->HTTPSocket2_PageReceived(
        main()->HTTPSocket2(), upperCaseAddress, 200, {},
        "http://m.example/q,https://s.example/font,ftp://X:Y@files.test/up/,ignored");
    EXPECT_TRUE(rec->alerts.empty());
    EXPECT_EQ(gm::gPREF_MATCHaddress, "http://m.example/q");
    EXPECT_EQ(gm::gPREF_GSaddress, "https://s.example/font");
    EXPECT_EQ(gm::gPREF_FTPaddress, QStringLiteral("ftp://%1:%2@files.test/up/")
                                        .arg(platform::uploadAccountName(), platform::uploadPassword()));
    expectPasswordUnseen();
}

// ---- the error handler ------------------------------------------------------------------

struct ErrorCase {
    const char* answer;
    int code;
    int quits;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.answer; }
};

class ServerListError : public ServerListTest, public ::testing::WithParamInterface<ErrorCase> {};

// A request is made outstanding first so that the handler's disconnect can be seen; rec->press
// chooses the button the recorded alert is answered with.
TEST_P(ServerListError, OffersToQuitAndQuitsUnlessContinued) {
    const ErrorCase& c = GetParam();
    ASSERT_TRUE(peer->setMode("slow"));
    main()->HTTPSocket2()->get(gm::gPREF_URLserver); // outstanding while the error comes
    rec->press(c.answer);
    main()->HTTPSocket2_Error(main()->HTTPSocket2(), c.code);

    const auto alerts = alertsTitled("Internet Connection Unavailable");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].explanation,
              QStringLiteral("An internet connection could not be established and is "
                             "required to use the features included in this software. (%1)")
                  .arg(c.code));
    EXPECT_EQ(alerts[0].icon, AlertSpec::Stop);
    EXPECT_EQ(alerts[0].actionCaption, "Continue");
    EXPECT_TRUE(alerts[0].cancelVisible);
    EXPECT_EQ(alerts[0].cancelCaption, "Quit");
    EXPECT_FALSE(main()->HTTPSocket2()->isBusy()) << "disconnected";
    EXPECT_EQ(quits, c.quits);
    // SetUp leaves the addresses empty, and the error must not fill them.
    EXPECT_TRUE(addresses().join("").isEmpty());
}

// Quit counts one quit through the fixture's quit hook with either code tried, and Continue counts
// none.
INSTANTIATE_TEST_SUITE_P(Answers, ServerListError,
                         ::testing::Values(ErrorCase{"Continue", 102, 0}, ErrorCase{"Quit", 102, 1},
                                           ErrorCase{"Quit", 103, 1}, ErrorCase{"Continue", 100, 0}),
                         [](const auto& info) {
                             return std::string(info.param.answer) + std::to_string(info.param.code);
                         });

// The test name gives the range from 200 to 300, and only its two bounds are tried: neither raises
// an alert or asks to quit.
TEST_F(ServerListTest, CodesFrom200To300AreNoSocketErrors) {
    main()->HTTPSocket2_Error(main()->HTTPSocket2(), 200);
    main()->HTTPSocket2_Error(main()->HTTPSocket2(), 300);
    EXPECT_TRUE(rec->alerts.empty());
    EXPECT_EQ(quits, 0);
}

// ---- the request against the stand-in -------------------------------------------------

TEST_F(ServerListTest, TheStandInsListFillsTheAddresses) {
    // The socket really fetches the list from the peer server: the three addresses must match its
    // match, font and upload entries, and only one target may have been requested.
    main()->HTTPSocket2()->get(gm::gPREF_URLserver);
    ASSERT_TRUE(waitForReply(main()->HTTPSocket2()));
    EXPECT_TRUE(rec->alerts.empty());
    EXPECT_EQ(addresses(), (QStringList{peer->webHost() + "/match", peer->webHost() + "/font",
                                        uploadFolder(peer->ftpPort())}));
    EXPECT_EQ(peer->targets(), QStringList{"/gs/glyphscout-servers"});
    expectPasswordUnseen();
}

struct PeerCase {
    const char* mode;
    QStringList serverErrors;
    int connectionCode; // the "Internet Connection Unavailable" number, 0 for none
    friend void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.mode; }
};

// The socket's deadline for each host: a short one for the slow host, which holds its answer
// until the test ends, so that only the deadline can end the request; for the others one
// far beyond any need, so that each ends its own way however slow the machine.
int deadlineFor(const PeerCase& c) {
    // Only the slow mode gets a short deadline; every other mode must end on its own long before
    // kEventBoundMs.
    return QLatin1String(c.mode) == QLatin1String("slow") ? 300 : testsupport::kEventBoundMs;
}

class ServerListFromFailingHost : public ServerListTest, public ::testing::WithParamInterface<PeerCase> {};

// Continue is chosen in advance so that a connection alert does not quit. A mode that answers
// badly must give server errors only, and a transport failure must give only the connection alert,
// ending with its code.
TEST_P(ServerListFromFailingHost, ReportsTheFailureAndKeepsTheAddressesEmpty) {
    const PeerCase& c = GetParam();
    ASSERT_TRUE(peer->setMode(c.mode));
    ASSERT_TRUE(peer->holdAnswers());
    rec->press("Continue");
    main()->HTTPSocket2()->timeoutMs = deadlineFor(c);
    main()->HTTPSocket2()->get(gm::gPREF_URLserver);
    ASSERT_TRUE(waitForReply(main()->HTTPSocket2()));

    QStringList expected;
    for (const QString& reason : c.serverErrors)
        expected << kServerError.arg(reason);
    EXPECT_EQ(serverErrors(), expected);
    const auto connection = alertsTitled("Internet Connection Unavailable");
    ASSERT_EQ(connection.size(), c.connectionCode ? 1u : 0u);
    if (c.connectionCode) {
        EXPECT_TRUE(connection[0].explanation.endsWith(QStringLiteral("(%1)").arg(c.connectionCode)));
    }
    EXPECT_TRUE(addresses().join("").isEmpty());
    EXPECT_EQ(quits, 0);
    expectPasswordUnseen();
}

// The 404, short, malformed and badscheme modes give server errors only, with the 404 number added
// for the 404 mode. closed, hangup and slow end with code 102, and huge with 100, matching the
// socket tests.
INSTANTIATE_TEST_SUITE_P(Hosts, ServerListFromFailingHost,
                         ::testing::Values(PeerCase{"404", {"404", "server not found"}, 0},
                                           PeerCase{"short", {"server not found"}, 0},
                                           PeerCase{"malformed", {"server not found"}, 0},
                                           PeerCase{"badscheme", {"server not found"}, 0},
                                           PeerCase{"closed", {}, 102}, PeerCase{"hangup", {}, 102},
                                           PeerCase{"slow", {}, 102}, PeerCase{"huge", {}, 100}),
                         [](const auto& info) { return std::string(info.param.mode); });

} // namespace
