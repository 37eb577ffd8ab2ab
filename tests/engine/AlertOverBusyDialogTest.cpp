// An alert and a busy dialog meet in either order: the alert stays up until the user answers it,
// whatever window goes meanwhile, and only the user's answer counts.
#include "app/UpdateCheck.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Application.h"
#include "platform/WorkerWait.h"
#include "tests/engine/IdentifyRunFixture.h"
#include "tests/support/WorkerJobs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>

namespace {

using namespace enginetest;

// Worker jobs wait at the gate in the order they reach it, until let through one at a time.
// (Kept outside any test: a job still held when a test fails reads them after it.)
std::atomic<int> g_arrived = 0;
std::atomic<int> g_letThrough = 0;

void holdJobsInTurn() {
    g_arrived = 0;
    g_letThrough = 0;
    platform::setWorkerGateForTesting([] {
        const int turn = g_arrived++;
        testsupport::sleepUntil([&] { return turn < g_letThrough; });
    });
}

bool jobsArrived(int count) {
    return testsupport::settleUntil([count] { return g_arrived >= count; });
}

QMessageBox* alertUp() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            return box;
    return nullptr;
}

void press(QMessageBox* box, const QString& caption) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == caption)
            button->click();
}

void settleFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QImage blankPage() {
    QImage page(600, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// The alerts that come by themselves, with no click of the user to start them: a reply of the
// web host at start-up, the end of an Auto Select run.
enum class Road { Connection, Update, AutoSelect };
enum class Order { AlertFirst, BusyDialogFirst };

struct MeetingCase {
    const char* rule;
    Road road;
    Order order;
    friend void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.rule; }
};

class AlertMeetsBusyDialog : public IdentifyRun, public ::testing::WithParamInterface<MeetingCase> {
  protected:
    void SetUp() override {
        IdentifyRun::SetUp();
        rec = std::make_unique<Recorder>();
        platform::setAlertResponder({}); // the real alert, with its own loop
        platform::setQuitHandlerForTesting([this] { ++quits; });
        holdJobsInTurn();
        w->show();
    }
    void TearDown() override {
        g_letThrough = 1 << 20;
        testsupport::finishWorkerJobs();
        platform::setWorkerGateForTesting({});
        platform::setQuitHandlerForTesting({});
        qputenv("GLYPHSCOUT_WEB_HOST", "http://127.0.0.1:9");
        rec.reset();
        IdentifyRun::TearDown();
    }

    // The job that keeps a busy dialog up: the start-up picture's decode, or a copy while Auto
    // Select reads the picture (a run refuses to start while a job works on the picture).
    void startBusyJob(Road road) {
        if (road == Road::AutoSelect)
            w->_EditCopy_Action();
        else
            opening.emplace(w->openImageFile(QStringLiteral(GS_FIXTURES_DIR "/pictures/rgb.png")));
    }

    // Starts what brings the alert; the Auto Select run holds its reading at the gate.
    void startAlertRoad(Road road) {
        switch (road) {
        case Road::Connection:
            w->HTTPSocket2()->get(QStringLiteral("http://127.0.0.1:1/gs/glyphscout-servers"));
            break;
        case Road::Update:
            QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
            ASSERT_TRUE(peer->set("newerVersion", "9.0"));
            ASSERT_TRUE(peer->setMode("newer"));
            qputenv("GLYPHSCOUT_WEB_HOST", peer->webHost().toUtf8());
            w->HTTPSocket1()->get(UpdateCheck::versionListAddress());
            break;
        case Road::AutoSelect:
            // A band over bare paper: nothing to read, and the run says so.
            w->loadImage(std::make_shared<platform::Picture>(blankPage()));
            w->theRect = testsupport::makeSelection(100, 50, 200, 100, QString());
            ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoSelect));
            break;
        }
    }

    static const char* answerOf(Road road) { return road == Road::Connection ? "Continue" : "OK"; }

    bool busyShown() const {
        auto* busy = w->findChild<QDialog*>("workerBusyDialog");
        return busy && busy->isVisible();
    }

    std::unique_ptr<Recorder> rec;
    std::optional<QCoro::Task<>> opening;
    int quits = 0;
};

