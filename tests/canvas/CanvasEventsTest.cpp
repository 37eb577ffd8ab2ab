/*
 * Drives the main window's canvas with synthetic Qt events and direct handler calls, then checks
 * the window's fields, sliders, cursors and recorded alerts. The WindowEvents fixture resets the
 * window and the global preferences before each test, so every test starts from a 400 x 300 blank
 * picture with the selection tool. Parameterised suites run the wheel rules and the dropped file
 * types from tables. Several tests depend on event order: a press whose handler opens a modal
 * alert, a drag whose release goes elsewhere, or an Alt key held across a run or a drag.
 */
#include "app/FileTypes.h"
#include "app/GlobalModule.h"
#include "canvas/CarbonEvents.h"
#include "canvas/SelectionRectangle.h"
#include "canvas/SelectionSet.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "identify/MatchThread.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/MenuItem.h"
#include "platform/Slider.h"
#include "resources/Resources.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/Recorder.h"
#include "tests/support/Selections.h"
#include "tests/support/WorkerJobs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace gm = GlobalModule;

namespace {

// The main window as it opens, shown at its design size, with a 400 x 300 picture and the
// selection tool; Auto Select off and the wheel allowed.
class WindowEvents : public ::testing::Test {
  protected:
    // Runs once per suite. It points the platform layer at the built executable, then registers
    // the picture file types only if png is not registered yet, so a later suite in the same
    // process does not initialise them twice.
    static void SetUpTestSuite() {
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        if (!platform::isFileTypeRegistered(QStringLiteral("png")))
            FileTypes::_Initialize();
    }

    // The background matching work must end first, or it could change the window while the steps
    // below reset it.
    void SetUp() override {
        // A margins run a release started works on in the background: let it end first.
        ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
        // Each test needs the same starting state whatever the window held before, so every field
        // these tests change is set again here.
        w = MainWindow::instance();
        w->show();
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(100);
        // Each slider change is followed by finishWorkerJobs so the work it queued is done before
        // the next step. Scale 100 and rotation 180 are the values the Wheel cases count from.
        testsupport::finishWorkerJobs();
        w->RotateSlider()->setValue(180);
        testsupport::finishWorkerJobs();
        // Selections are cleared after the load and the current index is set to -1, so no
        // selection survives into the new picture.
        w->loadImage(platform::Picture::create(400, 300));
        w->selRects.clear();
        w->theCurrentRect = -1;
        w->isWorking = false;
        w->showGrid = w->snapGrid = false;
        w->drawMode = MainWindow::drawModeSelect;
        w->eraserSize = 15;
        // Wheel control is allowed and Auto Select is off. Clearing the undo history keeps one
        // test's steps from being undone in another.
        gm::gPREF_doMouseControl = true;
        gm::gPREF_doAutoGuess = false;
        gm::gUndoMgr->clearUndo();
    }

