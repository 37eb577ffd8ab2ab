// The PDF page chooser and the document preview opened from its thumbnail.
#include "app/GlobalModule.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "dialogs/PdfPreviewWindow.h"
#include "formats/PdfDocument.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/UpDownArrows.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/HostilePdf.h"
#include "tests/support/Patience.h"
#include "tests/support/Recorder.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

namespace gm = GlobalModule;
using platform::PicturePtr;

namespace {

// Five pages, each filled with its own colour.
const std::vector<QColor> kPageColours = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255),
                                          QColor(255, 200, 0), QColor(160, 0, 160)};

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

class Chooser : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    void SetUp() override {
        MainWindow::instance();
        ASSERT_TRUE(tmp.isValid());
        file = tmp.filePath("five.pdf");
        ASSERT_TRUE(QFile::copy(fivePages(), file));
        open(file);
    }

    // The document every test opens, written once; each test has a copy it may change.
    static QString fivePages() {
        static QTemporaryDir dir;
        static const QString path = [] {
            const QString made = dir.filePath("five.pdf");
            picturetest::makePdf(made, QSizeF(612, 792), kPageColours);
            return made;
        }();
        return path;
    }

    void TearDown() override {
        delete ChoosePDFpageWindow::existing();
        gm::theCurrentPDFdoc = nullptr;
    }

    // What the opener does before showing the dialog.
    void open(const QString& path) {
        delete ChoosePDFpageWindow::existing();
        gm::theCurrentPDFdoc = platform::PdfDocument::open(path);
        ASSERT_TRUE(gm::theCurrentPDFdoc);
        w = ChoosePDFpageWindow::instance();
        testsupport::finishWorkerJobs(); // the first page's thumbnail
        w->theFile = path;
    }

    // The colour at the middle of a picture of a page.
    static QColor centreOf(const PicturePtr& page) {
        return page->pixel(page->width() / 2, page->height() / 2);
    }
    // The preview's picture once it is no longer `before` (rendered on a worker).
    static PicturePtr pictureAfter(PdfPreviewWindow* preview, const PicturePtr& before) {
        testsupport::settleUntil([&] { return preview->shownPage() && preview->shownPage() != before; });
        return preview->shownPage();
    }

    QString field() const { return w->pageCounterField()->text(); }
    bool allSelected() const { return w->pageCounterField()->selectedText() == field(); }
    void setField(const QString& text) { w->pageCounterField()->setText(text); }
    // The colour the thumbnail shows inside the page, away from its black corner square.
    QColor thumbnailColour() const { return w->PDFpreview()->backdrop()->pixel(60, 100); }

    ChoosePDFpageWindow* w = nullptr;
    QTemporaryDir tmp;
    QString file;
    testsupport::Recorder recorder;
};

TEST_F(Chooser, OpensOnPageOneAtNormalResolution) {
    EXPECT_EQ(w->windowTitle(), "Choose PDF Page");
    EXPECT_EQ(w->size(), QSize(316, 268));
    EXPECT_EQ(field(), "1");
    EXPECT_TRUE(allSelected());
    EXPECT_EQ(w->selectedPage, 0);
    EXPECT_EQ(w->resolution, 1);
    EXPECT_TRUE(w->NormalBtn()->isChecked());
    EXPECT_FALSE(w->RadioButton1()->isChecked());
    EXPECT_EQ(w->InfoText()->text(), "Number of Pages:");
    EXPECT_EQ(w->PushButton1()->text(), "OK");
    EXPECT_EQ(w->PushButton2()->text(), "Cancel");
    EXPECT_TRUE(w->PushButton1()->isDefault());
    ASSERT_TRUE(w->PDFpreview()->backdrop());
    EXPECT_TRUE(near(thumbnailColour(), kPageColours[0]));
}

