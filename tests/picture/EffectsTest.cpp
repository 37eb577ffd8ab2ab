// The rotate and scale effects and the derivations of the working picture, without a window.
#include "formats/PictureIO.h"
#include "image/ImageFilter.h"
#include "image/PictureTransforms.h"
#include "platform/JobCancel.h"
#include "tests/picture/PictureTestSupport.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using platform::Picture;
using platform::PicturePtr;
using platform::RotateEffect;
using platform::ScaleEffect;
namespace pt = PictureTransforms;

namespace {

// The fill for uncovered corners. As a mask grey, 200 leaves 255 - 200 = 55 of 255 opaque, which
// the corner check below uses.
const QColor kFill(200, 200, 200);

// Tests the red channel only. Between 21 and 234 counts as neither near black nor near white.
bool isStrictGrey(QColor c) {
    return c.red() > 20 && c.red() < 235;
}

// ---- Rotation sizes: the bounding box, whole quarter turns exact.

struct SizeCase {
    const char* rule;
    QSize source;
    double angle;
    QSize expected;
};

class RotatedSize : public ::testing::TestWithParam<SizeCase> {};

// Checks both the picture the effect makes and the static rotatedSize, which must agree.
TEST_P(RotatedSize, IsTheBoundingBox) {
    const SizeCase& c = GetParam();
    RotateEffect effect;
    const PicturePtr out = effect.Apply(Picture::create(c.source.width(), c.source.height()), c.angle, kFill);
    ASSERT_TRUE(out) << c.rule;
    EXPECT_EQ(effect.ErrorCode, platform::filterNoError);
    EXPECT_EQ(out->image().size(), c.expected) << c.rule;
    EXPECT_EQ(RotateEffect::rotatedSize(c.source, c.angle), c.expected) << c.rule;
}

// At 7 degrees, 400 cos 7 + 300 sin 7 = 433.6 and 400 sin 7 + 300 cos 7 = 346.5, both rounded up,
// giving 434 x 347. At 45 degrees, both sides are 700 x 0.7071 = 494.97, giving 495.
INSTANTIATE_TEST_SUITE_P(
    Table, RotatedSize,
    ::testing::Values(
        SizeCase{"no turn keeps the size", {400, 300}, 0, {400, 300}},
        SizeCase{"a quarter turn swaps the sides", {400, 300}, 90, {300, 400}},
        SizeCase{"a quarter turn back swaps them too", {400, 300}, -90, {300, 400}},
        SizeCase{"a half turn keeps the size", {400, 300}, 180, {400, 300}},
        SizeCase{"three quarters swap", {400, 300}, 270, {300, 400}},
        SizeCase{"a whole turn keeps the size", {400, 300}, 360, {400, 300}},
        SizeCase{"-180 is a half turn", {400, 300}, -180, {400, 300}},
        SizeCase{"45 degrees: both sides grow to the diagonal's projection", {400, 300}, 45, {495, 495}},
        SizeCase{"7 degrees rounds up to whole pixels", {400, 300}, 7, {434, 347}},
        SizeCase{"-7 degrees gives the same box", {400, 300}, -7, {434, 347}}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- Rotation content.

TEST(RotateEffect, PositiveAnglesTurnClockwise) {
    // A red pixel in the top-left corner of a 4 x 2 picture.
    auto pic = Picture::create(4, 2);
    // Turned a quarter, the 4 x 2 picture becomes 2 x 4, so top-right is (1,0) and bottom-left is
    // (0,3).
    pic->setPixel(0, 0, Qt::red);
    RotateEffect effect;
    const PicturePtr right = effect.Apply(pic, 90, kFill);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixel(1, 0), QColor(Qt::red)) << "clockwise: top-left goes to top-right";
    const PicturePtr left = effect.Apply(pic, -90, kFill);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->pixel(0, 3), QColor(Qt::red)) << "anticlockwise: top-left goes to bottom-left";
}

TEST(RotateEffect, FourQuarterTurnsGiveBackEveryPixel) {
    auto pic = Picture::create(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            pic->setPixel(x, y, QColor(x * 30, y * 50, (x * y * 13) % 256));
    PicturePtr turned = pic;
    RotateEffect effect;
    for (int i = 0; i < 4; ++i)
        turned = effect.Apply(turned, 90, kFill);
    EXPECT_TRUE(picturetest::samePixels(turned, pic));
}

TEST(RotateEffect, UncoveredCornersTakeTheFillColourAndTheMiddleStays) {
    for (const QColor fill : {QColor(200, 200, 200), QColor(10, 20, 30)}) {
        RotateEffect effect;
        // At 30 degrees, the corners of the bounding box lie outside the turned 100 x 60 picture.
        const PicturePtr out = effect.Apply(Picture::create(100, 60), 30, fill);
        ASSERT_TRUE(out);
        for (const QPoint corner : {QPoint(0, 0), QPoint(out->width() - 1, 0), QPoint(0, out->height() - 1),
                                    QPoint(out->width() - 1, out->height() - 1)})
            EXPECT_EQ(out->pixel(corner.x(), corner.y()), fill) << corner.x() << "," << corner.y();
        EXPECT_EQ(out->pixel(out->width() / 2, out->height() / 2), QColor(Qt::white));
        EXPECT_EQ(out->image().format(), QImage::Format_ARGB32);
        // Alpha is checked on the raw pixel, because pixel() may not show alpha.
        EXPECT_EQ(qAlpha(out->image().pixel(0, 0)), 255) << "the result is opaque";
    }
}

TEST(RotateEffect, BilinearBlendsEdgesWhereNearestNeighbourDoesNot) {
    auto stripes = Picture::create(60, 60);
    QPainter p(&stripes->image());
    // Stripes five pixels black, five white, every ten columns, so the turned picture has many
    // edges.
    for (int x = 0; x < 60; x += 10)
        p.fillRect(x, 0, 5, 60, Qt::black);
    p.end();
    RotateEffect effect;
    auto countGreys = [](const PicturePtr& pic) {
        int greys = 0;
        // A 10-pixel border is skipped, keeping the corners and the fill out of the count.
        for (int y = 10; y < pic->height() - 10; ++y)
            for (int x = 10; x < pic->width() - 10; ++x)
                if (isStrictGrey(pic->pixel(x, y)) && pic->pixel(x, y) != kFill)
                    ++greys;
        return greys;
    };
    EXPECT_GT(countGreys(effect.Apply(stripes, 7, kFill, RotateEffect::bilinear)), 100);
    // Nearest neighbour copies whole source pixels, so a black-and-white source gives no greys.
    EXPECT_EQ(countGreys(effect.Apply(stripes, 7, kFill, RotateEffect::nearestNeighbour)), 0);
}

TEST(RotateEffect, LeavesTheSourceAsItWas) {
    const PicturePtr pic = picturetest::quarterBlock(40, 30);
    // The copy taken before the turn is the reference for checking that the source did not change.
    const PicturePtr before = pic->copy();
    RotateEffect effect;
    ASSERT_TRUE(effect.Apply(pic, 33, kFill));
    EXPECT_TRUE(picturetest::samePixels(pic, before));
}

// ---- A turn is drawn in bands of rows, each pixel as one drawing makes it.

// A picture with edges at every angle: blocks, diagonals and, when asked, a see-through stripe.
PicturePtr detailed(bool seeThrough = false) {
    const PicturePtr pic = picturetest::quarterBlock(157, 113);
    QPainter p(&pic->image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 90, 160), 3));
    p.drawLine(0, 112, 156, 0);
    p.drawEllipse(QRectF(60.5, 20.25, 70, 50));
    // Source mode writes the stripe's alpha 90 as it is instead of blending it, leaving
    // see-through pixels in the picture.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (seeThrough)
        p.fillRect(120, 0, 9, 113, QColor(250, 20, 20, 90));
    return pic;
}

