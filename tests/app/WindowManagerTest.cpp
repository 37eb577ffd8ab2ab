// The program as a user starts it on an X display of the suite's own, under a real window manager
// (openbox), driven by real key and mouse events (xdotool): which window takes the keys.
#include "tests/support/Patience.h"
#include "tests/support/PeerServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

class UnderWindowManager : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return;
        s_server = new QProcess;
        // The server writes the display number it took to the descriptor named.
        s_server->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!s_server->waitForStarted(testsupport::kEventBoundMs) ||
            !s_server->waitForReadyRead(testsupport::kEventBoundMs))
            return;
        s_display = ":" + QString::fromLatin1(s_server->readAllStandardOutput().trimmed());
        // The number comes a moment before the server takes clients.
        QDeadlineTimer serving(testsupport::kEventBoundMs);
        while (rootProperty("_NET_SUPPORTED").isNull() && !serving.hasExpired())
            QThread::msleep(20);
        s_manager = new QProcess;
        s_manager->setProcessEnvironment(environment());
        s_manager->start("openbox", {"--sm-disable"});
        if (!s_manager->waitForStarted(testsupport::kEventBoundMs))
            return;
        // Up once it has taken the screen: it names itself on the root window.
        QDeadlineTimer deadline(testsupport::kEventBoundMs);
        while (!managerRunning() && !deadline.hasExpired())
            QThread::msleep(50);
        s_running = managerRunning();
    }

    static void TearDownTestSuite() {
        for (QProcess** p : {&s_manager, &s_server}) {
            if (!*p)
                continue;
            (*p)->terminate();
            if (!(*p)->waitForFinished(5000))
                (*p)->kill();
            (*p)->waitForFinished(5000);
            delete *p;
            *p = nullptr;
        }
        s_running = false;
    }

    void SetUp() override {
        if (!s_running)
            GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_peer.isRunning()) << m_peer.error().toStdString();
    }

    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", s_display);
        return env;
    }

    // A property of the root window as xprop prints it; null while the server takes no clients.
    static QByteArray rootProperty(const char* name) {
        QProcess xprop;
        xprop.setProcessEnvironment(environment());
        xprop.start("xprop", {"-root", QLatin1String(name)});
        if (!xprop.waitForFinished(testsupport::kEventBoundMs) || xprop.exitCode() != 0)
            return {};
        const QByteArray out = xprop.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    }

    static bool managerRunning() {
        return s_manager && s_manager->state() == QProcess::Running &&
               rootProperty("_NET_SUPPORTING_WM_CHECK").contains("window id");
    }

    // xdotool's output, trimmed; null when it failed (a search that found nothing fails).
    static QString xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(testsupport::kEventBoundMs) || tool.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(tool.readAllStandardOutput().trimmed());
    }

    // Starts the program on a picture (or on none), as a first run: Getting Started comes after
    // the splash.
    void startProgram(bool withPicture = true) {
        QStringList arguments;
        if (withPicture) {
            QImage picture(600, 400, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter(&picture).fillRect(100, 100, 200, 120, Qt::black);
            arguments << m_home.filePath("scan.png");
            ASSERT_TRUE(picture.save(arguments[0]));
        }
        QProcessEnvironment env = environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", m_home.path());
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = m_home.filePath(QLatin1String(xdg));
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(xdg, dir);
        }
        env.insert("GLYPHSCOUT_WEB_HOST", m_peer.webHost());
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(GS_EXECUTABLE, arguments);
        ASSERT_TRUE(m_program.waitForStarted(testsupport::kEventBoundMs));
    }

    // The id of the visible window of that title, once there is one (empty after `ms`).
    QString windowNamed(const QString& title, int ms = testsupport::kEventBoundMs) {
        QDeadlineTimer deadline(ms);
        QString found;
        while ((found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})).isEmpty() &&
               !deadline.hasExpired() && m_program.state() == QProcess::Running)
            QThread::msleep(100);
        return found.section('\n', 0, 0);
    }

    bool goneWithin(const QString& title, int ms) {
        QDeadlineTimer deadline(ms);
        while (!xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // The title of the window that has the keyboard focus, once it is `title` (or after `ms`).
    QString focusedAfter(const QString& title, int ms) {
        QDeadlineTimer deadline(ms);
        QString name;
        while ((name = xdotool({"getwindowfocus", "getwindowname"})) != title && !deadline.hasExpired())
            QThread::msleep(100);
        return name;
    }

    // The ids of the program's windows on the screen, a popup menu's among them.
    QStringList visibleWindows() {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(m_program.processId())})
            .split('\n', Qt::SkipEmptyParts);
    }

    // Once `done` holds, or after the bound: whether it holds.
    static bool eventually(const std::function<bool()>& done) {
        QDeadlineTimer deadline(testsupport::kEventBoundMs);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(100);
        return done();
    }

    // Where the window's inside lies on the screen, as "x,y wxh".
    static QString placeOf(const QString& window) {
        QStringList values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n'))
            if (!line.startsWith("WINDOW=") && !line.startsWith("SCREEN="))
                values << line.section('=', 1);
        return values.size() == 4 ? values[0] + "," + values[1] + " " + values[2] + "x" + values[3]
                                  : QString();
    }

    static inline QProcess* s_server = nullptr;
    static inline QProcess* s_manager = nullptr;
    static inline QString s_display;
    static inline bool s_running = false;

    QTemporaryDir m_home;
    testsupport::PeerServer m_peer;
    QProcess m_program;
};