    QStringList menuCaptions() {
        QMenu menu;
        if (!w->MainCanvas_ConstructContextualMenu(&menu, 10, 10))
            return {QStringLiteral("<none>")};
        QStringList captions;
        for (QAction* a : menu.actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return captions;
    }

    // A fresh menu is built for each choice and its action is passed to
    // MainCanvas_ContextualMenuAction instead of being triggered. A caption missing from the menu
    // fails the test.
    void choose(const QString& caption) {
        QMenu menu;
        ASSERT_TRUE(w->MainCanvas_ConstructContextualMenu(&menu, 10, 10));
        for (QAction* a : menu.actions())
            if (a->text() == caption) {
                EXPECT_TRUE(w->MainCanvas_ContextualMenuAction(a));
                return;
            }
        ADD_FAILURE() << "no item " << caption.toStdString();
    }

    // angleDelta is in eighths of a degree, 120 to a standard notch. The pixel delta is empty and
    // the direction is not inverted, so only the angle reaches the canvas.
    void wheel(QPoint angleDelta) {
        const QPointF at(100, 100);
        QWheelEvent e(at, w->MainCanvas()->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->MainCanvas(), &e);
    }

    // Sends the drop a desktop would send for this data.
    bool drop(QMimeData* data) {
        // The enter event goes first. If the canvas refuses it, no drop is sent and false is
        // returned, as a desktop would not drop where entering was refused. Callers keep ownership
        // of the data.
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->MainCanvas(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->MainCanvas(), &dropped);
        return true;
    }

    // The caller owns the returned QMimeData; every test here holds it in a unique_ptr. Each path
    // becomes a local file URL.
    static QMimeData* filesData(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    // Set in SetUp. The recorder is rebuilt for each test, so its alert list and beep count start
    // empty.
    MainWindow* w = nullptr;
    testsupport::Recorder recorder;
};

// ---- contextual menu ----

TEST_F(WindowEvents, ContextualMenuLayouts) {
    // With a picture open the menu offers image and tool items. After closeImage it offers Open
    // instead, and while isWorking is set there is no menu at all.
    EXPECT_EQ(menuCaptions(),
              (QStringList{"About Glyphscout", "-", "Close Image", "-", "Center in Window", "Fit in Window",
                           "Grid", "Snap to Grid", "-", "Hand Tool", "Selection Tool", "-", "Preferences"}));
    w->closeImage();
    EXPECT_EQ(menuCaptions(), (QStringList{"About Glyphscout", "-", "Open Image File...", "-", "Grid",
                                           "Snap to Grid", "-", "Preferences"}));
    w->isWorking = true;
    EXPECT_EQ(menuCaptions(), QStringList{"<none>"}) << "no menu while an identification runs";
}

TEST_F(WindowEvents, ContextualMenuViewSwitchesAndTools) {
    choose(QStringLiteral("Grid"));
    EXPECT_TRUE(w->showGrid);
    EXPECT_TRUE(w->ViewShowGrid()->checked());
    choose(QStringLiteral("Grid"));
    EXPECT_FALSE(w->showGrid);
    EXPECT_FALSE(w->ViewShowGrid()->checked());
    // Recorded before Snap to Grid, to show that switching snapping on does not move the picture.
    const int offset = w->imageOffsetX;
    choose(QStringLiteral("Snap to Grid"));
    EXPECT_TRUE(w->snapGrid);
    EXPECT_TRUE(w->ViewSnapToGrid()->checked());
    EXPECT_EQ(w->imageOffsetX, offset) << "snapping alone moves nothing";
    choose(QStringLiteral("Hand Tool"));
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    choose(QStringLiteral("Selection Tool"));
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    // Both the current and the last offset are pushed far off, so Center in Window has to bring
    // the picture back.
    w->imageOffsetX = w->imageOffsetLastX = 5000;
    choose(QStringLiteral("Center in Window"));
    EXPECT_LT(w->imageOffsetX, 5000);
    choose(QStringLiteral("Close Image"));
    EXPECT_FALSE(w->theCurrentImage);
}

// ---- wheel ----

struct WheelCase {
    // The test name. allowed becomes gPREF_doMouseControl, busy becomes isWorking, turns are the
    // angle deltas sent in order, and scale and rotate are the slider values expected afterwards.
    const char* rule;
    bool allowed;
    bool busy;
    std::vector<QPoint> turns;
    int scale, rotate;
};

class Wheel : public WindowEvents, public ::testing::WithParamInterface<WheelCase> {};

// For example {-240, 0} is two notches sideways and takes rotation from 180 to 178, one degree a
// notch. {120, 120} counts only the vertical part.
TEST_P(Wheel, MovesOneSliderByWholeSteps) {
    const WheelCase& c = GetParam();
    gm::gPREF_doMouseControl = c.allowed;
    w->isWorking = c.busy;
    for (QPoint turn : c.turns)
        wheel(turn);
    EXPECT_EQ(w->scaleSlider()->value(), c.scale);
    EXPECT_EQ(w->RotateSlider()->value(), c.rotate);
}

// Smooth deltas of 60, 30 and 30 add up to 120, one whole step. A single 100 stays below a notch,
// so nothing moves.
const WheelCase kWheels[] = {
    {"a notch up zooms one percent", true, false, {{0, 120}}, 101, 180},
    {"sideways turns one degree", true, false, {{-240, 0}}, 100, 178},
    {"vertical wins over sideways", true, false, {{120, 120}}, 101, 180},
    {"smooth halves add up to a step", true, false, {{0, 60}, {0, 30}, {0, 30}}, 101, 180},
    {"less than a notch changes nothing", true, false, {{0, 100}}, 100, 180},
    {"preference off", false, false, {{0, 120}}, 100, 180},
    {"while busy", true, true, {{0, 120}}, 100, 180},
};
// Each instance is named after its rule text through picturetest::testName.
INSTANTIATE_TEST_SUITE_P(Turns, Wheel, ::testing::ValuesIn(kWheels),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- eraser size keys ----

TEST_F(WindowEvents, EraserSizeKeysStayWithinOneToFifty) {
    // With the eraser, '.' grows the size by one and ',' shrinks it by one, within 1 to 50. Each
    // key pressed at a bound beeps once, so the two tries at 50 and 1 give two beeps.
    w->drawMode = MainWindow::drawModeEraser;
    QTest::keyClick(w->MainCanvas(), '.');
    EXPECT_EQ(w->eraserSize, 16);
    QTest::keyClick(w->MainCanvas(), ',');
    EXPECT_EQ(w->eraserSize, 15);
    w->eraserSize = 50;
    QTest::keyClick(w->MainCanvas(), '.');
    EXPECT_EQ(w->eraserSize, 50);
    w->eraserSize = 1;
    QTest::keyClick(w->MainCanvas(), ',');
    EXPECT_EQ(w->eraserSize, 1);
    EXPECT_EQ(recorder.beeps, 2);
    w->isWorking = true;
    QTest::keyClick(w->MainCanvas(), '.');
    EXPECT_EQ(w->eraserSize, 2) << "the keys work during an identification too";
    w->isWorking = false;
    w->drawMode = MainWindow::drawModeSelect;
    QTest::keyClick(w->MainCanvas(), '.');
    EXPECT_EQ(w->eraserSize, 2) << "other tools ignore them";
}

// ---- double-click ----

TEST_F(WindowEvents, DoubleClickOnlyOnASelectedSelectionAndNeverDuringARun) {
    // a is not selected. b is selected and flagged with a colour problem. c is selected. The
    // clicks at 30,30 (inside a) and 300,200 (free canvas) must change nothing.
    auto a = testsupport::makeSelection(10, 10, 40, 40, {}, false);
    auto b = testsupport::makeSelection(100, 10, 40, 40, {}, true);
    b->colorProblem = true;
    auto c = testsupport::makeSelection(200, 10, 40, 40, {}, true);
    w->selRects = {a, b, c};
    w->theCurrentRect = 2;
    w->MainCanvas_DoubleClick(30, 30);
    w->MainCanvas_DoubleClick(300, 200);
    EXPECT_TRUE(recorder.alerts.empty());
    EXPECT_EQ(w->theCurrentRect, 2) << "an unselected selection or free canvas: nothing";
    // A double-click on b shows the Color Problem alert but leaves c, index 2, as the current
    // selection.
    w->MainCanvas_DoubleClick(120, 30);
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].message, QStringLiteral("Color Problem"));
    EXPECT_EQ(w->theCurrentRect, 2);
    w->theCurrentRect = 0;
    // While an identification runs, a double-click on c leaves the current index at 0.
    w->isWorking = true;
    w->MainCanvas_DoubleClick(220, 30);
    EXPECT_EQ(w->theCurrentRect, 0) << "an identification is reading the selections";
    w->isWorking = false;
    // A real double-click: its clicks select, the double-click then makes it current.
    QTest::mouseDClick(w->MainCanvas(), Qt::LeftButton, {}, QPoint(220, 30));
    // The extra release is sent after mouseDClick as a desktop would, so the canvas does not see
    // the button still held.
    QTest::mouseRelease(w->MainCanvas(), Qt::LeftButton, {}, QPoint(220, 30)); // as a desktop sends it
    EXPECT_EQ(w->theCurrentRect, 2);
    EXPECT_TRUE(c->selected);
}

// ---- drops ----

class DropType : public WindowEvents, public ::testing::WithParamInterface<const char*> {};

TEST_P(DropType, ADroppedPictureFileOpensAsFileOpenWould) {
    const QString path = picturetest::fixture(QString::fromLatin1(GetParam()));
    // Recorded so the test can wait for a different picture. A PDF opens the page chooser, and the
    // timer clicks that chooser's PushButton1 once it appears.
    const platform::PicturePtr before = w->theCurrentImage;
    std::unique_ptr<QTimer> chooser;
    if (path.endsWith(QLatin1String(".pdf")))
        chooser = picturetest::whenChooserOpens([](ChoosePDFpageWindow* c) { c->PushButton1()->click(); });
    std::unique_ptr<QMimeData> data(filesData({path}));
    ASSERT_TRUE(drop(data.get()));
    // settleUntil waits for the load to finish. The title must then name the dropped file, with no
    // alert raised.
    EXPECT_TRUE(testsupport::settleUntil([&] { return w->theCurrentImage != before; }));
    EXPECT_TRUE(w->windowTitle().contains(QFileInfo(path).fileName()));
    EXPECT_TRUE(recorder.alerts.empty());
}

// One instance for each of the seven fixture formats, PDF among them.
INSTANTIATE_TEST_SUITE_P(SevenTypes, DropType,
                         ::testing::Values("photo.jpg", "rgb.png", "picture.gif", "picture.pict",
                                           "picture.tif", "pages.pdf", "picture.psd"),
                         [](const auto& info) { return picturetest::testName(info.param); });

// Both files are accepted in one drop, but only rgb.png, the first URL, is opened.
TEST_F(WindowEvents, OnlyTheFirstOfSeveralDroppedFilesOpens) {
    std::unique_ptr<QMimeData> data(
        filesData({picturetest::fixture("rgb.png"), picturetest::fixture("photo.jpg")}));
    ASSERT_TRUE(drop(data.get()));
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("rgb.png")));
}