// The turn as one drawing through a painter, as the effect drew it before it drew in bands.
QImage turnedInOneDrawing(const QImage& src, double angle, bool smooth) {
    const QSize box = RotateEffect::rotatedSize(src.size(), angle);
    QImage out(box, QImage::Format_RGB32); // the fill is opaque
    out.fill(kFill);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    // Moves the box centre to the origin, turns, then moves the source centre there, so the source
    // is turned about its own centre into the middle of the box.
    p.translate(box.width() / 2.0, box.height() / 2.0);
    p.rotate(angle);
    p.translate(-src.width() / 2.0, -src.height() / 2.0);
    // An opaque picture is drawn as RGB32, Qt's fast road.
    QImage drawn = src;
    // An image with no alpha channel, or one that survives a round trip through RGB32 unchanged,
    // is opaque, and is drawn as RGB32.
    if (!src.hasAlphaChannel() ||
        src.convertToFormat(QImage::Format_RGB32).convertToFormat(src.format()) == src)
        drawn.reinterpretAsFormat(QImage::Format_RGB32);
    p.drawImage(0, 0, drawn);
    p.end();
    // Converted to ARGB32, the format the effect gives, so whole images can be compared.
    return out.convertToFormat(QImage::Format_ARGB32);
}

TEST(TurnBands, GiveThePixelsOfOneDrawing) {
    int bands = 0;
    for (const bool seeThrough : {false, true})
        for (const double angle : {7.5, 33.0, -61.25, 100.3, 271.0})
            for (const bool smooth : {true, false}) {
                const PicturePtr pic = detailed(seeThrough);
                // While set, the hook's lambda counts each band drawn. It is cleared below so that
                // coverageWhole runs without it.
                platform::setTurnBandsForTesting([&] { ++bands; }, 7);
                RotateEffect effect;
                // A smooth case passes 1 as the method, a rough case passes 0.
                const PicturePtr banded = effect.Apply(pic, angle, kFill, smooth ? 1 : 0);
                int error = 0;
                const QSize box = RotateEffect::rotatedSize(pic->image().size(), angle);
                // QTransform multiplies left to right for points: the source centre is moved to
                // the origin, turned, then moved to the box centre, the same mapping as the
                // painter in turnedInOneDrawing.
                const QTransform turn = QTransform::fromTranslate(-pic->width() / 2.0, -pic->height() / 2.0) *
                                        QTransform().rotate(angle) *
                                        QTransform::fromTranslate(box.width() / 2.0, box.height() / 2.0);
                const PicturePtr coverageBanded =
                    platform::transformWithCoverage(pic->image(), turn, box, kFill, error);
                platform::setTurnBandsForTesting({});
                const PicturePtr coverageWhole =
                    platform::transformWithCoverage(pic->image(), turn, box, kFill, error);
                ASSERT_TRUE(banded && coverageBanded && coverageWhole);
                // Banded output must equal the one drawing exactly, pixel for pixel.
                EXPECT_EQ(banded->image(), turnedInOneDrawing(pic->image(), angle, smooth)) << angle;
                EXPECT_EQ(coverageBanded->image(), coverageWhole->image()) << angle;
            }
    // Twenty cases run in all: two pictures, five angles, smooth and rough.
    EXPECT_GT(bands, 200) << "each smooth turn was drawn in many bands";
}