TEST_F(UnderWindowManager, GettingStartedAndAboutTakeTheKeysSoCtrlWClosesThem) {
    startProgram();
    const QString start = windowNamed("Getting Started");
    ASSERT_FALSE(start.isEmpty()) << "Getting Started came after the splash";
    EXPECT_EQ(focusedAfter("Getting Started", testsupport::kEventBoundMs).toStdString(), "Getting Started");
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(goneWithin("Getting Started", testsupport::kEventBoundMs)) << "Ctrl+W went to another window";
    // The main window names its picture while one is open.
    const QString main = windowNamed("Glyphscout: scan.png");
    ASSERT_FALSE(main.isEmpty()) << "the user's picture stays open";

    // About, from the canvas's contextual menu (its first item), once the menu is up.
    const QStringList before = visibleWindows();
    xdotool({"mousemove", "--window", main, "320", "130"});
    xdotool({"click", "3"});
    ASSERT_TRUE(eventually([&] { return visibleWindows().size() > before.size(); })) << "no menu came";
    xdotool({"key", "Down", "Return"});
    ASSERT_FALSE(windowNamed("About Glyphscout").isEmpty());
    EXPECT_EQ(focusedAfter("About Glyphscout", testsupport::kEventBoundMs).toStdString(), "About Glyphscout");
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(goneWithin("About Glyphscout", testsupport::kEventBoundMs))
        << "Ctrl+W went to another window";
    EXPECT_FALSE(windowNamed("Glyphscout: scan.png").isEmpty()) << "the user's picture stays open";
}