TEST_F(Chooser, APortraitPageFillsTheHeightFromTheLeftEdge) {
    // 612 x 792 points: 114 x 148 pixels, and a 7-pixel strip to the right.
    const PicturePtr thumb = w->PDFpreview()->backdrop();
    ASSERT_EQ(thumb->image().size(), QSize(121, 148));
    EXPECT_TRUE(near(thumb->pixel(112, 147), kPageColours[0]));
    EXPECT_EQ(thumb->pixel(115, 74), QColor(255, 255, 255)) << "the strip the page does not cover";
    EXPECT_EQ(thumb->pixel(1, 1), QColor(0, 0, 0)) << "the page's corner square, at the thumbnail's corner";
}

TEST_F(Chooser, ALandscapePageIsCutOffAtTheRight) {
    const QString wide = tmp.filePath("wide.pdf");
    picturetest::makePdf(wide, QSizeF(792, 612), {QColor(0, 0, 255)});
    open(wide);
    const PicturePtr thumb = w->PDFpreview()->backdrop();
    ASSERT_TRUE(thumb);
    for (int y : {10, 74, 147})
        EXPECT_TRUE(near(thumb->pixel(120, y), QColor(0, 0, 255))) << y;
}

struct ArrowCase {
    const char* rule;
    const char* before;
    bool up;
    const char* after;
    int shownPage; // 0: the thumbnail stays as it was
};

class Arrows : public Chooser, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(Arrows, StepAndWrapAndShowThePage) {
    const ArrowCase& c = GetParam();
    QCoro::waitFor(w->showPreview(2));
    const PicturePtr before = w->PDFpreview()->backdrop();
    setField(c.before);
    // A click on the real button, as the user gives it.
    QTest::mouseClick(c.up ? w->UpDownArrows1()->upButton() : w->UpDownArrows1()->downButton(),
                      Qt::LeftButton);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(field(), c.after) << c.rule;
    EXPECT_TRUE(allSelected()) << c.rule;
    if (c.shownPage > 0) {
        EXPECT_TRUE(near(thumbnailColour(), kPageColours[size_t(c.shownPage - 1)])) << c.rule;
    } else {
        EXPECT_EQ(w->PDFpreview()->backdrop(), before) << c.rule;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Arrows,
    ::testing::Values(ArrowCase{"up from the last page wraps to 1", "5", true, "1", 1},
                      ArrowCase{"up from beyond the last page gives 1", "9", true, "1", 1},
                      ArrowCase{"up steps", "2", true, "3", 3},
                      ArrowCase{"up from 0 gives 1", "0", true, "1", 1},
                      ArrowCase{"down from 1 wraps to the last page", "1", false, "5", 5},
                      ArrowCase{"down steps", "3", false, "2", 2},
                      ArrowCase{"down from an empty field gives -1", "", false, "-1", 0},
                      ArrowCase{"down keeps going below 1", "-1", false, "-2", 0},
                      ArrowCase{"up from -1 gives 0", "-1", true, "0", 0}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST_F(Chooser, AOnePageDocumentStaysOnPageOne) {
    const QString one = tmp.filePath("one.pdf");
    picturetest::makePdf(one, QSizeF(300, 300), {Qt::red});
    open(one);
    w->UpDownArrows1_Up();
    EXPECT_EQ(field(), "1");
    w->UpDownArrows1_Down();
    EXPECT_EQ(field(), "1");
}

TEST_F(Chooser, OnlyDigitsAndEditingKeysReachTheField) {
    setField("");
    const struct {
        Qt::Key key;
        const char* text;
        bool beeps;
    } keys[] = {{Qt::Key_A, "a", true},      {Qt::Key_Minus, "-", true}, {Qt::Key_Space, " ", true},
                {Qt::Key_Period, ".", true}, {Qt::Key_Tab, "", true},    {Qt::Key_Up, "", true},
                {Qt::Key_Down, "", true},    {Qt::Key_4, "4", false},    {Qt::Key_2, "2", false}};
    int beeps = 0;
    for (const auto& k : keys) {
        QTest::keyClick(w->pageCounterField(), k.key);
        beeps += k.beeps ? 1 : 0;
        EXPECT_EQ(recorder.beeps, beeps) << k.text;
    }
    EXPECT_EQ(field(), "42");
    QTest::keyClick(w->pageCounterField(), Qt::Key_Backspace);
    EXPECT_EQ(field(), "4");
    QTest::keyClick(w->pageCounterField(), Qt::Key_Shift);
    EXPECT_EQ(recorder.beeps, beeps) << "a modifier on its own is not a key";
}

TEST_F(Chooser, ReturnPreviewsATypedNumberAndASecondReturnPressesOK) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kEventBoundMs));
    w->pageCounterField()->setFocus();
    QTest::keyClick(w->pageCounterField(), Qt::Key_Backspace);
    QTest::keyClick(w->pageCounterField(), Qt::Key_4);
    QTest::keyClick(w->pageCounterField(), Qt::Key_Return);
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(near(thumbnailColour(), kPageColours[3])) << "page 4 shown";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(allSelected());
    EXPECT_EQ(w->selectedPage, 0);
    QTest::keyClick(w->pageCounterField(), Qt::Key_Enter);
    EXPECT_EQ(w->selectedPage, 4);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Chooser, EscapeCancels) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, testsupport::kEventBoundMs));
    setField("3");
    QTest::keyClick(w->pageCounterField(), Qt::Key_Escape);
    EXPECT_EQ(w->selectedPage, -1);
    EXPECT_FALSE(w->isVisible());
}

