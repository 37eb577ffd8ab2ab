/*
 * Sets up the program and the peer server for every NetworkTest. A gtest global environment
 * creates one PeerServer before any suite and destroys it after all of them. SetUpTestSuite runs
 * the program's startupRoutine once per process, behind a static flag. SetUp resets the peer
 * server, points the web host, the server-list address and the local address at it, clears the
 * three server addresses, and installs a Qt message handler that records each message before
 * passing it on. TearDown undoes this: it disconnects the main window's two sockets, restores
 * their 30 s deadline and removes the hooks.
 */
#include "tests/network/NetworkFixture.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Application.h"
#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace gm = GlobalModule;

namespace {
QtMessageHandler g_previousHandler = nullptr;
std::unique_ptr<testsupport::PeerServer> g_peer;

// One stand-in for every suite, reset for each test: starting its interpreter is the dearest
// part of many tests.
class OneStandIn : public ::testing::Environment {
  public:
    void SetUp() override { g_peer = std::make_unique<testsupport::PeerServer>(); }
    void TearDown() override { g_peer.reset(); }
};
// Registered during static initialisation, so gtest takes ownership of the environment and calls
// its SetUp before the first test; the pointer is kept only so that the call is made.
[[maybe_unused]] const auto* const g_standIn = ::testing::AddGlobalTestEnvironment(new OneStandIn);

QStringList& messageStore() {
    static QStringList messages;
    return messages;
}

// Chains to the handler that was installed before SetUp, so messages still reach it while logged()
// collects them.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    messageStore() << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

QStringList& NetworkTest::logged() {
    return messageStore();
}

void NetworkTest::SetUpTestSuite() {
    // gtest calls SetUpTestSuite for every suite derived from NetworkTest; the flag makes
    // startupRoutine run only once per process, as it would at launch.
    static bool started = false;
    if (started)
        return;
    started = true;
    // Static, so the Desktop folder outlives every test that may write to it.
    static QTemporaryDir desktop;
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Desktop, desktop.path());
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // Held while startupRoutine runs, so any alerts raised at start-up go to this Recorder.
    testsupport::Recorder quiet;
    startupRoutine();
}

void NetworkTest::SetUp() {
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, preferences.path());
    rec = std::make_unique<testsupport::Recorder>();
    peer = g_peer.get();
    ASSERT_TRUE(peer->isRunning()) << peer->error().toStdString();
    ASSERT_TRUE(peer->reset()) << peer->error().toStdString();
    qputenv("GLYPHSCOUT_WEB_HOST", peer->webHost().toUtf8());
    // An address from the documentation range: the local-address test passes, nothing is
    // sent anywhere but to the stand-in.
    platform::HTTPSocket::setLocalAddressForTesting(QStringLiteral("192.0.2.1"));
    platform::setQuitHandlerForTesting([this] { ++quits; });
    gm::gPREF_URLserver = peer->webHost() + QStringLiteral("/gs/glyphscout-servers");
    gm::gPREF_MATCHaddress.clear();
    gm::gPREF_GSaddress.clear();
    gm::gPREF_FTPaddress.clear();
    MainWindow::instance()->userRequest = false;
    logged().clear();
    // The previous handler is kept in g_previousHandler so that TearDown can put it back.
    g_previousHandler = qInstallMessageHandler(collect);
}

void NetworkTest::TearDown() {
    qInstallMessageHandler(g_previousHandler);
    MainWindow* main = MainWindow::instance();
    main->HTTPSocket1()->disconnect();
    main->HTTPSocket2()->disconnect();
    main->HTTPSocket1()->timeoutMs = 30000;
    main->HTTPSocket2()->timeoutMs = 30000;
    platform::setQuitHandlerForTesting({});
    platform::HTTPSocket::setLocalAddressForTesting(std::nullopt);
    qputenv("GLYPHSCOUT_WEB_HOST", "http://127.0.0.1:9");
    rec.reset();
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, {});
}

void NetworkTest::TearDownTestSuite() {}

// Returns at once when nothing is outstanding, because finished would never come; otherwise runs
// the event loop until finished arrives, and returns false if timeoutMs passes first.
bool NetworkTest::waitForReply(platform::HTTPSocket* socket, int timeoutMs) {
    if (!socket->isBusy())
        return true;
    QSignalSpy spy(socket, &platform::HTTPSocket::finished);
    return spy.wait(timeoutMs);
}

std::vector<platform::AlertSpec> NetworkTest::alertsTitled(const QString& message) const {
    std::vector<platform::AlertSpec> found;
    for (const platform::AlertSpec& a : rec->alerts)
        if (a.message == message)
            found.push_back(a);
    return found;
}
