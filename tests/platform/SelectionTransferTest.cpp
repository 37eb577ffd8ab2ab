// Reads of X selections over the reader's own connection, against a real X server (Xvfb) and
// real owners: xclip, and an owner of our own that never answers.
#include "platform/SelectionTransfer.h"
#include "platform/JobCancel.h"
#include "tests/support/Patience.h"
#include "tests/support/XClipboardOwner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using platform::SelectionTransfer;
using Status = SelectionTransfer::Status;

namespace {

// An X server of the suite's own; DISPLAY names it while the suite runs.
class XServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xclip").isEmpty())
            return;
        s_server = new QProcess;
        // The server writes the display number it took to the descriptor named.
        s_server->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        if (!s_server->waitForStarted(testsupport::kEventBoundMs) ||
            !s_server->waitForReadyRead(testsupport::kEventBoundMs))
            return;
        s_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":" + s_server->readAllStandardOutput().trimmed());
        // The number comes a moment before the server takes every client.
        QElapsedTimer waited;
        waited.start();
        while (!s_running && waited.elapsed() < testsupport::kEventBoundMs) {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            s_running = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (!s_running)
                QThread::msleep(20);
        }
    }
    static void TearDownTestSuite() {
        if (s_server) {
            s_server->terminate();
            s_server->waitForFinished(5000);
            delete s_server;
            s_server = nullptr;
        }
        qputenv("DISPLAY", s_oldDisplay);
        s_running = false;
    }
    void SetUp() override {
        if (!s_running)
            GTEST_SKIP() << "needs Xvfb and xclip";
    }
    void TearDown() override {
        for (QProcess* owner : m_owners) {
            owner->kill();
            owner->waitForFinished(5000);
            delete owner;
        }
    }

    // xclip holding `bytes` on the clipboard as `type`, until the test ends.
    void offer(const QByteArray& bytes, const QString& type) {
        const QString path = m_dir.filePath("offered");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const xcb_window_t before = clipboardOwner();
        auto* owner = new QProcess;
        m_owners.push_back(owner);
        owner->start("xclip", {"-quiet", "-i", "-selection", "clipboard", "-t", type, path});
        ASSERT_TRUE(owner->waitForStarted(testsupport::kEventBoundMs));
        QElapsedTimer waited;
        waited.start();
        while ((clipboardOwner() == before || clipboardOwner() == XCB_WINDOW_NONE) &&
               waited.elapsed() < testsupport::kEventBoundMs)
            QThread::msleep(50);
        ASSERT_NE(clipboardOwner(), before) << owner->readAllStandardError().constData();
    }

    // Asked over one connection: a client connecting over and over can crowd the server out.
    // Made again if it broke: a connection that failed once, on a busy machine, would answer
    // None for the rest of the suite.
    static xcb_window_t clipboardOwner() {
        static xcb_connection_t* c = nullptr;
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            c = xcb_connect(nullptr, nullptr);
        }
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
        xcb_get_selection_owner_reply_t* owner =
            atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)
                 : nullptr;
        const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(owner);
        std::free(atom);
        return window;
    }

    static QByteArray noise(int size) {
        QByteArray bytes(size, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }

    static inline QProcess* s_server = nullptr;
    static inline QByteArray s_oldDisplay;
    static inline bool s_running = false;
    QTemporaryDir m_dir;
    std::vector<QProcess*> m_owners;
};

} // namespace

TEST_F(XServer, TheOwnersBytesComeWholeInOnePieceOrInMany) {
    struct Case {
        const char* rule;
        int size;
    } cases[] = {
        {"a small picture in one property", 3000},
        {"six megabytes, sent in pieces", 6 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QByteArray bytes = noise(c.size);
        offer(bytes, "image/png");
        const auto transfer = SelectionTransfer::request("CLIPBOARD", "image/png", 0);
        ASSERT_NE(transfer, nullptr);
        QByteArray got;
        EXPECT_EQ(transfer->read(&got, 64 << 20), Status::Done);
        EXPECT_TRUE(got == bytes) << got.size() << " bytes came of " << bytes.size();
    }
}

TEST_F(XServer, MoreThanTheLimitIsTooLargeAndNoAnswerIsAFailure) {
    struct Case {
        const char* rule;
        int size;
        const char* offered;
        qint64 limit;
        Status status;
    } cases[] = {
        {"one property past the limit", 3000, "image/png", 2000, Status::TooLarge},
        {"pieces announced past the limit", 6 << 20, "image/png", 1 << 20, Status::TooLarge},
        {"a selection nobody owns", 3000, "image/png", 1 << 20, Status::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        offer(noise(c.size), c.offered);
        const auto transfer = SelectionTransfer::request(
            c.status == Status::Failed ? "GLYPHSCOUT_NOBODY" : "CLIPBOARD", "image/png", 0);
        ASSERT_NE(transfer, nullptr);
        QByteArray got;
        EXPECT_EQ(transfer->read(&got, c.limit), c.status);
        EXPECT_TRUE(got.isEmpty());
    }
}

// An owner that takes the selection and never answers: the read gives up after the silence
// it allows, or at once when its job is cancelled.
TEST_F(XServer, ASilentOwnerFailsAfterTheSilenceOrAtACancel) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
    xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // The statuses tell which ended each read: a read that waited out the silence fails, and
    // only a cancel gives Cancelled, long before a silence of an hour.
    auto transfer = SelectionTransfer::request("CLIPBOARD", "image/png", 0);
    ASSERT_NE(transfer, nullptr);
    QByteArray got;
    EXPECT_EQ(transfer->read(&got, 1 << 20, 300), Status::Failed);

    transfer = SelectionTransfer::request("CLIPBOARD", "image/png", 0);
    ASSERT_NE(transfer, nullptr);
    const platform::CancelFlag cancel = std::make_shared<std::atomic<bool>>(true);
    const platform::JobCancelScope scope(cancel);
    EXPECT_EQ(transfer->read(&got, 1 << 20, 3'600'000), Status::Cancelled);
    xcb_disconnect(c);
}

// Pieces count against the limit whatever they are typed as, and whatever size was announced:
// an owner that types its pieces INCR, or announces less than it sends, is stopped at the limit.
TEST_F(XServer, EveryPieceCountsAgainstTheLimit) {
    struct Case {
        const char* rule;
        const char* pieceType; // empty: the type asked for
    } cases[] = {
        {"pieces typed as the data", ""},
        {"pieces typed INCR", "INCR"},
    };
    constexpr int kLimit = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        testsupport::XClipboardOwner::Offer offer;
        offer.data["image/png"] = noise(3 * kLimit);
        offer.pieceBytes = 1 << 16;
        offer.pieceType = c.pieceType;
        offer.announced = 1000;
        const testsupport::XClipboardOwner owner(offer);
        const auto transfer = SelectionTransfer::request("CLIPBOARD", "image/png", 0);
        ASSERT_NE(transfer, nullptr);
        QByteArray got;
        EXPECT_EQ(transfer->read(&got, kLimit), Status::TooLarge);
        EXPECT_TRUE(got.isEmpty());
        EXPECT_LE(owner.bytesSent(), kLimit + offer.pieceBytes) << "read on past the limit";
    }
}
