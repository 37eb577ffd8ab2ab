// Photoshop documents: the merged picture is read on its own terms. A section whose length does
// not fit, a compression that does not match its data, or data that ends early is refused while
// its whole twin opens, and the layers never stand in for it; every kind opens with its pixels,
// those ImageMagick read before as it drew them.
#include "formats/Magick.h"
#include "formats/PictureIO.h"
#include "platform/Desktop.h"
#include "tests/support/NoQuarantine.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SamplePictures.h"

#include <Magick++.h>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <ostream>

using namespace platform;
using namespace testsupport;

namespace {

const QImage& photo() {
    static const QImage image = photoLike(97, 61);
    return image;
}

// Where a document's sections lie.
struct Sections {
    qsizetype layersAt; // the layers' section's length field
    int lengthSize;
    qsizetype compressionAt;
};

// Walks the fixed layout from the 26-byte header: a 4-byte length plus its colour mode data, a
// 4-byte length plus its image resources, then the layers section, whose length field is 8 bytes
// when byte 5 (the version's low byte) is 2 and 4 otherwise. For example, with no colour data, 100
// bytes of resources and a 4-byte layer length of 862, layersAt is 26 + 4 + 4 + 100 = 134 and
// compressionAt is 134 + 4 + 862 = 1000.
Sections sectionsOf(const QByteArray& psd) {
    // Reads size bytes big-endian, so 00 00 01 02 gives 258.
    const auto number = [&](qsizetype at, int size) {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | uchar(psd[at + i]);
        return qsizetype(value);
    };
    const int lengthSize = psd[5] == 2 ? 8 : 4;
    qsizetype at = 26;
    at += 4 + number(at, 4); // colour mode data
    at += 4 + number(at, 4); // image resources
    return {at, lengthSize, at + lengthSize + number(at, lengthSize)};
}

// Writes value big-endian into exactly size bytes; any higher bytes of value are dropped, so size
// 2 and value 1 give 00 01.
void setNumber(QByteArray& psd, qsizetype at, int size, quint64 value) {
    for (int i = 0; i < size; ++i)
        psd[at + i] = char(value >> (8 * (size - 1 - i)));
}

// ---- Damaged documents beside their whole twins.

// ImageMagick's document of the photo with one layer over it, a red circle on white: what
// ImageMagick drew in the merged picture's place when its data was damaged.
QByteArray layered(Magick::CompressionType compression) {
    Magick::InitializeMagick(nullptr);
    QImage circle(photo().size(), QImage::Format_ARGB32);
    circle.fill(Qt::white);
    {
        QPainter painter(&circle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        // On the 97x61 photo this insets the rectangle by 20 columns and 10 rows on each side,
        // leaving an ellipse 57 wide and 41 tall.
        painter.drawEllipse(circle.rect().adjusted(20, 10, -20, -10));
    }
    std::vector<Magick::Image> list;
    // ARGB32 keeps each pixel as one native 32-bit word, which on a little-endian host lies in
    // memory as B, G, R, A to match the "BGRA" map, and its 4-byte pixels leave no padding at row
    // ends.
    for (const QImage& image : {photo().convertToFormat(QImage::Format_ARGB32), circle}) {
        Magick::Image m(size_t(image.width()), size_t(image.height()), "BGRA", Magick::CharPixel,
                        image.constBits());
        // With matte off the alpha is dropped and each image is written with three colour
        // channels.
        m.matte(false);
        m.depth(8);
        m.compressType(compression);
        m.magick("PSD");
        list.push_back(m);
    }
    Magick::Blob blob;
    // Adjoin is true, so both images go into one blob as a single document.
    Magick::writeImages(list.begin(), list.end(), &blob, true);
    return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

// The photo as a PSB written here, 8-bit RGB.
QByteArray psb(int compression) {
    // One plane per colour channel, each filled row by row with one byte per pixel.
    std::vector<QByteArray> planes(3);
    for (int y = 0; y < photo().height(); ++y)
        for (int x = 0; x < photo().width(); ++x) {
            const QRgb p = photo().pixel(x, y);
            planes[0] += char(qRed(p)), planes[1] += char(qGreen(p)), planes[2] += char(qBlue(p));
        }
    return psdOfPlanes(photo().size(), planes, {2, 8, 3, compression});
}

// compression is the code of the merged data as written (0 raw, 1 as the PackBits writers are
// asked for), and it decides which damages apply to this document.
struct Whole {
    const char* name;
    std::function<QByteArray()> make;
    int compression;
    bool exact; // opens as the photo itself (not Lab, drawn by ImageMagick)
};

const Whole kWholes[] = {
    {"layered_packbits", [] { return layered(Magick::RLECompression); }, 1, true},
    {"layered_raw", [] { return layered(Magick::NoCompression); }, 0, true},
    {"psb_packbits", [] { return psb(1); }, 1, true},
    {"psb_raw", [] { return psb(0); }, 0, true},
    {"lab_packbits_drawn_by_imagemagick", [] { return labPsd(photo()); }, 1, false},
};

// Caches each document by name so that a writer runs once per process although many rows share it;
// std::map keeps references stable across inserts, and an empty result is made again on the next
// call.
const QByteArray& wholeBytes(const Whole& whole) {
    static std::map<std::string, QByteArray> made;
    QByteArray& bytes = made[whole.name];
    if (bytes.isEmpty())
        bytes = whole.make();
    return bytes;
}

struct Damage {
    const char* name;
    // Compared against Whole::compression by damagedRows.
    int onlyFor; // the compression it applies to; -1 every one
    std::function<void(QByteArray&)> apply;
};

const Damage kDamages[] = {
    {"layers_section_one_byte_short", -1,
     [](QByteArray& psd) {
         // The true length of the layers section is compressionAt - layersAt - lengthSize; with
         // layersAt 134, lengthSize 4 and compressionAt 1000 that is 862, written here as 861.
         const Sections s = sectionsOf(psd);
         setNumber(psd, s.layersAt, s.lengthSize, quint64(s.compressionAt - s.layersAt - s.lengthSize - 1));
     }},
    {"layers_section_one_byte_long", -1,
     [](QByteArray& psd) {
         // The same true length plus one, 863 in that example, so the section claims to run a byte
         // into the compression field.
         const Sections s = sectionsOf(psd);
         setNumber(psd, s.layersAt, s.lengthSize, quint64(s.compressionAt - s.layersAt - s.lengthSize + 1));
     }},
    {"packbits_said_raw", 1, [](QByteArray& psd) { setNumber(psd, sectionsOf(psd).compressionAt, 2, 0); }},
    {"raw_said_packbits", 0, [](QByteArray& psd) { setNumber(psd, sectionsOf(psd).compressionAt, 2, 1); }},
    {"packbits_said_deflate", 1,
     [](QByteArray& psd) { setNumber(psd, sectionsOf(psd).compressionAt, 2, 2); }},
    {"merged_data_cut_at_half", -1,
     [](QByteArray& psd) {
         // The merged data starts after the 2-byte compression field; keeping half of what
         // follows, e.g. data at 1002 in a 5002-byte file leaves 1002 + 2000 = 3002 bytes.
         const qsizetype data = sectionsOf(psd).compressionAt + 2;
         psd.truncate(data + (psd.size() - data) / 2);
     }},
    {"merged_data_cut_by_its_last_byte", -1, [](QByteArray& psd) { psd.chop(1); }},
    {"merged_data_with_a_byte_after_it", -1, [](QByteArray& psd) { psd.append('\0'); }},
    {"first_row_length_0_its_bytes_given_to_the_next", 1,
     [](QByteArray& psd) {
         // The PackBits row byte counts follow the compression field, 2 bytes each, or 4 when byte
         // 5 marks the 8-byte variant.
         const qsizetype table = sectionsOf(psd).compressionAt + 2;
         const int entry = psd[5] == 2 ? 4 : 2;
         quint64 first = 0, second = 0;
         for (int i = 0; i < entry; ++i)
             first = first << 8 | uchar(psd[table + i]), second = second << 8 | uchar(psd[table + entry + i]);
         // Moves the first row's count onto the second, e.g. 40 and 38 become 0 and 78: the
         // table's total, and so the data's length, stays the same while the first row decodes to
         // nothing.
         setNumber(psd, table, entry, 0);
         setNumber(psd, table + entry, entry, first + second);
     }},
};

struct Damaged {
    std::string name;
    // Both pointers point into kWholes and kDamages, which live for the whole run, so rows hold
    // them without copying.
    const Whole* whole;
    const Damage* damage;
};

// Lets googletest print a row by its name rather than as raw bytes.
void PrintTo(const Damaged& row, std::ostream* os) {
    *os << row.name;
}

// Crosses every document with every damage that fits its compression: 5 damages apply to all, 3
// only to compression 1 and 1 only to 0, so the three PackBits documents give 8 rows each and the
// two raw ones 6, 36 in all.
std::vector<Damaged> damagedRows() {
    std::vector<Damaged> rows;
    for (const Whole& whole : kWholes)
        for (const Damage& damage : kDamages)
            if (damage.onlyFor < 0 || damage.onlyFor == whole.compression)
                rows.push_back({std::string(whole.name) + "_" + damage.name, &whole, &damage});
    return rows;
}

::testing::AssertionResult sameImage(const QImage& got, const QImage& expected) {
    // Reports the size, or the first differing pixel in row order, as an AssertionResult so that
    // EXPECT_TRUE prints where they differ.
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height();
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << got.pixel(x, y) << ", expected "
                       << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

class DamagedBesideItsTwin : public ::testing::TestWithParam<Damaged> {
  protected:
    // The bundle's picture drawer, as the program runs it.
    void SetUp() override { setExecutableFileForTesting(GS_EXECUTABLE); }
    // Clears the setting so that tests run later in the process do not inherit it.
    void TearDown() override { setExecutableFileForTesting({}); }
};

TEST_P(DamagedBesideItsTwin, isRefusedWhileTheTwinOpens) {
    // The twin is opened first, so a refusal below follows from the damage and not from the
    // document itself.
    const QByteArray& whole = wholeBytes(*GetParam().whole);
    ASSERT_FALSE(whole.isEmpty()) << "the writer failed";
    const PicturePtr twin = pictureFromData(whole);
    ASSERT_NE(twin, nullptr) << "the whole twin";
    if (GetParam().whole->exact)
        EXPECT_TRUE(sameImage(twin->image(), photo().convertToFormat(QImage::Format_ARGB32)));
    else
        EXPECT_EQ(twin->image().size(), photo().size());
    QByteArray damaged = whole;
    GetParam().damage->apply(damaged);
    // Guards against a damage that leaves the bytes unchanged, which would make the refusal
    // meaningless.
    ASSERT_NE(damaged, whole);
    // decodeJudged returns the picture along with why it was refused; every damage must land in
    // NotAPicture, not in some other failure.
    const Decoded judged = decodeJudged([&] { return pictureFromData(damaged); });
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::NotAPicture);
}

// The fourth argument names each instance by its row, e.g. psb_raw_merged_data_cut_at_half.
INSTANTIATE_TEST_SUITE_P(Psd, DamagedBesideItsTwin, ::testing::ValuesIn(damagedRows()),
                         [](const auto& info) { return info.param.name; });

// Deflate over the merged picture is a kind of its own (no writer we know of makes it): its
// refusal names it, where deflate said over other data is damage.
TEST(Psd, MergedDataInDeflateIsRefusedForItsKind) {
    testsupport::PsdLayout layout;
    layout.compression = 0;
    // Three 16x8 planes of byte 0x40, 384 bytes of raw data that is well formed apart from its
    // compression.
    const std::vector<QByteArray> planes(3, QByteArray(16 * 8, '\x40'));
    QByteArray psd = testsupport::psdOfPlanes(QSize(16, 8), planes, layout);
    const qsizetype data = sectionsOf(psd).compressionAt + 2;
    // Overwrites the compression field with 2 before the data behind it is replaced.
    setNumber(psd, data - 2, 2, 2);
    // qCompress puts a 4-byte big-endian length in front of zlib's stream; mid(4) removes it, so a
    // plain zlib stream follows the compression field.
    psd = psd.left(data) + qCompress(psd.mid(data)).mid(4); // zlib's stream, without Qt's length
    const Decoded judged = decodeJudged([&] { return pictureFromData(psd); });
    EXPECT_EQ(judged.picture, nullptr);
    // Here the refusal is KindNotRead, naming the kind, where every damage above gave NotAPicture.
    EXPECT_EQ(judged.failure, DecodeFailure::KindNotRead);
    EXPECT_TRUE(judged.kind.contains(QStringLiteral("deflate"))) << judged.kind.toStdString();
}

// ---- Every kind opens with its pixels.

// ImageMagick's drawing of the document as the program took it before: the merged picture, at
// 16 bits a channel, into 8-bit ARGB.
QImage asImageMagickDrew(const QByteArray& psd) {
    Magick::Blob blob(psd.constData(), size_t(psd.size()));
    // Reads 4 bytes big-endian; the header holds the height at byte 14 and the width at byte 18,
    // hence QSize(u32(18), u32(14)).
    const auto u32 = [&](int at) {
        return int(uchar(psd[at])) << 24 | uchar(psd[at + 1]) << 16 | uchar(psd[at + 2]) << 8 |
               uchar(psd[at + 3]);
    };
    return readWithMagick(blob, "PSD", QSize(u32(18), u32(14)));
}

// The nearest 8-bit value of a 16-bit sample.
int nearest(int sample) {
    // 65535 / 255 = 257, so dividing by 257 maps the 16-bit range onto the 8-bit one; 33023 gives
    // 128.49, which rounds to 128.
    return int(std::lround(sample / 257.0));
}

// A few colours, for a palette.
QImage fewColours() {
    QImage image = photo().convertToFormat(QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 30, 40), qRgb(20, 160, 90),
                            qRgb(30, 60, 220)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[(x / 7 + y / 5 * 3) % 5]);
    return image;
}

QByteArray imagemagick(const QImage& image, const char* options) {
    return magick(image, "PSD", options);
}

// A 16-bit picture through Magick++: every sample's low byte set, so that rounding shows.
QImage deepPhoto(bool alpha) {
    // Each 16-bit sample keeps the 8-bit value as its high byte and takes a varying low byte, e.g.
    // red at x = 1, y = 0 gets 37, so a decoder that truncates instead of rounding gives other
    // pixels than nearestOf.
    QImage deep(photo().size(), QImage::Format_RGBA64);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x) {
            const QRgb p = photo().pixel(x, y);
            const auto d = [&](int v, int k) { return quint16(v * 256 + (x * 37 + y * 11 + k * 53) % 256); };
            // Writes the QRgba64 straight into the row, since setPixel would narrow the value to 8
            // bits; with alpha, the columns alternate between clear and opaque.
            reinterpret_cast<QRgba64*>(deep.scanLine(y))[x] = qRgba64(
                d(qRed(p), 0), d(qGreen(p), 1), d(qBlue(p), 2), alpha ? quint16(x % 2 ? 65535 : 0) : 65535);
        }
    return deep;
}

// The 8-bit picture a decoder must give for deepPhoto, each sample rounded by nearest.
QImage nearestOf(const QImage& deep) {
    QImage out(deep.size(), QImage::Format_ARGB32);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x) {
            const QRgba64 p = reinterpret_cast<const QRgba64*>(deep.constScanLine(y))[x];
            out.setPixel(x, y,
                         qRgba(nearest(p.red()), nearest(p.green()), nearest(p.blue()), nearest(p.alpha())));
        }
    return out;
}