// The .txt file is refused at the enter event. fake.png is accepted at enter by its type but fails
// to open, which raises exactly one alert.
TEST_F(WindowEvents, DropsThatAreRefusedOrFail) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);
    std::unique_ptr<QMimeData> other(filesData({text}));
    EXPECT_FALSE(drop(other.get())) << "a file of another type is not taken";

    const QString fake = dir.filePath("fake.png");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    std::unique_ptr<QMimeData> broken(filesData({fake}));
    ASSERT_TRUE(drop(broken.get()));
    testsupport::finishWorkerJobs();
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].message, QStringLiteral("Image File Could Not Be Opened"));

    const platform::PicturePtr before = w->theCurrentImage;
    // While isWorking is set, the drop's result is not checked. Only the unchanged picture pointer
    // matters.
    w->isWorking = true;
    std::unique_ptr<QMimeData> during(filesData({picturetest::fixture("rgb.png")}));
    drop(during.get());
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage, before) << "nothing is opened while an identification runs";
}

TEST_F(WindowEvents, DroppedPictureDataOpensAsThePicture) {
    // Raw image data with no file behind it is opened as the picture itself. The centre pixel
    // 60,40 shows that the colour came through.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    std::unique_ptr<QMimeData> data(new QMimeData);
    data->setImageData(image);
    ASSERT_TRUE(drop(data.get()));
    testsupport::finishWorkerJobs();
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theOriginalImage->width(), 120);
    EXPECT_EQ(w->theOriginalImage->pixel(60, 40), QColor(10, 200, 30));
}

