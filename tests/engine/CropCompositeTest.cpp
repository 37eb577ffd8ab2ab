/*
 * Checks how a selection becomes a crop request, how a request is cut out of a picture and its
 * mask, how crops are cleaned to paper or ink, and how they are laid side by side into a composite
 * that is then encoded as JPEG. Synthetic pictures make each check exact. One picture has pixels
 * that encode their own coordinates, so a crop's corners reveal where it was taken from. Another
 * is white paper with black blocks. A rendered word is given greys, grain, light fall-off and JPEG
 * before upload, and what reaches the server is measured against the same word in plain black on
 * white.
 */
#include "identify/CropComposite.h"
#include "canvas/SelectionRectangle.h"
#include "tests/support/RenderedWords.h"
#include "tests/support/Selections.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>
#include <random>

using namespace CropComposite;

namespace {

// A picture whose every pixel names its place: red the column, green the row (mod 256).
QImage coordinatePicture(int width, int height) {
    // Blue is fixed at 7, and red and green wrap at 256. Every expected rectangle below lies
    // within 256 in both axes, so a corner colour names exactly one source pixel.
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

// Alpha is masked off, so only RGB is compared. Bounds are inclusive through QRect's right() and
// bottom(), and an empty area is true.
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
    // A band goes through bandCrop and a selection through selectionCrop. Both take the same zoom
    // and canvas offset.
    const CropRequest req = c.band ? bandCrop(*r, c.zoom, c.offsetX, c.offsetY)
                                   : selectionCrop(*r, c.zoom, c.offsetX, c.offsetY, 0);
    EXPECT_EQ(req.source, c.expected);
    if (c.band) {
        EXPECT_EQ(req.fill, QColor(Qt::white)) << "the band stands on white";
    }

    const QImage crop = cropPicture({coordinatePicture(400, 300), {}}, req);
    ASSERT_EQ(crop.size(), c.expected.size());
    // The top-left pixel must carry the source's x and y, and the bottom-right pixel its right and
    // bottom. This proves both the place and the size of the cut.
    EXPECT_EQ(crop.pixel(0, 0) & 0xffffff, qRgb(c.expected.x(), c.expected.y(), 7) & 0xffffff);
    EXPECT_EQ(crop.pixel(crop.width() - 1, crop.height() - 1) & 0xffffff,
              qRgb(c.expected.right(), c.expected.bottom(), 7) & 0xffffff);
}

// In the half-zoom case the expected values fit 0.5 × (100 − 10) = 45, 0.5 × (40 + 4) = 22, and
// halved sizes of 30 × 15. In the band case 100 = 120 − 2 × 10, and the size stays 50 × 20 at zoom
// 2.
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
    // The request spans picture columns −5..24 and rows 90..109. Crop rows 10..19 fall below the
    // picture, so they are fill. Crop columns 0..4 lie left of the picture and columns 5..14 lie
    // under the white strip of the mask, so they are fill too. Only crop columns 15..29 show the
    // black picture.
    const QImage crop =
        cropPicture({paper(100, 100, {{0, 0, 100, 100}}), mask}, {{-5, 90, 30, 20}, QColor(200, 10, 10)});
    ASSERT_EQ(crop.size(), QSize(30, 20));
    EXPECT_TRUE(allOf(crop, QRect(0, 10, 30, 10), qRgb(200, 10, 10))) << "below the picture";
    EXPECT_TRUE(allOf(crop, QRect(0, 0, 15, 10), qRgb(200, 10, 10)))
        << "left of the picture and its masked strip";
    EXPECT_TRUE(allOf(crop, QRect(15, 0, 15, 10), qRgb(0, 0, 0))) << "the picture itself";
}

TEST(Crop, ThatCannotBeMadeGivesNone) {
    // A zero width, a negative height and an oversized rectangle each give a null image instead of
    // a crop.
    EXPECT_TRUE(cropPicture({paper(10, 10), {}}, {{0, 0, 0, 5}}).isNull());
    EXPECT_TRUE(cropImage({paper(10, 10), {}}, {{0, 0, 5, -1}}).isNull());
    EXPECT_TRUE(cropPicture({paper(10, 10), {}}, {{0, 0, 30000, 30000}}).isNull())
        << "beyond any effect's size";
}