// The planes of a picture as a document stores them: 8 or 16 bits a sample, big-endian.
std::vector<QByteArray> planesOf(const QImage& image,
                                 const std::vector<std::function<int(QRgba64)>>& channels, int depth) {
    // Converting to RGBA64 first lets every channel function see 16-bit values, whatever format
    // the image had.
    const QImage deep = image.convertToFormat(QImage::Format_RGBA64);
    std::vector<QByteArray> planes(channels.size());
    for (size_t c = 0; c < channels.size(); ++c)
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x) {
                const int v = channels[c](reinterpret_cast<const QRgba64*>(deep.constScanLine(y))[x]);
                if (depth == 16)
                    planes[c] += char(v >> 8);
                // At 16 bits this writes the low byte after the high one; at 8 bits only the high
                // byte, which for an 8-bit source equals the source value, since Qt widens c to c
                // * 257; 0x80FF becomes 80 FF or 80.
                planes[c] += char(depth == 16 ? v : v >> 8);
            }
    return planes;
}

const std::vector<std::function<int(QRgba64)>> kRgb = {[](QRgba64 p) { return int(p.red()); },
                                                       [](QRgba64 p) { return int(p.green()); },
                                                       [](QRgba64 p) { return int(p.blue()); }};

QImage greyPhoto() {
    // Going through Grayscale8 and back makes red, green and blue equal, so one channel holds the
    // grey.
    return photo().convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
}

