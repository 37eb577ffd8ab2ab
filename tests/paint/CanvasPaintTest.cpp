#include "app/GlobalModule.h"
#include "canvas/CanvasPainting.h"
#include "canvas/SelectionRectangle.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Graphics.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "resources/Resources.h"
#include "tests/paint/RuleName.h"

#include "tests/support/Selections.h"
#include "tests/support/WorkerJobs.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPainter>
#include <QToolButton>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace gm = GlobalModule;
using platform::Picture;
using platform::PicturePtr;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kChecker(215, 215, 215);
const QColor kWorkspace(200, 200, 200);
const QColor kFrame(150, 150, 150);
const QColor kDot(120, 120, 120);
const QColor kRuler(180, 180, 180);
const QColor kTickLight(200, 200, 200);
const QColor kTickDark(140, 140, 140);
const QColor kGrid(150, 150, 230);
const QColor kGuide(0, 200, 200);
const QColor kRed(200, 0, 0);
const QColor kGrey(150, 150, 150);
const QColor kSwatchBorder(200, 200, 230);
const QColor kPictureBlue(30, 60, 90);

constexpr int kWidth = 320, kHeight = 240;

// The main window's canvas at 320 x 240 with nothing open: no picture, selections, guides,
// band or aids, zoom 100 %, unturned, chips shown.
class CanvasPaint : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setExecutableFileForTesting(GS_EXECUTABLE); }

    void SetUp() override {
        w = MainWindow::instance();
        w->theCurrentImage = nullptr;
        w->theOriginalImage = nullptr;
        setZoom(100);
        setRotation(180);
        w->MainCanvas()->resize(kWidth, kHeight);
        w->selRects.clear();
        w->guides.clear();
        w->theRect = nullptr;
        w->theCurrentRect = -1;
        w->isWorking = false;
        w->imageOffsetX = w->imageOffsetY = 0;
        w->showRulers = w->showGrid = false;
        w->showGuides = true;
        w->drawMode = MainWindow::drawModeSelect;
        gm::gPREF_showChips = true;
    }

    // Slider changes with no picture open render nothing.
    void setZoom(int percent) {
        const PicturePtr pic = w->theCurrentImage;
        w->theCurrentImage = nullptr;
        w->scaleSlider()->setValue(percent);
        testsupport::finishWorkerJobs();
        w->theCurrentImage = pic;
    }
    void setRotation(int value) {
        const PicturePtr pic = w->theCurrentImage;
        w->theCurrentImage = nullptr;
        w->RotateSlider()->setValue(value);
        testsupport::finishWorkerJobs();
        w->theCurrentImage = pic;
    }

    // A working picture of one colour at an offset in unscaled units.
    void openPicture(int width, int height, QColor colour, int offsetX = 0, int offsetY = 0) {
        auto pic = Picture::create(width, height);
        pic->image().fill(colour);
        w->theCurrentImage = pic;
        w->imageOffsetX = offsetX;
        w->imageOffsetY = offsetY;
    }
    void openWhitePage() { openPicture(kWidth * 2, kHeight * 2, kWhite); }

    QImage render() {
        QImage img(w->MainCanvas()->size(), QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        w->MainCanvas_Paint(p);
        return img;
    }

    std::shared_ptr<selectionRectangle> addSelection(double x, double y, int width, int height,
                                                     bool selected = false, const QString& character = {}) {
        auto r = testsupport::makeSelection(x, y, width, height, character, selected);
        w->selRects.push_back(r);
        w->theCurrentRect = int(w->selRects.size()) - 1;
        return r;
    }

    MainWindow* w = nullptr;
};

#define EXPECT_PIXEL(img, x, y, colour)                                                                      \
    EXPECT_EQ((img).pixelColor((x), (y)), (colour)) << "at (" << (x) << ", " << (y) << ")"

// ---- the empty canvas ----

TEST_F(CanvasPaint, EmptyCanvasShowsTheCheckerboardInsideTheFrame) {
    const QImage img = render();
    struct Cell {
        int x, y;
        QColor colour;
    } cells[] = {{3, 3, kChecker},
                 {7, 7, kChecker},
                 {8, 3, kWhite},
                 {15, 7, kWhite},
                 {3, 8, kWhite},
                 {11, 11, kChecker},
                 {19, 4, kChecker},
                 {100, 100, kChecker},
                 {108, 100, kWhite},
                 {0, 100, kFrame},
                 {kWidth - 1, 100, kFrame},
                 {100, 0, kFrame},
                 {100, kHeight - 1, kFrame}};
    for (const Cell& c : cells)
        EXPECT_PIXEL(img, c.x, c.y, c.colour);
}

TEST_F(CanvasPaint, EmptyCanvasDrawsNoRulersBandOrSelectionsAndDisablesTheChips) {
    w->showRulers = true;
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = 40;
    w->theRect->selRectY = 40;
    w->theRect->selRectWidth = 20;
    w->theRect->selRectHeight = 20;
    addSelection(100, 100, 40, 30, true, QStringLiteral("A"));
    w->foregroundBevelButton()->setEnabled(true);
    w->backgroundBevelButton()->setEnabled(true);
    const QImage img = render();
    EXPECT_PIXEL(img, 5, 20, kChecker);    // no left ruler
    EXPECT_PIXEL(img, 20, 5, kChecker);    // no top ruler
    EXPECT_PIXEL(img, 40, 40, kChecker);   // no band dot
    EXPECT_PIXEL(img, 100, 100, kChecker); // no outline
    EXPECT_FALSE(w->foregroundBevelButton()->isEnabled());
    EXPECT_FALSE(w->backgroundBevelButton()->isEnabled());
}

TEST_F(CanvasPaint, CheckerboardIsKeptUntilTheCanvasChangesSize) {
    render();
    const PicturePtr first = w->photoshopBackground;
    ASSERT_TRUE(first);
    render();
    EXPECT_EQ(w->photoshopBackground, first);
    // A picture shown meanwhile leaves it alone.
    openWhitePage();
    render();
    w->theCurrentImage = nullptr;
    render();
    EXPECT_EQ(w->photoshopBackground, first);
    w->MainCanvas()->resize(kWidth + 1, kHeight);
    render();
    EXPECT_NE(w->photoshopBackground, first);
    EXPECT_EQ(w->photoshopBackground->width(), kWidth + 1);
    EXPECT_EQ(w->photoshopBackground->height(), kHeight);
}

