// Whole-picture commands run on a worker: the window only takes the finished pictures, a Cancel
// leaves everything as it was, and a command that comes meanwhile is refused with a beep.
#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "identify/MatchThread.h"
#include "image/ColorEffects.h"
#include "image/PictureTransforms.h"
#include "platform/Canvas.h"
#include "platform/WorkerWait.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/support/WorkerJobs.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cctype>
#include <functional>

namespace gm = GlobalModule;
using platform::PicturePtr;

namespace {

// One row of the whole-picture suite: its name becomes the test's suffix, before runs in SetUp
// ahead of the settle, start is the command run while jobs are held, and only the first character
// of record is tested to decide whether Undo should be available, so an empty string means the
// store must end with nothing to undo.
struct JobCase {
    const char* name;
    std::function<void(MainWindow&)> before; // set-up, made in full first
    std::function<void(MainWindow&)> start;
    const char* record; // the undo action once done; "" when the store ends empty
};

// Fills the panel's first line edit, then clicks every push button captioned Set or OK, in the
// order findChildren returns them; the text must be in place before the click reads it.
void typeAndSet(QWidget* panel, const QString& text) {
    panel->findChild<QLineEdit*>()->setText(text);
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Set") || b->text() == QLatin1String("OK"))
            b->click();
}

// A named function rather than a lambda because the same zoom is one row's start and another row's
// set-up.
void zoomTo150(MainWindow& m) {
    m.scaleSlider()->setValue(150);
}

// In the UndoOfAZoom row the zoom is made and settled in SetUp, so the step run under held jobs is
// the Undo that empties the store, hence its empty record.
const JobCase kCases[] = {
    {"Invert", {}, [](MainWindow& m) { m._ImageInvert_Action(); }, "invertImage"},
    {"Grayscale", {}, [](MainWindow& m) { m._ImageConvertColorToGrayscale_Action(); }, "convertBW"},
    {"AutoAdjust", {}, [](MainWindow& m) { m._ImageAutoAdjust_Action(); }, "autoAdjustImage"},
    {"BrightnessContrastOK",
     [](MainWindow& m) {
         // The dialog is opened and its slider moved during set-up, leaving only the OK click to
         // run while jobs are held.
         m._ImageAdjustBrightnessContrast_Action();
         // No preview: the window shows the opening pictures, as after OK.
         BrightContrastWindow::existing()->findChild<QCheckBox*>()->setChecked(false);
         // The first slider found is set to 320, and events are turned once so the dialog handles
         // the change before SetUp settles and the tests take their snapshot.
         BrightContrastWindow::existing()->findChildren<QSlider*>().first()->setValue(320);
         QCoreApplication::processEvents();
     },
     [](MainWindow&) {
         // Every button captioned OK is clicked; the job that click starts is the one the tests
         // hold.
         for (QPushButton* b : BrightContrastWindow::existing()->findChildren<QPushButton*>())
             if (b->text() == QLatin1String("OK"))
                 b->click();
     },
     "setBrightnessAndContrast"},
    {"RotateCustomSet", [](MainWindow& m) { m._RotateCustom_Action(); },
     [](MainWindow&) { typeAndSet(RotateWindow::existing(), QStringLiteral("7.5")); }, "rotateImage"},
    {"ScaleCustomSet", [](MainWindow& m) { m._ScaleCustom_Action(); },
     [](MainWindow&) { typeAndSet(ScaleWindow::existing(), QStringLiteral("50")); }, "scaleImage"},
    {"RotateRight", {}, [](MainWindow& m) { m._RotateRight_Action(); }, "rotateImage"},
    {"Scale200", {}, [](MainWindow& m) { m._Scale200_Action(); }, "scaleImage"},
    {"RotateSlider", {}, [](MainWindow& m) { m.RotateSlider()->setValue(200); }, "rotateImage"},
    {"ZoomSlider", {}, zoomTo150, "scaleImage"},
    {"UndoOfAZoom", zoomTo150, [](MainWindow& m) { m._EditUndo_Action(); }, ""},
    {"FitInWindow", {}, [](MainWindow& m) { m._ViewFitinWindow_Action(); }, "scaleImage"},
};

// What the window shows and would undo, to compare before and after.
struct Snapshot {
    // Pictures are kept as shared pointers, so a comparison tells whether the very same picture is
    // still there, not merely equal pixels.
    PicturePtr working, base;
    int rotate = 0, scale = 0;
    double lastRotate = 0, shownScale = 0;
    bool undo = false;
    QString action;
    // The undo record as a variant; it is compared through sameState because its alternatives must
    // be compared one by one.
    UndoManager::State state;

