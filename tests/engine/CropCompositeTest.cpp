#include "identify/CropComposite.h"
#include "canvas/SelectionRectangle.h"
#include "tests/support/Selections.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

using namespace CropComposite;

namespace {

// A picture whose every pixel names its place: red the column, green the row (mod 256).
QImage coordinatePicture(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    return img;
}

// White paper with black blocks where the test says.
QImage paper(int width, int height, const std::vector<QRect>& ink = {}) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (const QRect& r : ink)
        p.fillRect(r, Qt::black);
    return img;
}

bool allOf(const QImage& img, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) != (colour & 0xffffff))
                return false;
    return true;
}

// ---- where a crop comes from ----

struct CropCase {
    const char* rule;
    double zoom;
    int offsetX, offsetY;
    bool band;
    QRectF rect; // selection units, or canvas pixels for the band
    QRect expected;
};

class CropPlacement : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropPlacement, TakesTheRectangleOfTheWorkingPicture) {
    const CropCase& c = GetParam();
    const auto r =
        testsupport::makeSelection(c.rect.x(), c.rect.y(), int(c.rect.width()), int(c.rect.height()));
    const CropRequest req = c.band ? bandCrop(*r, c.zoom, c.offsetX, c.offsetY)
                                   : selectionCrop(*r, c.zoom, c.offsetX, c.offsetY, 0);
    EXPECT_EQ(req.source, c.expected);
    if (c.band) {
        EXPECT_EQ(req.fill, QColor(Qt::white)) << "the band stands on white";
    }