// ---- Inside a cancelled job the effects stop and say so; a refusal stays a refusal.

TEST(Effects, StopInACancelledJob) {
    const PicturePtr pic = detailed();
    // The flag starts true, so the job is cancelled before any effect begins.
    const platform::JobCancelScope job(std::make_shared<std::atomic<bool>>(true));
    RotateEffect rotate;
    // One angle needs resampling and one is a quarter turn, so both kinds of turn must notice the
    // cancellation.
    for (const double angle : {7.5, 90.0}) {
        EXPECT_FALSE(rotate.Apply(pic, angle, kFill)) << angle;
        EXPECT_EQ(rotate.ErrorCode, platform::filterCancelled) << angle;
    }
    ScaleEffect scale;
    EXPECT_FALSE(scale.BilinearScale(pic, 50, 40));
    EXPECT_EQ(scale.ErrorCode, platform::filterCancelled);
    int error = 0;
    EXPECT_FALSE(
        platform::transformWithCoverage(pic->image(), QTransform().rotate(9), QSize(180, 140), kFill, error));
    EXPECT_EQ(error, platform::filterCancelled);
    EXPECT_FALSE(pt::rotateThenScale(pic, 7.5, 70));
    EXPECT_FALSE(pt::scaleThenRotate(pic, 150, 7.5));
    // A picture too large to turn reports filterTooLarge, not filterCancelled, even inside the
    // cancelled job.
    EXPECT_FALSE(
        rotate.Apply(std::make_shared<Picture>(QImage(20000, 10000, QImage::Format_ARGB32)), 45, kFill));
    EXPECT_EQ(rotate.ErrorCode, platform::filterTooLarge) << "too large whether cancelled or not";
}