    // Aggregate initialisation: the values must stay in the order the fields are declared.
    static Snapshot of(const MainWindow& w) {
        const auto& u = *gm::gUndoMgr;
        return {w.theCurrentImage,        w.theOriginalImage, w.RotateSlider()->value(),
                w.scaleSlider()->value(), w.lastRotate,       w.shownScale(),
                u.undoAvailable,          u.action(),         u.state()};
    }
};

// Two records match only when they hold the same alternative: ints and doubles compare exactly,
// picture lists compare pointer by pointer so a record rebuilt from copies counts as changed, and
// two empty records match; any alternative not listed here never matches.
bool sameState(const UndoManager::State& a, const UndoManager::State& b) {
    if (a.index() != b.index())
        return false;
    // Equal indices were checked first, so std::get on b cannot throw here.
    if (const auto* n = std::get_if<int>(&a))
        return *n == std::get<int>(b);
    if (const auto* d = std::get_if<double>(&a))
        return *d == std::get<double>(b);
    if (const auto* v = std::get_if<std::vector<PicturePtr>>(&a))
        return *v == std::get<std::vector<PicturePtr>>(b);
    return std::holds_alternative<std::monostate>(a);
}

// Each field is its own expectation, so a failure names exactly what was left changed.
void expectSame(const Snapshot& now, const Snapshot& was) {
    EXPECT_EQ(now.working, was.working);
    EXPECT_EQ(now.base, was.base);
    EXPECT_EQ(now.rotate, was.rotate);
    EXPECT_EQ(now.scale, was.scale);
    EXPECT_EQ(now.lastRotate, was.lastRotate);
    EXPECT_EQ(now.shownScale, was.shownScale);
    EXPECT_EQ(now.undo, was.undo);
    EXPECT_EQ(now.action, was.action);
    EXPECT_TRUE(sameState(now.state, was.state)) << "the undo record changed";
}

// Clicks the busy dialog's Cancel as soon as it shows, once; `cancelled` says it has.
void cancelOnceBusy(QTimer& timer, MainWindow& w, bool& cancelled) {
    // The lambda holds w and cancelled by reference and has no context object, so both must
    // outlive the timer; destroying the timer ends the connection.
    QObject::connect(&timer, &QTimer::timeout, [&w, &cancelled] {
        auto* busy = w.findChild<QDialog*>("workerBusyDialog");
        // Nothing happens until the dialog exists and is visible, and nothing after the first
        // click, so a dialog shown again later is left alone.
        if (!busy || !busy->isVisible() || cancelled)
            return;
        cancelled = true;
        // The dialog's first push button is clicked as its Cancel.
        busy->findChild<QPushButton*>()->click();
    });
    // A 5 ms poll clicks Cancel soon after the dialog shows, while the job is still held.
    timer.start(5);
}

class CommandJobs : public commandstest::JobWindow, public ::testing::WithParamInterface<JobCase> {
  protected:
    // The undo store is cleared before opening so each row starts from an empty record, and beeps
    // from set-up are zeroed so the tests count only their own.
    void SetUp() override {
        commandstest::Window::SetUp();
        gm::gUndoMgr->clearUndo();
        open();
        if (GetParam().before)
            GetParam().before(*w);
        // The set-up's own jobs finish here, so the snapshot each test takes holds the pictures
        // the command starts from.
        settle();
        recorder->beeps = 0;
    }
};

TEST_P(CommandJobs, RunsOnAWorkerAndOnlyItsResultComesIn) {
    const Snapshot before = Snapshot::of(*w);
    holdJobs();
    GetParam().start(*w);
    // Several turns of the event loop give the window every chance to take a result; with jobs
    // held, none can exist yet.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The job is held: the window has handled its events and shows what it showed.
    EXPECT_TRUE(w->pictureBusy());
    EXPECT_EQ(w->theCurrentImage, before.working);
    EXPECT_EQ(w->theOriginalImage, before.base);
    EXPECT_EQ(gm::gUndoMgr->action(), before.action) << "recorded before the picture was in";
    // 100 permits let the held job through, along with any further jobs the command queues, up to
    // that count.
    m_gate.release(100);
    settle();
    EXPECT_FALSE(w->pictureBusy());
    EXPECT_NE(w->theCurrentImage, before.working);
    // The record's first character is non-zero exactly when the row expects an undo record.
    EXPECT_EQ(gm::gUndoMgr->undoAvailable, *GetParam().record != 0);
    if (*GetParam().record) {
        EXPECT_EQ(gm::gUndoMgr->action(), GetParam().record);
    }
    EXPECT_EQ(recorder->beeps, 0);
}

TEST_P(CommandJobs, CancelLeavesThePictureTheUndoStoreAndTheSlidersAsTheyWere) {
    const Snapshot before = Snapshot::of(*w);
    holdJobs();
    bool cancelled = false;
    QTimer cancel;
    // The timer clicks Cancel as soon as the busy dialog appears, while the job is still held.
    cancelOnceBusy(cancel, *w, cancelled);
    GetParam().start(*w);
    // Waits until the click has happened and the window no longer counts itself busy.
    ASSERT_TRUE(testsupport::settleUntil([&] { return cancelled && !w->pictureBusy(); }));
    cancel.stop();
    expectSame(Snapshot::of(*w), before);
    // The held job is let through only after the Cancel; the second comparison checks that its
    // late result is dropped rather than taken in.
    m_gate.release(100);
    settle();
    expectSame(Snapshot::of(*w), before);
}

TEST_P(CommandJobs, ACommandWhileOneRunsIsRefusedWithABeep) {
    holdJobs();
    GetParam().start(*w);
    QCoreApplication::processEvents();
    // The second command must differ from the first, so the Invert row tries Grayscale and every
    // other row tries Invert; with Rotate 180 and Undo that makes three refused commands and three
    // beeps.
    const bool invertRow = QLatin1String(GetParam().name) == QLatin1String("Invert");
    if (invertRow)
        w->_ImageConvertColorToGrayscale_Action();
    else
        w->_ImageInvert_Action();
    w->_Rotate180_Action();
    w->_EditUndo_Action();
    EXPECT_EQ(recorder->beeps, 3);
    m_gate.release(100);
    settle();
    // After the release, the record is the first command's alone.
    EXPECT_EQ(gm::gUndoMgr->undoAvailable, *GetParam().record != 0);
    if (*GetParam().record) {
        EXPECT_EQ(gm::gUndoMgr->action(), GetParam().record) << "only the first command was done";
    }
}

// Each instance is named after its row, for example
// WholePicture/CommandJobs.RunsOnAWorkerAndOnlyItsResultComesIn/Invert.
INSTANTIATE_TEST_SUITE_P(WholePicture, CommandJobs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The results are those of the plain effects, as the commands made them before.

using SameResults = commandstest::Window;

// Finishes worker jobs for up to 50 rounds while a picture job or a worker job still runs, since a
// finished job can queue another; the bound ends the loop even if jobs keep coming, and the last
// call handles whatever the final round queued.
void settleAll() {
    for (int i = 0; i < 50 && (MainWindow::pictureJobRunning() || platform::workerJobsRunning()); ++i)
        testsupport::finishWorkerJobs();
    testsupport::finishWorkerJobs();
}

TEST_F(SameResults, TurnsAndZoomsAreTheEffectsOfTheBase) {
    open();
    const PicturePtr base = w->theOriginalImage;
    w->_RotateCustom_Action();
    typeAndSet(RotateWindow::existing(), QStringLiteral("7.5"));
    settleAll();
    // A turn of 7.5 at scale 100 must give exactly what rotateThenScale makes from the base.
    EXPECT_EQ(w->theCurrentImage->image(), PictureTransforms::rotateThenScale(base, 7.5, 100)->image());
    EXPECT_EQ(w->lastRotate, 7.5);
    ASSERT_TRUE(std::holds_alternative<double>(gm::gUndoMgr->state()));
    // The undo record holds the angle before the turn, 0.0.
    EXPECT_EQ(std::get<double>(gm::gUndoMgr->state()), 0.0);
    w->_Scale50_Action();
    settleAll();
    // After a zoom the order becomes scaleThenRotate, still with the full 7.5 degrees.
    EXPECT_EQ(w->theCurrentImage->image(), PictureTransforms::scaleThenRotate(base, 50, 7.5)->image())
        << "zoomed, then turned by the exact angle shown";
    w->scaleSlider()->setValue(80);
    settleAll();
    EXPECT_EQ(w->theCurrentImage->image(), PictureTransforms::scaleThenRotate(base, 80, 7.5)->image());
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");
    // Undoing this zoom would return to 50, the scale before it, not to 100.
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 50);
}

TEST_F(SameResults, FiltersAreThePlainEffectsOnBothPictures) {
    open();
    w->scaleSlider()->setValue(150); // two pictures of their own
    settleAll();
    // The pointers are kept so that later checks see the very pictures the record holds.
    const PicturePtr working = w->theCurrentImage, base = w->theOriginalImage;
    // Applies an edit to a copy and returns its pixels, leaving the kept pictures as they were.
    const auto effect = [](const PicturePtr& p, auto edit) {
        const PicturePtr copy = p->copy();
        edit(*copy);
        return copy->image();
    };
    w->_ImageInvert_Action();
    settleAll();
    EXPECT_EQ(w->theCurrentImage->image(), effect(working, platform::InvertInPlace));
    EXPECT_EQ(w->theOriginalImage->image(), effect(base, platform::InvertInPlace));
    EXPECT_EQ(working->image(), PictureTransforms::scaleThenRotate(base, 150, 0)->image())
        << "the pictures the record holds keep their pixels";
    // The record holds exactly the two pictures shown before Invert, compared by identity.
    const auto record = std::get<std::vector<PicturePtr>>(gm::gUndoMgr->state());
    EXPECT_EQ(record, (std::vector<PicturePtr>{working, base}));
    // Undo brings back working and base, so Grayscale starts from the same pictures the
    // expectations use.
    w->_EditUndo_Action();
    w->_ImageConvertColorToGrayscale_Action();
    settleAll();
    const auto grey = [](platform::Picture& p) { return platform::GrayscaleInPlace(p, 3); };
    EXPECT_EQ(w->theCurrentImage->image(), effect(working, grey));
    EXPECT_EQ(w->theOriginalImage->image(), effect(base, grey));
}

// ---- What Undo lets go of.

// Pixels whose freeing notes the thread it happens on.
struct Watched {
    // Atomic because the cleanup function may run on any thread while the test reads the value.
    std::atomic<Qt::HANDLE> freedOn{nullptr};
    // Builds a QImage over a buffer of its own with a cleanup function, so the release of the
    // pixels, and its thread, can be seen; the heap pair passed as info lets the cleanup reach
    // both this Watched and the buffer, so the Watched must outlive every picture it makes.
    PicturePtr picture(int width, int height) {
        auto* pixels = new uchar[size_t(width) * height * 4];
        QImage image(
            pixels, width, height, width * 4, QImage::Format_ARGB32,
            [](void* info) {
                auto* self = static_cast<std::pair<Watched*, uchar*>*>(info);
                self->first->freedOn = QThread::currentThreadId();
                delete[] self->second;
                delete self;
            },
            new std::pair<Watched*, uchar*>(this, pixels));
        // new[] without an initialiser leaves the bytes indeterminate; the fill gives them a
        // defined colour.
        image.fill(Qt::white);
        // The image is moved in, so the Picture holds the only reference to the watched buffer.
        return std::make_shared<platform::Picture>(std::move(image));
    }
};

// A large erased picture given back on the window's thread holds it while the kernel takes the
// pages back: Undo lets the pictures it replaces go on a worker.
using Undo = commandstest::Window;

TEST_F(Undo, LetsGoOfThePicturesItReplacesOnAWorker) {
    open();
    // Invert gives the store a record to undo to.
    w->_ImageInvert_Action();
    settle();
    ASSERT_EQ(gm::gUndoMgr->action(), "invertImage");
    Watched watched;
    // As an eraser stroke leaves them: one buffer of their own for the picture and its base.
    w->theOriginalImage = watched.picture(400, 300);
    // Once Undo replaces both pictures, nothing in the window refers to the watched one, and its
    // pixels are freed by whichever thread drops the last reference.
    w->theCurrentImage = w->theOriginalImage->copy();
    w->show();
    w->activateWindow();
    // Ctrl+Z reaches the window's shortcut only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    settle();
    // The picture from before Invert has black at (10,10).
    EXPECT_EQ(w->theCurrentImage->pixel(10, 10), QColor(0, 0, 0)) << "the picture from before Invert is back";
    ASSERT_NE(watched.freedOn.load(), nullptr);
    // A non-null id proves the pixels were freed; a different id proves it did not happen on the
    // test's thread.
    EXPECT_NE(watched.freedOn.load(), QThread::currentThreadId());
    w->hide();
}

// Close of a large picture likewise: the picture, its base, the one as loaded and the undo record.
using Close = commandstest::Window;

TEST_F(Close, LetsGoOfThePicturesOnAWorker) {
    open();
    w->_ImageInvert_Action();
    settle();
    Watched watched;
    // Only the picture as loaded is watched here; Ctrl+W must let it go along with the others.
    w->theResetImage = watched.picture(400, 300);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(w->theCurrentImage, nullptr) << "the picture is closed";
    // Closing also empties the undo store.
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    ASSERT_NE(watched.freedOn.load(), nullptr);
    EXPECT_NE(watched.freedOn.load(), QThread::currentThreadId());
    w->hide();
}

// ---- A drag of a slider by hand.

TEST_F(SameResults, ADragShowsAQuickViewAndMakesThePictureOnceForItsLastValue) {
    open();
    const PicturePtr shown = w->theCurrentImage, base = w->theOriginalImage;
    const QImage unturned = w->MainCanvas()->grab().toImage();
    platform::Slider* slider = w->RotateSlider();
    // With the slider down, value changes count as a drag: the canvas follows, but no picture is
    // made.
    slider->setSliderDown(true);
    // Twenty values, 181 to 200, as a hand drag would give them.
    for (int v = 181; v <= 200; ++v)
        slider->setValue(v);
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform::workerJobsRunning()) << "nothing is made while the knob moves";
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_NE(w->MainCanvas()->grab().toImage(), unturned) << "the canvas follows the knob";
    // Letting go makes one picture, for the last value only.
    slider->setSliderDown(false);
    settleAll();
    // The rotate slider's 180 means no turn, so 200 gives 20 degrees.
    EXPECT_EQ(w->lastRotate, 20);
    EXPECT_EQ(w->theCurrentImage->image(), PictureTransforms::rotateThenScale(base, 20, 100)->image());
    EXPECT_EQ(gm::gUndoMgr->action(), "rotateImage");
    // The record holds 180, the value when the drag began, not any of the values passed through.
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 180) << "one record, from the start of the drag";
    EXPECT_FALSE(w->quickView());
}