class RefusedPage : public Chooser, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedPage, IsReplacedByThePageCount) {
    w->show();
    setField(GetParam());
    QCoro::waitFor(w->showPreview(2));
    const PicturePtr thumb = w->PDFpreview()->backdrop();
    w->PushButton1()->click();
    ASSERT_EQ(recorder.alerts.size(), 1u);
    const platform::AlertSpec& alert = recorder.alerts.front();
    EXPECT_EQ(alert.message, "Page Unavailable");
    EXPECT_EQ(alert.explanation,
              "The page number does not exist or the number is not valid. The number has been replaced.");
    EXPECT_EQ(alert.icon, platform::AlertSpec::Stop);
    EXPECT_EQ(alert.actionCaption, "OK");
    EXPECT_FALSE(alert.cancelVisible);
    EXPECT_FALSE(alert.alternateVisible);
    EXPECT_EQ(field(), "5");
    EXPECT_TRUE(allSelected());
    EXPECT_EQ(w->PDFpreview()->backdrop(), thumb) << "the thumbnail is not redrawn";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->selectedPage, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedPage, ::testing::Values("0", "", "6", "-1", "99999999999"),
                         [](const auto& info) { return "field_" + picturetest::testName(info.param); });

TEST_F(Chooser, AfterARefusalFromAClickOnOKTheFieldHasTheFocusWithItsTextSelected) {
    w->show();
    setField("9");
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(w->focusWidget(), w->pageCounterField());
    EXPECT_TRUE(allSelected());
    // So a typed digit replaces the page count.
    QTest::keyClick(w->focusWidget(), Qt::Key_2);
    EXPECT_EQ(field(), "2");
}

TEST_F(Chooser, OKTakesAPageOfTheDocument) {
    w->show();
    setField("3");
    w->PushButton1()->click();
    EXPECT_TRUE(recorder.alerts.empty());
    EXPECT_EQ(w->selectedPage, 3);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Chooser, CancelGivesMinusOneWhateverTheField) {
    for (const char* text : {"3", "", "abc", "0"}) {
        w->show();
        setField(text);
        w->PushButton2()->click();
        EXPECT_EQ(w->selectedPage, -1) << text;
        EXPECT_FALSE(w->isVisible());
    }
    w->show();
    w->close(); // the close box
    EXPECT_EQ(w->selectedPage, -1);
}

TEST_F(Chooser, TheResolutionFollowsTheRadioButtons) {
    w->RadioButton1()->click();
    EXPECT_EQ(w->resolution, 3);
    w->NormalBtn()->click();
    EXPECT_EQ(w->resolution, 1);
    w->RadioButton1()->click();
    w->show();
    w->PushButton1()->click();
    EXPECT_EQ(w->resolution, 3);
    EXPECT_TRUE(near(thumbnailColour(), kPageColours[0])) << "the thumbnail does not depend on it";
}