// ---- Failures report an error code and give no picture.

TEST(Effects, RefuseWhatTheyCannotMake) {
    RotateEffect rotate;
    EXPECT_FALSE(rotate.Apply(nullptr, 10, kFill));
    EXPECT_EQ(rotate.ErrorCode, platform::filterNoSource);
    // A NaN angle must fail with some error code, whichever it is.
    EXPECT_FALSE(rotate.Apply(Picture::create(10, 10), std::nan(""), kFill));
    EXPECT_NE(rotate.ErrorCode, platform::filterNoError);
    // 20000 x 10000 turned 45 degrees would need 450 million pixels.
    EXPECT_FALSE(
        rotate.Apply(std::make_shared<Picture>(QImage(20000, 10000, QImage::Format_ARGB32)), 45, kFill));
    EXPECT_EQ(rotate.ErrorCode, platform::filterTooLarge);
    // After failures, a successful Apply must reset ErrorCode.
    ASSERT_TRUE(rotate.Apply(Picture::create(10, 10), 10, kFill));
    EXPECT_EQ(rotate.ErrorCode, platform::filterNoError) << "a success clears the last error";

    ScaleEffect scale;
    EXPECT_FALSE(scale.BilinearScale(nullptr, 10, 10));
    EXPECT_EQ(scale.ErrorCode, platform::filterNoSource);
    // A zero or negative side gives filterBadSize. A 30000 x 30000 target gives filterTooLarge.
    EXPECT_FALSE(scale.BilinearScale(Picture::create(10, 10), 0, 5));
    EXPECT_EQ(scale.ErrorCode, platform::filterBadSize);
    EXPECT_FALSE(scale.BilinearScale(Picture::create(10, 10), 5, -1));
    EXPECT_EQ(scale.ErrorCode, platform::filterBadSize);
    EXPECT_FALSE(scale.BilinearScale(Picture::create(10, 10), 30000, 30000));
    EXPECT_EQ(scale.ErrorCode, platform::filterTooLarge);
}

TEST(ScaleEffect, ResamplesToTheAskedSizeSmoothly) {
    // Only pixel (0,0) is set to black. The checks below expect the other pixel to be white.
    auto pair = Picture::create(2, 1);
    pair->setPixel(0, 0, Qt::black);
    ScaleEffect scale;
    const PicturePtr wide = scale.BilinearScale(pair, 8, 3);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image().size(), QSize(8, 3));
    EXPECT_EQ(scale.ErrorCode, platform::filterNoError);
    bool blended = false;
    for (int x = 0; x < 8; ++x)
        blended = blended || isStrictGrey(wide->pixel(x, 1));
    EXPECT_TRUE(blended) << "enlarging interpolates between the two pixels";
    EXPECT_EQ(wide->pixel(0, 1), QColor(Qt::black));
    EXPECT_EQ(wide->pixel(7, 1), QColor(Qt::white));
}