// The quick view puts the picture where the made one comes: the two canvases differ only along
// the edges, where nearest and smooth drawing part.
TEST_F(SameResults, AQuickViewShowsThePictureWhereTheMadeOneComes) {
    open();
    // Returns the canvas while the knob is still held, which is the quick view, and after release
    // once the made picture is in; both are converted to RGB32 so only colour is compared.
    const auto canvasAfter = [this](platform::Slider* slider, int value) {
        slider->setSliderDown(true);
        slider->setValue(value);
        QCoreApplication::processEvents();
        const QImage quick = w->MainCanvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        slider->setSliderDown(false);
        settleAll();
        const QImage made = w->MainCanvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(w->quickView());
        return std::pair{quick, made};
    };
    for (const auto& [slider, value] :
         {std::pair{w->scaleSlider(), 160}, std::pair{w->RotateSlider(), 205}}) {
        const auto [quick, made] = canvasAfter(slider, value);
        ASSERT_EQ(quick.size(), made.size());
        // Counts pixels whose summed channel difference exceeds 120; each true comparison adds 1.
        int apart = 0;
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x) {
                const QRgb a = quick.pixel(x, y), b = made.pixel(x, y);
                apart += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                             std::abs(qBlue(a) - qBlue(b)) >
                         120;
            }
        // Fewer than one pixel in 50 may differ that much: on a 400 by 300 canvas, at most 2399.
        EXPECT_LT(apart, made.width() * made.height() / 50) << "slider value " << value;
    }
}