// ---- colour pick ----

TEST_F(WindowEvents, TheEndOfAColourPickShowsTheColourProblemAtOnce) {
    // The selection's paper is the picture's pixel at 20,20, and its ink differs in red. Pressing
    // at that same pixel in colour-pick mode therefore makes the ink equal to the paper.
    gm::gPREF_showChips = true;
    const QPoint at(w->imageOffsetX + 20, w->imageOffsetY + 20);
    auto r = testsupport::makeSelection(w->imageOffsetX + 10, w->imageOffsetY + 10, 120, 60, "Hab", true);
    r->backgroundColor = w->theCurrentImage->pixel(20, 20);
    r->foregroundColor = QColor(255 - r->backgroundColor.red(), 0, 0);
    w->selRects.push_back(r);
    w->theCurrentRect = 0;
    w->foregroundBevelButton()->setEnabled(true);
    w->foregroundBevelButton()->click();
    ASSERT_EQ(w->drawMode, MainWindow::drawModeColorPick);
    QTest::mousePress(w->MainCanvas(), Qt::LeftButton, {}, at);
    ASSERT_EQ(r->foregroundColor, r->backgroundColor) << "ink picked from the paper";
    // The canvas shows the pick before the button comes up, with the marks kept off.
    QApplication::processEvents();
    // Two rounds of event processing let the canvas repaint the pick while the button is still
    // down. colorProblem must stay false until the release.
    QApplication::processEvents();
    ASSERT_FALSE(r->colorProblem);
    // The release ends colour picking, and only then is the colour problem of equal ink and paper
    // flagged.
    QTest::mouseRelease(w->MainCanvas(), Qt::LeftButton, {}, at);
    EXPECT_NE(w->drawMode, MainWindow::drawModeColorPick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->colorProblem; }, testsupport::kEventBoundMs))
        << "the veil and the spot show";
}