TEST_F(Chooser, ModalShowingEndsWithTheChoice) {
    const auto answer = picturetest::whenChooserOpens([](ChoosePDFpageWindow* chooser) {
        chooser->pageCounterField()->setText("2");
        chooser->PushButton1()->click();
    });
    w->ShowModal();
    ASSERT_TRUE(ChoosePDFpageWindow::existing()) << "still there for the opener to read";
    EXPECT_EQ(w->selectedPage, 2);
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose)) << "closing it afterwards deletes it";
}

// ---- The preview opened from the thumbnail.

TEST_F(Chooser, AClickOnTheThumbnailOpensAPreviewOfTheDocument) {
    w->show();
    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::settleUntil([&] { return w->QLpanel && w->QLpanel->shownPage(); }));
    QPointer<PdfPreviewWindow> first = w->QLpanel;
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Event_numberOfPreviewItems(), 1);
    EXPECT_EQ(first->Event_previewItemAtIndex(0), file);
    EXPECT_EQ(first->pic, w->PDFpreview()->backdrop());
    EXPECT_EQ(first->pageCount(), 5);
    const PicturePtr pageOne = first->shownPage();
    EXPECT_TRUE(near(centreOf(pageOne), kPageColours[0]));
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(first->currentPage(), 1);
    EXPECT_TRUE(near(centreOf(pictureAfter(first, pageOne)), kPageColours[1]));
    QTest::keyClick(first, Qt::Key_End);
    EXPECT_EQ(first->currentPage(), 4);
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(first->currentPage(), 4) << "no page after the last";
    EXPECT_TRUE(recorder.opened.empty());

    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    EXPECT_TRUE(testsupport::settleUntil([&] { return !first; }))
        << "the second click replaces the first preview";
    ASSERT_TRUE(w->QLpanel);
    EXPECT_EQ(w->QLpanel->Event_numberOfPreviewItems(), 1);

    QPointer<PdfPreviewWindow> second = w->QLpanel;
    delete w;
    EXPECT_FALSE(second) << "the preview goes with the chooser";
}

TEST_F(Chooser, ThePreviewOpensFromWhereTheThumbnailIsNow) {
    w->move(300, 200);
    w->show();
    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::settleUntil([&] { return w->QLpanel; }));
    const QRect before = w->QLpanel->Event_sourceFrameOnScreenForPreviewItem(file);
    EXPECT_EQ(before.size(), QSize(121, 148));
    w->move(w->pos() + QPoint(10, 10));
    const QRect after = w->QLpanel->Event_sourceFrameOnScreenForPreviewItem(file);
    EXPECT_EQ(after.topLeft(), before.topLeft() + QPoint(10, 10));
}

// Opened beside the thumbnail of a chooser in a corner of the screen, the preview is kept
// whole on the screen, title bar and frame included.
TEST_F(Chooser, ThePreviewOpensWithItsWholeFrameOnTheScreen) {
    const QRect room = w->screen()->availableGeometry();
    w->show();
    ASSERT_TRUE(testsupport::settleUntil([&] { return w->frameGeometry() != w->geometry(); }))
        << "the platform frames its windows";
    for (const QPoint corner : {room.bottomRight(), room.topRight() + QPoint(0, 40), room.bottomLeft()}) {
        QRect chooser = w->frameGeometry();
        chooser.moveBottomRight(corner);
        w->move(chooser.topLeft());
        delete w->QLpanel.data();
        QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::settleUntil([&] { return w->QLpanel && w->QLpanel->isVisible(); }));
        const QRect frame = w->QLpanel->frameGeometry();
        EXPECT_TRUE(room.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GT(frame.height(), w->QLpanel->height());
    }
}

