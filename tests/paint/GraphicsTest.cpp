/*
 * Checks the platform Graphics painter by drawing on small Qt images and reading the pixels back.
 * Shape rules go through drawn(), which turns a 10 x 10 white image into rows of text, so each
 * expected picture can be written as ten strings. Pictures are checked in four ways: by exact
 * colours, by comparing a clipped drawing with an unclipped one, by comparing a kept
 * ComposedPicture with a fresh compose, and by checking dotted runs against one Pixel call per
 * dot. Most drawings sit in their own block so that the QPainter has ended before any pixel is
 * read.
 */
#include "platform/Graphics.h"

#include "pixels/ComposedPicture.h"
#include "tests/paint/RuleName.h"

#include <QPainter>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using platform::Graphics;
using platform::Picture;
using platform::PicturePtr;

namespace {

// Only these two exact colours read as '.' and '#'. Any blended pixel reads '?', so a soft or
// antialiased edge can never match an expected row.
const QColor kPaper(255, 255, 255);
const QColor kInk(0, 0, 0);

// A small white image drawn on with black, read back as rows of '#' (ink) and '.' (paper).
std::vector<std::string> drawn(const std::function<void(Graphics&)>& draw, QRect visible = {},
                               int size = 10) {
    // ARGB32 keeps exact 8-bit channels, so the pixelColor comparisons below are exact.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(kPaper);
    {
        QPainter p(&img);
        // The table's default visible area is an empty QRect, which the tests use for drawing with
        // no restriction.
        Graphics g(p, visible);
        g.ForeColor = kInk;
        // The painter ends when this block closes, so the rows read below hold the finished
        // drawing.
        draw(g);
    }
    std::vector<std::string> rows;
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x)
            row += img.pixelColor(x, y) == kInk ? '#' : (img.pixelColor(x, y) == kPaper ? '.' : '?');
        rows.push_back(row);
    }
    return rows;
}

// One table row: the rule text, which also names the test, the drawing to make, the ten expected
// rows and an optional visible area.
struct Shape {
    const char* rule;
    std::function<void(Graphics&)> draw;
    std::vector<std::string> expected;
    QRect visible = {};
};

class GraphicsShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(GraphicsShapes, CoverExactlyTheirPixels) {
    const Shape& shape = GetParam();
    const std::vector<std::string> got = drawn(shape.draw, shape.visible);
    // The loop indexes expected by the rows of got, so every row must list all ten rows.
    for (size_t y = 0; y < got.size(); ++y)
        EXPECT_EQ(got[y], shape.expected[y]) << shape.rule << ", row " << y;
}