TEST(Crop, CleanUpOfOneGreyIsPaperOrInk) {
    QImage blank(8, 8, QImage::Format_RGB32);
    blank.fill(qRgb(200, 200, 200));
    // A uniform light grey of 200 goes to white and a uniform dark grey of 60 goes to black, with
    // no grey left between.
    cropCleanup(blank);
    EXPECT_TRUE(allOf(blank, blank.rect(), qRgb(255, 255, 255))) << "light: paper";
    blank.fill(qRgb(60, 60, 60));
    cropCleanup(blank);
    EXPECT_TRUE(allOf(blank, blank.rect(), qRgb(0, 0, 0))) << "dark: ink";
}

// ---- what the matching server sees of a word, on any paper ----

// A word as a scan or a photograph shows it: its paper and ink greys, the scanner's blur and
// grain, more grain, light falling off across the page, JPEG compression.
struct Look {
    std::string rule;
    int paper = 255, ink = 0;
    bool scanned = false;
    int extraGrain = 0;  // standard deviation in grey levels
    int lightDrop = 0;   // grey levels lost from left to right
    int jpegQuality = 0; // 0: not compressed
    // A pad of 14 makes the selected-by-hand case, where paper surrounds the ink on every side.
    int pad = 2;         // paper round each letter's ink: 2 as Auto Select keeps, more by hand
    bool lightOnDark = false;
};

void PrintTo(const Look& l, std::ostream* os) {
    *os << l.rule;
}

const QString kWordFace = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");

// The image is round-tripped through an in-memory JPEG at the given quality to add real
// compression artefacts. The result is converted to RGB32 so later code reads plain QRgb pixels.
QImage throughJpeg(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
}

// The uploaded JPEG of the word's letters, each selected with `pad` of paper round its ink, and
// the columns each letter stands in.
struct Upload {
    QImage picture;
    std::vector<std::pair<int, int>> slots;
};

Upload uploadOf(const Look& look) {
    testsupport::LineStyle style;
    style.lightOnDark = look.lightOnDark;
    style.scanned = look.scanned;
    style.paperGrey = look.paper;
    style.inkGrey = look.ink;
    style.lightDrop = look.lightDrop;
    const testsupport::RenderedLine line =
        testsupport::renderLine(QStringLiteral("Harvest"), kWordFace, 64, 1, style);
    // An empty Upload has a null picture, which the test's assertion then reports.
    if (!line.ok)
        return {};
    QImage picture = line.image.convertToFormat(QImage::Format_RGB32);
    // The fixed seed makes the grain the same on every run, so the thresholds hold repeatably.
    std::mt19937 random(17);
    std::normal_distribution<double> grain(0, look.extraGrain);
    // The loop condition includes extraGrain, so a zero-grain look leaves the picture untouched.
    // With grain, each pixel is turned into grey, shifted by rounded noise and clamped to 0..255.
    for (int y = 0; look.extraGrain && y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int g = std::clamp(qGray(row[x]) + int(std::lround(grain(random))), 0, 255);
            row[x] = qRgb(g, g, g);
        }
    }
    if (look.jpegQuality)
        picture = throughJpeg(picture, look.jpegQuality);
    Upload out;
    std::vector<CropRequest> crops;
    int x = 0;
    // Each letter's rectangle grows by pad on every side. The slot records where that crop will
    // stand, advancing by its width plus kCompositeGap, to mirror the composite's layout. For
    // example, widths 30 and 25 with a gap of G give slots [0, 30) and [30 + G, 55 + G).
    for (const QRect& letter : line.letters) {
        crops.push_back({letter.adjusted(-look.pad, -look.pad, look.pad, look.pad), style.paper()});
        out.slots.emplace_back(x, x + crops.back().source.width());
        x = out.slots.back().second + kCompositeGap;
    }
    out.picture = QImage::fromData(encodeJpeg(makeCompositeImage({picture, {}}, crops)), "JPEG");
    return out;
}