// The web host holds the server list, then drops it: "Internet Connection Unavailable" comes over
// Getting Started, and the user answers Continue by Return. The keys go back to Getting Started, so
// that Ctrl+W closes it and not the user's picture behind it.
TEST_F(UnderWindowManager, AfterTheStartUpAlertGettingStartedHasTheKeysAgain) {
    ASSERT_TRUE(m_peer.setMode("drop"));
    ASSERT_TRUE(m_peer.holdAnswers());
    startProgram();
    ASSERT_FALSE(windowNamed("Getting Started").isEmpty());
    ASSERT_EQ(focusedAfter("Getting Started", testsupport::kEventBoundMs).toStdString(), "Getting Started");
    ASSERT_FALSE(windowNamed("Glyphscout: scan.png").isEmpty());
    ASSERT_TRUE(m_peer.release()); // the held requests end unanswered
    // The alert bears the program's name; the main window names its picture.
    ASSERT_FALSE(windowNamed("Glyphscout").isEmpty()) << "the alert came";
    ASSERT_EQ(focusedAfter("Glyphscout", testsupport::kEventBoundMs).toStdString(), "Glyphscout");
    xdotool({"key", "Return"}); // Continue
    ASSERT_TRUE(goneWithin("Glyphscout", testsupport::kEventBoundMs));
    EXPECT_EQ(focusedAfter("Getting Started", testsupport::kEventBoundMs).toStdString(), "Getting Started");
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(goneWithin("Getting Started", testsupport::kEventBoundMs)) << "Ctrl+W went to another window";
    EXPECT_FALSE(windowNamed("Glyphscout: scan.png").isEmpty()) << "the user's picture stays open";
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// The Return that opens a damaged file closes the file chooser on its press; the refusal's alert
// may come up before its release, which the alert then keeps from the main window. The next
// Return, however soon, answers the alert: it is a press of its own, not the first one held.
TEST_F(UnderWindowManager, TheReturnRightAfterAnOpenAnswersItsRefusal) {
    const QString broken = m_home.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(200, 'x'));
    file.close();
    startProgram();
    ASSERT_FALSE(windowNamed("Getting Started").isEmpty());
    ASSERT_EQ(focusedAfter("Getting Started", testsupport::kEventBoundMs).toStdString(), "Getting Started");
    xdotool({"key", "--clearmodifiers", "ctrl+w"});
    ASSERT_TRUE(goneWithin("Getting Started", testsupport::kEventBoundMs));
    ASSERT_EQ(focusedAfter("Glyphscout: scan.png", testsupport::kEventBoundMs).toStdString(),
              "Glyphscout: scan.png");
    xdotool({"key", "--clearmodifiers", "ctrl+o"});
    ASSERT_EQ(focusedAfter("Select an Image File...", testsupport::kEventBoundMs).toStdString(),
              "Select an Image File...");
    xdotool({"type", broken});
    xdotool({"key", "Return"});
    ASSERT_FALSE(windowNamed("Glyphscout").isEmpty()) << "the refusal came";
    ASSERT_EQ(focusedAfter("Glyphscout", testsupport::kEventBoundMs).toStdString(), "Glyphscout");
    xdotool({"key", "Return"});
    EXPECT_TRUE(goneWithin("Glyphscout", testsupport::kEventBoundMs))
        << "the Return was taken for a held one";
    EXPECT_FALSE(windowNamed("Glyphscout: scan.png").isEmpty()) << "the user's picture stays open";
}

// The window is saved where its inside lies and put back there, whatever frame the window manager
// adds: three starts leave it where the user left it, not a title bar lower each time.
TEST_F(UnderWindowManager, TheMainWindowComesBackWhereItWasLeftStartAfterStart) {
    QStringList places;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        startProgram(false);
        ASSERT_FALSE(windowNamed("Getting Started").isEmpty());
        ASSERT_EQ(focusedAfter("Getting Started", testsupport::kEventBoundMs).toStdString(),
                  "Getting Started");
        xdotool({"key", "--clearmodifiers", "ctrl+w"});
        ASSERT_TRUE(goneWithin("Getting Started", testsupport::kEventBoundMs));
        const QString main = windowNamed("Glyphscout");
        ASSERT_FALSE(main.isEmpty());
        if (start == 1) {
            // The user puts it somewhere of their own.
            xdotool({"windowmove", "--sync", main, "60", "90"});
            xdotool({"windowsize", "--sync", main, "760", "680"});
            ASSERT_TRUE(eventually([&] { return placeOf(main).endsWith(" 760x680"); }))
                << placeOf(main).toStdString();
        }
        places << placeOf(main);
        xdotool({"windowactivate", "--sync", main});
        ASSERT_EQ(focusedAfter("Glyphscout", testsupport::kEventBoundMs).toStdString(), "Glyphscout");
        xdotool({"key", "--clearmodifiers", "ctrl+w"}); // no picture: Close quits
        ASSERT_TRUE(m_program.waitForFinished(testsupport::kEventBoundMs)) << "Ctrl+W quits";
    }
    EXPECT_TRUE(places[0].endsWith(" 760x680")) << places[0].toStdString();
    EXPECT_EQ(places[1].toStdString(), places[0].toStdString());
    EXPECT_EQ(places[2].toStdString(), places[0].toStdString());
}

} // namespace