TEST_F(SameResults, ANewerTurnDropsAnOlderOne) {
    open();
    const PicturePtr base = w->theOriginalImage;
    QSemaphore gate;
    // Each worker job waits on the gate, so the job for 190 is held while the later values arrive.
    platform::setWorkerGateForTesting([&] { gate.acquire(); });
    w->RotateSlider()->setValue(190); // its job is held
    w->RotateSlider()->setValue(200);
    w->RotateSlider()->setValue(210);
    // Every held job is let through, yet only the turn to 210, 30 degrees, may come in.
    gate.release(100);
    settleAll();
    platform::setWorkerGateForTesting({});
    EXPECT_EQ(w->lastRotate, 30);
    EXPECT_EQ(w->theCurrentImage->image(), PictureTransforms::rotateThenScale(base, 30, 100)->image());
    EXPECT_EQ(recorder->beeps, 0);
}

// A button held on the knob past the busy dialog's delay: a dialog that came up then would
// take the release, and the knob would stay held with the moves after it lost.
TEST_F(SameResults, AKnobHeldPastTheBusyDelayEndsWhereItIsLetGo) {
    open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kEventBoundMs));
    const PicturePtr base = w->theOriginalImage;
    QSemaphore gate;
    // Counts the jobs that reached the gate, which is checked twice: once to see the first start,
    // then as the total.
    std::atomic<int> jobs = 0;
    platform::setWorkerGateForTesting([&] {
        ++jobs;
        gate.acquire();
    });
    platform::Slider* slider = w->RotateSlider();
    QWindow* window = w->windowHandle();
    // The knob's centre in window coordinates, where press, moves and release are sent.
    const QPoint knob = slider->mapTo(w, slider->rect().center());
    const auto busyShown = [&] {
        auto* busy = w->findChild<QDialog*>("workerBusyDialog");
        return busy && busy->isVisible();
    };
    QTest::mousePress(window, Qt::LeftButton, {}, knob);
    ASSERT_TRUE(slider->isSliderDown());
    // A 4-pixel move takes the value off 180 while the button stays down.
    QTest::mouseMove(window, knob + QPoint(4, 0));
    const int rested = slider->value();
    ASSERT_NE(rested, 180);
    // The knob rests: its picture is asked for, and the job outlasts the dialog's delay.
    ASSERT_TRUE(testsupport::settleUntil([&] { return jobs == 1; }));
    // The job stays held for 700 ms, past the busy dialog's delay, while the button is still down.
    QTest::qWait(700);
    EXPECT_FALSE(busyShown()) << "a dialog while the button is held takes its release";
    // Five more pixels to the right before the release, so the value let go differs from the
    // rested one.
    QTest::mouseMove(window, knob + QPoint(9, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, knob + QPoint(9, 0));
    const int letGo = slider->value();
    EXPECT_GT(letGo, rested) << "the knob followed the mouse after the delay";
    EXPECT_FALSE(slider->isSliderDown());
    // Once the button is up the job may still show its dialog, with its Cancel.
    EXPECT_TRUE(testsupport::settleUntil(busyShown));
    gate.release(100);
    settleAll();
    platform::setWorkerGateForTesting({});
    EXPECT_FALSE(busyShown());
    EXPECT_EQ(slider->value(), letGo);
    EXPECT_EQ(w->lastRotate, letGo - 180);
    EXPECT_EQ(w->theCurrentImage->image(),
              PictureTransforms::rotateThenScale(base, letGo - 180, 100)->image());
    // One job for the value where the knob rested, one for the value let go; none for the moves in
    // between.
    EXPECT_EQ(jobs, 2) << "the rested value's, then the released one's, once";
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 180) << "one record, from the start of the drag";
    // The slider's remembered value is the one let go, so a later change starts from there.
    EXPECT_EQ(w->rotateSliderLastValue, letGo);
    EXPECT_FALSE(w->quickView());
    EXPECT_EQ(recorder->beeps, 0);
}