struct Valid {
    const char* name;
    std::function<QByteArray()> make;
    // The picture it holds; null: only as ImageMagick drew it.
    std::function<QImage()> expected;
    // When set, the decoded picture must also equal ImageMagick's reading of the same bytes.
    bool imagemagickDrewIt;
};

void PrintTo(const Valid& row, std::ostream* os) {
    *os << row.name;
}

class OpensPsd : public ::testing::TestWithParam<Valid> {};

TEST_P(OpensPsd, withItsPixels) {
    const QByteArray psd = GetParam().make();
    ASSERT_FALSE(psd.isEmpty()) << "the writer failed";
    const Decoded decoded = decodeJudged([&] { return pictureFromData(psd); });
    ASSERT_NE(decoded.picture, nullptr) << "refused: " << int(decoded.failure);
    const QImage got = decoded.picture->image();
    // The picture must come out as ARGB32 whatever the document's depth or colour mode.
    EXPECT_EQ(got.format(), QImage::Format_ARGB32);
    if (GetParam().expected) {
        EXPECT_TRUE(sameImage(got, GetParam().expected().convertToFormat(QImage::Format_ARGB32)));
    }
    if (GetParam().imagemagickDrewIt) {
        const QImage drew = asImageMagickDrew(psd);
        ASSERT_FALSE(drew.isNull()) << "ImageMagick does not read it";
        EXPECT_TRUE(sameImage(got, drew)) << "as ImageMagick drew it";
    }
}

