#include "tests/network/NetworkFixture.h"
#include "tests/network/QtPrinters.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Services.h"

namespace gm = GlobalModule;
using platform::AlertSpec;

namespace {

// The application's Open event as a new user's first start would run it, with the
// maker's web host being the stand-in.
class StartupNetworkTest : public NetworkTest {
  protected:
    MainWindow* main() const { return MainWindow::instance(); }
    void startProgram() {
        main()->hide();
        App::instance()->Event_Open();
    }
    bool repliesArrived() {
        return waitForReply(main()->HTTPSocket1()) && waitForReply(main()->HTTPSocket2());
    }
    std::vector<AlertSpec> networkAlerts() const {
        std::vector<AlertSpec> found;
        for (const AlertSpec& a : rec->alerts)
            if (a.message == "Glyphscout Update" || a.message == "Glyphscout Server Error" ||
                a.message == "Internet Connection Unavailable")
                found.push_back(a);
        return found;
    }
};

TEST_F(StartupNetworkTest, AFirstStartAsksForTheServerListAndTheVersionListAndFillsTheAddresses) {
    startProgram();
    EXPECT_TRUE(main()->isVisible());
    ASSERT_TRUE(repliesArrived());

    QStringList targets = peer->targets();
    targets.sort();
    EXPECT_EQ(targets, (QStringList{"/gs/glyphscout-servers", "/versions.htm"}));
    EXPECT_EQ(gm::gPREF_URLserver, peer->webHost() + "/gs/glyphscout-servers");
    EXPECT_EQ(gm::gPREF_MATCHaddress, peer->webHost() + "/match");
    EXPECT_EQ(gm::gPREF_GSaddress, peer->webHost() + "/font");
    EXPECT_TRUE(gm::gPREF_FTPaddress.startsWith("ftp://" + platform::uploadAccountName() + ":"));
    EXPECT_TRUE(networkAlerts().empty()) << "the listed version is older: the automatic check stays silent";
    EXPECT_FALSE(main()->userRequest);
}

TEST_F(StartupNetworkTest, WithTheUpdatePreferenceOffOnlyTheServerListIsAskedFor) {
    startProgram(); // first run: the preferences file is written
    ASSERT_TRUE(repliesArrived());
    gm::gPREF_doAutoUpdate = false;
    gm::savePrefs();
    gm::gPREF_MATCHaddress.clear();
    const int before = int(peer->requests().size());

    startProgram();
    EXPECT_FALSE(gm::gPREF_doAutoUpdate) << "read back from the preferences file";
    EXPECT_FALSE(main()->HTTPSocket1()->isBusy());
    ASSERT_TRUE(repliesArrived());
    EXPECT_EQ(peer->targets().mid(before), QStringList{"/gs/glyphscout-servers"});
    EXPECT_EQ(gm::gPREF_MATCHaddress, peer->webHost() + "/match");
}

TEST_F(StartupNetworkTest, ANewerReleaseListedBringsTheOfferNamingIt) {
    ASSERT_TRUE(peer->set("newerVersion", "1.3"));
    ASSERT_TRUE(peer->setMode("newer"));
    startProgram();
    ASSERT_TRUE(repliesArrived());
    const auto alerts = networkAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].explanation,
              "A newer version of Glyphscout for Linux is available for download. (v.1.3) "
              "Would you like to download the update now?");
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0].toString(), peer->webHost() + "/Glyphscoutmacupdate");
}

TEST_F(StartupNetworkTest, WithoutANetworkAddressNothingIsSent) {
    platform::HTTPSocket::setLocalAddressForTesting(QString("fe80::1"));
    startProgram();
    EXPECT_FALSE(main()->HTTPSocket1()->isBusy());
    EXPECT_FALSE(main()->HTTPSocket2()->isBusy());
    EXPECT_EQ(gm::gPREF_URLserver, peer->webHost() + "/gs/glyphscout-servers");
    EXPECT_TRUE(peer->requests().empty());
    EXPECT_TRUE(networkAlerts().empty());
}

struct ClosedCase {
    const char* answer;
    int quits;
    friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.answer; }
};

class StartupWithoutService : public StartupNetworkTest, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(StartupWithoutService, OffersToQuitOnceAndKeepsTheUpdateCheckSilent) {
    ASSERT_TRUE(peer->setMode("closed"));
    rec->press(GetParam().answer);
    startProgram();
    ASSERT_TRUE(repliesArrived());
    const auto alerts = networkAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Internet Connection Unavailable");
    EXPECT_TRUE(alerts[0].explanation.endsWith("(102)"));
    EXPECT_EQ(quits, GetParam().quits);
    EXPECT_TRUE(gm::gPREF_MATCHaddress.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, StartupWithoutService,
                         ::testing::Values(ClosedCase{"Continue", 0}, ClosedCase{"Quit", 1}),
                         [](const auto& info) { return std::string(info.param.answer); });

} // namespace