TEST(EnsurePictureBits, ConvertsOnlyWhatIsNotAlready32Bits) {
    const PicturePtr ready = Picture::create(4, 4);
    // Pointer equality: a 32-bit picture comes back as the same object, not a copy.
    EXPECT_EQ(platform::EnsurePictureBits(ready, 32), ready) << "already 32 bits: the same object";

    auto grey = Picture::create(4, 4);
    grey->setMask(Picture::create(4, 4));
    // Replaces the image with an 8-bit grey one, where fill(100) sets the grey value 100.
    grey->image() = QImage(4, 4, QImage::Format_Grayscale8);
    grey->image().fill(100);
    const PicturePtr converted = platform::EnsurePictureBits(grey, 32);
    ASSERT_TRUE(converted);
    EXPECT_NE(converted, grey);
    EXPECT_EQ(converted->image().format(), QImage::Format_ARGB32);
    EXPECT_EQ(converted->pixel(1, 1), QColor(100, 100, 100));
    // The converted picture holds the same mask object.
    EXPECT_EQ(converted->mask(false), grey->mask(false)) << "the mask goes with it";
    EXPECT_FALSE(platform::EnsurePictureBits(nullptr, 32));
}

// ---- The working picture's derivations.

struct OrderCase {
    const char* rule;
    bool rotateFirst;
    double angle;
    double percent;
    QSize expected;
};

class TransformOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TransformOrder, SizesFollowTheOrderOfTheSteps) {
    const OrderCase& c = GetParam();
    const PicturePtr base = picturetest::quarterBlock(400, 300);
    const PicturePtr out = c.rotateFirst ? pt::rotateThenScale(base, c.angle, c.percent)
                                         : pt::scaleThenRotate(base, c.percent, c.angle);
    ASSERT_TRUE(out) << c.rule;
    EXPECT_EQ(out->image().size(), c.expected) << c.rule;
    EXPECT_FALSE(out->hasMask()) << "an opaque base needs no mask: " << c.rule;
    const QSize predicted = c.rotateFirst ? pt::rotateThenScaleSize(base->image().size(), c.angle, c.percent)
                                          : pt::scaleThenRotateSize(base->image().size(), c.percent, c.angle);
    EXPECT_EQ(predicted, c.expected) << "the size is known beforehand: " << c.rule;
    // The steps work on copies, so the base keeps its 400 x 300 size.
    EXPECT_EQ(base->image().size(), QSize(400, 300)) << "the base is never turned or zoomed";
}

