// The PDF page chooser and the document preview opened from its thumbnail.
#include "app/GlobalModule.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "dialogs/PdfPreviewWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/PdfDocument.h"
#include "platform/UpDownArrows.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/Recorder.h"
#include "tests/support/WorkerJobs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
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
        picturetest::makePdf(file, QSizeF(612, 792), kPageColours);
        open(file);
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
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
    QPointer<PdfPreviewWindow> first = w->QLpanel;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Event_numberOfPreviewItems(), 1);
    EXPECT_EQ(first->Event_previewItemAtIndex(0), file);
    EXPECT_EQ(first->pic, w->PDFpreview()->backdrop());
    EXPECT_EQ(first->pageCount(), 5);
    ASSERT_TRUE(first->shownPage());
    EXPECT_TRUE(
        near(first->shownPage()->pixel(first->shownPage()->width() / 2, first->shownPage()->height() / 2),
             kPageColours[0]));
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(first->currentPage(), 1);
    EXPECT_TRUE(
        near(first->shownPage()->pixel(first->shownPage()->width() / 2, first->shownPage()->height() / 2),
             kPageColours[1]));
    QTest::keyClick(first, Qt::Key_End);
    EXPECT_EQ(first->currentPage(), 4);
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(first->currentPage(), 4) << "no page after the last";
    EXPECT_TRUE(recorder.opened.empty());

    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    EXPECT_FALSE(first) << "the second click replaces the first preview";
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
    ASSERT_TRUE(w->QLpanel);
    const QRect before = w->QLpanel->Event_sourceFrameOnScreenForPreviewItem(file);
    EXPECT_EQ(before.size(), QSize(121, 148));
    w->move(w->pos() + QPoint(10, 10));
    const QRect after = w->QLpanel->Event_sourceFrameOnScreenForPreviewItem(file);
    EXPECT_EQ(after.topLeft(), before.topLeft() + QPoint(10, 10));
}

TEST_F(Chooser, ADocumentThePreviewCannotReadGoesToTheDesktop) {
    // The file changed on disk after the document was opened.
    QFile::remove(file);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a PDF any more");
    text.close();
    QTest::mouseClick(w->PDFpreview(), Qt::LeftButton);
    EXPECT_FALSE(w->QLpanel);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened.front(), QUrl::fromLocalFile(file));
}

} // namespace