// ---- results splitter ----

TEST_F(WindowEvents, SplitterBandHoverAndPress) {
    // The band covers the 14 rows above the list's top, from top-1 to top-14. At top-15 the cursor
    // is an arrow and a press there is not taken. dragOffset is the distance from the press down
    // to the list's top: 0 at top and 14 at top-14.
    const int top = w->Listbox1()->y();
    for (int above = 1; above <= 14; ++above) {
        w->Event_MouseMove(300, top - above);
        EXPECT_EQ(w->ToolCanvas()->cursor().shape(), Qt::SplitVCursor) << above;
    }
    w->Event_MouseMove(300, top - 15);
    EXPECT_EQ(w->ToolCanvas()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(w->Event_MouseDown(300, top - 15));
    EXPECT_TRUE(w->Event_MouseDown(300, top));
    EXPECT_EQ(w->dragOffset, 0);
    EXPECT_TRUE(w->Event_MouseDown(300, top - 14));
    EXPECT_EQ(w->dragOffset, 14);
}

// Only the tool canvas shows the split cursor; the controls over it keep arrows. Moving 40 rows
// above the top unsets the cursor attribute altogether, not just the shape.
TEST_F(WindowEvents, SplitterCursorStaysOffTheControls) {
    const int top = w->Listbox1()->y();
    w->Event_MouseMove(300, top - 5);
    ASSERT_EQ(w->ToolCanvas()->cursor().shape(), Qt::SplitVCursor);
    for (QWidget* c :
         {static_cast<QWidget*>(w->Listbox1()), static_cast<QWidget*>(w->autoSelectBtn()),
          static_cast<QWidget*>(w->foregroundBevelButton()),
          static_cast<QWidget*>(w->backgroundBevelButton()), static_cast<QWidget*>(w->IdentifyButton()),
          static_cast<QWidget*>(w->scaleSlider()), static_cast<QWidget*>(w->ProgressText())})
        EXPECT_EQ(c->cursor().shape(), Qt::ArrowCursor) << c->objectName().toStdString();
    EXPECT_EQ(w->Listbox1()->viewport()->cursor().shape(), Qt::ArrowCursor);
    w->Event_MouseMove(300, top - 40);
    EXPECT_FALSE(w->ToolCanvas()->testAttribute(Qt::WA_SetCursor)) << "the band's cursor is taken back";
    EXPECT_FALSE(w->centralWidget()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(WindowEvents, SplitterDragMovesEveryControlWithTheEdge) {
    const int top = w->Listbox1()->y();
    const int window = w->centralWidget()->height();
    const int autoSelectAbove =
        w->ToolCanvas()->y() - w->autoSelectBtn()->mapTo(w->centralWidget(), QPoint()).y();
    // The press point is converted into ToolCanvas coordinates by subtracting its y. Pressing 5
    // rows above the top gives drag offset 5, so a drag to top-65 puts the new top at top-60.
    QTest::mousePress(w->ToolCanvas(), Qt::LeftButton, {}, QPoint(300, top - 5 - w->ToolCanvas()->y()));
    // The drag goes on over the window wherever the pointer is.
    w->Event_MouseDrag(300, top - 65);
    const int newTop = top - 60;
    EXPECT_EQ(w->Listbox1()->y(), newTop);
    // The list's bottom stays 20 pixels above the window's bottom. The canvas and the controls
    // above the list keep fixed distances from the new top, such as canvas height newTop-104 and
    // tools at newTop-48.
    EXPECT_EQ(w->Listbox1()->y() + w->Listbox1()->height(), window - 20);
    EXPECT_EQ(w->MainCanvas()->height(), newTop - 104);
    EXPECT_EQ(w->ToolCanvas()->y(), w->MainCanvas()->height() + 27);
    for (QWidget* c :
         {static_cast<QWidget*>(w->HandToolCanvas()), static_cast<QWidget*>(w->SelectToolCanvas()),
          static_cast<QWidget*>(w->EraserToolCanvas()), static_cast<QWidget*>(w->IdentifyButton())})
        EXPECT_EQ(c->y(), newTop - 48) << c->objectName().toStdString();
    EXPECT_EQ(w->ProgressText()->mapTo(w->centralWidget(), QPoint()).y(), newTop - 48);
    EXPECT_EQ(w->StaticText1()->y(), newTop - 101);
    EXPECT_EQ(w->scaleSlider()->y(), newTop - 96);
    EXPECT_EQ(w->foregroundBevelButton()->y(), newTop - 102);
    EXPECT_EQ(w->ToolCanvas()->y() - w->autoSelectBtn()->mapTo(w->centralWidget(), QPoint()).y(),
              autoSelectAbove)
        << "the Auto Select box moves with the strip";
    QTest::mouseRelease(w->ToolCanvas(), Qt::LeftButton, {}, QPoint(300, 10));
}

TEST_F(WindowEvents, SplitterStopsBeforeTheCanvasOrTheListGetsTooSmall) {
    const int canvasTop = w->MainCanvas()->y();
    // Pressed exactly at the list's top, so drag offset 0 and each drag y becomes the new top
    // directly.
    ASSERT_TRUE(w->Event_MouseDown(300, w->Listbox1()->y()));
    w->Event_MouseDrag(300, canvasTop + 160);
    EXPECT_EQ(w->Listbox1()->y(), canvasTop + 160);
    w->Event_MouseDrag(300, canvasTop + 150);
    // canvasTop+160 is accepted, but canvasTop+150 would leave the canvas too short, so the top
    // stays. Likewise bottom-50 would leave the list too short.
    EXPECT_EQ(w->Listbox1()->y(), canvasTop + 160) << "the canvas keeps more than 150 pixels";
    const int bottom = w->Listbox1()->y() + w->Listbox1()->height();
    w->Event_MouseDrag(300, bottom - 50);
    EXPECT_EQ(w->Listbox1()->y(), canvasTop + 160) << "the list keeps more than 50 pixels";
    w->Event_MouseDrag(300, 374);
    EXPECT_EQ(w->Listbox1()->y(), 374);
}

// ---- Alt key tool toggle ----

class AltToggle : public WindowEvents {
  protected:
    // Sends the key straight to the canvas, with the modifiers the platform would report alongside
    // it.
    void key(QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers m) {
        QKeyEvent e(type, k, m);
        QApplication::sendEvent(w->MainCanvas(), &e);
    }
    void pointerInside() { QCursor::setPos(w->mapToGlobal(QPoint(100, 100))); }
    // 5 pixels left of the window's origin, where Alt presses are ignored.
    void pointerOutside() { QCursor::setPos(w->mapToGlobal(QPoint(-5, 100))); }
};

// Each Alt press and each release switches between the hand and select tools. Starting from the
// eraser, the press gives select and the release gives hand, even when the release still reports
// AltModifier.
TEST_F(AltToggle, AltHeldGivesTheHandToolAndReleasingGivesTheSelectToolBack) {
    pointerInside();
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    EXPECT_EQ(w->MainCanvas()->cursor().shape(), Qt::OpenHandCursor);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    w->drawMode = MainWindow::drawModeEraser;
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier); // some systems report the key itself
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "from the eraser: select, then hand";
}

// Alt pressed with Shift held does not switch. Letting go of Shift then leaves Alt alone, which
// counts as one switch to hand, and the Alt release goes back to select.
TEST_F(AltToggle, OnlyAltAloneAndOnlyOverTheWindow) {
    pointerInside();
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect) << "Alt with Shift held";
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "Shift let go leaves Alt alone";
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);

    // A press outside the window is ignored. The release inside then switches once, and while
    // isWorking is set neither a press nor a release switches.
    pointerOutside();
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    pointerInside();
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "released inside: one toggle, at the release";

    w->isWorking = true;
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "nothing while an identification runs";
}