// ---- What reads the selections off the picture waits for it too, from the job's first moment,
// before the busy dialog shows: a run would compose its crops from the picture about to go.

struct RunEntry {
    // Shown as the test's name and in failure messages.
    const char* rule;
    std::function<void(MainWindow&)> before; // done before the job starts
    std::function<void(MainWindow&)> press;  // while it runs
};

// Found by gtest through argument-dependent lookup, so failures print the rule rather than the
// struct's bytes.
void PrintTo(const RunEntry& entry, std::ostream* out) {
    *out << entry.rule;
}

// One static QAction serves every call, with only its caption changed, so each call returns the
// same pointer carrying the newest caption.
QAction* canvasMenuItem(const char* caption) {
    static QAction item;
    item.setText(QLatin1String(caption));
    return &item;
}

const RunEntry kRunEntries[] = {
    {"the Identify button",
     {},
     [](MainWindow& m) {
         // The caption is set before the click, so the button is clicked as Identify Font.
         m.IdentifyButton()->setText(QStringLiteral("Identify Font"));
         m.IdentifyButton()->click();
     }},
    {"a double-click on a selection opens no character dialog",
     {},
     [](MainWindow& m) {
         // The double-click and its release use the same point, as a hand would.
         QTest::mouseDClick(m.MainCanvas(), Qt::LeftButton, {}, QPoint(60, 50));
         QTest::mouseRelease(m.MainCanvas(), Qt::LeftButton, {}, QPoint(60, 50));
     }},
    {"a band drawn with Auto Select on and let go after the job began",
     [](MainWindow& m) {
         // The band is begun and dragged before Invert starts; only its release comes while the
         // job is held.
         gm::gPREF_doAutoGuess = true;
         m.drawMode = MainWindow::drawModeSelect;
         m.MainCanvas_MouseDown(220, 20);
         m.MainCanvas_MouseDrag(320, 120);
     },
     [](MainWindow& m) { m.MainCanvas_MouseUp(320, 120); }},
    {"Close Image in the canvas's menu",
     {},
     [](MainWindow& m) { m.MainCanvas_ContextualMenuAction(canvasMenuItem("Close Image")); }},
    {"Fit in Window in the canvas's menu",
     {},
     [](MainWindow& m) { m.MainCanvas_ContextualMenuAction(canvasMenuItem("Fit in Window")); }},
};