// How an upload reads: its share of dark pixels, of mid-greys, of columns dark from top to
// bottom (a block, not a letter), and of dark pixels with no dark neighbour (grain made specks).
struct Reading {
    double dark = 0, midGrey = 0, darkColumns = 0, lone = 0;
};

// Dark means grey below 128, or 128 and above when inverted. Full-height dark columns are counted
// only inside letter slots but divided by the whole width. A pixel is lone if none of its up to
// eight in-picture neighbours is dark, and lone is a share of dark pixels, or 0 when there are
// none.
Reading readingOf(const Upload& sent, bool inverted) {
    const QImage& upload = sent.picture;
    const int w = upload.width(), h = upload.height();
    auto darkAt = [&](int x, int y) {
        const int g = qGray(upload.pixel(x, y));
        return inverted ? g >= 128 : g < 128;
    };
    qint64 dark = 0, mid = 0, lone = 0;
    int columns = 0;
    for (const auto& [from, to] : sent.slots)
        for (int x = from; x < to; ++x) {
            bool whole = true;
            for (int y = 0; y < h && whole; ++y)
                whole = darkAt(x, y);
            columns += whole;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = qGray(upload.pixel(x, y));
            mid += g >= 64 && g < 192;
            if (!darkAt(x, y))
                continue;
            ++dark;
            bool neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h)
                        neighbour = neighbour || darkAt(x + dx, y + dy);
            lone += !neighbour;
        }
    const double all = double(w) * h;
    return {dark / all, mid / all, double(columns) / w, dark ? double(lone) / dark : 0};
}

class WordOnAnyPaper : public ::testing::TestWithParam<Look> {};

// Ink dark and paper light, about as much ink as the word black on white shows (white on
// black for light ink), no blocks and no specks.
TEST_P(WordOnAnyPaper, UploadsAsItsLettersLikeBlackOnWhite) {
    const Look& look = GetParam();
    // The reference keeps the same pad and polarity but uses pure paper and ink. The ink shares
    // can then be compared like for like.
    Look plain;
    plain.pad = look.pad;
    plain.lightOnDark = look.lightOnDark;
    plain.paper = look.lightOnDark ? 0 : 255;
    plain.ink = look.lightOnDark ? 255 : 0;
    const Upload reference = uploadOf(plain), upload = uploadOf(look);
    ASSERT_FALSE(reference.picture.isNull());
    ASSERT_FALSE(upload.picture.isNull());
    const Reading want = readingOf(reference, look.lightOnDark), got = readingOf(upload, look.lightOnDark);
    // The dark share must stay within 0.7× to 1.4× of the plain word's share.
    EXPECT_GE(got.dark, 0.7 * want.dark) << "ink lost";
    EXPECT_LE(got.dark, 1.4 * want.dark) << "ink spread over the paper";
    EXPECT_LE(got.midGrey, 0.12);
    EXPECT_LE(got.darkColumns, 0.05) << "dark from top to bottom: a block, not a letter";
    EXPECT_LE(got.lone, 0.04) << "grain made specks";
}