TEST_P(AlertMeetsBusyDialog, TheAlertStaysUntilTheUserAnswersIt) {
    const MeetingCase& c = GetParam();
    const int jobs = c.road == Road::AutoSelect ? 2 : 1; // the run's reading comes first
    if (c.road == Road::AutoSelect) {
        startAlertRoad(c.road);
        ASSERT_TRUE(jobsArrived(1));
    }
    if (c.order == Order::BusyDialogFirst) {
        startBusyJob(c.road);
        ASSERT_TRUE(jobsArrived(jobs));
        ASSERT_TRUE(testsupport::settleUntil([this] { return busyShown(); }));
    }
    if (c.road == Road::AutoSelect)
        ++g_letThrough; // the run reads nothing and ends with its alert
    else
        startAlertRoad(c.road);

    bool seen = false, inFront = false, busyOverAlert = false, stayed = false;
    QString message;
    QTimer inAlert; // runs inside the alert's own loop
    QObject::connect(&inAlert, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = alertUp();
        if (!box || seen)
            return;
        seen = true;
        message = box->text();
        inFront = QApplication::activeModalWidget() == box;
        if (c.order == Order::AlertFirst) {
            startBusyJob(c.road);
            ASSERT_TRUE(jobsArrived(jobs));
            settleFor(700); // past the busy dialog's delay
            busyOverAlert = busyShown();
        }
        ++g_letThrough; // the job ends, and its busy dialog goes
        testsupport::settleUntil([] { return !MainWindow::pictureJobRunning(); });
        // The busy dialog, shown or not, goes with its wait; whatever it takes along has gone.
        testsupport::settleUntil([this] { return !w->findChild<QDialog*>("workerBusyDialog"); });
        stayed = box && box->isVisible();
        if (box)
            press(box, answerOf(c.road));
    });
    inAlert.start(5);
    ASSERT_TRUE(testsupport::settleUntil([&] { return seen && !alertUp(); }));
    inAlert.stop();
    if (opening)
        QCoro::waitFor(std::move(*opening));
    ASSERT_TRUE(testsupport::settleUntil([] { return !MatchThread::isAlive(); }));

    EXPECT_EQ(message, c.road == Road::Connection ? "Internet Connection Unavailable"
                       : c.road == Road::Update   ? "Glyphscout Update"
                                                  : "Auto Select Problem");
    EXPECT_TRUE(inFront) << "the alert takes the clicks";
    EXPECT_FALSE(busyOverAlert) << "a busy dialog waits for the alert";
    EXPECT_TRUE(stayed) << "the alert went unanswered when the job ended";
    EXPECT_TRUE(gm::gAlertOK) << "the user's answer counts";
    EXPECT_EQ(quits, 0);
    if (c.road == Road::Update) {
        ASSERT_EQ(rec->opened.size(), 1u);
        EXPECT_EQ(rec->opened[0], QUrl(UpdateCheck::downloadPageAddress()));
    }
    if (opening) {
        EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png") << "the picture opened";
    }
    EXPECT_FALSE(w->findChild<QDialog*>("workerBusyDialog"));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AlertMeetsBusyDialog,
    ::testing::Values(MeetingCase{"start_up_connection_alert_first", Road::Connection, Order::AlertFirst},
                      MeetingCase{"start_up_connection_alert_over_the_busy_dialog", Road::Connection,
                                  Order::BusyDialogFirst},
                      MeetingCase{"update_alert_first", Road::Update, Order::AlertFirst},
                      MeetingCase{"update_alert_over_the_busy_dialog", Road::Update, Order::BusyDialogFirst},
                      MeetingCase{"auto_select_alert_first", Road::AutoSelect, Order::AlertFirst},
                      MeetingCase{"auto_select_alert_over_the_busy_dialog", Road::AutoSelect,
                                  Order::BusyDialogFirst}),
    [](const auto& info) { return std::string(info.param.rule); });

// Whatever window goes while an alert is up in front of it, the alert stays for the user.
TEST_F(IdentifyRun, AnAlertWhoseWindowGoesComesBackForTheUser) {
    Recorder rec;
    platform::setAlertResponder({});
    auto* front = new QDialog(w);
    front->show();
    front->activateWindow();
    ASSERT_TRUE(testsupport::settleUntil([front] { return QApplication::activeWindow() == front; }));
    bool cameBack = false;
    QTimer inAlert;
    QObject::connect(&inAlert, &QTimer::timeout, [&] {
        QMessageBox* box = alertUp();
        if (!box)
            return;
        if (front) {
            delete front; // and every alert parented to it
            front = nullptr;
            return;
        }
        cameBack = true;
        press(box, "Go On");
    });
    inAlert.start(5);
    gm::doAlert(gm::alertCaution, "Something Happened", "Go on?", false, {}, true, {}, true, "Go On");
    inAlert.stop();
    delete front;
    EXPECT_TRUE(cameBack);
    EXPECT_TRUE(gm::gAlertOK) << "only the user answers";
}

} // namespace