// Semi-transparent, its colours light enough that laying them on white could have made them.
QImage seeThrough() {
    QImage image = photo().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // alpha runs 0 to 255 along diagonals; floor = 256 - alpha, and lift maps 0..255 into
            // floor..255, e.g. alpha 100 gives floor 156, so 0 becomes 156 and 255 stays 255,
            // while alpha 0 gives floor 256, clamped to white.
            const int alpha = (x * 5 + y * 3) % 256;
            const int floor = 255 - alpha + 1;
            const QRgb p = image.pixel(x, y);
            const auto lift = [&](int v) { return std::min(255, floor + v * (255 - floor) / 255); };
            image.setPixel(x, y, qRgba(lift(qRed(p)), lift(qGreen(p)), lift(qBlue(p)), alpha));
        }
    return image;
}

QByteArray psdOfDeep(bool alpha, int version) {
    // Three 16-bit colour planes, and with alpha a fourth holding deepPhoto's alternating
    // transparency.
    std::vector<std::function<int(QRgba64)>> channels = kRgb;
    if (alpha)
        channels.push_back([](QRgba64 p) { return int(p.alpha()); });
    return psdOfPlanes(photo().size(), planesOf(deepPhoto(alpha), channels, 16),
                       {version, 16, 3, 1, alpha ? -1 : 0});
}

