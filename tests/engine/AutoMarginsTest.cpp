#include "identify/AutoMargins.h"
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/CropComposite.h"
#include "identify/MatchThread.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramEnd.h"
#include "tests/support/Recorder.h"
#include "tests/support/Selections.h"

#include <QFont>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage paper(int width, int height, const std::vector<QRect>& ink = {}) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (const QRect& r : ink)
        p.fillRect(r, Qt::black);
    return img;
}

// The whole road of a margins run over one selection: crop, clean, 1 bit, measure.
CharMargins marginsOf(const QImage& picture, const QRect& selection, QColor background = Qt::white) {
    auto r = testsupport::makeSelection(selection.x(), selection.y(), selection.width(), selection.height());
    r->backgroundColor = background;
    const QImage crop =
        CropComposite::cropImage({picture, {}}, CropComposite::selectionCrop(*r, 1.0, 0, 0, 0));
    return AutoMargins::measureMargins(AutoMargins::convertToBitmap(crop));
}

struct MarginCase {
    const char* rule;
    QSize crop;
    std::vector<QRect> ink; // inside the crop
    CharMargins expected;
};

class Margins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(Margins, FollowTheInkBoundingBox) {
    const MarginCase& c = GetParam();
    // The selection stands at (20, 10) of a larger page; the ink is placed relative to it.
    std::vector<QRect> ink;
    for (const QRect& r : c.ink)
        ink.push_back(r.translated(20, 10));
    const CharMargins m = marginsOf(paper(120, 100, ink), {QPoint(20, 10), c.crop});
    EXPECT_EQ(m.top, c.expected.top);
    EXPECT_EQ(m.bottom, c.expected.bottom);
    EXPECT_EQ(m.left, c.expected.left);
    EXPECT_EQ(m.right, c.expected.right);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Margins,
    ::testing::Values(
        // Ink over columns 5 to 20 and rows 8 to 30 of a 30 x 40 crop.
        MarginCase{"worked_example", {30, 40}, {{5, 8, 16, 23}}, {8, 10, 5, 8}},
        MarginCase{"ink_at_the_right_edge_gives_minus_one", {30, 40}, {{5, 8, 25, 10}}, {8, 23, 5, -1}},
        MarginCase{"ink_at_the_bottom_edge_gives_one", {30, 40}, {{5, 8, 10, 32}}, {8, 1, 5, 14}},
        MarginCase{"blank_crop", {30, 40}, {}, {0, 1, 0, -1}},
        MarginCase{"five_wide_is_too_small", {5, 40}, {{1, 8, 2, 10}}, {0, 0, 0, 0}},
        MarginCase{"six_high_has_no_background_pixel", {30, 6}, {{3, 1, 5, 2}}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.rule); });

// An aliased "g" (descender) so every pixel is plainly ink or paper, on paper and in ink of the
// greys given; the selection on its measured background.
class MarginsOfAGlyph : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MarginsOfAGlyph, MatchItsInkOnAnyPaper) {
    const auto [paperGrey, inkGrey] = GetParam();
    QImage page(200, 160, QImage::Format_ARGB32);
    page.fill(QColor(paperGrey, paperGrey, paperGrey));
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(72);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(QColor(inkGrey, inkGrey, inkGrey));
    p.drawText(QPoint(60, 100), QStringLiteral("g"));
    p.end();
    const QRect sel(40, 30, 100, 110);
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int y = 0; y < sel.height(); ++y)
        for (int x = 0; x < sel.width(); ++x)
            if (qGray(page.pixel(sel.x() + x, sel.y() + y)) != paperGrey) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the glyph was drawn";
    const CharMargins m = marginsOf(page, sel, QColor(paperGrey, paperGrey, paperGrey));
    EXPECT_EQ(m.top, minY);
    EXPECT_EQ(m.left, minX);
    EXPECT_EQ(m.bottom, sel.height() - maxY);
    EXPECT_EQ(m.right, sel.width() - 2 - maxX);
}

INSTANTIATE_TEST_SUITE_P(PaperAndInk, MarginsOfAGlyph,
                         ::testing::Values(std::pair(255, 0), std::pair(200, 120), std::pair(150, 40),
                                           std::pair(235, 100)),
                         [](const auto& info) {
                             return "paper_" + std::to_string(info.param.first) + "_ink_" +
                                    std::to_string(info.param.second);
                         });

