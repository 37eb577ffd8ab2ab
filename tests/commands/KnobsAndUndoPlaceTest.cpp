// What the user does with the sliders, the busy dialog and Undo through the real window: mouse
// and keys as they come from the window system.
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "image/PictureTransforms.h"
#include "platform/Canvas.h"
#include "platform/WorkerWait.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/support/WorkerJobs.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

namespace gm = GlobalModule;
using platform::PicturePtr;

namespace {

// A rule as a test's name: its letters and digits.
std::string testName(const char* rule) {
    std::string name;
    for (const char* c = rule; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

class Knobs : public commandstest::JobWindow {
  protected:
    void SetUp() override {
        commandstest::Window::SetUp();
        gm::gUndoMgr->clearUndo();
        open();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
        settle();
        recorder->beeps = 0;
    }

    void TearDown() override {
        gm::gPREF_doMouseControl = false;
        commandstest::JobWindow::TearDown();
    }

    void releaseJobs() {
        platform::setWorkerGateForTesting({});
        m_gate.release(100);
        settle();
    }

    QDialog* busyDialog() const {
        auto* busy = w->findChild<QDialog*>("workerBusyDialog");
        return busy && busy->isVisible() ? busy : nullptr;
    }

  public:
    // A press on the knob (the slider's middle holds it at the sliders' starting values), a drag
    // by `by` and the release, as the window system delivers them.
    void dragKnob(platform::Slider* slider, QPoint by) {
        QWindow* window = w->windowHandle();
        const QPoint knob = slider->mapTo(w, slider->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, knob);
        QTest::mouseMove(window, knob + by / 2);
        QTest::mouseMove(window, knob + by);
        QTest::mouseRelease(window, Qt::LeftButton, {}, knob + by);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(w->windowHandle(), Qt::Key(key), modifiers);
    }
};

// ---- A zoom of 0 makes no picture: the knob stops where one is made, and the window stays usable.

TEST_F(Knobs, TheZoomKnobDraggedToItsLeftEndMakesAPictureAndCommandsWorkAfterIt) {
    platform::Slider* slider = w->scaleSlider();
    dragKnob(slider, {-300, 0});
    settle();
    EXPECT_EQ(slider->value(), slider->minimum());
    EXPECT_GT(slider->value(), 0) << "a zoom of 0 makes no picture";
    EXPECT_FALSE(w->pictureBusy()) << "nothing is left to wait for";
    EXPECT_FALSE(w->quickView());
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(PictureTransforms::zoomed(400, slider->value()),
                                                        PictureTransforms::zoomed(300, slider->value())));
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");

    key(Qt::Key_G, Qt::ControlModifier); // Grayscale
    settle();
    EXPECT_EQ(recorder->beeps, 0) << "the window takes commands again";
    EXPECT_EQ(gm::gUndoMgr->action(), "convertBW");
    key(Qt::Key_Z, Qt::ControlModifier); // Undo
    settle();
    EXPECT_EQ(recorder->beeps, 0);
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
}

// ---- While a colour command runs, the sliders refuse every change: its result is never lost.

struct SliderWay {
    const char* rule;
    std::function<void(Knobs&, MainWindow&)> act;
};

void PrintTo(const SliderWay& way, std::ostream* out) {
    *out << way.rule;
}

class KnobsWhileAJobRuns : public Knobs, public ::testing::WithParamInterface<SliderWay> {};

TEST_P(KnobsWhileAJobRuns, AreRefusedWithABeepAndTheCommandsPictureComesIn) {
    const PicturePtr shown = w->theCurrentImage;
    ASSERT_EQ(shown->pixel(10, 10), QColor(Qt::black));
    holdJobs();
    key(Qt::Key_I, Qt::ControlModifier); // Invert
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->pictureBusy());
    GetParam().act(*this, *w);
    // A knob that followed the mouse shows its quick view until it rests (at its release, or a
    // moment after the last move), then makes its picture: let it rest first.
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::settleUntil([this] { return !w->quickView(); })) << "the knob never rested";
    EXPECT_GE(recorder->beeps, 1);
    EXPECT_EQ(w->scaleSlider()->value(), 100) << "the knob is where it was";
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_FALSE(w->quickView());
    releaseJobs();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_NE(w->theCurrentImage, shown);
    EXPECT_EQ(w->theCurrentImage->pixel(10, 10), QColor(Qt::white)) << "the inverted picture stays";
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(400, 300));
    EXPECT_EQ(gm::gUndoMgr->action(), "invertImage");
    EXPECT_EQ(w->scaleSlider()->value(), 100);
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);
    EXPECT_EQ(w->shownScale(), 100);
}

