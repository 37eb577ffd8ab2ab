// The PNG a Copy makes: one valid zlib stream whatever the number of bands it was deflated in,
// the same pixels as the picture, and RGB unless a pixel is see-through.
#include "formats/QuickPng.h"
#include "platform/JobCancel.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// One row of the table: `rule` becomes the test's name, `format` is what the drawn picture is
// converted to, and `seeThrough` adds one translucent pixel.
struct Case {
    const char* rule;
    QSize size;
    QImage::Format format;
    bool seeThrough;
};

// Fixed seed 3, so every run draws the same picture. In 16-pixel squares, (x/16 + y/16) % 3 picks
// off-white where it is non-zero and opaque noise where it is zero. For example, the square at
// x=0, y=0 gives 0, so it is noise; the one at x=20, y=5 gives 1, so it is flat.
QImage pictureOf(const Case& c) {
    QImage image(c.size, QImage::Format_ARGB32);
    QRandomGenerator noise(3);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            // Flat runs and grain, as on a scanned page.
            line[x] = (x / 16 + y / 16) % 3 ? qRgb(250, 250, 245) : (noise.generate() | 0xff000000u);
    }
    // Alpha 40 on the last row's middle pixel. Every seeThrough row keeps ARGB32, so converting
    // the picture does not drop that alpha.
    if (c.seeThrough)
        image.setPixel(c.size.width() / 2, c.size.height() - 1, qRgba(10, 20, 30, 40));
    return image.convertToFormat(c.format);
}

// The PNG's chunks: its header's colour type, and its image data joined.
struct Chunks {
    int colourType = -1;
    QByteArray data;
    bool ended = false;
};

// Walks the chunks after the 8-byte signature. Each chunk is a big-endian length, a 4-byte type,
// the body, then a CRC over type and body. Every IDAT body is appended, since one zlib stream may
// span several chunks.
Chunks chunksOf(const QByteArray& png) {
    Chunks out;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray body = png.mid(at + 8, length);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        EXPECT_EQ(crc, crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(png.constData() + at + 4),
                             length + 4))
            << type.constData();
        if (type == "IHDR")
            out.colourType = quint8(body[9]);
        else if (type == "IDAT")
            out.data += body;
        else if (type == "IEND")
            out.ended = true;
        // Skips the 12 bytes of length, type and CRC, plus the body.
        at += 12 + length;
    }
    return out;
}

class QuickPng : public ::testing::TestWithParam<Case> {};

TEST_P(QuickPng, OneValidStreamOfTheSamePixels) {
    const Case& c = GetParam();
    const QImage image = pictureOf(c);
    const QByteArray png = platform::quickPng(image);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const Chunks chunks = chunksOf(png);
    EXPECT_TRUE(chunks.ended);
    // PNG colour type 6 is RGBA and 2 is RGB.
    EXPECT_EQ(chunks.colourType, c.seeThrough ? 6 : 2) << "RGBA only for a see-through picture";
    // zlib's own inflate checks the stream's end and its Adler-32 over every band.
    const int channels = c.seeThrough ? 4 : 3;
    // Each row is one filter byte plus width × channels bytes. One spare byte is added, so a
    // stream that inflates short or long fails the length check. For 40×30 RGB: (1+120)·30+1 =
    // 3631.
    std::vector<Bytef> rows(size_t(1 + c.size.width() * channels) * c.size.height() + 1);
    uLongf length = uLongf(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &length, reinterpret_cast<const Bytef*>(chunks.data.constData()),
                         uLong(chunks.data.size())),
              Z_OK);
    EXPECT_EQ(length, rows.size() - 1);
    EXPECT_EQ(QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32),
              image.convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, QuickPng,
    ::testing::Values(Case{"a small opaque picture in one band", {40, 30}, QImage::Format_ARGB32, false},
                      Case{"a large picture in bands", {1000, 700}, QImage::Format_ARGB32, false},
                      Case{
                          "one see-through pixel in the last band", {1000, 700}, QImage::Format_ARGB32, true},
                      Case{"a picture without alpha", {900, 500}, QImage::Format_RGB32, false},
                      Case{"a grey picture", {700, 600}, QImage::Format_Grayscale8, false},
                      Case{"a wide picture of few rows", {30000, 12}, QImage::Format_ARGB32, false},
                      Case{"one pixel", {1, 1}, QImage::Format_ARGB32, false}),
    [](const auto& info) {
        // Turns the rule into a valid gtest name, so "one pixel" becomes "one_pixel".
        std::string name;
        for (const char* p = info.param.rule; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(QuickPngCancel, ACancelledJobGivesNothing) {
    // The flag is already true, so the scope counts as cancelled before encoding starts. Both
    // calls inside it must return an empty array.
    const platform::JobCancelScope scope(std::make_shared<std::atomic<bool>>(true));
    EXPECT_TRUE(platform::quickPng(pictureOf({"", {1000, 700}, QImage::Format_ARGB32, false})).isEmpty());
    EXPECT_TRUE(platform::quickPng(QImage()).isEmpty());
}

} // namespace