// ---- the margins run in the window ----

class MarginsRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }
    void SetUp() override {
        w = MainWindow::instance();
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(200);
        w->imageOffsetX = w->imageOffsetY = 0;
        // At 200 % the working picture is twice the page: ink at (50..81, 36..81) of it.
        w->theCurrentImage = std::make_shared<platform::Picture>(paper(240, 200, {{50, 36, 32, 46}}));
        w->selRects.clear();
        first = testsupport::makeSelection(20, 10, 30, 40); // 60 x 80 pixels at 200 %
        first->backgroundColor = Qt::white;
        second = testsupport::makeSelection(70, 60, 10, 10);
        w->selRects = {first, second};
        w->theCurrentRect = 0;
    }
    void TearDown() override { w->scaleSlider()->setValue(100); }

    MainWindow* w = nullptr;
    std::shared_ptr<selectionRectangle> first, second;
};

TEST_F(MarginsRun, MeasuresTheSelectionCurrentAtItsStartAtItsZoomAndIgnoresTheStopFlag) {
    testsupport::Recorder rec;
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoMargins));
    w->theCurrentRect = 1; // the user moves on while the run works
    GlobalModule::gKillThread = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    // Crop 60 x 80 from (40, 20): ink columns 10..41, rows 16..61.
    EXPECT_EQ(first->topMargin, 16);
    EXPECT_EQ(first->leftMargin, 10);
    EXPECT_EQ(first->bottomMargin, 80 - 61);
    EXPECT_EQ(first->rightMargin, 60 - 2 - 41);
    EXPECT_EQ(second->topMargin, 0) << "the selection made current later is untouched";
    EXPECT_EQ(rec.beeps, 0);
    EXPECT_TRUE(rec.alerts.empty());
    GlobalModule::gKillThread = false;
}

TEST_F(MarginsRun, ASelectionTooSmallToCropBeepsAndChangesNothing) {
    testsupport::Recorder rec;
    first->selRectWidth = 0;
    first->topMargin = 6;
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoMargins));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(first->topMargin, 6);
}

TEST_F(MarginsRun, ASecondRunWhileOneIsAliveIsRefusedWithABeep) {
    testsupport::Recorder rec;
    // Every worker is held, so that the first run's measuring cannot finish before the second
    // start: a quick worker would otherwise end the whole run inside its start.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Shared: a holder still queued when the test ends must find its semaphore alive.
    const auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([release] { release->acquire(); });
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoMargins));
    EXPECT_FALSE(MatchThread::start(*w, MatchThread::matchModeAutoMargins));
    EXPECT_EQ(rec.beeps, 1);
    release->release(pool->maxThreadCount());
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
}

} // namespace

namespace {

TEST_F(MarginsRun, AnAutoSelectRunThatFindsNothingBeepsAndWarnsOnce) {
    testsupport::Recorder rec;
    w->theRect = testsupport::makeSelection(10, 10, 50, 20);
    w->showAutoSelectDisableMsg = true;
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoSelect));
    // A real OCR run: the engine may have to load first.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    EXPECT_EQ(rec.beeps, 1);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].message, "Auto Select Problem");
    EXPECT_FALSE(w->showAutoSelectDisableMsg);
    EXPECT_FALSE(w->theRect) << "the band is dropped";
}

// Closed while its reading runs, the program ends once it is over, behind windows already gone:
// what it found is told to nobody, and no alert stands alone on the screen meanwhile.
TEST_F(MarginsRun, AnAutoSelectRunThatEndsBehindAClosedWindowTellsNobody) {
    testsupport::Recorder rec;
    w->theRect = testsupport::makeSelection(10, 10, 50, 20);
    w->show();
    ASSERT_TRUE(MatchThread::start(*w, MatchThread::matchModeAutoSelect));
    QTimer::singleShot(0, w, [this] { w->close(); });
    EXPECT_TRUE(testsupport::programEnds(testsupport::kEventBoundMs));
    EXPECT_FALSE(MatchThread::isAlive());
    EXPECT_TRUE(rec.alerts.empty()) << rec.alerts.front().message.toStdString();
    EXPECT_EQ(rec.beeps, 0);
}

} // namespace