// Grey at 32 bits, floats; its first pixels out of range: 2.0, -1.0, NaN, infinity.
QByteArray floatGrey() {
    QByteArray plane;
    const QImage grey = greyPhoto();
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // Each sample is the grey as a float in 0..1, stored big-endian by its bit pattern,
            // which memcpy copies without conversion.
            float f = qRed(grey.pixel(x, y)) / 255.0f;
            if (y == 0 && x < 4)
                f = std::array<float, 4>{2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity()}[size_t(x)];
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            for (int i = 3; i >= 0; --i)
                plane += char(bits >> (8 * i));
        }
    return psdOfPlanes(grey.size(), {plane}, {1, 32, 1, 0});
}

QImage floatGreyExpected() {
    QImage image = greyPhoto();
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 0, x == 0 || x == 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Bitmap: one bit a pixel, set for black.
QByteArray bitmap() {
    const QImage grey = greyPhoto();
    // Rows are padded to whole bytes, so 97 pixels take 13 bytes, the last holding one pixel; bit
    // 0x80 is each byte's leftmost pixel.
    const int rowBytes = (grey.width() + 7) / 8;
    QByteArray plane(rowBytes * grey.height(), '\0');
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (qRed(grey.pixel(x, y)) < 128)
                plane[y * rowBytes + x / 8] = char(plane[y * rowBytes + x / 8] | (0x80 >> (x % 8)));
    return psdOfPlanes(grey.size(), {plane}, {1, 1, 0, 1});
}

QImage bitmapExpected() {
    QImage image = greyPhoto();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRed(image.pixel(x, y)) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Indexed, its palette in the colour mode data; a second channel is its transparency.
QByteArray indexedWithAlpha() {
    const QImage source = fewColours();
    // The palette is 768 bytes: 256 reds, then 256 greens, then 256 blues.
    QByteArray palette(768, '\0'), indexes, alpha;
    QList<QRgb> colours;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            if (!colours.contains(c)) {
                // Colours take indexes in the order they are first met, 0 to 4 for fewColours'
                // five.
                palette[colours.size()] = char(qRed(c));
                palette[256 + colours.size()] = char(qGreen(c));
                palette[512 + colours.size()] = char(qBlue(c));
                colours.append(c);
            }
            indexes += char(colours.indexOf(c));
            // The first 10 rows are fully transparent, the rest opaque.
            alpha += char(y < 10 ? 0 : 255);
        }
    PsdLayout layout{1, 8, 2, 1};
    layout.colourData = palette;
    return psdOfPlanes(source.size(), {indexes, alpha}, layout);
}

QImage indexedWithAlphaExpected() {
    QImage image = fewColours();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, image.pixel(x, y) & 0x00FFFFFFu);
    return image;
}