// The preview opens beside the chooser, never over it (the chooser's close box among what it
// would hide): at its right where there is room, else at its left.
TEST_F(Chooser, ThePreviewOpensBesideTheChooserNeverOverIt) {
    const QRect room = w->screen()->availableGeometry();
    w->show();
    ASSERT_TRUE(testsupport::settleUntil([&] { return w->frameGeometry() != w->geometry(); }));
    const struct {
        const char* rule;
        QPoint chooserAt;
        bool previewRight;
    } places[] = {
        {"at the screen's left edge", room.topLeft() + QPoint(0, 30), true},
        {"at the screen's right edge", QPoint(room.right() + 1 - w->frameGeometry().width(), room.top() + 60),
         false},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.rule);
        w->move(place.chooserAt);
        delete w->QLpanel.data();
        QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::settleUntil([&] { return w->QLpanel && w->QLpanel->isVisible(); }));
        QCoreApplication::processEvents();
        const QRect chooser = w->frameGeometry(), frame = w->QLpanel->frameGeometry();
        EXPECT_FALSE(frame.intersects(chooser))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.left() > chooser.right(), place.previewRight);
        EXPECT_TRUE(room.contains(frame));
    }
}

TEST_F(Chooser, ADocumentThePreviewCannotReadGoesToTheDesktop) {
    // The file changed on disk after the document was opened.
    QFile::remove(file);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a PDF any more");
    text.close();
    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::settleUntil([&] { return !recorder.opened.empty(); }));
    EXPECT_FALSE(w->QLpanel);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened.front(), QUrl::fromLocalFile(file));
}

// ---- The preview's pages are rendered on a worker, never on the window thread.

class PreviewRendering : public Chooser {
  protected:
    void SetUp() override {
        Chooser::SetUp();
        w->show();
    }
    void TearDown() override {
        releaseRenders();
        platform::setWorkerGateForTesting({});
        testsupport::finishWorkerJobs();
        Chooser::TearDown();
    }

    // Lets the document's open through and holds every render until releaseRenders().
    void holdRenders() {
        platform::setWorkerGateForTesting([this] {
            if (jobs++ == 0)
                return;
            ++held;
            testsupport::sleepUntil([&] { return released.load(); });
        });
    }
    void releaseRenders() { released = true; }
    int renders() const { return jobs - 1; }

    // Clicks the thumbnail and waits until the preview's first page is held on a worker.
    PdfPreviewWindow* openPreviewWithItsPageHeld() {
        holdRenders();
        QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
        EXPECT_TRUE(testsupport::settleUntil([&] { return w->QLpanel && held == 1; }))
            << "the page is rendered by a worker";
        return w->QLpanel;
    }

    static bool busyDialogShown() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "workerBusyDialog" && top->isVisible())
                return true;
        return false;
    }
    static void settleFor(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::atomic<int> jobs = 0;
    std::atomic<int> held = 0;
    std::atomic<bool> released = false;
};

TEST_F(PreviewRendering, TheWindowGoesOnWhileThePageRendersThenThePictureArrives) {
    PdfPreviewWindow* preview = openPreviewWithItsPageHeld();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible()) << "the window is up before its page is drawn";
    EXPECT_FALSE(preview->shownPage());
    // The window thread still turns: the chooser takes a key meanwhile.
    QTest::keyClick(w->pageCounterField(), Qt::Key_3);
    EXPECT_EQ(field(), "3");
    releaseRenders();
    EXPECT_TRUE(near(centreOf(pictureAfter(preview, nullptr)), kPageColours[0]));
    EXPECT_EQ(renders(), 1);
}

// What the user does while the first page is still rendering, and what the window then shows.
enum class Act { Next, Previous, Grow };
struct LatestCase {
    const char* rule;
    std::vector<Act> acts;
    int page;    // the page the first picture shows
    int renders; // no more than the one running and the latest wanted
};

class LatestRequest : public PreviewRendering, public ::testing::WithParamInterface<LatestCase> {};