// Turned first, 434 x 347 is halved to 217 x 173 (173.5 cut). Zoomed first, 200 x 150 turned 7
// degrees gives 216.8 x 173.25, rounded up to 217 x 174. At 29 %, 400 x 29 / 100 = 116 and 300 x
// 29 / 100 = 87.
INSTANTIATE_TEST_SUITE_P(
    Table, TransformOrder,
    ::testing::Values(
        OrderCase{"zoom alone halves both sides", false, 0, 50, {200, 150}},
        OrderCase{"a quarter turn at 100 % only turns", true, 90, 100, {300, 400}},
        OrderCase{"a quarter turn at 200 % doubles the turned picture", true, 90, 200, {600, 800}},
        OrderCase{"turned then zoomed: the box is halved", true, 7, 50, {217, 173}},
        OrderCase{"zoomed then turned: the box of the halved picture", false, 7, 50, {217, 174}},
        OrderCase{"whole percentages give whole pixels", false, 0, 29, {116, 87}}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST(TransformOrder, CornersAreFilledAndSeeThroughWithoutAMask) {
    const PicturePtr base = Picture::create(200, 100);
    for (const PicturePtr& out : {pt::rotateThenScale(base, 45, 100), pt::scaleThenRotate(base, 150, 45),
                                  pt::rotateThenScale(base, 45, 50), pt::scaleThenRotate(base, 50, 45)}) {
        ASSERT_TRUE(out);
        EXPECT_FALSE(out->hasMask());
        EXPECT_EQ(out->pixel(0, 0), kFill);
        // As a mask of the fill's grey (200) would leave it: 55 of 255 opaque.
        EXPECT_EQ(qAlpha(out->composed().pixel(0, 0)), 55);
        EXPECT_EQ(out->pixel(out->width() / 2, out->height() / 2), QColor(Qt::white));
        EXPECT_EQ(qAlpha(out->composed().pixel(out->width() / 2, out->height() / 2)), 255) << "opaque inside";
    }
    EXPECT_FALSE(base->hasMask()) << "the base is left as it is";
}

TEST(TransformOrder, ABaseWithAMaskGetsAnEightBitMaskThroughTheSameSteps) {
    const PicturePtr base = Picture::create(200, 100);
    // mask(true) gives a mask to write to. Setting a white pixel gives the base a real mask.
    base->mask(true)->setPixel(0, 0, QColor(255, 255, 255));
    ASSERT_EQ(base->mask(false)->image().format(), QImage::Format_Grayscale8);
    for (const PicturePtr& out : {pt::rotateThenScale(base, 45, 100), pt::scaleThenRotate(base, 150, 90)}) {
        ASSERT_TRUE(out && out->hasMask());
        EXPECT_EQ(out->mask(false)->image().format(), QImage::Format_Grayscale8);
        // The mask goes through the same turns and zooms, so it must match the image's size.
        EXPECT_EQ(out->mask(false)->image().size(), out->image().size());
    }
}

TEST(TransformOrder, ANonPositiveZoomGivesNothing) {
    const PicturePtr base = Picture::create(64, 48);
    // Zero, negative and NaN zooms each give no picture from either order of steps.
    for (double zoom : {0.0, -10.0, std::nan("")}) {
        EXPECT_FALSE(pt::rotateThenScale(base, 10, zoom)) << zoom;
        EXPECT_FALSE(pt::scaleThenRotate(base, zoom, 10)) << zoom;
    }
    // 1 % of 64 x 48 is 0.64 x 0.48, which must still come out as 1 x 1.
    const PicturePtr dot = pt::scaleThenRotate(base, 1, 0);
    ASSERT_TRUE(dot) << "1 % of 64 x 48 is less than a pixel; it still shows as one";
    EXPECT_EQ(dot->image().size(), QSize(1, 1));
}

TEST(Flatten, TransparentPartsBecomeWhite) {
    // A picture whose lower half is fully transparent, and one masked out by its mask.
    QImage half(20, 10, QImage::Format_ARGB32);
    half.fill(Qt::red);
    for (int y = 5; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            half.setPixel(x, y, qRgba(0, 0, 0, 0));
    const PicturePtr flat = pt::flattenOnWhite(Picture(half));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->pixel(3, 2), QColor(Qt::red));
    EXPECT_EQ(flat->pixel(3, 7), QColor(Qt::white));
    EXPECT_FALSE(flat->hasMask());

    Picture masked(QImage(20, 10, QImage::Format_ARGB32));
    masked.image().fill(Qt::blue);
    // The mask is left white, and its left half is painted black, so blue shows only in columns
    // 0-9.
    auto mask = Picture::create(20, 10); // white: transparent
    QPainter(&mask->image()).fillRect(0, 0, 10, 10, Qt::black);
    masked.setMask(mask);
    const PicturePtr flatMasked = pt::flattenOnWhite(masked);
    EXPECT_EQ(flatMasked->pixel(2, 2), QColor(Qt::blue));
    EXPECT_EQ(flatMasked->pixel(15, 2), QColor(Qt::white));

    // A null QImage gives no flattened picture.
    EXPECT_FALSE(pt::flattenOnWhite(Picture(QImage()))) << "an empty picture gives none";
}

TEST(Flatten, AnOpaquePictureKeepsItsPixelsAndOneSeeThroughPixelDoesNot) {
    for (const char* file : {"photo.jpg", "rgb.png", "picture.psd"}) {
        const PicturePtr decoded = platform::openPicture(picturetest::fixture(file));
        ASSERT_TRUE(decoded) << file;
        // The decoder gives ARGB32, the format flattenOnWhite works on.
        EXPECT_EQ(decoded->image().format(), QImage::Format_ARGB32) << file;
        const PicturePtr flat = pt::flattenOnWhite(*decoded);
        ASSERT_TRUE(flat) << file;
        EXPECT_NE(flat, decoded) << file << ": a picture of its own";
        // An opaque picture is wrapped in a new Picture that uses the same pixel buffer.
        EXPECT_TRUE(flat->sharesPixelsWith(*decoded)) << file << ": no second buffer";
    }
    // Opaque but for one half-transparent pixel in the last row: that one is blended on white.
    QImage almost(30, 20, QImage::Format_ARGB32);
    almost.fill(qRgb(0, 0, 0));
    almost.setPixel(29, 19, qRgba(0, 0, 0, 128));
    const Picture source(almost);
    const PicturePtr flat = pt::flattenOnWhite(source);
    EXPECT_FALSE(flat->sharesPixelsWith(source));
    // Black at alpha 128 on white gives 255 x (1 - 128/255) = 127, within one step of rounding.
    EXPECT_NEAR(flat->pixel(29, 19).red(), 127, 1);
    EXPECT_EQ(qAlpha(flat->image().pixel(29, 19)), 255);
    EXPECT_EQ(source.image().pixel(29, 19), qRgba(0, 0, 0, 128)) << "the source is never changed";
}

// A large picture is flattened in bands across cores; each pixel comes out as one drawing of
// the whole picture on white makes it, whatever the alpha, the mask or the white transparency.
TEST(Flatten, InBandsGivesThePixelsOfOneDrawing) {
    // Every fifth 40 x 30 tile is opaque white, and elsewhere alpha varies with x + y, so each
    // band meets every level of see-through.
    QImage image(1203, 997, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           (x / 40 + y / 30) % 5 == 0
                               ? qRgba(255, 255, 255, 255)
                               : qRgba(x % 256, y % 256, (x * y) % 256, (x + y) % 256));
    QImage grey(1100, 900, QImage::Format_Grayscale8); // smaller than the picture: the rest is opaque
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x * 3 + y) % 256);
    // Variant 0 uses the picture's own alpha, variant 1 adds the grey mask, and variant 2 makes
    // white see-through.
    for (int variant = 0; variant < 3; ++variant) {
        Picture pic(image);
        if (variant == 1)
            pic.setMask(Picture::greyMask(grey));
        pic.transparent = variant == 2 ? 1 : 0;
        QImage oneDrawing(image.size(), QImage::Format_ARGB32);
        oneDrawing.fill(Qt::white);
        // The reference draws the picture's composed image once over white.
        QPainter(&oneDrawing).drawImage(0, 0, pic.composed());
        const PicturePtr flat = pt::flattenOnWhite(pic);
        ASSERT_TRUE(flat) << variant;
        EXPECT_EQ(flat->image(), oneDrawing) << (variant == 0   ? "alpha"
                                                 : variant == 1 ? "mask"
                                                                : "white see-through");
    }
}