// ruleName turns each rule text into the test's name, keeping letters and digits and joining the
// words with '_'.
INSTANTIATE_TEST_SUITE_P(
    Rules, GraphicsShapes,
    ::testing::Values(
        Shape{"a filled rectangle covers columns x to x+w-1 and rows y to y+h-1",
              [](Graphics& g) { g.FillRect(2, 3, 4, 2); },
              {"..........", "..........", "..........", "..####....", "..####....", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"an outline lies on the outermost columns and rows",
              [](Graphics& g) { g.DrawRect(1, 1, 5, 4); },
              {"..........", ".#####....", ".#...#....", ".#...#....", ".#####....", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"a wide pen's outline grows inwards",
              [](Graphics& g) {
                  // PenHeight keeps its default here. The expected rows show side walls two
                  // columns wide (1-2 and 5-6), top and bottom edges one row high, and everything
                  // inside columns 1-6 and rows 1-5.
                  g.PenWidth = 2;
                  g.DrawRect(1, 1, 6, 5);
              },
              {"..........", ".######...", ".##..##...", ".##..##...", ".##..##...", ".######...", "..........",
               "..........", "..........", ".........."}},
        Shape{"an outline no larger than its pen is filled",
              [](Graphics& g) { g.DrawRect(1, 1, 2, 3); },
              {"..........", ".##.......", ".##.......", ".##.......", "..........", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"a line includes both end points",
              [](Graphics& g) { g.DrawLine(1, 1, 6, 1); },
              {"..........", ".######...", "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"a line drawn backwards covers the same pixels",
              [](Graphics& g) { g.DrawLine(6, 1, 1, 1); },
              {"..........", ".######...", "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"a slanted line steps halfway and keeps both ends",
              [](Graphics& g) { g.DrawLine(3, 0, 2, 7); },
              {"...#......", "...#......", "...#......", "...#......", "..#.......", "..#.......", "..#.......",
               "..#.......", "..........", ".........."}},
        Shape{"a wide pen extends right and below every point",
              [](Graphics& g) {
                  // Each point of the line from (1,1) to (4,1) paints a 2 x 3 block to its right
                  // and below, so the cover is columns 1-5 and rows 1-3.
                  g.PenWidth = 2;
                  g.PenHeight = 3;
                  g.DrawLine(1, 1, 4, 1);
              },
              {"..........", ".#####....", ".#####....", ".#####....", "..........", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"a 3 x 3 rounded corner leaves out the corner pixel",
              [](Graphics& g) { g.FillRoundRect(1, 1, 6, 5, 3, 3); },
              {"..........", "..####....", ".######...", ".######...", ".######...", "..####....", "..........",
               "..........", "..........", ".........."}},
        Shape{"a rounded outline turns its corners diagonally",
              [](Graphics& g) { g.DrawRoundRect(1, 1, 6, 5, 3, 3); },
              {"..........", "..####....", ".#....#...", ".#....#...", ".#....#...", "..####....", "..........",
               "..........", "..........", ".........."}},
        Shape{"a larger rounded outline stays closed",
              [](Graphics& g) { g.DrawRoundRect(0, 0, 10, 10, 8, 8); },
              {"...####...", ".##....##.", ".#......#.", ".#......#.", "#........#", "#........#", ".#......#.",
               ".#......#.", ".##....##.", "...####..."}},
        Shape{"nothing is drawn outside the visible area",
              [](Graphics& g) {
                  // The visible QRect(0, 0, 5, 5) takes columns and rows 0-4. This fill of 2-7 is
                  // cut to 2-4, and the line on row 9 lies wholly outside.
                  g.FillRect(2, 2, 6, 6);
                  g.DrawLine(0, 9, 9, 9);
              },
              {"..........", "..........", "..###.....", "..###.....", "..###.....", "..........", "..........",
               "..........", "..........", ".........."},
              QRect(0, 0, 5, 5)},
        Shape{"empty and negative sizes draw nothing",
              [](Graphics& g) {
                  // A zero width, a negative height and a negative width, one per call.
                  g.FillRect(2, 2, 0, 3);
                  g.DrawRect(2, 2, 3, -1);
                  g.FillRoundRect(2, 2, -4, 4, 3, 3);
              },
              {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", ".........."}},
        Shape{"boxes at the ends of the int range do not wrap round",
              [](Graphics& g) {
                  // x + w here exceeds INT_MAX. The expected rows show nothing from this box, so
                  // it must not wrap round onto the canvas.
                  g.FillRect(INT_MAX - 1, 0, INT_MAX, 5);
                  // This box ends at INT_MIN + INT_MAX - 1 = -2 in both directions, so all of it
                  // lies left of and above the canvas.
                  g.DrawRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
                  // This line spans the whole int range on row 3, which the expected rows show as
                  // ten '#'.
                  g.DrawLine(INT_MIN, 3, INT_MAX, 3);
              },
              {"..........", "..........", "..........", "##########", "..........", "..........", "..........",
               "..........", "..........", ".........."}}),
    painttest::ruleName<Shape>);

QImage canvasOf(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Fills only the picture's image. The mask is left as Picture::create makes it.
PicturePtr solid(int w, int h, QColor colour) {
    auto pic = Picture::create(w, h);
    pic->image().fill(colour);
    return pic;
}

// The mask's grey lets the picture below show through: black opaque, white clear, and the
// greys in between in proportion.
TEST(GraphicsPicture, DrawsThroughItsMask) {
    // A 3 x 1 red picture whose mask takes one pixel each of black, white and grey 100.
    const PicturePtr red = solid(3, 1, QColor(255, 0, 0));
    red->mask()->setPixel(0, 0, QColor(0, 0, 0));
    red->mask()->setPixel(1, 0, QColor(255, 255, 255));
    red->mask()->setPixel(2, 0, QColor(100, 100, 100));
    // The picture is drawn at (1,1), so its pixels land on columns 1-3 of row 1 of this blue
    // canvas.
    QImage img = canvasOf(5, 3, QColor(0, 0, 255));
    {
        QPainter p(&img);
        Graphics(p).DrawPicture(*red, 1, 1);
    }
    EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(2, 1), QColor(0, 0, 255));
    // Grey 100 keeps 155/255 of the red and lets 100/255 of the blue through: 255 * 155 / 255 =
    // 155 red and 255 * 100 / 255 = 100 blue, each within one step of rounding.
    const QColor mixed = img.pixelColor(3, 1);
    EXPECT_NEAR(mixed.red(), 155, 1);
    EXPECT_NEAR(mixed.blue(), 100, 1);
    // The columns on either side of the picture keep the canvas blue.
    EXPECT_EQ(img.pixelColor(0, 1), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(4, 1), QColor(0, 0, 255));
}

TEST(GraphicsPicture, TransparentPictureLeavesWhiteOut) {
    const PicturePtr pic = solid(2, 1, QColor(255, 255, 255));
    pic->setPixel(1, 0, QColor(10, 20, 30));
    // With transparent set, the picture's white pixel leaves the green canvas showing, while the
    // non-white pixel is drawn as it is.
    pic->transparent = 1;
    QImage img = canvasOf(2, 1, QColor(0, 255, 0));
    {
        QPainter p(&img);
        Graphics(p).DrawPicture(*pic, 0, 0);
    }
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(1, 0), QColor(10, 20, 30));
}

TEST(GraphicsPicture, StretchesTheWholePictureIntoTheBox) {
    const PicturePtr pic = solid(2, 1, QColor(255, 0, 0));
    pic->setPixel(1, 0, QColor(0, 0, 255));
    QImage img = canvasOf(8, 3, QColor(255, 255, 255));
    {
        QPainter p(&img);
        // The 2 x 1 picture stretched into a 6 x 2 box at (1,0) gives each source pixel a 3 x 2
        // block: red on columns 1-3, blue on columns 4-6, rows 0-1.
        Graphics(p).DrawPicture(*pic, 1, 0, 6, 2);
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(img.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
        for (int x = 4; x <= 6; ++x)
            EXPECT_EQ(img.pixelColor(x, y), QColor(0, 0, 255)) << x << "," << y;
    }
    // Column 0, column 7 and row 2 lie outside the box and stay white.
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(7, 0), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(1, 2), QColor(255, 255, 255));
}

// A picture with every pixel different and a patterned mask.
PicturePtr patterned(int w, int h) {
    auto pic = Picture::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The channels vary with x, with y and with their product, so a pixel taken from the
            // wrong place shows up as a wrong colour.
            pic->setPixel(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
            // The mask grey runs 0, 100, 200 along the diagonals, mixing opaque and part-clear
            // pixels in every row and column.
            const int grey = ((x + y) % 3) * 100;
            pic->mask()->setPixel(x, y, QColor(grey, grey, grey));
        }
    return pic;
}

struct Exposure {
    const char* rule;
    QRect visible;
    // True selects the DrawPicture overload that stretches the picture into a 70 x 41 box.
    bool stretched;
};

class GraphicsExposure : public ::testing::TestWithParam<Exposure> {};

// Drawing only the visible part gives, there, the pixels a whole drawing gives.
TEST_P(GraphicsExposure, VisiblePartMatchesTheWholeDrawing) {
    const Exposure& e = GetParam();
    const PicturePtr pic = patterned(40, 30);
    // The picture is drawn at x = -7, so its seven leftmost columns fall off the canvas in both
    // the whole and the part drawing.
    auto render = [&](QRect visible) {
        QImage img = canvasOf(64, 48, QColor(90, 90, 90));
        QPainter p(&img);
        Graphics g(p, visible);
        if (e.stretched)
            g.DrawPicture(*pic, -7, 5, 70, 41);
        else
            g.DrawPicture(*pic, -7, 5);
        return img;
    };
    // An empty visible area gives the whole drawing to compare against.
    const QImage whole = render({});
    const QImage part = render(e.visible);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            // Outside the visible part only the grey background may remain. Inside it, the clipped
            // drawing must equal the whole drawing exactly.
            const QColor expected = e.visible.contains(x, y) ? whole.pixelColor(x, y) : QColor(90, 90, 90);
            // ASSERT ends the test at the first wrong pixel instead of reporting thousands.
            ASSERT_EQ(part.pixelColor(x, y), expected) << e.rule << " at " << x << "," << y;
        }
}

// "A box at the far edge" reaches (63,47), the canvas's last column and row.
INSTANTIATE_TEST_SUITE_P(Parts, GraphicsExposure,
                         ::testing::Values(Exposure{"a strip across the top", QRect(0, 0, 64, 9), false},
                                           Exposure{"a box inside", QRect(11, 13, 17, 9), false},
                                           Exposure{"a box at the far edge", QRect(30, 30, 34, 18), false},
                                           Exposure{"a stretched box inside", QRect(11, 13, 17, 9), true},
                                           Exposure{"a stretched strip", QRect(0, 20, 64, 3), true}),
                         painttest::ruleName<Exposure>);

// A large picture goes the fast way: rows that are wholly opaque are copied, the rest composed,
// or taken from a kept composed copy. What it shows must not depend on that, nor on what was
// drawn of the picture before it changed.
class GraphicsLargePicture : public ::testing::TestWithParam<bool> {};

TEST_P(GraphicsLargePicture, ShowsItsMaskAndLaterChanges) {
    // One ComposedPicture serves the whole test. With the parameter set, later draws can reuse
    // what earlier draws kept, so every check after a change also tests that no outdated copy
    // shows through.
    platform::ComposedPicture kept;
    const PicturePtr pic = solid(700, 500, QColor(10, 120, 10));
    for (int x = 0; x < 700; ++x)
        pic->mask()->setPixel(x, 100, QColor(255, 255, 255)); // a clear row
    pic->mask()->setPixel(350, 200, QColor(100, 100, 100));   // one half-clear pixel
    // The pixel's own alpha of 0 makes it clear with no help from the mask.
    pic->image().setPixel(20, 300, qRgba(200, 0, 0, 0));      // one clear pixel of its own
    QPoint at(10, 10);
    auto draw = [&] {
        QImage img = canvasOf(720, 520, QColor(0, 0, 200));
        QPainter p(&img);
        Graphics g(p);
        // Only the true parameter attaches the kept copy. False composes at each drawing.
        if (GetParam())
            g.setPictureCache(&kept);
        g.DrawPicture(*pic, at.x(), at.y());
        return img;
    };
    // Within one step of rounding, pixel by pixel.
    auto same = [](const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                if (std::abs(p.red() - q.red()) > 1 || std::abs(p.green() - q.green()) > 1 ||
                    std::abs(p.blue() - q.blue()) > 1) {
                    ADD_FAILURE() << "at " << x << "," << y << ": " << p.name().toStdString() << " against "
                                  << q.name().toStdString();
                    return false;
                }
            }
        return true;
    };
    auto reference = [&] {
        QImage img = canvasOf(720, 520, QColor(0, 0, 200));
        QPainter p(&img);
        // The reference draws the picture's composed image with a plain QPainter at the same
        // offset.
        p.drawImage(at, pic->composed());
        return img;
    };
    QImage img = draw();
    EXPECT_TRUE(same(img, reference()));
    // Canvas (100,110) is picture row 100 (clear), and canvas (30,310) is the alpha-0 pixel
    // (20,300). Canvas (100,111) is picture row 101, which is opaque green.
    EXPECT_EQ(img.pixelColor(100, 110), QColor(0, 0, 200));
    EXPECT_EQ(img.pixelColor(30, 310), QColor(0, 0, 200));
    EXPECT_EQ(img.pixelColor(100, 111), QColor(10, 120, 10));

    // Drawn again, and moved about as a pan moves it.
    EXPECT_TRUE(same(draw(), reference()));
    // The pans include negative offsets that push part of the picture off the canvas. The last pan
    // returns to (10,10), which the pixel checks below rely on.
    for (QPoint to : {QPoint(-50, 5), QPoint(30, -20), QPoint(10, 10)}) {
        at = to;
        EXPECT_TRUE(same(draw(), reference())) << "at " << to.x() << "," << to.y();
    }

    // These changes come after drawings that may have been kept, so any outdated kept copy would
    // show here.
    pic->setPixel(100, 400, QColor(255, 255, 0));
    pic->mask()->setPixel(200, 450, QColor(255, 255, 255));
    img = draw();
    EXPECT_TRUE(same(img, reference()));
    // Picture pixel (100,400) drawn at (10,10) lands on canvas (110,410).
    EXPECT_EQ(img.pixelColor(110, 410), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(210, 460), QColor(0, 0, 200));

    // Painted over, as the eraser paints.
    {
        // Paints straight onto the image through a QPainter, not through the picture's setPixel.
        QPainter eraser(&pic->image());
        eraser.fillRect(300, 250, 10, 10, QColor(255, 0, 255));
    }
    img = draw();
    EXPECT_TRUE(same(img, reference()));
    // Canvas (315,265) is picture pixel (305,255), inside the filled 300-309 by 250-259 square.
    EXPECT_EQ(img.pixelColor(315, 265), QColor(255, 0, 255));

    // Another mask in place of the old one.
    auto clear = std::make_shared<Picture>(QImage(700, 500, QImage::Format_ARGB32));
    clear->image().fill(QColor(0, 0, 0));
    for (int y = 0; y < 500; ++y)
        clear->setPixel(y, y, QColor(255, 255, 255));
    pic->setMask(clear);
    img = draw();
    EXPECT_TRUE(same(img, reference()));
    // Canvas (110,110) is picture (100,100), on the new mask's white diagonal, so the blue canvas
    // shows.
    EXPECT_EQ(img.pixelColor(110, 110), QColor(0, 0, 200));
}

INSTANTIATE_TEST_SUITE_P(Ways, GraphicsLargePicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FromAKeptComposedCopy"
                                                           : "ComposedAtEachDrawing");
                         });

// The same drawing from a kept copy as from a fresh compose, pixel for pixel, however the parts
// shown come and go: a turned picture has clear corners in every row.
TEST(GraphicsPicture, KeptCopyDrawsExactlyAsAFreshCompose) {
    // One kept copy serves all fifteen combinations of visible area and offset, so each drawing
    // follows others that showed different parts of the picture.
    const PicturePtr pic = patterned(800, 400);
    platform::ComposedPicture kept;
    // The visible areas include ones larger than the canvas and one that starts left of it.
    for (const QRect visible : {QRect(0, 0, 300, 200), QRect(250, 150, 300, 200), QRect(0, 0, 900, 500),
                                QRect(600, 20, 100, 300), QRect(-40, 380, 1000, 40)}) {
        for (const QPoint at : {QPoint(-100, -50), QPoint(37, 11), QPoint(-500, 0)}) {
            QImage cached = canvasOf(900, 500, QColor(90, 90, 90));
            // fresh starts as the same canvas. QImage copies share data until one is painted on.
            QImage fresh = cached;
            {
                QPainter p(&cached);
                Graphics g(p, visible);
                g.setPictureCache(&kept);
                g.DrawPicture(*pic, at.x(), at.y());
            }
            {
                QPainter p(&fresh);
                p.setClipRect(visible);
                // The fresh side composes the whole 800 x 400 picture and relies on the clip alone
                // to limit it to the visible area.
                p.drawImage(at, platform::composedPart(*pic, QRect(0, 0, 800, 400)));
            }
            // Exact equality, with no rounding tolerance, unlike the large-picture test.
            ASSERT_EQ(cached, fresh) << "visible " << visible.x() << "," << visible.y() << " at " << at.x()
                                     << "," << at.y();
        }
    }
}

TEST(GraphicsText, BaselineAndWidthFollowTheFont) {
    QImage img = canvasOf(60, 30, QColor(255, 255, 255));
    double width = 0;
    {
        QPainter p(&img);
        Graphics g(p);
        g.TextFont = QStringLiteral("DejaVu Sans");
        g.TextSize = 20;
        g.ForeColor = kInk;
        // The width is taken from the same Graphics before drawing, and must equal QFontMetricsF's
        // advance for DejaVu Sans at 20 pixels.
        width = g.StringWidth(QStringLiteral("HH"));
        g.DrawString(QStringLiteral("HH"), 5, 22);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(20);
        EXPECT_DOUBLE_EQ(width, QFontMetricsF(f).horizontalAdvance(QStringLiteral("HH")));
    }
    // The sentinels -1 and 60 lie outside the pixel range, so finding no dark pixel fails both
    // checks.
    int lowest = -1, leftmost = 60;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).lightness() < 128) {
                lowest = std::max(lowest, y);
                leftmost = std::min(leftmost, x);
            }
    // The string is drawn with baseline y = 22. "H" has no descender, so its lowest ink sits on
    // row 21.
    EXPECT_EQ(lowest, 21); // the last row above the baseline
    EXPECT_GE(leftmost, 5);
    EXPECT_GT(width, 10);
}

} // namespace