class RunWhileAJobRuns : public commandstest::Window, public ::testing::WithParamInterface<RunEntry> {
  protected:
    // The gate is lifted first so no job waits any longer; the kill flag then stops a match thread
    // that began anyway, and it is cleared only once that thread has ended so later tests can run
    // matches.
    void TearDown() override {
        platform::setWorkerGateForTesting({});
        gm::gPREF_doAutoGuess = false;
        gm::gKillThread = true; // whatever started after all ends
        testsupport::settleUntil([] { return !MatchThread::isAlive(); });
        gm::gKillThread = false;
        settleAll();
        // Selections and the current rect are emptied before the base TearDown so the next row
        // starts without them.
        w->selRects.clear();
        w->theRect = nullptr;
        commandstest::Window::TearDown();
    }
};

TEST_P(RunWhileAJobRuns, IsRefusedWithABeepAndStartsNothing) {
    open();
    gm::gUndoMgr->clearUndo();
    auto letter = addRect(40, 30, 40, 40, true);
    letter->character = QStringLiteral("a");
    letter->foregroundColor = Qt::black;
    letter->backgroundColor = Qt::white;
    // The first selection is made current, as the entries that read selections expect.
    w->theCurrentRect = 0;
    if (GetParam().before)
        GetParam().before(*w);
    const PicturePtr shown = w->theCurrentImage;
    QSemaphore gate;
    platform::setWorkerGateForTesting([&] { gate.acquire(); });
    // Invert's job starts and waits on the gate.
    w->_ImageInvert_Action();
    // Zeroed after Invert, so only the beeps from the press count.
    recorder->beeps = 0;
    GetParam().press(*w);
    QCoreApplication::processEvents();
    EXPECT_FALSE(MatchThread::isAlive()) << "a run started";
    EXPECT_EQ(recorder->characterDialogs, 0);
    EXPECT_TRUE(recorder->alerts.empty());
    // At least one: an entry may beep more than once.
    EXPECT_GE(recorder->beeps, 1);
    EXPECT_EQ(w->theCurrentImage, shown);
    // The scale staying at 100 shows Fit in Window did not act.
    EXPECT_EQ(w->scaleSlider()->value(), 100);
    gate.release(100);
    settleAll();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_NE(w->theCurrentImage, shown) << "the job's picture came in";
    EXPECT_EQ(gm::gUndoMgr->action(), "invertImage");
    // Still 100 after the job: the refused entry does not run late.
    EXPECT_EQ(w->scaleSlider()->value(), 100);
}

