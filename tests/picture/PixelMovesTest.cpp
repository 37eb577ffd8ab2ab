// Turns, conversions and scales into pooled buffers give the pixels Qt's own give.
#include "pixels/PixelMoves.h"
#include "pixels/PixelBuffers.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/SamplePictures.h"

#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>

using platform::convertedImage;
using platform::orientedImage;
using platform::smoothScaledImage;

namespace {

// Every pixel its own, with every alpha, in a size that is no multiple of anything.
QImage patterned(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba(x * 7 % 256, y * 5 % 256, (x ^ y) % 256, (x + 3 * y) % 256);
    }
    return image.convertToFormat(format);
}

// Exif's orientations as Qt's JPEG reader applies them.
QImage qtOriented(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

struct Layout {
    std::string rule;
    QImage::Format format;
    QSize size;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.rule;
}

// Small ones, and one large enough to be pooled and cut into bands and tiles.
const Layout kLayouts[] = {
    {"8-bit grey", QImage::Format_Grayscale8, {37, 23}},
    {"16-bit", QImage::Format_RGB16, {29, 41}},
    {"32-bit, pooled, in bands and tiles", QImage::Format_ARGB32, {1601, 1403}},
    {"64-bit", QImage::Format_RGBA64, {67, 45}},
    {"24-bit, which Qt moves", QImage::Format_RGB888, {31, 17}},
};

class Orientations : public ::testing::TestWithParam<Layout> {};

TEST_P(Orientations, MovePixelsAsQtsReaderDoes) {
    const QImage image = patterned(GetParam().size, GetParam().format);
    for (int orientation = 0; orientation <= 9; ++orientation) {
        const QImage turned = orientedImage(image, orientation);
        ASSERT_EQ(turned, qtOriented(image, orientation)) << "orientation " << orientation;
        EXPECT_EQ(turned.format(), image.format()) << "orientation " << orientation;
    }
    EXPECT_EQ(image, patterned(GetParam().size, GetParam().format)) << "the source is never changed";
}

// A mirror of an image of its own changes it in place: no second buffer (but for the pixel
// sizes that Qt moves).
TEST_P(Orientations, MirrorAnImageOfItsOwnInPlace) {
    const QImage original = patterned(GetParam().size, GetParam().format);
    for (const int orientation : {2, 3, 4}) {
        QImage own = original.copy();
        const uchar* const bits = own.constBits();
        const QImage mirrored = orientedImage(std::move(own), orientation);
        EXPECT_EQ(mirrored.constBits() == bits, original.depth() != 24) << "orientation " << orientation;
        EXPECT_EQ(mirrored, qtOriented(original, orientation)) << "orientation " << orientation;
    }
}

INSTANTIATE_TEST_SUITE_P(PixelMoves, Orientations, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- Conversions

struct Conversion {
    std::string rule;
    QImage::Format from, to;
};

void PrintTo(const Conversion& conversion, std::ostream* out) {
    *out << conversion.rule;
}

const Conversion kConversions[] = {
    {"premultiplied to straight alpha", QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32},
    {"straight alpha to premultiplied", QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied},
    {"opaque to alpha", QImage::Format_RGB32, QImage::Format_ARGB32},
    {"alpha to opaque", QImage::Format_ARGB32, QImage::Format_RGB32},
    {"grey to colour", QImage::Format_Grayscale8, QImage::Format_ARGB32},
    {"colour to grey", QImage::Format_ARGB32, QImage::Format_Grayscale8},
    {"indexed to colour", QImage::Format_Indexed8, QImage::Format_ARGB32},
    {"16-bit channels to 8", QImage::Format_RGBA64, QImage::Format_ARGB32},
    {"24-bit to 32", QImage::Format_RGB888, QImage::Format_ARGB32},
    {"byte order RGBA to ARGB", QImage::Format_RGBA8888, QImage::Format_ARGB32},
};

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, GiveQtsPixels) {
    // Pooled, and cut into bands on several threads.
    const QImage image = patterned({1501, 1399}, GetParam().from);
    const QImage expected = image.convertToFormat(GetParam().to);
    const QImage converted = convertedImage(image, GetParam().to);
    ASSERT_EQ(converted.format(), GetParam().to);
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(image, patterned({1501, 1399}, GetParam().from)) << "the source is never changed";

    // An image of its own converts in place where both formats take the same bits a pixel.
    QImage own = image.copy();
    const uchar* const bits = own.constBits();
    const bool sameDepth = own.depth() == QImage::toPixelFormat(GetParam().to).bitsPerPixel();
    const QImage inPlace = convertedImage(std::move(own), GetParam().to);
    EXPECT_EQ(inPlace, expected);
    EXPECT_EQ(inPlace.constBits() == bits, sameDepth);
}

INSTANTIATE_TEST_SUITE_P(PixelMoves, Conversions, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- Smooth scaling

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// A photo shrunk and enlarged on each axis, as the zoom slider and a turn below 100 % do: what
// Qt's smooth scale gives, to the last bit where both axes grow, else within one level.
TEST(SmoothScale, GivesQtsSmoothScale) {
    const QImage photo = testsupport::photoLike(900, 700).convertToFormat(QImage::Format_RGB32);
    for (const QSize size : {QSize(90, 70), QSize(333, 259), QSize(450, 350), QSize(1350, 1050),
                             QSize(2340, 1820), QSize(300, 1400), QSize(1800, 350)}) {
        const QImage scaled = smoothScaledImage(photo, size);
        ASSERT_EQ(scaled.size(), size);
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        const QImage qt = photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const bool grows = size.width() > photo.width() && size.height() > photo.height();
        EXPECT_LE(largestDifference(scaled, qt), grows ? 0 : 1) << size.width() << "x" << size.height();
    }
}

// Each pixel of a shrunk picture is the average of what it covers: one-pixel stripes become
// an even grey, never stripes of their own (aliasing); an even colour stays what it is.
TEST(SmoothScale, AveragesWhatEachPixelCovers) {
    QImage stripes(1000, 600, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    for (const QSize size : {QSize(100, 60), QSize(250, 150)}) {
        const QImage grey = smoothScaledImage(stripes, size);
        for (int y = 1; y < size.height() - 1; ++y)
            for (int x = 1; x < size.width() - 1; ++x)
                ASSERT_NEAR(qRed(grey.pixel(x, y)), 127, 3) << x << "," << y;
    }
    QImage even(500, 300, QImage::Format_RGB32);
    even.fill(qRgb(200, 100, 37));
    for (const QSize size : {QSize(7, 3), QSize(499, 301), QSize(1234, 777)}) {
        const QImage scaled = smoothScaledImage(even, size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(scaled.pixel(x, y), qRgb(200, 100, 37)) << size.width() << "x" << size.height();
    }
}

// A see-through picture is scaled premultiplied, as Qt's is, so that its transparent pixels'
// colours do not bleed into their neighbours.
TEST(SmoothScale, ScalesSeeThroughPicturesPremultiplied) {
    QImage half(400, 300, QImage::Format_ARGB32);
    half.fill(qRgba(0, 255, 0, 0)); // invisible green
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            half.setPixel(x, y, qRgba(200, 0, 0, 255));
    const QImage scaled = smoothScaledImage(half, {130, 97});
    ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage straight = scaled.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 130; ++x) {
        const QRgb p = straight.pixel(x, 50);
        EXPECT_TRUE(qAlpha(p) < 20 || qGreen(p) == 0) << x;
    }
    EXPECT_LE(
        largestDifference(scaled, half.scaled({130, 97}, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        1);
}

} // namespace