// RGB with a fourth channel that is no transparency (a saved selection): the layer count is not
// negative.
QByteArray rgbWithASpotChannel() {
    std::vector<std::function<int(QRgba64)>> channels = kRgb;
    // Half of red, e.g. 65535 becomes 32767, written at 8 bits as 127; the expected picture is the
    // photo without it.
    channels.push_back([](QRgba64 p) { return int(p.red() / 2); });
    return psdOfPlanes(photo().size(), planesOf(photo(), channels, 8), {1, 8, 3, 1, 0});
}

// Grey, its alpha a ramp across.
QImage greyWithAlphaExpected() {
    QImage image = greyPhoto();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           (image.pixel(x, y) & 0x00FFFFFFu) | quint32(x * 255 / (image.width() - 1)) << 24);
    return image;
}

QByteArray greyWithAlpha() {
    const QImage image = greyWithAlphaExpected();
    const auto grey = [](QRgba64 p) { return int(p.red()); };
    const auto alpha = [](QRgba64 p) { return int(p.alpha()); };
    return psdOfPlanes(image.size(), planesOf(image, {grey, alpha}, 8), {1, 8, 1, 1});
}

// Transparent left half, a negative layer count.
QImage halfClear() {
    QImage image = photo().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, image.pixel(x, y) & 0x00FFFFFFu);
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Psd, OpensPsd,
    ::testing::Values(
        Valid{"imagemagick_indexed", [] { return imagemagick(fewColours(), "-type Palette -compress RLE"); },
              fewColours, false},
        Valid{"imagemagick_indexed_raw",
              [] { return imagemagick(fewColours(), "-type Palette -compress None"); }, fewColours, false},
        Valid{"indexed_with_a_transparency_channel", indexedWithAlpha, indexedWithAlphaExpected, false},
        Valid{"imagemagick_rgb", [] { return imagemagick(photo(), "-compress RLE"); }, photo, true},
        Valid{"imagemagick_grey", [] { return imagemagick(greyPhoto(), "-colorspace Gray -compress RLE"); },
              greyPhoto, true},
        Valid{"imagemagick_grey_raw",
              [] { return imagemagick(greyPhoto(), "-colorspace Gray -compress None"); }, greyPhoto, true},
        Valid{"imagemagick_cmyk", [] { return imagemagick(photo(), "-colorspace CMYK -compress RLE"); },
              nullptr, true},
        Valid{"imagemagick_cmyk_16_bit",
              [] { return imagemagick(photo(), "-colorspace CMYK -depth 16 -compress RLE"); }, nullptr, true},
        Valid{"imagemagick_cmyk_with_alpha",
              [] { return imagemagick(halfClear(), "-colorspace CMYK -compress RLE"); }, nullptr, true},
        Valid{"imagemagick_rgb_see_through", [] { return imagemagick(seeThrough(), "-compress RLE"); },
              nullptr, true},
        // ImageMagick gave each grey the alpha of the last pixel of that grey; each pixel has its own.
        Valid{"grey_with_alpha", greyWithAlpha, greyWithAlphaExpected, false},
        Valid{"rgb_16_bit", [] { return psdOfDeep(false, 1); }, [] { return nearestOf(deepPhoto(false)); },
              true},
        Valid{"rgb_16_bit_with_alpha_psb", [] { return psdOfDeep(true, 2); },
              [] { return nearestOf(deepPhoto(true)); }, false},
        Valid{"grey_16_bit",
              [] {
                  // The grey planes are 16-bit samples c * 257 from 8-bit greys, and the test
                  // expects the same 8-bit greys back.
                  return psdOfPlanes(photo().size(),
                                     planesOf(greyPhoto(), {[](QRgba64 p) { return int(p.red()); }}, 16),
                                     {1, 16, 1, 1});
              },
              greyPhoto, true},
        Valid{"grey_32_bit_floats", floatGrey, floatGreyExpected, false},
        Valid{"bitmap", bitmap, bitmapExpected, true},
        Valid{"rgb_with_a_saved_selection_channel", rgbWithASpotChannel, photo, true},
        Valid{"rgb_whose_fourth_channel_is_its_transparency",
              [] {
                  std::vector<std::function<int(QRgba64)>> channels = kRgb;
                  channels.push_back([](QRgba64 p) { return int(p.alpha()); });
                  // The alpha of halfClear goes in as the fourth channel, so its left half must
                  // open transparent.
                  return psdOfPlanes(photo().size(), planesOf(halfClear(), channels, 8), {1, 8, 3, 0, -1});
              },
              halfClear, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What it costs.

// A file that counts what is read of it.
class CountedFile : public QFile {
  public:
    using QFile::QFile;
    // Bytes that readData has handed back; a negative result, a read error, adds nothing.
    qint64 taken = 0;

  protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 got = QFile::readData(data, max);
        taken += std::max<qint64>(got, 0);
        return got;
    }
};

// Whatever lies before the merged data (resources, layers) is skipped, never read.
TEST(Psd, sectionsBeforeTheMergedDataAreNotRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("padded.psd"));
    const QByteArray psd = imagemagick(photo(), "-compress RLE");
    constexpr qint64 kPadded = qint64(96) << 20;
    ASSERT_TRUE(writePaddedPsd(path, psd, kPadded));
    CountedFile file(path);
    // Unbuffered keeps QIODevice from reading ahead, so taken counts what the decoder asks for.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const PicturePtr picture = decodePictureFile(file, PictureKind::PSD, kPadded);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(sameImage(picture->image(), photo().convertToFormat(QImage::Format_ARGB32)));
    // Of the 96 MiB document (100,663,296 bytes), less than 64 KiB may be read to open it.
    EXPECT_LT(file.taken, 64 << 10) << "of " << kPadded;
}