    const QImage crop = cropPicture({coordinatePicture(400, 300), {}}, req);
    ASSERT_EQ(crop.size(), c.expected.size());
    EXPECT_EQ(crop.pixel(0, 0) & 0xffffff, qRgb(c.expected.x(), c.expected.y(), 7) & 0xffffff);
    EXPECT_EQ(crop.pixel(crop.width() - 1, crop.height() - 1) & 0xffffff,
              qRgb(c.expected.right(), c.expected.bottom(), 7) & 0xffffff);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CropPlacement,
    ::testing::Values(
        CropCase{"selection_at_half_zoom_moves_by_the_scaled_origin",
                 0.5,
                 10,
                 -4,
                 false,
                 {100, 40, 60, 30},
                 {45, 22, 30, 15}},
        CropCase{
            "band_keeps_its_own_pixels_at_any_zoom", 2.0, 10, 0, true, {120, 80, 50, 20}, {100, 80, 50, 20}},
        CropCase{
            "selection_at_full_zoom_is_taken_as_drawn", 1.0, 0, 0, false, {12, 7, 40, 50}, {12, 7, 40, 50}}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(Crop, PastThePictureEdgeAndUnderItsMaskTheFillColourStands) {
    QImage mask(100, 100, QImage::Format_ARGB32);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(0, 0, 10, 100, Qt::white); // left strip transparent
    const QImage crop =
        cropPicture({paper(100, 100, {{0, 0, 100, 100}}), mask}, {{-5, 90, 30, 20}, QColor(200, 10, 10)});
    ASSERT_EQ(crop.size(), QSize(30, 20));
    EXPECT_TRUE(allOf(crop, QRect(0, 10, 30, 10), qRgb(200, 10, 10))) << "below the picture";
    EXPECT_TRUE(allOf(crop, QRect(0, 0, 15, 10), qRgb(200, 10, 10)))
        << "left of the picture and its masked strip";
    EXPECT_TRUE(allOf(crop, QRect(15, 0, 15, 10), qRgb(0, 0, 0))) << "the picture itself";
}

TEST(Crop, ThatCannotBeMadeGivesNone) {
    EXPECT_TRUE(cropPicture({paper(10, 10), {}}, {{0, 0, 0, 5}}).isNull());
    EXPECT_TRUE(cropImage({paper(10, 10), {}}, {{0, 0, 5, -1}}).isNull());
    EXPECT_TRUE(cropPicture({paper(10, 10), {}}, {{0, 0, 30000, 30000}}).isNull())
        << "beyond any effect's size";
}

TEST(Crop, CleanUpMakesInkBlackAndPaperWhiteWhateverTheExposure) {
    // Grey paper at 215 with dark grey ink at 90: a dull scan.
    QImage dull(40, 40, QImage::Format_RGB32);
    dull.fill(qRgb(215, 215, 215));
    QPainter(&dull).fillRect(10, 10, 20, 20, QColor(90, 90, 90));
    cropCleanup(dull);
    EXPECT_EQ(dull.pixel(2, 2) & 0xffffff, 0xffffffu);
    EXPECT_EQ(dull.pixel(20, 20) & 0xffffff, 0u);
    QImage blank(8, 8, QImage::Format_RGB32);
    blank.fill(Qt::white);
    cropCleanup(blank); // one grey only: nothing to stretch
    EXPECT_TRUE(allOf(blank, blank.rect(), qRgb(255, 255, 255)) ||
                allOf(blank, blank.rect(), qRgb(84, 84, 84)));
}

// ---- the composite ----

struct CompositeCase {
    const char* rule;
    std::vector<QRect> selections; // at zoom 100 % on a picture of ink
    QSize size;
    std::vector<QRect> inkAt; // where each crop stands
};

class CompositeLayout : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeLayout, CropsStandOnTheBottomEdgeEachFollowedByTheGap) {
    const CompositeCase& c = GetParam();
    // All ink, so every crop is black after clean-up and the rest stays white.
    std::vector<CropRequest> crops;
    for (const QRect& s : c.selections)
        crops.push_back(
            selectionCrop(*testsupport::makeSelection(s.x(), s.y(), s.width(), s.height()), 1.0, 0, 0, 0));
    const QImage ink = paper(300, 300, {{0, 0, 300, 300}});
    const QImage composite = makeCompositeImage({ink, {}}, crops);
    ASSERT_EQ(composite.size(), c.size);
    EXPECT_EQ(compositeSize(crops), c.size);
    QImage expected(c.size, QImage::Format_RGB32);
    expected.fill(Qt::white);
    for (const QRect& r : c.inkAt)
        QPainter(&expected).fillRect(r, Qt::black);
    EXPECT_EQ(composite.convertToFormat(QImage::Format_RGB32), expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, CompositeLayout,
                         ::testing::Values(CompositeCase{"one_crop_then_a_white_gap",
                                                         {{5, 5, 40, 50}},
                                                         {60, 50},
                                                         {{0, 0, 40, 50}}},
                                           CompositeCase{"a_lower_crop_stands_on_the_bottom_edge",
                                                         {{0, 0, 40, 50}, {100, 0, 30, 60}},
                                                         {110, 60},
                                                         {{0, 10, 40, 50}, {60, 0, 30, 60}}},
                                           CompositeCase{"a_crop_that_cannot_be_made_leaves_its_slot_white",
                                                         {{0, 0, 40, 50}, {0, 0, 0, 30}, {0, 0, 10, 10}},
                                                         {110, 50},
                                                         {{0, 0, 40, 50}, {80, 40, 10, 10}}}),
                         [](const auto& info) { return std::string(info.param.rule); });

TEST(Composite, FollowsTheSelectionOrderNotTheirPlaces) {
    // The later selection lies left on the picture but stands right in the composite.
    const QImage pic = paper(200, 100, {{0, 0, 20, 100}, {105, 10, 5, 5}});
    const std::vector<CropRequest> crops = {{{100, 0, 20, 40}, Qt::white}, {{0, 0, 20, 40}, Qt::white}};
    const QImage composite = makeCompositeImage({pic, {}}, crops);
    ASSERT_EQ(composite.size(), QSize(80, 40));
    EXPECT_TRUE(allOf(composite, {0, 0, 20, 10}, qRgb(255, 255, 255)));
    EXPECT_TRUE(allOf(composite, {5, 10, 5, 5}, qRgb(0, 0, 0)));
    EXPECT_TRUE(allOf(composite, {40, 0, 20, 40}, qRgb(0, 0, 0)));
}

TEST(Composite, NoneWithoutCropsOrSizeAndThenNoJpeg) {
    EXPECT_TRUE(makeCompositeImage({paper(10, 10), {}}, {}).isNull());
    EXPECT_TRUE(makeCompositeImage({paper(10, 10), {}}, {{{0, 0, 0, 0}}}).isNull()) << "no height";
    EXPECT_TRUE(encodeJpeg(QImage()).isEmpty());
}

TEST(Composite, JpegDecodesToTheComposite) {
    const QImage pic = paper(200, 100, {{10, 10, 30, 60}});
    const QImage composite = makeCompositeImage({pic, {}}, {{{0, 0, 60, 80}, Qt::white}});
    const QByteArray jpeg = encodeJpeg(composite);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), composite.size());
    EXPECT_LT(qGray(decoded.pixel(25, 40)), 40);
    EXPECT_GT(qGray(decoded.pixel(5, 5)), 215);
}

} // namespace
