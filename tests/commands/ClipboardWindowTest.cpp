// The Edit menu's clipboard commands on an X server of the suite's own (Xvfb, started and
// stopped here), against other programs that own the clipboard or read our copy: owners of
// the test's own and readers over connections of their own.
#include "app/GlobalModule.h"
#include "formats/ClipboardPicture.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/MenuItem.h"
#include "platform/SelectionTransfer.h"
#include "tests/support/Recorder.h"
#include "tests/support/WorkerJobs.h"
#include "tests/support/XClipboardManager.h"
#include "tests/support/XClipboardOwner.h"
#include "tests/support/XTestClient.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

using platform::SelectionTransfer;
using testsupport::XClipboardOwner;

namespace {

bool g_onX = false;

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!g_onX)
            GTEST_SKIP() << "needs Xvfb";
        w = MainWindow::instance();
        w->closeImage();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kEventBoundMs));
        // Shortcuts reach the active window only.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
        recorder = std::make_unique<testsupport::Recorder>();
    }
    void TearDown() override { recorder.reset(); }

    // Whether an X window belongs to the window thread's own connection: Qt's clipboard
    // asks from there, and waits there.
    static bool askedFromTheWindowThread(const std::vector<xcb_window_t>& requestors) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        const xcb_setup_t* setup = xcb_get_setup(x11->connection());
        for (const xcb_window_t window : requestors)
            if ((window & ~setup->resource_id_mask) == setup->resource_id_base)
                return true;
        return false;
    }

    static xcb_atom_t atomOf(const char* name) {
        xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    bool pasteEnabled() {
        w->Event_EnableMenuItems();
        return w->menuItem(QStringLiteral("EditPaste"))->enabled();
    }

    // The Edit menu opened and closed by the user, then Ctrl+V.
    void openEditMenuAndPressPaste() {
        QMenu* edit = w->menuItem(QStringLiteral("EditMenu"))->menu();
        edit->popup(w->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::processEvents();
        edit->hide();
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        testsupport::finishWorkerJobs();
    }

    // A picture of noise (whose PNG is about as large as its pixels) opened and copied; the
    // picture shown.
    QImage copyNoise(QSize size) {
        QImage noise(size, QImage::Format_ARGB32);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(noise.bits()), int(noise.sizeInBytes() / 4));
        w->loadImage(std::make_shared<platform::Picture>(noise));
        testsupport::finishWorkerJobs();
        if (!w->theCurrentImage)
            return {};
        const QImage shown = w->theCurrentImage->composed().convertToFormat(QImage::Format_ARGB32);
        w->_EditCopy_Action();
        testsupport::finishWorkerJobs();
        return testsupport::settleUntil([&] { return pasteEnabled(); }) ? shown : QImage();
    }

    static QImage pictureOf(const std::optional<QByteArray>& png) {
        return png ? QImage::fromData(*png, "png").convertToFormat(QImage::Format_ARGB32) : QImage();
    }

    static QByteArray fixture(const char* name) {
        QFile file(QStringLiteral(GS_FIXTURES_DIR "/pictures/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MainWindow* w = nullptr;
    std::unique_ptr<testsupport::Recorder> recorder;
};

// A clipboard owner that never answers: the Edit menu and Ctrl+V go on at once, from the last
// answer known, and the window never asks that owner anything itself.
TEST_F(Clipboard, ASilentOwnerIsNeverWaitedForByTheWindow) {
    XClipboardOwner::Offer offer;
    offer.silent = true;
    offer.lifetimeMs = 8000; // the window that waited would wait this long
    const XClipboardOwner owner(offer);
    ASSERT_TRUE(testsupport::settleUntil([&] { return !owner.requestors().empty(); }))
        << "the program asks a new owner for its types as soon as it takes the clipboard";
    EXPECT_FALSE(pasteEnabled()) << "an owner that says nothing offers no picture";
    openEditMenuAndPressPaste();
    EXPECT_FALSE(w->theCurrentImage);
    EXPECT_FALSE(askedFromTheWindowThread(owner.requestors()));
}

// Another program's picture: Paste is enabled once its owner has told its types, and the
// paste is asked for and read on a worker; an owner of text only leaves Paste off.
TEST_F(Clipboard, AnotherProgramsPictureIsAskedForAndReadOffTheWindowThread) {
    XClipboardOwner::Offer picture;
    picture.data["text/plain"] = "words";
    picture.data["image/png"] = fixture("rgb.png");
    ASSERT_FALSE(picture.data["image/png"].isEmpty());
    {
        const XClipboardOwner owner(picture);
        ASSERT_TRUE(testsupport::settleUntil([&] { return pasteEnabled(); }));
        openEditMenuAndPressPaste();
        ASSERT_TRUE(w->theCurrentImage);
        EXPECT_EQ(w->theCurrentImage->image().size(), QSize(64, 48));
        EXPECT_TRUE(recorder->alerts.empty());
        EXPECT_FALSE(askedFromTheWindowThread(owner.requestors()));
    }
    XClipboardOwner::Offer text;
    text.data["text/plain"] = "words";
    const XClipboardOwner owner(text);
    EXPECT_TRUE(testsupport::settleUntil([&] { return !pasteEnabled(); }));
    EXPECT_FALSE(askedFromTheWindowThread(owner.requestors()));
}

// Our copy, large enough to go in pieces, is read by another program while the window's
// thread does not turn at all; then pasted back here.
TEST_F(Clipboard, OurCopyIsServedWhileTheWindowIsHeld) {
    const QImage shown = copyNoise(QSize(1200, 900));
    ASSERT_FALSE(shown.isNull());

    SelectionTransfer::Status typed = SelectionTransfer::Status::Failed, read = typed;
    QByteArray types, png;
    // The window's thread waits here for the reader, turning no event.
    std::thread([&] {
        const auto asking = SelectionTransfer::request("CLIPBOARD", "TARGETS", 0);
        typed = asking ? asking->read(&types, 1 << 16, 3000) : typed;
        const auto reading = SelectionTransfer::request("CLIPBOARD", "image/png", 0);
        read = reading ? reading->read(&png, 1 << 30, 3000) : read;
    }).join();
    ASSERT_EQ(typed, SelectionTransfer::Status::Done);
    const xcb_atom_t pngType = atomOf("image/png");
    EXPECT_NE(QByteArrayView(types).indexOf(QByteArrayView(reinterpret_cast<const char*>(&pngType), 4)), -1)
        << "image/png is among the types offered";
    ASSERT_EQ(read, SelectionTransfer::Status::Done);
    EXPECT_GT(png.size(), 1 << 20) << "large enough to be read in pieces";
    EXPECT_EQ(QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32), shown);

    w->closeImage();
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    testsupport::finishWorkerJobs();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theCurrentImage->composed().convertToFormat(QImage::Format_ARGB32), shown);

    // Another program takes the clipboard: the copy is let go.
    XClipboardOwner::Offer text;
    text.data["text/plain"] = "words";
    const XClipboardOwner owner(text);
    EXPECT_TRUE(
        testsupport::settleUntil([&] { return !platform::clipboardPictureData().selection.isEmpty(); }));
}

// Several targets asked for in one MULTIPLE request are each answered as alone: the copy
// (in pieces when large) and None for a target not offered.
TEST_F(Clipboard, AMultipleRequestIsAnsweredTargetByTarget) {
    struct Row {
        const char* rule;
        QSize size;
    };
    for (const Row& row : {Row{"a small copy comes whole", QSize(64, 48)},
                           Row{"a large copy comes in pieces", QSize(1200, 900)}}) {
        SCOPED_TRACE(row.rule);
        const QImage shown = copyNoise(row.size);
        ASSERT_FALSE(shown.isNull());
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t window = testsupport::makeClientWindow(c);
        // The window's thread waits here for the reader, turning no event.
        const auto answers = testsupport::readMultiple(c, window, testsupport::internAtom(c, "CLIPBOARD"),
                                                       {"image/png", "application/x-not-offered"});
        xcb_disconnect(c);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(pictureOf(answers[0]), shown);
        EXPECT_FALSE(answers[1]) << "refused: its property is set to None";
    }
}

// At quit a copy still on the clipboard is handed to the clipboard manager, which reads it
// once the window is gone; a manager that never answers holds the quit only a while.
TEST_F(Clipboard, AtQuitTheCopyGoesToTheClipboardManager) {
    struct Row {
        const char* rule;
        bool silent;
    };
    for (const Row& row :
         {Row{"the manager keeps the copy", false}, Row{"a silent manager lets the quit end", true}}) {
        SCOPED_TRACE(row.rule);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kEventBoundMs));
        const QImage shown = copyNoise(QSize(1200, 900));
        ASSERT_FALSE(shown.isNull());
        const testsupport::XClipboardManager manager(row.silent, xcb_window_t(w->winId()));
        QTimer::singleShot(0, w, [this] { w->close(); });
        QApplication::exec(); // the quit, which must end
        GlobalModule::gKillThread = false;
        EXPECT_TRUE(manager.asked());
        EXPECT_FALSE(manager.shownWhenAsked());
        if (row.silent)
            continue;
        EXPECT_EQ(manager.toKeep(), std::vector<QByteArray>{"image/png"});
        const auto kept = manager.kept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(pictureOf(kept[0]), shown);
    }
}

// An X server of the suite's own: its number comes back on a pipe.
pid_t startXvfb() {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                          "-screen", "0",          "800x600x24", nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    close(fds[1]);
    char number[16] = {};
    const ssize_t got = pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
    close(fds[0]);
    if (got <= 0)
        return -1;
    qputenv("DISPLAY", ":" + QByteArray(number).trimmed());
    // The number comes a moment before the server takes clients.
    for (const QDeadlineTimer deadline(testsupport::kEventBoundMs); !deadline.hasExpired();) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool up = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (up)
            return pid;
        usleep(20000);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    const pid_t server = startXvfb();
    g_onX = server > 0;
    qputenv("QT_QPA_PLATFORM", g_onX ? "xcb" : "offscreen");
    qputenv("GLYPHSCOUT_WEB_HOST", "http://127.0.0.1:9"); // nothing leaves the machine
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("GlyphscoutTests");
        QApplication::setApplicationName("GlyphscoutTests");
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
        OCRModule::gOCR.reset();
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return rc;
}