// Keeps only letters and digits, since gtest names may hold no spaces or punctuation; the Identify
// button becomes theIdentifybutton.
INSTANTIATE_TEST_SUITE_P(Entries, RunWhileAJobRuns, ::testing::ValuesIn(kRunEntries), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.rule; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
});

// ---- A turn under way stops when it is overtaken or cancelled.

constexpr int kBandRows = 8;

TEST_F(SameResults, ANewerValueStopsTheTurnUnderWayAndOnlyTheNewestComesIn) {
    open();
    const PicturePtr base = w->theOriginalImage;
    int wholeTurn = 0; // the bands of one turn to the newest value
    // The counting hook counts the bands one direct turn to 30 degrees draws; it is removed before
    // the gate is set.
    platform::setTurnBandsForTesting([&] { ++wholeTurn; }, kBandRows);
    const QImage newest = PictureTransforms::rotateThenScale(base, 30, 100)->image();
    platform::setTurnBandsForTesting({});
    testsupport::TurnBandGate gate(kBandRows);
    w->RotateSlider()->setValue(190);
    // Waits until the turn to 190 is held in its first band.
    ASSERT_TRUE(testsupport::settleUntil([&] { return gate.held(); }));
    w->RotateSlider()->setValue(200);
    w->RotateSlider()->setValue(210);
    gate.release();
    settleAll();
    // The newest turn drew wholeTurn bands and the turn to 190 one more, so the turn to 200 drew
    // none.
    EXPECT_EQ(gate.bands(), wholeTurn + 1) << "the older turn stopped after the band it was drawing";
    EXPECT_EQ(w->lastRotate, 30);
    EXPECT_EQ(w->theCurrentImage->image(), newest) << "the same as a single turn to that value";
    EXPECT_EQ(gm::gUndoMgr->action(), "rotateImage");
    EXPECT_FALSE(w->quickView());
    EXPECT_EQ(recorder->beeps, 0) << "an overtaken turn is not refused";
}