TEST_F(AltToggle, AltHeldAcrossARunTogglesNothingWhenItIsLetGo) {
    pointerInside();
    w->isWorking = true;
    // setInterface(false) then setInterface(true) replaces the key listener, so the Alt release
    // seen after the run has no matching press and switches nothing.
    w->setInterface(false);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    w->isWorking = false;
    w->setInterface(true); // a fresh listener: it has seen no Alt go down
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand) << "the new listener toggles";
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
}

TEST_F(AltToggle, AltDuringADragKeepsTheToolAndThePicture) {
    pointerInside();
    // Alt pressed and released during a selection drag leaves the tool and the picture offset
    // unchanged. The band runs from 50 to 120, a width of 70.
    const QPoint offset(w->imageOffsetX, w->imageOffsetY);
    QTest::mousePress(w->MainCanvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(w->MainCanvas(), QPoint(90, 80));
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect) << "the band goes on";
    QTest::mouseMove(w->MainCanvas(), QPoint(120, 100));
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QTest::mouseRelease(w->MainCanvas(), Qt::LeftButton, {}, QPoint(120, 100));
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), offset) << "the picture did not jump";
    ASSERT_EQ(w->selRects.size(), 1u);
    EXPECT_EQ(w->selRects[0]->selRectWidth, 70);

    // Alt pressed in a drag and let go after it switches nothing either; the next Alt does.
    QTest::mousePress(w->MainCanvas(), Qt::LeftButton, {}, QPoint(300, 200));
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QTest::mouseRelease(w->MainCanvas(), Qt::LeftButton, {}, QPoint(300, 200));
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
}

