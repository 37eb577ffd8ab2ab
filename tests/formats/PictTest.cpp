// A PICT opens only when its opcodes reach the end of the picture with pixels drawn, as
// ImageMagick would read them.
#include "formats/PictureIO.h"
#include "tests/support/PictureFixtures.h"

#include <Magick++.h>
#include <QDataStream>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using namespace platform;
using namespace testsupport;

namespace {

// ---- A PICT opens only when its opcodes reach the end of the picture with pixels drawn:
// ImageMagick reads a cut one as a blank canvas, without an error.

TEST(Pict, everyCutOfAWholePictureIsRefused) {
    const QByteArray whole = bytesOf("picture.pict");
    ASSERT_NE(pictureFromData(whole, PictureKind::PICT), nullptr);
    std::vector<int> opened;
    for (qsizetype length = 512; length < whole.size(); ++length)
        if (pictureFromData(whole.left(length), PictureKind::PICT))
            opened.push_back(int(length));
    EXPECT_TRUE(opened.empty()) << opened.size() << " cuts opened, the first of " << opened.front()
                                << " bytes";
}

// Pictures ImageMagick writes, as the bundle's tools do: the walk reads their rows by its rules.
struct Written {
    const char* rule;
    QSize size;
    enum { Truecolour, WithAlpha, Palette } kind;
};

void PrintTo(const Written& row, std::ostream* os) {
    *os << row.rule;
}

// Stripes of a few colours in both directions, so that packed rows hold runs and literals.
QByteArray writtenPict(const Written& row) {
    QImage image(row.size, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[(x / 3 + y) % 4]);
    Magick::InitializeMagick(nullptr);
    Magick::Image out(size_t(image.width()), size_t(image.height()), "BGRA", Magick::CharPixel,
                      image.constBits());
    out.matte(row.kind == Written::WithAlpha);
    if (row.kind == Written::Palette)
        out.type(Magick::PaletteType);
    out.magick("PICT");
    Magick::Blob blob;
    out.write(&blob);
    return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

class WrittenPict : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenPict, opensWholeAndNotCut) {
    const QByteArray whole = writtenPict(GetParam());
    const PicturePtr picture = pictureFromData(whole, PictureKind::PICT);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), GetParam().size);
    EXPECT_TRUE(pixelsMatch(picture->image(), {{0, 0, kRed}, {3, 0, kBlue}, {0, 1, kBlue}}, 0));
    for (const qsizetype cut : {qsizetype(526), whole.size() / 2, whole.size() - 3, whole.size() - 1})
        EXPECT_EQ(pictureFromData(whole.left(cut), PictureKind::PICT), nullptr) << cut << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Pict, WrittenPict,
    ::testing::Values(Written{"truecolour 64 wide counts its rows in bytes", {64, 3}, Written::Truecolour},
                      Written{"truecolour 70 wide counts them in words", {70, 3}, Written::Truecolour},
                      Written{"truecolour of many rows", {300, 200}, Written::Truecolour},
                      Written{"with alpha 60 wide counts its rows in words", {60, 4}, Written::WithAlpha},
                      Written{"palette 100 wide counts its rows in bytes", {100, 5}, Written::Palette},
                      Written{"palette 230 wide counts them in words", {230, 5}, Written::Palette}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.rule; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Version 1 has one-byte opcodes: a 16x8 bit map, stored as it is, then the end.
TEST(Pict, versionOneIsWalkedByTheByte) {
    QByteArray pict(512, '\0');
    QDataStream s(&pict, QIODevice::Append);
    const auto rect = [&](int bottom, int right) {
        s << qint16(0) << qint16(0) << qint16(bottom) << qint16(right);
    };
    s << quint16(0);
    rect(8, 16);
    s << quint8(0x11) << quint8(0x01) << quint8(0x98) << quint16(2); // version 1, PackBitsRect, row bytes
    rect(8, 16);                                                     // bounds
    rect(8, 16);                                                     // source
    rect(8, 16);                                                     // destination
    s << quint16(0);                                                 // mode
    for (int row = 0; row < 8; ++row)
        s << quint16(0xF00F);
    s << quint8(0xFF);
    const PicturePtr picture = pictureFromData(pict, PictureKind::PICT);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), QSize(16, 8));
    EXPECT_EQ(pictureFromData(pict.chopped(1), PictureKind::PICT), nullptr);
    EXPECT_EQ(pictureFromData(pict.chopped(3), PictureKind::PICT), nullptr);
}

// ImageMagick reads the data of these opcodes otherwise than Apple's tables say (only their
// length word, or nothing, or a word where Apple has a long): a damaged picture could come out
// black and whole. Each is put before the pixels with data that ImageMagick takes for the end.
TEST(Pict, opcodesImageMagickReadsOtherwiseAreRefused) {
    const QByteArray whole = bytesOf("picture.pict");
    const qsizetype pixels = whole.indexOf(QByteArray("\x00\x9a", 2), 512);
    ASSERT_GT(pixels, 0);
    for (const int code :
         {0x24, 0x27, 0x2C, 0x2F, 0x92, 0x97, 0x9C, 0x9F, 0xA2, 0xAF, 0xD0, 0xFE, 0x0180, 0x8100, 0xFFFF}) {
        QByteArray pict = whole;
        QByteArray inserted;
        QDataStream(&inserted, QIODevice::WriteOnly) << quint16(code) << quint16(2) << quint16(0x00FF);
        pict.insert(pixels, inserted);
        EXPECT_EQ(pictureFromData(pict, PictureKind::PICT), nullptr) << std::hex << code;
    }
}

} // namespace