TEST_F(SameResults, CancelMidTurnStopsItAndLeavesEverythingAsItWas) {
    // Each case turns a slider from a settled state: a plain turn, and a zoom of a picture already
    // turned by 10 degrees.
    const struct {
        const char* name;
        std::function<void(MainWindow&)> before, start;
    } cases[] = {
        {"rotate slider", {}, [](MainWindow& m) { m.RotateSlider()->setValue(200); }},
        {"zoom slider of a turned picture", [](MainWindow& m) { m.RotateSlider()->setValue(190); },
         [](MainWindow& m) { m.scaleSlider()->setValue(150); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.before)
            c.before(*w);
        settleAll();
        const Snapshot before = Snapshot::of(*w);
        testsupport::TurnBandGate gate(kBandRows);
        c.start(*w);
        // The turn is held inside its first band.
        ASSERT_TRUE(testsupport::settleUntil([&] { return gate.held(); }));
        QDialog* busy = nullptr;
        ASSERT_TRUE(testsupport::settleUntil([&] {
            busy = w->findChild<QDialog*>("workerBusyDialog");
            return busy && busy->isVisible();
        }));
        // The dialog's first push button is clicked as its Cancel.
        busy->findChild<QPushButton*>()->click();
        ASSERT_TRUE(testsupport::settleUntil([&] { return !w->pictureBusy(); }));
        expectSame(Snapshot::of(*w), before);
        gate.release();
        settleAll();
        // Only the band under way when Cancel came was drawn.
        EXPECT_EQ(gate.bands(), 1) << "the turn stopped after the band it was drawing";
        expectSame(Snapshot::of(*w), before);
    }
}

// ---- Auto Adjust and Auto Resize at open.

TEST_F(SameResults, AnOpeningWithAutoAdjustIsOneJob) {
    // Auto Adjust applies at open; the flag is reset once the open has been awaited.
    gm::gPREF_doAutoAdjust = true;
    QImage tall(300, 900, QImage::Format_ARGB32);
    tall.fill(Qt::white);
    QPainter(&tall).fillRect(20, 20, 100, 300, QColor(60, 60, 60));
    QTemporaryDir dir;
    const QString path = dir.filePath("tall.png");
    ASSERT_TRUE(tall.save(path));
    // QCoro::waitFor runs the opening coroutine to its end.
    QCoro::waitFor(w->openImageFile(path));
    gm::gPREF_doAutoAdjust = false;
    platform::workerPool()->waitForDone();
    // The upper 32 bits of a QImage cacheKey are its serial number, which grows with each new
    // image, so a 1-pixel image made now marks the moment the pool finished; any image with a
    // smaller serial was made before it.
    const qint64 jobsEnded = QImage(1, 1, QImage::Format_ARGB32).cacheKey() >> 32;
    settleAll();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_LT(w->theCurrentImage->image().cacheKey() >> 32, jobsEnded) << "adjusted on the window's thread";
    EXPECT_LT(w->theOriginalImage->image().cacheKey() >> 32, jobsEnded);
    // A 300 by 900 picture is fitted to the canvas, which takes the scale below 100.
    EXPECT_LT(w->scaleSlider()->value(), 100) << "fitted to the canvas";
    ASSERT_EQ(gm::gUndoMgr->action(), "autoAdjustImage");
    const auto record = std::get<std::vector<PicturePtr>>(gm::gUndoMgr->state());
    EXPECT_EQ(record[1]->image(), w->theResetImage->image()) << "the record holds the picture as opened";
    // The first picture of the record is 900 rows zoomed by the slider's value.
    EXPECT_EQ(record[0]->height(), PictureTransforms::zoomed(900, w->scaleSlider()->value()));
}

} // namespace

// ---- Copy: the PNG other programs paste is encoded on a worker, not when they ask for it.

TEST_F(SameResults, CopyIsReadyAsPngAndACancelledCutLeavesPictureAndClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    open();
    w->_RotateRight_Action();
    settleAll();
    // Text goes on the clipboard first so the test can see when the copy replaces it.
    clipboard->setText(QStringLiteral("words"));
    w->_EditCopy_Action();
    EXPECT_EQ(clipboard->text(), QStringLiteral("words"))
        << "the clipboard changes only when the job is done";
    settleAll();
    // After the job, the clipboard offers both an image and its PNG bytes.
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    const QImage shown = w->theCurrentImage->composed().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/png")), "png")
                  .convertToFormat(QImage::Format_ARGB32),
              shown);

    clipboard->setText(QStringLiteral("words"));
    QSemaphore gate;
    // The gate holds the cut's job so that its busy dialog shows and can be cancelled.
    platform::setWorkerGateForTesting([&gate] { gate.acquire(); });
    bool cancelled = false;
    QTimer cancel;
    cancelOnceBusy(cancel, *w, cancelled);
    w->_EditCut_Action();
    EXPECT_TRUE(testsupport::settleUntil([&] { return cancelled && !w->pictureBusy(); }));
    cancel.stop();
    // The gate is removed before the held job is let through, so later jobs run unheld.
    platform::setWorkerGateForTesting({});
    gate.release(10);
    settleAll();
    EXPECT_TRUE(w->theCurrentImage) << "a cancelled cut keeps the picture";
    EXPECT_EQ(clipboard->text(), QStringLiteral("words"));

    // A second cut, this time unheld, removes the picture and puts it on the clipboard.
    w->_EditCut_Action();
    settleAll();
    EXPECT_FALSE(w->theCurrentImage);
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_ARGB32), shown);
}