namespace {

struct Dots {
    const char* rule;
    int x, y;
    // qint64, so a run can hold 2^31 dots, more than int can count.
    qint64 count;
    bool across;
    QRect visible;
};

class GraphicsDots : public ::testing::TestWithParam<Dots> {};

// A dotted run is one fill, but it sets exactly the pixels that one Pixel call per dot sets.
TEST_P(GraphicsDots, SetTheSamePixelsAsOneCallPerDot) {
    const Dots& d = GetParam();
    // Both plain and premultiplied ARGB32 are checked, because the run and the single calls could
    // write the two formats differently.
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage run = canvasOf(40, 30, QColor(0, 0, 0)).convertToFormat(format);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                run.setPixelColor(x, y, QColor((x * 41) % 256, (y * 23) % 256, (x + y) % 256));
        QImage single = run;
        const QColor dot(120, 120, 120);
        {
            QPainter p(&run);
            Graphics g(p, d.visible);
            d.across ? g.DotRow(d.x, d.y, d.count, dot) : g.DotColumn(d.x, d.y, d.count, dot);
        }
        {
            QPainter p(&single);
            Graphics g(p, d.visible);
            // Only the dots that can land on the canvas.
            const qint64 start = d.across ? d.x : d.y;
            // Dots fall on every other pixel from start: position at gets a dot when k = at -
            // start is non-negative and even and k / 2 is below count. With start -7, at 0 gives k
            // = 7, which is odd, so no dot; at 1 gives k = 8, the fifth dot. The phase is kept.
            for (qint64 at = 0; at < 40; ++at) {
                const qint64 k = at - start;
                if (k >= 0 && k % 2 == 0 && k / 2 < d.count)
                    d.across ? g.Pixel(int(at), d.y, dot) : g.Pixel(d.x, int(at), dot);
            }
        }
        ASSERT_EQ(run, single) << d.rule;
    }
}

// The last row's run starts at INT_MIN + 1 and ends at INT_MIN + 1 + 2 * (2^31 - 1) = INT_MAX. On
// the canvas, k = at + 2^31 - 1 is even only for odd columns, so the dots land on columns 1, 3, 5
// and so on.
INSTANTIATE_TEST_SUITE_P(
    Runs, GraphicsDots,
    ::testing::Values(Dots{"a row from an even column", 2, 3, 8, true, {}},
                      Dots{"a row from an odd column", 3, 3, 8, true, {}},
                      Dots{"a column from an odd row", 5, 1, 9, false, {}},
                      Dots{"a row starting left of the canvas keeps its phase", -7, 4, 30, true, {}},
                      Dots{"a column starting above the canvas keeps its phase", 6, -5, 30, false, {}},
                      Dots{"a row cut by an odd visible edge", 1, 8, 40, true, QRect(6, 0, 13, 30)},
                      Dots{"a column cut by an odd visible edge", 9, 0, 40, false, QRect(0, 7, 40, 10)},
                      Dots{"one dot", 11, 12, 1, true, {}},
                      Dots{"a row far off to the left", INT_MIN + 1, 2, qint64(1) << 31, true, {}}),
    painttest::ruleName<Dots>);

} // namespace