// A decoded picture that nothing else holds is flattened in its own pixels; one held elsewhere,
// or whose pixels are shared, is left as it was and flattened into a buffer of its own.
TEST(Flatten, ATakenPictureIsFlattenedInItsOwnBufferUnlessItIsHeld) {
    QImage image(1203, 997, QImage::Format_ARGB32); // large enough to be flattened in bands
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, (x + y) % 256));
    QImage oneDrawing(image.size(), QImage::Format_ARGB32);
    oneDrawing.fill(Qt::white);
    QPainter(&oneDrawing).drawImage(0, 0, image);

    auto alone = std::make_shared<Picture>(image.copy());
    const uchar* const pixels = alone->image().constBits();
    // alone is moved in, so nothing else holds the picture, and flattening may use its own buffer.
    const pt::FlatPicture taken = pt::FlatPicture::taken(std::move(alone));
    ASSERT_TRUE(taken);
    // The same constBits address proves the pixels were flattened where they lay.
    EXPECT_EQ(taken.picture()->image().constBits(), pixels) << "a second buffer was made";
    EXPECT_EQ(taken.picture()->image(), oneDrawing);

    const auto held = std::make_shared<Picture>(image.copy());
    // Built from image itself, so its buffer is shared with image.
    const auto sharedPixels = std::make_shared<Picture>(image); // its pixels are also `image`'s
    for (const PicturePtr& source : {held, sharedPixels}) {
        const pt::FlatPicture flat = pt::FlatPicture::taken(source);
        ASSERT_TRUE(flat);
        // A separate buffer, so the source's pixels stay as they were.
        EXPECT_NE(flat.picture()->image().constBits(), source->image().constBits());
        EXPECT_EQ(flat.picture()->image(), oneDrawing);
        EXPECT_EQ(source->image(), image) << "a picture held elsewhere is never changed";
    }

    // An opaque one is taken as it is.
    auto opaque = std::make_shared<Picture>(QImage(40, 30, QImage::Format_ARGB32));
    opaque->image().fill(qRgb(10, 20, 30));
    const Picture* const same = opaque.get();
    // An opaque picture comes back as the very same Picture object.
    EXPECT_EQ(pt::FlatPicture::taken(std::move(opaque)).picture().get(), same);
    // A null picture gives an empty FlatPicture, which tests false.
    EXPECT_FALSE(pt::FlatPicture::taken(nullptr));
}