// Run in a fresh process, whose peak memory is not yet raised by other tests.
TEST(PsdDeathTest, aDocumentWithAlphaCostsItsPictureOnce) {
    // The threadsafe style runs the block in a freshly started copy of the test binary, which the
    // peak-memory figure relies on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit 0 and print opened=1; the picture is 4000 * 3000 * 4 bytes, about 45.8
    // MB, so growth must stay under about 59.5 MB, 1.3 times that.
    EXPECT_EXIT(
        {
            const QImage source = photoLike(4000, 3000);
            std::vector<std::function<int(QRgba64)>> channels = kRgb;
            channels.push_back([](QRgba64 p) { return p.red() > 30000 ? 65535 : 0; });
            const QByteArray psd =
                psdOfPlanes(source.size(), planesOf(source, channels, 8), {1, 8, 3, 0, -1});
            setExecutableFileForTesting(GS_EXECUTABLE); // a drawer it does not need
            PicturePtr picture;
            const double grownMB = peakGrowthMB([&] { picture = pictureFromData(psd); });
            const bool opened = picture && picture->image().size() == source.size();
            const double pictureMB = 4000.0 * 3000 * 4 / (1 << 20);
            std::fprintf(stderr, "opened=%d grown=%.0fMB (%.2fx the picture)\n", opened, grownMB,
                         grownMB / pictureMB);
            // A band of rows beside the picture; the sanitizer's shadow adds an eighth.
            std::exit(opened && grownMB < 1.3 * pictureMB ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=1");
}

} // namespace
