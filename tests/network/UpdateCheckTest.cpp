#include "tests/network/NetworkFixture.h"
#include "tests/network/QtPrinters.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "app/UpdateCheck.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"

#include <QCoreApplication>

namespace gm = GlobalModule;
using platform::AlertButton;
using platform::AlertSpec;

namespace {

const QString kNetworkError =
    QStringLiteral("Sorry, a connection could not be established because a network error occurred. (%1)");

class UpdateCheckTest : public NetworkTest {
  protected:
    void TearDown() override {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        NetworkTest::TearDown();
    }
    MainWindow* main() const { return MainWindow::instance(); }
};

// ---- the reply handler, fed directly -------------------------------------------------

struct ReplyCase {
    const char* rule;
    const char* installed;
    bool userRequest;
    int status;
    bool otherAddress;
    const char* content;
    const char* explanation; // the one alert expected, empty for none
    bool offer;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.rule; }
};

class UpdateReply : public UpdateCheckTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(UpdateReply, AlertsAsTheTableSaysAndBringsTheWindowForward) {
    const ReplyCase& c = GetParam();
    QCoreApplication::setApplicationVersion(c.installed);
    main()->userRequest = c.userRequest;
    main()->hide();
    const QString url =
        c.otherAddress ? peer->webHost() + "/elsewhere.htm" : UpdateCheck::versionListAddress();
    rec->answer(AlertButton::Cancel); // "Later" for an offer

    main()->HTTPSocket1_PageReceived(main()->HTTPSocket1(), url, c.status, {}, c.content);

    if (QString(c.explanation).isEmpty()) {
        EXPECT_TRUE(rec->alerts.empty()) << c.rule << ": " << rec->alerts.front().explanation.toStdString();
    } else {
        ASSERT_EQ(rec->alerts.size(), 1u) << c.rule;
        const AlertSpec& a = rec->alerts[0];
        EXPECT_EQ(a.message, "Glyphscout Update") << c.rule;
        EXPECT_EQ(a.explanation, QString(c.explanation)) << c.rule;
        EXPECT_EQ(a.actionCaption, "OK");
        EXPECT_EQ(a.cancelVisible, c.offer) << c.rule;
        EXPECT_FALSE(a.alternateVisible);
        if (c.offer) {
            EXPECT_EQ(a.cancelCaption, "Later");
            EXPECT_EQ(a.icon, AlertSpec::Question);
        } else {
            EXPECT_EQ(a.icon, c.status >= 200 && c.status < 300 ? AlertSpec::Note : AlertSpec::Stop)
                << c.rule;
        }
    }
    EXPECT_TRUE(rec->opened.empty()) << "Later opens nothing";
    EXPECT_TRUE(main()->isVisible()) << c.rule << ": the main window comes forward in every case";
}

#define OFFER(v)                                                                                             \
    "A newer version of Glyphscout for Linux is available for download. (v." v                               \
    ") Would you like to download the update now?"
#define LATEST(v) "You are using the latest release of Glyphscout for Linux (v." v ")"
#define NETWORK(n) "Sorry, a connection could not be established because a network error occurred. (" n ")"

INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateReply,
    ::testing::Values(
        ReplyCase{"a newer release is offered on the automatic check", "1.2.3", false, 200, false,
                  "gsmac,1.3", OFFER("1.3"), true},
        ReplyCase{"and on the user's check", "1.2.9", true, 200, false, "gswin,2.0,gsmac,1.2.10",
                  OFFER("1.2.10"), true},
        ReplyCase{"1.1 is newer than 1.0.5", "1.0.5", false, 200, false, "gsmac,1.1", OFFER("1.1"), true},
        ReplyCase{"the key in capitals is found", "1.2.3", false, 200, false, "GSMAC,2.0", OFFER("2.0"),
                  true},
        ReplyCase{"an up-to-date automatic check is silent", "1.2.3", false, 200, false, "gsmac,1.2.3", "",
                  false},
        ReplyCase{"an up-to-date user's check gets the note", "1.2.3", true, 200, false, "gsmac,1.2.3",
                  LATEST("1.2.3"), false},
        ReplyCase{"a beta is never offered", "1.2b3", true, 200, false, "gsmac,1.3", LATEST("1.2b3"), false},
        ReplyCase{"nor on the automatic check", "1.2b3", false, 200, false, "gsmac,1.3", "", false},
        ReplyCase{"the key as last field: no offer", "1.2.3", true, 200, false, "gswin,2.0,gsmac",
                  LATEST("1.2.3"), false},
        ReplyCase{"no key: no offer", "1.2.3", true, 200, false, "<html>gone</html>", LATEST("1.2.3"), false},
        ReplyCase{"a 404 on the automatic check is silent", "1.2.3", false, 404, false, "", "", false},
        ReplyCase{"a 404 on the user's check is reported", "1.2.3", true, 404, false, "", NETWORK("404"),
                  false},
        ReplyCase{"a redirect is a bad status too", "1.2.3", true, 302, false, "", NETWORK("302"), false},
        ReplyCase{"a server error on the user's check", "1.2.3", true, 500, false, "", NETWORK("500"), false},
        ReplyCase{"a reply for another address is ignored", "1.2.3", true, 200, true, "gsmac,9.0", "", false},
        ReplyCase{"also on the automatic check", "1.2.3", false, 200, true, "gsmac,9.0", "", false}));