// ---- picture and shadow ----

struct ShadowPiece {
    const char* rule;
    PicturePtr (*piece)();
    // Where the piece's pixel lands, from the picture's top-left corner (50, 40); the picture
    // is 100 x 80, so its far edges are at x 150 and y 120.
    int canvasX, canvasY;
    int pieceX, pieceY;
};

class CanvasShadow : public CanvasPaint, public ::testing::WithParamInterface<ShadowPiece> {};

TEST_P(CanvasShadow, PieceLiesAgainstThePicture) {
    const ShadowPiece& s = GetParam();
    const PicturePtr piece = s.piece();
    ASSERT_TRUE(piece) << s.rule;
    const QColor expected = piece->pixel(s.pieceX, s.pieceY);
    ASSERT_NE(expected, kWorkspace) << s.rule << ": the piece's pixel must differ from the field";
    openPicture(100, 80, kPictureBlue, 50, 40);
    EXPECT_PIXEL(render(), s.canvasX, s.canvasY, expected) << s.rule;
}

TEST_P(CanvasShadow, NoShadowOnceThePictureIsTurned) {
    const ShadowPiece& s = GetParam();
    openPicture(100, 80, kPictureBlue, 50, 40);
    for (int value : {179, 181}) {
        setRotation(value);
        EXPECT_PIXEL(render(), s.canvasX, s.canvasY, kWorkspace) << s.rule << " at rotation " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightPieces, CanvasShadow,
    ::testing::Values(
        ShadowPiece{"bottom edge, stretched along the picture", Resources::bottomshadow, 110, 120, 4, 0},
        ShadowPiece{"bottom-left corner", Resources::bottomleftshadow, 49, 120, 7, 0},
        ShadowPiece{"left edge, stretched down the picture", Resources::leftshadow, 49, 90, 7, 4},
        ShadowPiece{"top-left corner", Resources::topleftshadow, 49, 39, 7, 7},
        ShadowPiece{"top edge", Resources::topshadow, 60, 39, 4, 7},
        ShadowPiece{"top-right corner", Resources::toprightshadow, 150, 39, 0, 7},
        ShadowPiece{"right edge", Resources::rightshadow, 150, 60, 0, 4},
        ShadowPiece{"bottom-right corner", Resources::bottomrightshadow, 150, 120, 0, 0}),
    painttest::ruleName<ShadowPiece>);

TEST_F(CanvasPaint, PictureLiesAtTheZoomedOffsetOverTheGreyField) {
    openPicture(60, 40, kPictureBlue, 51, 41);
    setZoom(50); // drawn at (int(25.5), int(20.5))
    const QImage img = render();
    EXPECT_PIXEL(img, 25, 20, kPictureBlue);
    EXPECT_PIXEL(img, 84, 59, kPictureBlue);
    EXPECT_NE(img.pixelColor(24, 20), kPictureBlue);
    EXPECT_NE(img.pixelColor(85, 20), kPictureBlue);
    EXPECT_PIXEL(img, 200, 200, kWorkspace);
}

TEST_F(CanvasPaint, WorkingPictureShowsTheFieldThroughItsMask) {
    openPicture(100, 80, kPictureBlue, 50, 40);
    PicturePtr mask = w->theCurrentImage->mask();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            mask->setPixel(x, y, kWhite); // a clear corner, as a turn leaves
    const QImage img = render();
    EXPECT_PIXEL(img, 52, 42, kWorkspace);
    EXPECT_PIXEL(img, 62, 52, kPictureBlue);
}

// The turned picture is composed once and kept; every paint must still show exactly what a
// fresh compose shows, after a pan, an edit in place, a new mask, a new turn and a new zoom.
TEST_F(CanvasPaint, TurnedPicturePaintsAsAFreshComposeAndFollowsItsChanges) {
    auto base = Picture::create(1000, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            base->setPixel(x, y, QColor((x * 7) % 256, (y * 3) % 256, ((x ^ y) * 5) % 256));
    setRotation(187);
    w->theCurrentImage = PictureTransforms::scaleThenRotate(base, 100, 7);
    w->imageOffsetX = -100;
    w->imageOffsetY = -80;
    auto fresh = [&] {
        QImage img(w->MainCanvas()->size(), QImage::Format_ARGB32);
        img.fill(kWorkspace);
        QPainter p(&img);
        const double s = w->scaleSlider()->value() / 100.0;
        const platform::Picture& pic = *w->theCurrentImage;
        p.drawImage(QPoint(platform::intOf(s * w->imageOffsetX), platform::intOf(s * w->imageOffsetY)),
                    platform::composedPart(pic, QRect(0, 0, pic.width(), pic.height())));
        p.setPen(kFrame);
        p.drawRect(0, 0, img.width() - 1, img.height() - 1);
        return img;
    };
    ASSERT_TRUE(w->theCurrentImage->image().hasAlphaChannel()) << "a turn leaves see-through corners";
    ASSERT_EQ(render(), fresh()) << "first paint";
    ASSERT_EQ(render(), fresh()) << "second paint";

    w->imageOffsetX = -400;
    w->imageOffsetY = 20;
    ASSERT_EQ(render(), fresh()) << "after a pan";

    w->theCurrentImage->setPixel(420, 100, QColor(255, 0, 0));
    ASSERT_EQ(render(), fresh()) << "after an edit in place";
    EXPECT_PIXEL(render(), 20, 120, QColor(255, 0, 0));

    w->theCurrentImage->mask()->image().fill(QColor(255, 255, 255));
    ASSERT_EQ(render(), fresh()) << "after the mask changed";
    EXPECT_PIXEL(render(), 20, 120, kWorkspace);

    w->theCurrentImage = PictureTransforms::scaleThenRotate(base, 100, -9);
    ASSERT_EQ(render(), fresh()) << "after another turn";

    setZoom(60);
    w->theCurrentImage = PictureTransforms::scaleThenRotate(base, 60, 7);
    w->imageOffsetX = w->imageOffsetY = 0;
    ASSERT_EQ(render(), fresh()) << "after a zoom";
}

// An eraser step composes again only the square it rubbed out, and the canvas still shows what
// a fresh compose of the whole picture shows: on a picture whose white is see-through, rubbed-
// out rows stop being opaque, and steps on parts not yet shown leave those for later.
TEST_F(CanvasPaint, EraserStepsPaintAsAFreshCompose) {
    auto pic = Picture::create(1000, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            pic->setPixel(x, y, QColor((x * 7) % 250, (y * 3) % 250, ((x ^ y) * 5) % 250));
    pic->transparent = 1;
    w->theCurrentImage = pic;
    w->imageOffsetX = -100;
    w->imageOffsetY = -80;
    w->imageBackgroundColor = kWhite;
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 12;
    auto fresh = [&] {
        QImage img(w->MainCanvas()->size(), QImage::Format_ARGB32);
        img.fill(kWorkspace);
        QPainter p(&img);
        p.drawImage(QPoint(w->imageOffsetX, w->imageOffsetY),
                    platform::composedPart(*pic, pic->image().rect()));
        p.setPen(kFrame);
        p.drawRect(0, 0, img.width() - 1, img.height() - 1);
        return img;
    };
    ASSERT_EQ(render(), fresh()) << "before";
    const QPoint steps[] = {{50, 60}, {55, 60}, {3, 100}, {kWidth - 4, kHeight - 4}, {kWidth + 30, 40}};
    for (const QPoint& at : steps) {
        w->MainCanvas_MouseDrag(at.x(), at.y());
        ASSERT_EQ(render(), fresh()) << "after a step at " << at.x() << "," << at.y();
    }
    EXPECT_PIXEL(render(), 50, 60, kWorkspace) << "rubbed out to see-through white";
    w->imageOffsetX = -400; // what the steps changed out of view, now shown
    ASSERT_EQ(render(), fresh()) << "after a pan";
    w->drawMode = MainWindow::drawModeSelect;
}

// The grey field is left out under rows the picture copies straight over; with the shadow frame
// drawn between the two, at offsets whose rounding lets shadow and picture meet, the canvas must
// show what filling everything first shows.
TEST_F(CanvasPaint, FieldLeftOutUnderOpaqueRowsChangesNoPixel) {
    auto pic = Picture::create(800, 400);
    pic->image().fill(kPictureBlue);
    for (int y = 0; y < 400; y += 3)
        pic->mask()->setPixel(y % 7 == 0 ? 799 : 0, y, kWhite); // clear ends on some rows
    w->theCurrentImage = pic;
    for (const QPoint offset : {QPoint(-301, -99), QPoint(-1, -1), QPoint(33, 17)}) {
        setZoom(50);
        w->imageOffsetX = offset.x();
        w->imageOffsetY = offset.y();
        const double s = 0.5;
        QImage before(kWidth, kHeight, QImage::Format_ARGB32);
        before.fill(Qt::magenta);
        {
            QPainter p(&before);
            platform::Graphics g(p);
            g.ForeColor = kWorkspace;
            g.FillRect(0, 0, kWidth, kHeight);
            w->paintDropShadow(p);
            g.DrawPicture(*pic, platform::intOf(s * offset.x()), platform::intOf(s * offset.y()));
            g.ForeColor = kFrame;
            g.DrawRect(0, 0, kWidth, kHeight);
        }
        ASSERT_EQ(render(), before) << offset.x() << "," << offset.y();
        ASSERT_EQ(render(), before) << offset.x() << "," << offset.y() << ", painted again";
    }
}

// ---- rubber band ----

struct Band {
    const char* rule;
    int x, y, width, height;
    std::vector<QPoint> dots, clear;
};

class CanvasBand : public CanvasPaint, public ::testing::WithParamInterface<Band> {};

TEST_P(CanvasBand, DotsEveryOtherPixelOneBeyondTheBand) {
    const Band& b = GetParam();
    openWhitePage();
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = b.x;
    w->theRect->selRectY = b.y;
    w->theRect->selRectWidth = b.width;
    w->theRect->selRectHeight = b.height;
    const QImage img = render();
    for (const QPoint& p : b.dots)
        EXPECT_PIXEL(img, p.x(), p.y(), kDot) << b.rule;
    for (const QPoint& p : b.clear)
        EXPECT_PIXEL(img, p.x(), p.y(), kWhite) << b.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, CanvasBand,
    ::testing::Values(
        Band{"one pixel", 20, 30, 1, 1, {{20, 30}, {20, 31}, {21, 30}}, {{21, 31}, {19, 30}, {20, 29}}},
        Band{"ten by six",
             40,
             50,
             10,
             6,
             {{40, 50}, {42, 50}, {48, 50}, {40, 56}, {48, 56}, {40, 52}, {40, 54}, {50, 50}, {50, 54}},
             {{41, 50}, {49, 50}, {50, 56}, {40, 51}, {50, 51}, {45, 53}}},
        Band{"no width: side dots only", 60, 70, 0, 4, {{60, 70}, {60, 72}}, {{61, 70}, {60, 74}, {60, 71}}},
        Band{
            "no height: top and bottom dots only", 80, 90, 4, 0, {{80, 90}, {82, 90}}, {{81, 90}, {84, 90}}}),
    painttest::ruleName<Band>);

// ---- rulers ----

struct Rulers {
    const char* rule;
    int zoom;
    std::vector<int> ticks, plain; // positions along both rulers
};

class CanvasRulers : public CanvasPaint, public ::testing::WithParamInterface<Rulers> {};

TEST_P(CanvasRulers, TicksFollowTheZoom) {
    const Rulers& r = GetParam();
    openWhitePage();
    setZoom(r.zoom);
    w->showRulers = true;
    const QImage img = render();
    for (int t : r.ticks) {
        // Top ruler: a dark line down from the top, the light one slanting in from t + 1.
        for (int y = 1; y <= 6; ++y)
            EXPECT_PIXEL(img, t, y, kTickDark) << "zoom " << r.zoom;
        EXPECT_PIXEL(img, t + 1, 1, kTickLight) << "zoom " << r.zoom;
        EXPECT_PIXEL(img, t, 7, kTickLight) << "zoom " << r.zoom;
        // Left ruler: a dark line across, the light one below it.
        for (int x = 1; x <= 6; ++x) {
            EXPECT_PIXEL(img, x, t, kTickDark) << "zoom " << r.zoom;
            EXPECT_PIXEL(img, x, t + 1, kTickLight) << "zoom " << r.zoom;
        }
        EXPECT_PIXEL(img, 8, t, kRuler);
    }
    for (int t : r.plain) {
        EXPECT_PIXEL(img, t, 3, kRuler) << "zoom " << r.zoom;
        EXPECT_PIXEL(img, 3, t, kRuler) << "zoom " << r.zoom;
    }
    EXPECT_PIXEL(img, 100, 9, kRuler);
    EXPECT_PIXEL(img, 9, 100, kRuler);
    EXPECT_PIXEL(img, 100, 10, kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, CanvasRulers,
    ::testing::Values(Rulers{"49 %: plain bands", 49, {}, {10, 15, 20, 30, 100}},
                      Rulers{"50 %: every 5 pixels", 50, {10, 15, 20, 25, 100, 235}, {13, 18, 102}},
                      Rulers{"57 %: steps cut to whole pixels", 57, {10, 15, 20, 25, 230}, {18, 23, 28}},
                      Rulers{"100 %: every 10 pixels", 100, {10, 20, 230}, {15, 25}},
                      Rulers{"200 %: every 20 pixels", 200, {10, 30, 50, 230}, {20, 40, 100}}),
    painttest::ruleName<Rulers>);

TEST_F(CanvasPaint, EachRulerCarriesTicksToItsOwnEnd) {
    w->MainCanvas()->resize(100, 300);
    openWhitePage();
    w->showRulers = true;
    const QImage img = render();
    EXPECT_PIXEL(img, 3, 290, kTickDark);
    EXPECT_PIXEL(img, 90, 3, kTickDark);
    EXPECT_PIXEL(img, 3, 295, kRuler);
}

// ---- grid ----

struct Grid {
    const char* rule;
    bool picture, rulers;
    int firstRow; // the first row of a vertical line, the first column of a horizontal one
};

class CanvasGrid : public CanvasPaint, public ::testing::WithParamInterface<Grid> {};

TEST_P(CanvasGrid, LinesEvery32PixelsFromTheCorner) {
    const Grid& g = GetParam();
    if (g.picture)
        openWhitePage();
    w->showRulers = g.rulers;
    w->showGrid = true;
    const QImage img = render();
    for (int x : {32, 64, 288}) {
        EXPECT_PIXEL(img, x, g.firstRow, kGrid) << g.rule;
        EXPECT_PIXEL(img, x, kHeight - 2, kGrid) << g.rule;
        EXPECT_NE(img.pixelColor(x + 1, 100), kGrid) << g.rule;
    }
    for (int y : {32, 64, 224}) {
        EXPECT_PIXEL(img, g.firstRow, y, kGrid) << g.rule;
        EXPECT_PIXEL(img, kWidth - 2, y, kGrid) << g.rule;
        EXPECT_NE(img.pixelColor(100, y + 1), kGrid) << g.rule;
    }
    if (g.firstRow > 1) {
        EXPECT_PIXEL(img, 32, g.firstRow - 1, kRuler) << g.rule;
        EXPECT_PIXEL(img, g.firstRow - 1, 32, kRuler) << g.rule;
    }
    // Row and column 0 lie under the frame.
    EXPECT_PIXEL(img, 0, 100, kFrame);
    EXPECT_PIXEL(img, 100, 0, kFrame);
}

INSTANTIATE_TEST_SUITE_P(Aids, CanvasGrid,
                         ::testing::Values(Grid{"picture, rulers: past the ruler bands", true, true, 10},
                                           Grid{"picture, no rulers: from the edge", true, false, 1},
                                           Grid{"no picture: from the edge, rulers or not", false, true, 1}),
                         painttest::ruleName<Grid>);

// ---- guides ----

TEST_F(CanvasPaint, GuidesCrossTheWholeCanvasInTheirColour) {
    openWhitePage();
    w->showGrid = true;
    w->guides.push_back(Guideline::horizontalAt(40));
    w->guides.push_back(Guideline::verticalAt(1));
    const QImage img = render();
    for (int x : {5, 32, 160, kWidth - 2})
        EXPECT_PIXEL(img, x, 40, kGuide);
    for (int y : {5, 32, 50, kHeight - 2})
        EXPECT_PIXEL(img, 1, y, kGuide);
    EXPECT_PIXEL(img, 5, 41, kWhite);
    EXPECT_PIXEL(img, 2, 50, kWhite);

    w->showGuides = false;
    EXPECT_PIXEL(render(), 5, 40, kWhite);
}

// ---- selections ----

struct Outline {
    const char* rule;
    int zoom;
    bool selected;
    QColor colour;
    QRect outline;                  // canvas pixels
    std::vector<QPoint> handleTops; // top-left corners of the 5 x 5 handles
};

class CanvasOutline : public CanvasPaint, public ::testing::WithParamInterface<Outline> {};

TEST_P(CanvasOutline, OutlineOnTheOuterPixelsWithFourHandles) {
    const Outline& o = GetParam();
    openWhitePage();
    setZoom(o.zoom);
    addSelection(50, 60, 40, 30, o.selected);
    const QImage img = render();
    const QRect r = o.outline;
    for (const QPoint& p :
         {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPoint(r.center().x(), r.top()),
          QPoint(r.left(), r.center().y()), QPoint(r.center().x(), r.bottom())})
        EXPECT_PIXEL(img, p.x(), p.y(), o.colour) << o.rule;
    EXPECT_PIXEL(img, r.center().x(), r.top() + 1, kWhite) << o.rule;
    EXPECT_PIXEL(img, r.center().x(), r.bottom() + 1, kWhite) << o.rule;
    for (const QPoint& h : o.handleTops) {
        for (const QPoint& d : {QPoint(0, 0), QPoint(4, 0), QPoint(0, 4), QPoint(4, 4)})
            EXPECT_PIXEL(img, h.x() + d.x(), h.y() + d.y(), o.colour)
                << o.rule << ", handle at " << h.x() << "," << h.y();
        EXPECT_PIXEL(img, h.x() - 1, h.y(), kWhite) << o.rule;
        EXPECT_PIXEL(img, h.x() + 5, h.y(), kWhite) << o.rule;
    }
}

INSTANTIATE_TEST_SUITE_P(Selections, CanvasOutline,
                         ::testing::Values(Outline{"selected, 100 %: red",
                                                   100,
                                                   true,
                                                   kRed,
                                                   QRect(50, 60, 40, 30),
                                                   {{48, 58}, {48, 87}, {87, 58}, {87, 87}}},
                                           Outline{"not selected, 100 %: grey",
                                                   100,
                                                   false,
                                                   kGrey,
                                                   QRect(50, 60, 40, 30),
                                                   {{48, 58}, {48, 87}, {87, 58}, {87, 87}}},
                                           Outline{"selected, 200 %: the handles keep their size",
                                                   200,
                                                   true,
                                                   kRed,
                                                   QRect(100, 120, 80, 60),
                                                   {{98, 118}, {98, 177}, {177, 118}, {177, 177}}}),
                         painttest::ruleName<Outline>);

struct Margins {
    const char* rule;
    int zoom;
    int left, top, right, bottom;
    bool autoSelect;
    std::vector<QPoint> dots, clear;
};

class CanvasMargins : public CanvasPaint, public ::testing::WithParamInterface<Margins> {};

TEST_P(CanvasMargins, DottedInsideTheOutline) {
    const Margins& m = GetParam();
    openWhitePage();
    setZoom(m.zoom);
    auto r = addSelection(50, 60, 40, 30);
    r->leftMargin = m.left;
    r->topMargin = m.top;
    r->rightMargin = m.right;
    r->bottomMargin = m.bottom;
    r->isAutoSelect = m.autoSelect;
    const QImage img = render();
    for (const QPoint& p : m.dots)
        EXPECT_PIXEL(img, p.x(), p.y(), kDot) << m.rule;
    for (const QPoint& p : m.clear)
        EXPECT_PIXEL(img, p.x(), p.y(), kWhite) << m.rule;
}

// At 100 % the selection covers (50, 60) to (89, 89): with margins of 6 the top dots lie on
// row 64, the bottom ones on row 86, the left ones on column 56 and the right ones on column 83.
INSTANTIATE_TEST_SUITE_P(
    Selections, CanvasMargins,
    ::testing::Values(
        Margins{"margins of 6 on every side",
                100,
                6,
                6,
                6,
                6,
                false,
                {{54, 64}, {88, 64}, {54, 86}, {56, 64}, {56, 70}, {56, 88}, {83, 70}, {83, 88}},
                {{55, 64}, {55, 86}, {56, 71}, {83, 71}, {57, 70}, {82, 70}}},
        Margins{"no top margin: dots on three sides",
                100,
                6,
                0,
                6,
                6,
                false,
                {{54, 86}, {56, 70}, {83, 70}},
                {{54, 64}, {60, 58}, {70, 64}}},
        Margins{"200 %: the margin is not zoomed",
                200,
                6,
                6,
                6,
                6,
                false,
                {{106, 122}, {106, 130}, {110, 124}, {173, 130}, {110, 176}},
                {{112, 130}, {106, 131}, {110, 132}}},
        Margins{"made by OCR: no margin dots",
                100,
                6,
                6,
                6,
                6,
                true,
                {},
                {{54, 64}, {56, 70}, {83, 70}, {54, 86}}}),
    painttest::ruleName<Margins>);

TEST_F(CanvasPaint, ZeroSizedSelectionIsNotDrawnAndKeepsItsFlag) {
    openWhitePage();
    for (auto size : {std::pair{0, 30}, std::pair{40, 0}}) {
        w->selRects.clear();
        auto r = addSelection(50, 60, size.first, size.second, true, QStringLiteral("A"));
        r->backgroundColor = QColor(255, 255, 255);
        r->foregroundColor = QColor(0, 0, 0);
        r->colorProblem = true;
        const QImage img = render();
        EXPECT_PIXEL(img, 50, 60, kWhite);
        EXPECT_PIXEL(img, 48, 58, kWhite);
        EXPECT_PIXEL(img, 57, 52, kWhite);
        EXPECT_TRUE(r->colorProblem);
    }
}

TEST_F(CanvasPaint, NoCurrentSelectionDrawsNoneAndDisablesTheChips) {
    openWhitePage();
    addSelection(50, 60, 40, 30, true);
    w->theCurrentRect = -1;
    const QImage img = render();
    EXPECT_PIXEL(img, 50, 60, kWhite);
    EXPECT_FALSE(w->foregroundBevelButton()->isEnabled());
    EXPECT_FALSE(w->backgroundBevelButton()->isEnabled());
}

struct Chips {
    const char* rule;
    bool picture;
    int current; // -1: none; else a selection is made current
    bool working;
    bool enabled;
};

class CanvasChips : public CanvasPaint, public ::testing::WithParamInterface<Chips> {};

TEST_P(CanvasChips, EnabledExactlyWithAPictureACurrentSelectionAndNoRun) {
    const Chips& c = GetParam();
    if (c.picture)
        openWhitePage();
    addSelection(50, 60, 40, 30);
    w->theCurrentRect = c.current;
    w->isWorking = c.working;
    w->foregroundBevelButton()->setEnabled(!c.enabled);
    w->backgroundBevelButton()->setEnabled(!c.enabled);
    render();
    EXPECT_EQ(w->foregroundBevelButton()->isEnabled(), c.enabled) << c.rule;
    EXPECT_EQ(w->backgroundBevelButton()->isEnabled(), c.enabled) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(States, CanvasChips,
                         ::testing::Values(Chips{"picture and current selection", true, 0, false, true},
                                           Chips{"identification running", true, 0, true, false},
                                           Chips{"no current selection", true, -1, false, false},
                                           Chips{"no picture", false, 0, false, false}),
                         painttest::ruleName<Chips>);

// ---- label chip, swatches and colour problems ----

double labelWidth(const QString& text) {
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter p(&scratch);
    platform::Graphics g(p);
    g.TextFont = CanvasPainting::labelFontFamily();
    g.TextSize = 9;
    return g.StringWidth(text);
}

TEST_F(CanvasPaint, LabelsUseTheBundledFont) {
    ASSERT_TRUE(QFileInfo::exists(QDir(GS_RESOURCES_DIR).filePath(QStringLiteral("DejaVuSans.ttf"))));
    const QString family = CanvasPainting::labelFontFamily();
    EXPECT_EQ(family, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(QFont(family)).family(), family);
}

TEST_F(CanvasPaint, ChipCarriesTheCharacterAndBothSwatches) {
    openWhitePage();
    auto r = addSelection(50, 60, 80, 30, true, QStringLiteral("W"));
    r->foregroundColor = QColor(10, 20, 30);
    r->backgroundColor = QColor(250, 240, 0);
    const QImage img = render();
    const double cw = labelWidth(QStringLiteral("W"));
    const int chipRight = 56 + int(cw + 4) - 1;
    // Label: rows 49 to 58, rounded corners, in the outline colour, white text inside.
    EXPECT_PIXEL(img, 56, 49, kWhite);
    EXPECT_PIXEL(img, 57, 49, kRed);
    EXPECT_PIXEL(img, 56, 53, kRed);
    EXPECT_PIXEL(img, chipRight, 53, kRed);
    EXPECT_PIXEL(img, chipRight, 58, kWhite);
    int whiteInText = 0;
    for (int y = 50; y <= 57; ++y)
        for (int x = 58; x < chipRight; ++x)
            whiteInText += img.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(whiteInText, 5);
    // Swatches: 10 x 10, filled with the colour, a light border, the corners cut.
    const int ink = int(50 + cw + 4 + 7), back = int(50 + cw + 4 + 18);
    EXPECT_PIXEL(img, ink + 5, 54, r->foregroundColor);
    EXPECT_PIXEL(img, ink, 54, kSwatchBorder);
    EXPECT_PIXEL(img, ink + 9, 54, kSwatchBorder);
    EXPECT_PIXEL(img, ink + 5, 49, kSwatchBorder);
    EXPECT_PIXEL(img, ink, 49, kWhite);
    EXPECT_PIXEL(img, back + 5, 54, r->backgroundColor);
    EXPECT_PIXEL(img, back + 5, 58, kSwatchBorder);
    EXPECT_PIXEL(img, back + 9, 58, kWhite);
}

// Kept chips are pictures of what the drawing calls make; over a busy backdrop, at whole and
// fractional positions and on both kinds of 32-bit canvas they must give the very same pixels,
// texts that reach beyond the label (descenders, accents) included.
TEST_F(CanvasPaint, KeptChipsPaintExactlyAsChipsDrawnAfresh) {
    const QStringList texts{"x", "a", "g", "Q", QString::fromUtf8("\xc3\x89"), "jy", "Wq", "word", "lj"};
    LabelChips kept;
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage backdrop(160, 60, format);
        for (int y = 0; y < backdrop.height(); ++y)
            for (int x = 0; x < backdrop.width(); ++x)
                backdrop.setPixelColor(x, y, QColor((x * 29) % 256, (y * 41) % 256, ((x + y) * 13) % 256));
        for (const QString& text : texts) {
            for (const double x : {20.0, 33.5, 47.25}) {
                CanvasPainting::Selections rects{testsupport::makeSelection(x, 25.7, 40, 20, text, x > 30)};
                rects[0]->foregroundColor = QColor(10, 20, 30);
                rects[0]->backgroundColor = QColor(240, 230, 220);
                auto paint = [&](LabelChips* chips) {
                    QImage img = backdrop;
                    QPainter p(&img);
                    platform::Graphics g(p);
                    CanvasPainting::Overlay o;
                    o.labelFont = CanvasPainting::labelFontFamily();
                    o.chips = chips;
                    CanvasPainting::paintSelections(g, rects, o);
                    return img;
                };
                const QImage fresh = paint(nullptr);
                ASSERT_EQ(paint(&kept), fresh) << text.toStdString() << " at " << x;
                ASSERT_EQ(paint(&kept), fresh) << text.toStdString() << " at " << x << ", again";
            }
        }
    }
    // A plain letter sits on its label, so its chip is kept.
    ChipLayout chip;
    chip.text = "x";
    chip.label = QColor(200, 0, 0);
    chip.labelWidth = 10;
    chip.textX = 2;
    chip.textY = 8;
    chip.inkX = 15;
    chip.backgroundX = 26;
    EXPECT_NE(kept.picture(chip, CanvasPainting::labelFontFamily()), nullptr);
}

TEST_F(CanvasPaint, NoChipWithoutCharacterOrWhileChipsAreHidden) {
    openWhitePage();
    for (bool hidden : {false, true}) {
        w->selRects.clear();
        auto r = addSelection(50, 60, 40, 30, true, hidden ? QStringLiteral("A") : QString());
        r->backgroundColor = r->foregroundColor = QColor(128, 128, 128);
        r->colorProblem = false;
        gm::gPREF_showChips = !hidden;
        const QImage img = render();
        EXPECT_PIXEL(img, 57, 53, kWhite);
        EXPECT_PIXEL(img, 70, 75, kWhite); // no veil
        EXPECT_FALSE(r->colorProblem) << "the flag is not tested";
    }
}

struct ColourPair {
    const char* rule;
    QColor background, foreground;
    bool colourPick;
    bool problem;
};

class CanvasColourProblem : public CanvasPaint, public ::testing::WithParamInterface<ColourPair> {};

// Over white the veil, RGB(180, 180, 190) seen through a RGB(100, 100, 100) mask, gives about
// RGB(209, 209, 216).
TEST_P(CanvasColourProblem, VeilAndIconExactlyWhenGreyLevelsAreClose) {
    const ColourPair& c = GetParam();
    EXPECT_EQ(CanvasPainting::colorProblemTest(c.background, c.foreground), c.problem) << c.rule;

    openWhitePage();
    auto r = addSelection(50, 60, 60, 40, false, QStringLiteral("e"));
    r->backgroundColor = c.background;
    r->foregroundColor = c.foreground;
    r->colorProblem = !c.problem; // the paint decides it afresh
    if (c.colourPick)
        w->drawMode = MainWindow::drawModeColorPick;
    const QImage img = render();
    const bool veiled = c.problem && !c.colourPick;
    EXPECT_EQ(r->colorProblem, veiled) << c.rule;
    const QColor inside = img.pixelColor(55, 70);
    if (veiled) {
        EXPECT_NEAR(inside.red(), 209, 1) << c.rule;
        EXPECT_NEAR(inside.green(), 209, 1) << c.rule;
        EXPECT_NEAR(inside.blue(), 216, 1) << c.rule;
        // The outline lies under the veil too.
        EXPECT_NE(img.pixelColor(70, 60), kGrey) << c.rule;
        // The icon sits on the selection's centre (80, 80).
        const PicturePtr icon = Resources::question_icon();
        ASSERT_TRUE(icon);
        const QRect at(80 - icon->width() / 2, 80 - icon->height() / 2, icon->width(), icon->height());
        int differs = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x)
                differs += img.pixelColor(x, y) != inside;
        EXPECT_GT(differs, icon->width() * icon->height() / 4) << c.rule;
        EXPECT_EQ(img.pixelColor(at.left() - 2, at.top() - 2), inside) << c.rule;
    } else {
        EXPECT_PIXEL(img, 55, 70, kWhite) << c.rule;
        EXPECT_PIXEL(img, 80, 80, kWhite) << c.rule;
        EXPECT_PIXEL(img, 70, 60, kGrey) << c.rule;
    }
    // The chip above the selection is never veiled.
    EXPECT_PIXEL(img, 56, 53, kGrey) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, CanvasColourProblem,
    ::testing::Values(ColourPair{"grey levels 255 and 230: 25 apart", QColor(255, 255, 255),
                                 QColor(230, 230, 230), false, true},
                      ColourPair{"grey levels 255 and 225: 30 apart", QColor(255, 255, 255),
                                 QColor(225, 225, 225), false, false},
                      ColourPair{"grey levels 255 and 220: 35 apart", QColor(255, 255, 255),
                                 QColor(220, 220, 220), false, false},
                      ColourPair{"red and blue share grey level 85", QColor(255, 0, 0), QColor(0, 0, 255),
                                 false, true},
                      ColourPair{"29.67 apart counts as 29", QColor(89, 0, 0), QColor(0, 0, 0), false, true},
                      ColourPair{"black ink on white", QColor(255, 255, 255), QColor(0, 0, 0), false, false},
                      ColourPair{"close colours while a chip is down", QColor(255, 255, 255),
                                 QColor(230, 230, 230), true, true}),
    painttest::ruleName<ColourPair>);

TEST_F(CanvasPaint, EverySelectionWithAProblemGetsItsOwnVeil) {
    openWhitePage();
    for (double x : {30.0, 150.0}) {
        auto r = addSelection(x, 60, 60, 40, false, QStringLiteral("o"));
        r->backgroundColor = QColor(200, 200, 200);
        r->foregroundColor = QColor(190, 190, 190);
    }
    const QImage img = render();
    for (const auto& r : w->selRects) {
        EXPECT_TRUE(r->colorProblem);
        EXPECT_NEAR(img.pixelColor(int(r->selRectX) + 5, 70).red(), 209, 1);
    }
    EXPECT_PIXEL(img, 120, 70, kWhite);
}

// A selection far larger than the canvas, as undo or a deep zoom can leave, is veiled
// without making a picture of its own size.
struct DotPhase {
    const char* rule;
    int zoom;
    double x, y;
    int width, height;
};

class CanvasDotPhase : public CanvasPaint, public ::testing::WithParamInterface<DotPhase> {
  protected:
    // The scene painted without the dots, then one pixel set per dot as the rule places it,
    // unless the outline or a handle, drawn after the dots, lies there.
    static void addDot(QImage& img, int x, int y) {
        if (img.rect().contains(x, y) && img.pixelColor(x, y) == kWhite)
            img.setPixelColor(x, y, kDot);
    }
};

// Dotted lines are drawn as runs, yet each dot lies at int(start + k) of its own real sum: where
// rounding shifts the phase, and where int() turns toward zero left of the canvas.
TEST_P(CanvasDotPhase, DotsLandWhereOneDotAtATimePutsThem) {
    const DotPhase& d = GetParam();
    using platform::intOf;
    openWhitePage();
    setZoom(d.zoom);
    const double s = d.zoom / 100.0;
    auto r = addSelection(d.x, d.y, d.width, d.height);
    QImage expected = render();
    r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
    const double left = s * d.x, top = s * d.y;
    const double right = s * (d.x + d.width), bottom = s * (d.y + d.height);
    for (qint64 k = 0; k <= s * d.width - 1; k += 2) {
        addDot(expected, intOf(left + k), intOf(top + 6 - 2));
        addDot(expected, intOf(left + k), intOf(bottom - 6 + 2));
    }
    for (qint64 k = 0; k <= s * d.height - 1; k += 2) {
        addDot(expected, intOf(left + 6), intOf(top + k));
        addDot(expected, intOf(right - 7.0), intOf(top + k));
    }
    ASSERT_EQ(render(), expected) << d.rule << ": margins";

    // The band takes its numbers as canvas pixels.
    w->selRects.clear();
    w->theCurrentRect = -1;
    expected = render();
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = left;
    w->theRect->selRectY = top;
    w->theRect->selRectWidth = d.width;
    w->theRect->selRectHeight = d.height;
    for (qint64 j = 0; j <= d.width - 1; j += 2) {
        addDot(expected, intOf(left + j), intOf(top));
        addDot(expected, intOf(left + j), intOf(top + d.height));
    }
    for (qint64 i = 0; i <= d.height - 1; i += 2) {
        addDot(expected, intOf(left), intOf(top + i));
        addDot(expected, intOf(left + d.width), intOf(top + i));
    }
    ASSERT_EQ(render(), expected) << d.rule << ": band";
}

INSTANTIATE_TEST_SUITE_P(
    Selections, CanvasDotPhase,
    ::testing::Values(
        // 99.99999999999999 + 30 rounds up to 130: the dots step 3 pixels there.
        DotPhase{"a left edge just below a whole number shifts the phase mid line", 100, 99.99999999999999,
                 20, 200, 150},
        DotPhase{"a top edge just below a whole number shifts the phase mid column", 100, 30,
                 63.99999999999999, 150, 170},
        // int(-0.5) is 0 and int(1.5) is 1: dots at 0, 1, 3, 5, ... (the band's from -0.5,
        // the margins' from -2.5 + 2).
        DotPhase{"a left edge half a pixel left of the canvas", 100, -0.5, 10, 100, 60},
        DotPhase{"margin dots turning toward zero at the canvas edge", 100, -2.5, 10, 100, 60},
        DotPhase{"a selection reaching in from the left and the top", 100, -30.7, -41.3, 150, 120},
        DotPhase{"zoom 37 percent with fractional edges", 37, 270.27027027027026, 101.3, 400, 300},
        DotPhase{"zoom 200 percent", 200, 20.25, 15.75, 60, 40}),
    painttest::ruleName<DotPhase>);

TEST_F(CanvasPaint, HugeSelectionsPaintWithinTheCanvas) {
    openWhitePage();
    setZoom(200);
    auto big = addSelection(-1e6, -1e6, 2000000000, 2000000000, true, QStringLiteral("Q"));
    big->backgroundColor = big->foregroundColor = QColor(0, 0, 0);
    big->leftMargin = big->topMargin = big->rightMargin = big->bottomMargin = 6;
    auto far = addSelection(1e12, -1e12, INT_MAX, INT_MAX, true, QStringLiteral("Q"));
    far->backgroundColor = far->foregroundColor = QColor(0, 0, 0);
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = -1e9;
    w->theRect->selRectWidth = INT_MAX;
    w->theRect->selRectHeight = INT_MAX;
    const QImage img = render();
    EXPECT_TRUE(big->colorProblem);
    EXPECT_NEAR(img.pixelColor(160, 120).red(), 209, 1);
}

struct Dirty {
    const char* rule;
    int zoom;
    double x, y;
    int width, height;
    int margin;
    QString character;
    bool problem;
};

class CanvasDirty : public CanvasPaint, public ::testing::WithParamInterface<Dirty> {};

// A gesture repaints only the area a selection or band covers: every pixel the selection (or the
// band) changes must lie inside it.
TEST_P(CanvasDirty, PaintAreaCoversEveryPixelDrawn) {
    const Dirty& d = GetParam();
    openPicture(kWidth, kHeight, kWhite);
    setZoom(d.zoom);
    auto other = addSelection(-100, -100, 1, 1); // keeps the overlay on without drawing
    const QImage before = render();
    auto r = addSelection(d.x, d.y, d.width, d.height, true, d.character);
    r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = d.margin;
    r->backgroundColor = QColor(255, 255, 255);
    r->foregroundColor = d.problem ? QColor(250, 250, 250) : QColor(0, 0, 0);
    const QImage after = render();
    const QRect area = w->selectionCanvasRect(*r);
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(area.contains(x, y)) << d.rule << ": (" << x << ", " << y << ") outside";
            }
    EXPECT_GT(changed, 0) << d.rule;

    w->selRects = {other};
    const QImage plain = render();
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = d.x;
    w->theRect->selRectY = d.y;
    w->theRect->selRectWidth = d.width;
    w->theRect->selRectHeight = d.height;
    const QImage banded = render();
    const QRect bandArea = CanvasPainting::bandPaintRect(*w->theRect);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (plain.pixel(x, y) != banded.pixel(x, y)) {
                ASSERT_TRUE(bandArea.contains(x, y))
                    << d.rule << ": band dot (" << x << ", " << y << ") outside";
            }
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, CanvasDirty,
    ::testing::Values(Dirty{"a selection with margins and a chip", 100, 60, 70, 50, 40, 6, "a", false},
                      Dirty{"a descender below the chip", 100, 60.5, 70.5, 50, 40, 6, "gjy", false},
                      Dirty{"zoom 200 percent", 200, 30.25, 40.75, 30, 20, 6, "W", false},
                      Dirty{"zoom 37 percent", 37, 300.3, 250.7, 200, 150, 6, "word", false},
                      Dirty{"margins wider than the selection put dots outside it", 100, 100, 100, 20, 20, 40,
                            "", false},
                      Dirty{"a tiny selection under a large warning icon", 100, 150, 120, 4, 3, 1, "x", true},
                      Dirty{"a colour problem veils the selection", 100, 40, 60, 90, 70, 6, "e", true}),
    painttest::ruleName<Dirty>);

// ---- through the widget ----

TEST_F(CanvasPaint, WidgetPaintMatchesTheHandlerAndAPartialRepaintItsPart) {
    openPicture(200, 150, kPictureBlue, 40, 30);
    w->showRulers = w->showGrid = true;
    w->guides.push_back(Guideline::horizontalAt(77));
    auto r = addSelection(60, 50, 50, 40, true, QStringLiteral("g"));
    r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
    r->backgroundColor = QColor(30, 60, 90);
    r->foregroundColor = QColor(40, 60, 90);
    const QImage grabbed = w->MainCanvas()->grab().toImage();
    // Into an image of the widget's own format, so that blending rounds alike.
    QImage handler(grabbed.size(), grabbed.format());
    {
        QPainter p(&handler);
        w->MainCanvas_Paint(p);
    }
    for (int y = 0; y < handler.height(); ++y)
        for (int x = 0; x < handler.width(); ++x)
            ASSERT_EQ(grabbed.pixelColor(x, y), handler.pixelColor(x, y)) << x << "," << y;

    // One area, and two far apart (painted one by one).
    for (const QRegion& part : {QRegion(70, 40, 61, 53), QRegion(5, 5, 30, 20) + QRegion(250, 180, 60, 50)}) {
        QImage partial(handler.size(), handler.format());
        partial.fill(Qt::magenta);
        w->MainCanvas()->render(&partial, part.boundingRect().topLeft(), part);
        for (int y = 0; y < handler.height(); ++y)
            for (int x = 0; x < handler.width(); ++x)
                ASSERT_EQ(partial.pixelColor(x, y),
                          part.contains(QPoint(x, y)) ? handler.pixelColor(x, y) : QColor(Qt::magenta))
                    << x << "," << y;
    }
}

} // namespace