// A press whose handler shows a modal alert loses its release to the alert: the user lets go
// of the button while the alert is up. The canvas must not go on believing the button held.
TEST_F(AltToggle, AfterTheColourProblemAlertTheContextualMenuAndAltWork) {
    pointerInside();
    gm::gPREF_showChips = true;
    // The selection is flagged with a colour problem, and its warning icon's centre, at scale 1.0
    // with the question icon's size, must lie on the canvas.
    auto r = testsupport::makeSelection(100, 100, 160, 60, QStringLiteral("Hamburg"), true);
    r->foregroundColor = r->backgroundColor = QColor(128, 128, 128);
    r->colorProblem = true;
    w->selRects.push_back(r);
    w->theCurrentRect = 0;
    const QPoint spot =
        SelectionSet::warningIconRect(*r, 1.0, Resources::question_icon()->image().size()).center();
    ASSERT_TRUE(w->MainCanvas()->rect().contains(spot));
    QWindow* window = w->windowHandle();
    ASSERT_TRUE(window);
    const QPoint inWindow = w->MainCanvas()->mapTo(w, spot);

    // The real alert, answered by a click on its OK button after the button that pressed the
    // spot was let go over the blocked main window.
    platform::setAlertResponder({});
    QString alertText;
    QTimer answer;
    // The timer polls every 5 ms and stops as soon as the box is visible, so it acts only once. It
    // releases the button over the blocked main window, as a user would, then clicks OK.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        alertText = box->text();
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    answer.start(5);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    answer.stop();
    ASSERT_TRUE(alertText.contains("Color Processing Problem")) << alertText.toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget()) << "OK answered the alert";
    // The release never reached the canvas, yet no gesture must be left held.
    EXPECT_FALSE(w->MainCanvas()->gestureHeld());

    // A right click opens the contextual menu.
    bool menuShown = false;
    QTimer closeMenu;
    // The timer closes the first popup it finds, so that the right click's menu cannot block the
    // test.
    QObject::connect(&closeMenu, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    closeMenu.start(5);
    const QPoint free = w->MainCanvas()->mapTo(w, QPoint(40, 40));
    QTest::mouseClick(window, Qt::RightButton, {}, free);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown; }, testsupport::kEventBoundMs))
        << "no contextual menu";
    closeMenu.stop();

    // And Alt toggles the tool.
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
}

// A release that never reaches the canvas (another window or a grab took it) ends the gesture
// at the next event that shows the button up.
TEST_F(AltToggle, AGestureWhoseReleaseWentElsewhereEndsWhenTheButtonIsSeenUp) {
    // A move event with no button down ends the gesture as a release would. The band becomes a
    // selection, theRect is cleared, and Alt switches tools again.
    pointerInside();
    QTest::mousePress(w->MainCanvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(w->MainCanvas(), QPoint(120, 100));
    ASSERT_TRUE(w->MainCanvas()->gestureHeld());
    QMouseEvent upMove(QEvent::MouseMove, QPointF(130, 110), w->MainCanvas()->mapToGlobal(QPointF(130, 110)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->MainCanvas(), &upMove);
    EXPECT_FALSE(w->MainCanvas()->gestureHeld());
    ASSERT_EQ(w->selRects.size(), 1u) << "the band became a selection, as at a release";
    EXPECT_FALSE(w->theRect);
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    // Releases QTest's own pressed state, which the synthetic move did not reach.
    QTest::mouseRelease(w->MainCanvas(), Qt::LeftButton, {}, QPoint(130, 110)); // QTest's own state
}

} // namespace