TEST_F(UpdateCheckTest, AnAcceptedOfferOpensTheDownloadPage) {
    main()->HTTPSocket1_PageReceived(main()->HTTPSocket1(), UpdateCheck::versionListAddress(), 200, {},
                                     "gsmac,2.0");
    ASSERT_EQ(rec->alerts.size(), 1u);
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0], QUrl(peer->webHost() + "/Glyphscoutmacupdate"));
}

// ---- the error handler ------------------------------------------------------------------

struct ErrorCase {
    const char* rule;
    bool userRequest;
    int code;
    bool alert;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.rule; }
};

class UpdateError : public UpdateCheckTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(UpdateError, ReportsOnlyTheUsersCheckAndThenDisconnects) {
    const ErrorCase& c = GetParam();
    ASSERT_TRUE(peer->setMode("slow"));
    main()->userRequest = c.userRequest;
    main()->HTTPSocket1()->get(UpdateCheck::versionListAddress()); // outstanding while the error comes
    main()->HTTPSocket1_Error(main()->HTTPSocket1(), c.code);
    if (c.alert) {
        ASSERT_EQ(rec->alerts.size(), 1u) << c.rule;
        EXPECT_EQ(rec->alerts[0].message, "Glyphscout Update");
        EXPECT_EQ(rec->alerts[0].explanation, kNetworkError.arg(c.code));
        EXPECT_EQ(rec->alerts[0].icon, AlertSpec::Stop);
        EXPECT_FALSE(rec->alerts[0].cancelVisible);
        EXPECT_FALSE(main()->HTTPSocket1()->isBusy()) << c.rule << ": disconnected";
    } else {
        EXPECT_TRUE(rec->alerts.empty()) << c.rule;
        EXPECT_TRUE(main()->HTTPSocket1()->isBusy()) << c.rule << ": left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, UpdateError,
    ::testing::Values(ErrorCase{"a lost connection on the user's check", true, 102, true},
                      ErrorCase{"an unknown host on the user's check", true, 103, true},
                      ErrorCase{"any other failure on the user's check", true, 100, true},
                      ErrorCase{"the automatic check stays silent", false, 102, false},
                      ErrorCase{"codes from 200 to 300 are not errors", true, 300, false}));

// ---- the user's check against the stand-in ------------------------------------------

TEST_F(UpdateCheckTest, TheUsersCheckAsksFirstThenRequestsTheListAndReportsTheLatestRelease) {
    gm::checkForUpdate();
    ASSERT_GE(rec->alerts.size(), 1u);
    const AlertSpec& ask = rec->alerts[0];
    EXPECT_EQ(ask.message, "Check for Software Update");
    EXPECT_EQ(ask.explanation,
              "You are currently using Glyphscout for Linux version 1.2.3. Would you like to "
              "check for updates? (interent connection required)");
    EXPECT_EQ(ask.icon, AlertSpec::Note);
    EXPECT_EQ(ask.actionCaption, "OK");
    EXPECT_TRUE(ask.cancelVisible);
    EXPECT_EQ(ask.cancelCaption, "Cancel");
    EXPECT_TRUE(main()->userRequest);

    ASSERT_TRUE(waitForReply(main()->HTTPSocket1()));
    EXPECT_EQ(peer->targets(), QStringList{"/versions.htm"});
    ASSERT_EQ(rec->alerts.size(), 2u);
    EXPECT_EQ(rec->alerts[1].explanation, LATEST("1.2.3"));
}

TEST_F(UpdateCheckTest, CancellingTheUsersCheckSendsNothing) {
    rec->press("Cancel");
    gm::checkForUpdate();
    EXPECT_EQ(rec->alerts.size(), 1u);
    EXPECT_FALSE(main()->HTTPSocket1()->isBusy());
    EXPECT_FALSE(main()->userRequest) << "unchanged";
    // A request sent afterwards is the first the stand-in sees.
    main()->HTTPSocket2()->get(gm::gPREF_URLserver);
    ASSERT_TRUE(waitForReply(main()->HTTPSocket2()));
    EXPECT_EQ(peer->targets(), QStringList{"/gs/glyphscout-servers"});
}

TEST_F(UpdateCheckTest, TheUsersCheckOffersANewerReleaseAndOpensTheDownloadPage) {
    ASSERT_TRUE(peer->setMode("newer"));
    gm::checkForUpdate();
    ASSERT_TRUE(waitForReply(main()->HTTPSocket1()));
    ASSERT_EQ(rec->alerts.size(), 2u);
    EXPECT_EQ(rec->alerts[1].explanation, OFFER("99.0"));
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0].toString(), peer->webHost() + "/Glyphscoutmacupdate");
}

struct FailingPeerCase {
    const char* mode;
    int number;
    friend void PrintTo(const FailingPeerCase& c, std::ostream* os) { *os << c.mode; }
};

class UsersCheckAgainstAFailingHost : public UpdateCheckTest,
                                      public ::testing::WithParamInterface<FailingPeerCase> {};

TEST_P(UsersCheckAgainstAFailingHost, ReportsTheNumber) {
    ASSERT_TRUE(peer->setMode(GetParam().mode));
    gm::checkForUpdate();
    ASSERT_TRUE(waitForReply(main()->HTTPSocket1()));
    ASSERT_EQ(rec->alerts.size(), 2u);
    EXPECT_EQ(rec->alerts[1].explanation, kNetworkError.arg(GetParam().number));
}

INSTANTIATE_TEST_SUITE_P(Hosts, UsersCheckAgainstAFailingHost,
                         ::testing::Values(FailingPeerCase{"404", 404}, FailingPeerCase{"closed", 102},
                                           FailingPeerCase{"hangup", 102}),
                         [](const auto& info) { return std::string(info.param.mode); });

} // namespace