// Pairs closer than 70 grey levels are skipped. For example, paper 120 admits ink 0 and 40, while
// paper 150 also admits 80.
std::vector<Look> looks() {
    std::vector<Look> out;
    // Every paper from 120 to white under every ink from black to 130, flat and scanned.
    for (int paper : {120, 150, 180, 200, 215, 235, 255})
        for (int ink : {0, 40, 80, 100, 130})
            if (paper - ink >= 70)
                for (bool scanned : {false, true})
                    out.push_back({"paper_" + std::to_string(paper) + "_ink_" + std::to_string(ink) +
                                       (scanned ? "_scanned" : "_flat"),
                                   paper, ink, scanned});
    // The fields are positional: rule, paper, ink, scanned, extraGrain, lightDrop, jpegQuality,
    // pad, lightOnDark.
    out.push_back({"paper_215_grain_jpeg_60", 215, 90, true, 6, 0, 60});
    out.push_back({"paper_200_faint_ink_120_grain_jpeg_60", 200, 120, true, 8, 0, 60});
    out.push_back({"light_falling_off_215_to_150_jpeg", 215, 60, true, 0, 65, 75});
    out.push_back({"grey_ink_100_on_235_grain", 235, 100, true, 4});
    out.push_back({"selected_by_hand_with_paper_round", 190, 100, true, 6, 0, 70, 14});
    out.push_back({"light_ink_on_dark_paper_stays_light", 60, 200, true, 0, 0, 0, 2, true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Looks, WordOnAnyPaper, ::testing::ValuesIn(looks()),
                         [](const auto& info) { return info.param.rule; });

// Black on white comes out exactly as the chain on the absolute scale makes it.
TEST(Crop, BlackOnWhiteCleansAsTheAbsoluteChain) {
    QImage crop(64, 1, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x) {
        // The ramp is black for 24 pixels, then 190 to 250 in steps of 4, then white, so it
        // crosses the region where cleanup's curve bends.
        const int v = x < 24 ? 0 : x < 40 ? 4 * (x - 24) + 190 : 255;
        crop.setPixel(x, 0, qRgb(v, v, v));
    }
    QImage cleaned = crop;
    cropCleanup(cleaned);
    for (int x = 0; x < 64; ++x) {
        const int g = qGray(crop.pixel(x, 0));
        // The expected value subtracts 153 with a floor at 0, stretches by 1.7 about 128, clamps,
        // and scales by 255/84. For example, grey 250 gives 97 − 128 = −31, then 75, then 227.
        // Grey 255 gives 84, then 255. Grey 0 clamps to 0.
        const int toned = std::clamp(int((std::max(0, g - 153) - 128) * 1.7 + 128.5), 0, 255);
        EXPECT_EQ(qGray(cleaned.pixel(x, 0)), toned * 255 / 84) << "grey " << g;
    }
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
    // The picture is solid ink, so every crop comes out black and only the gaps and the space
    // above shorter crops stay white.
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

// The expected sizes imply a 20-pixel gap after each crop, including the last: 40 + 20 = 60. A
// 50-high crop beside a 60-high one stands at y 10. The unmakeable zero-width crop still takes a
// gap, so the third crop starts at 40 + 20 + 0 + 20 = 80 and stands at y 40.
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
    // The first crop holds the small block at local (5, 10). The second holds the left bar and
    // stands after the first crop's 20 columns and the gap, at x 40. The total width is 20 + 20 +
    // 20 + 20 = 80.
    const std::vector<CropRequest> crops = {{{100, 0, 20, 40}, Qt::white}, {{0, 0, 20, 40}, Qt::white}};
    const QImage composite = makeCompositeImage({pic, {}}, crops);
    ASSERT_EQ(composite.size(), QSize(80, 40));
    EXPECT_TRUE(allOf(composite, {0, 0, 20, 10}, qRgb(255, 255, 255)));
    EXPECT_TRUE(allOf(composite, {5, 10, 5, 5}, qRgb(0, 0, 0)));
    EXPECT_TRUE(allOf(composite, {40, 0, 20, 40}, qRgb(0, 0, 0)));
}

TEST(Composite, NoneWithoutCropsOrSizeAndThenNoJpeg) {
    EXPECT_TRUE(makeCompositeImage({paper(10, 10), {}}, {}).isNull());
    // A crop of zero size makes no composite either. A null image then encodes to an empty byte
    // array.
    EXPECT_TRUE(makeCompositeImage({paper(10, 10), {}}, {{{0, 0, 0, 0}}}).isNull()) << "no height";
    EXPECT_TRUE(encodeJpeg(QImage()).isEmpty());
}

TEST(Composite, JpegDecodesToTheComposite) {
    const QImage pic = paper(200, 100, {{10, 10, 30, 60}});
    const QImage composite = makeCompositeImage({pic, {}}, {{{0, 0, 60, 80}, Qt::white}});
    const QByteArray jpeg = encodeJpeg(composite);
    // Every JPEG stream begins with the start-of-image marker FF D8.
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), composite.size());
    // The point (25, 40) lies inside the ink block and (5, 5) on paper. The loose thresholds leave
    // room for compression.
    EXPECT_LT(qGray(decoded.pixel(25, 40)), 40);
    EXPECT_GT(qGray(decoded.pixel(5, 5)), 215);
}

} // namespace