TEST(Checkerboard, GreySquaresWhereColumnPlusRowIsEven) {
    const QColor grey(215, 215, 215), white(255, 255, 255);
    // The sizes include odd sides and 1 x 1, so partial squares at the edges are checked.
    for (const QSize size : {QSize(20, 10), QSize(649, 273), QSize(1, 1)}) {
        const PicturePtr board = pt::checkerboard(size.width(), size.height());
        ASSERT_EQ(board->image().size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(board->pixel(x, y), ((x / 8 + y / 8) % 2 == 0) ? grey : white)
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
    }
}

// ---- Centring and fitting numbers.

TEST(Centring, OffsetsAreInUnscaledUnits) {
    // The expected values match (picture - canvas) / 2 x 100 / zoom. At zoom 50, (649 - 300) / 2 x
    // 2 = 349 and (273 - 200) / 2 x 2 = 73.
    EXPECT_EQ(pt::centredOffset({649, 273}, {300, 200}, 50), QPoint(349, 73));
    EXPECT_EQ(pt::centredOffset({649, 273}, {300, 200}, 100), QPoint(174, 36))
        << "whole numbers cut toward zero";
    // (649 - 1000) / 2 = -175.5 and (273 - 600) / 2 = -163.5 are cut toward zero to -175 and -163.
    EXPECT_EQ(pt::centredOffset({649, 273}, {1000, 600}, 100), QPoint(-175, -163))
        << "larger than the canvas";
    // Zoom 0 or below gives an empty result instead of a division.
    EXPECT_FALSE(pt::centredOffset({649, 273}, {300, 200}, 0)) << "zoom 0: no division by zero";
    EXPECT_FALSE(pt::centredOffset({649, 273}, {300, 200}, -5));
}

struct FitCase {
    const char* rule;
    int canvasHeight;
    int baseHeight;
    int zoom;
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, TheHeightFillsTheCanvas) {
    const FitCase& c = GetParam();
    EXPECT_EQ(pt::fitZoom(c.canvasHeight, c.baseHeight), c.zoom) << c.rule;
}

// 273 / 546 gives 50 %. 273 / 400 = 68.25 % is cut to 68. 273 / 60000 = 0.455 % is raised to 1.
// Small pictures stop at 200, and a zero height gives 100.
INSTANTIATE_TEST_SUITE_P(Table, Fitting,
                         ::testing::Values(FitCase{"twice the canvas: 50 %", 273, 546, 50},
                                           FitCase{"small pictures stop at 200 %", 273, 100, 200},
                                           FitCase{"exactly the canvas: 100 %", 273, 273, 100},
                                           FitCase{"whole percent, cut toward zero", 273, 400, 68},
                                           FitCase{"a very tall picture still shows at 1 %", 273, 60000, 1},
                                           FitCase{"no height: left at 100 %", 273, 0, 100}),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST(Zoomed, WholePercentagesOfWholeLengthsAreExact) {
    EXPECT_EQ(pt::zoomed(100, 29), 29) << "100 x 0.29 in floating point would give 28";
    EXPECT_EQ(pt::zoomed(400, 50), 200);
    // 3 x 50 / 100 = 1.5 is cut to 1.
    EXPECT_EQ(pt::zoomed(3, 50), 1);
    // 64 x 1 / 100 = 0.64 is raised to one pixel.
    EXPECT_EQ(pt::zoomed(64, 1), 1) << "never below one pixel";
}

} // namespace