const SliderWay kSliderWays[] = {
    {"a drag of the zoom knob",
     [](Knobs& t, MainWindow& m) {
         t.dragKnob(m.scaleSlider(), {20, 0});
     }},
    {"a drag of the rotate knob",
     [](Knobs& t, MainWindow& m) {
         t.dragKnob(m.RotateSlider(), {-20, 0});
     }},
    {"an arrow key on the zoom slider",
     [](Knobs&, MainWindow& m) { QTest::keyClick(m.scaleSlider(), Qt::Key_Right); }},
    {"the wheel over the rotate slider",
     [](Knobs&, MainWindow& m) {
         gm::gPREF_doMouseControl = true;
         platform::Slider* slider = m.RotateSlider();
         const QPointF at = slider->rect().center();
         QWheelEvent turn(at, slider->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
         QCoreApplication::sendEvent(slider, &turn);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, KnobsWhileAJobRuns, ::testing::ValuesIn(kSliderWays),
                         [](const auto& info) { return testName(info.param.rule); });

// ---- The busy dialog.

// The window's thread takes the job's result in right after the dialog goes; what the dialog
// covered is drawn before that, not left black until the thread is free.
TEST_F(Knobs, TheCanvasUnderAClosingBusyDialogIsDrawnBeforeTheResultComesIn) {
    holdJobs();
    w->_ImageInvert_Action();
    ASSERT_TRUE(testsupport::settleUntil([this] { return busyDialog() != nullptr; }));
    ASSERT_TRUE(busyDialog()->frameGeometry().intersects(
        QRect(w->MainCanvas()->mapToGlobal(QPoint(0, 0)), w->MainCanvas()->size())));
    const PicturePtr shown = w->theCurrentImage;
    const QPointer<QDialog> busy = busyDialog();
    int drawnUnderIt = 0;
    struct Watch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } watch;
    watch.onPaint = [&] {
        if ((!busy || !busy->isVisible()) && w->theCurrentImage == shown)
            ++drawnUnderIt;
    };
    w->MainCanvas()->installEventFilter(&watch);
    releaseJobs();
    w->MainCanvas()->removeEventFilter(&watch);
    EXPECT_NE(w->theCurrentImage, shown);
    EXPECT_GE(drawnUnderIt, 1);
}

// Input the busy dialog has no use for is refused with a beep, as the window's own refusals are;
// Escape still cancels.
TEST_F(Knobs, TheBusyDialogBeepsAtKeysItRefusesAndEscapeCancels) {
    holdJobs();
    const PicturePtr shown = w->theCurrentImage;
    w->_ImageInvert_Action();
    ASSERT_TRUE(testsupport::settleUntil([this] { return busyDialog() != nullptr; }));
    QWindow* dialog = busyDialog()->windowHandle();
    QTest::keyClick(dialog, Qt::Key_A);
    EXPECT_EQ(recorder->beeps, 1) << "a letter";
    QTest::keyClick(dialog, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(recorder->beeps, 2) << "a command's shortcut";
    QTest::keyClick(dialog, Qt::Key_Shift);
    EXPECT_EQ(recorder->beeps, 2) << "a modifier on its own";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(testsupport::settleUntil([this] { return !w->pictureBusy(); }));
    EXPECT_EQ(recorder->beeps, 2);
    releaseJobs();
    EXPECT_EQ(w->theCurrentImage, shown) << "cancelled";
}

// ---- Undo of a turn or zoom puts the picture back where it lay, the selections with it, as
// the hand tool's undo does.

struct PlaceCase {
    const char* rule;
    std::function<void(MainWindow&)> before; // made in full first
    std::function<void(Knobs&, MainWindow&)> command;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.rule;
}

void typeAndSet(QWidget* panel, const QString& text) {
    panel->findChild<QLineEdit*>()->setText(text);
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Set"))
            b->click();
}

class UndoPlace : public Knobs, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(UndoPlace, PutsThePictureAndTheSelectionsBackWhereTheyWere) {
    if (GetParam().before) {
        GetParam().before(*w);
        settle();
    }
    // Somewhere a centring would move it from, as a pan leaves it.
    w->imageOffsetX = w->imageOffsetLastX = 37;
    w->imageOffsetY = w->imageOffsetLastY = 21;
    auto letter = addRect(60, 50, 30, 40);
    const QPoint place(37, 21);
    const QImage canvas = w->MainCanvas()->grab().toImage();
    GetParam().command(*this, *w);
    settle();
    ASSERT_TRUE(gm::gUndoMgr->undoAvailable);
    w->activateWindow(); // back from a panel
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventBoundMs));
    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), place);
    EXPECT_EQ(QPoint(w->imageOffsetLastX, w->imageOffsetLastY), place) << "the base of the next pan";
    EXPECT_EQ(letter->selRectX, 60);
    EXPECT_EQ(letter->selRectY, 50);
    EXPECT_EQ(w->MainCanvas()->grab().toImage(), canvas);
    EXPECT_EQ(recorder->beeps, 0);
}

void zoomTo50(MainWindow& m) {
    m._Scale50_Action();
}

const PlaceCase kPlaceCases[] = {
    {"Scale 50 %", {}, [](Knobs&, MainWindow& m) { m._Scale50_Action(); }},
    {"Scale 100 % by its key", zoomTo50,
     [](Knobs& t, MainWindow&) { t.key(Qt::Key_1, Qt::ControlModifier); }},
    {"Scale 200 % by its key", {}, [](Knobs& t, MainWindow&) { t.key(Qt::Key_2, Qt::ControlModifier); }},
    {"Fit in Window", {}, [](Knobs& t, MainWindow&) { t.key(Qt::Key_Equal, Qt::ControlModifier); }},
    {"the Scale panel",
     {},
     [](Knobs&, MainWindow& m) {
         m._ScaleCustom_Action();
         typeAndSet(ScaleWindow::existing(), QStringLiteral("50"));
     }},
    {"a drag of the zoom knob",
     {},
     [](Knobs& t, MainWindow& m) {
         t.dragKnob(m.scaleSlider(), {-15, 0});
     }},
    {"a quarter turn right", {}, [](Knobs&, MainWindow& m) { m._RotateRight_Action(); }},
    {"a quarter turn left at 50 %", zoomTo50, [](Knobs&, MainWindow& m) { m._RotateLeft_Action(); }},
    {"a half turn", {}, [](Knobs&, MainWindow& m) { m._Rotate180_Action(); }},
    {"the Rotate panel",
     {},
     [](Knobs&, MainWindow& m) {
         m._RotateCustom_Action();
         typeAndSet(RotateWindow::existing(), QStringLiteral("7.5"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Commands, UndoPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return testName(info.param.rule); });

} // namespace