TEST_P(LatestRequest, OnlyTheLatestPictureIsShown) {
    const LatestCase& c = GetParam();
    PdfPreviewWindow* preview = openPreviewWithItsPageHeld();
    ASSERT_TRUE(preview);
    const QSize before = preview->size();
    for (Act act : c.acts) {
        if (act == Act::Grow)
            preview->resize(preview->size() + QSize(200, 200));
        else
            QTest::keyClick(preview, act == Act::Next ? Qt::Key_Right : Qt::Key_Left);
    }
    EXPECT_EQ(preview->currentPage(), c.page) << c.rule;
    releaseRenders();
    // The first picture to arrive is already the latest one.
    const PicturePtr first = pictureAfter(preview, nullptr);
    ASSERT_TRUE(first) << c.rule;
    EXPECT_TRUE(near(centreOf(first), kPageColours[size_t(c.page)])) << c.rule;
    if (std::count(c.acts.begin(), c.acts.end(), Act::Grow) > 0) {
        // A page drawn for the window as it was fits inside it, whichever side limited it.
        EXPECT_TRUE(first->width() > before.width() || first->height() > before.height())
            << "drawn for the grown window: " << c.rule;
    }
    testsupport::finishWorkerJobs();
    settleFor(50);
    EXPECT_EQ(preview->shownPage(), first) << c.rule;
    EXPECT_EQ(renders(), c.renders) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LatestRequest,
    ::testing::Values(
        LatestCase{"two page turns show only the second", {Act::Next, Act::Next}, 2, 2},
        LatestCase{
            "many page turns still render once more", {Act::Next, Act::Next, Act::Next, Act::Next}, 4, 2},
        LatestCase{"turning there and back keeps the running render", {Act::Next, Act::Previous}, 0, 1},
        LatestCase{"a resize draws the page for the new size", {Act::Grow}, 0, 2},
        LatestCase{"a page turn and a resize render once more", {Act::Next, Act::Grow}, 1, 2}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

// Closing a window while the preview's page renders: its result goes nowhere and no busy
// dialog comes up for a window that has gone.
class ClosedWhileRendering : public PreviewRendering, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedWhileRendering, IsSafe) {
    const bool closeChooser = GetParam();
    QPointer<PdfPreviewWindow> preview = openPreviewWithItsPageHeld();
    ASSERT_TRUE(preview);
    QPointer<ChoosePDFpageWindow> chooser = w;
    if (closeChooser) {
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        chooser->close();
        w = nullptr;
    } else {
        preview->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
    settleFor(600); // past the busy dialog's delay
    EXPECT_FALSE(busyDialogShown());
    releaseRenders();
    testsupport::finishWorkerJobs();
    settleFor(50);
    EXPECT_FALSE(busyDialogShown());
    EXPECT_EQ(bool(chooser), !closeChooser);
    if (chooser) {
        EXPECT_FALSE(chooser->QLpanel);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedWhileRendering, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "the_chooser" : "the_preview"; });

// A page whose one image takes poppler half a minute: closing the chooser ends the render of
// its thumbnail, and with it the page drawer, rather than leave a core busy.
TEST_F(Chooser, ClosingTheChooserEndsTheRenderOfItsThumbnail) {
    const QString huge = tmp.filePath("huge-image.pdf");
    QFile out(huge);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(testsupport::hostilePdf(QSizeF(200, 100), QSize(40000, 40000)));
    out.close();
    delete ChoosePDFpageWindow::existing();
    gm::theCurrentPDFdoc = platform::PdfDocument::open(huge);
    ASSERT_TRUE(gm::theCurrentPDFdoc);
    w = ChoosePDFpageWindow::instance(); // starts drawing the thumbnail
    ASSERT_TRUE(platform::workerJobsRunning());
    QThread::msleep(500); // under way in poppler
    delete w;
    w = nullptr;
    QDeadlineTimer deadline(testsupport::kEventBoundMs);
    while (platform::workerJobsRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(platform::workerJobsRunning()) << "the thumbnail is still being drawn";
}

} // namespace
