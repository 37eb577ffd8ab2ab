// Pictures written by real encoders open with the pixels Qt's own readers give them; damaged
// ones, cut or garbled where a reader would fill in grey, are refused, within bounds.
#include "formats/PictureIO.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/SamplePictures.h"

#include <Magick++.h>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>

using namespace platform;
using namespace testsupport;

namespace {

const QImage& photo() {
    static const QImage image = photoLike(301, 203);
    return image;
}

const QImage& largePhoto() {
    static const QImage image = photoLike(1200, 900, 99);
    return image;
}

// Qt's PNG of the large photo, made once: two rows damage it.
const QByteArray& largePhotoPng() {
    static const QByteArray png = qtWriter(largePhoto(), "png");
    return png;
}

// A PNG of 1500 x 1500, made once: the picture an animation's large frame follows, and what Qt
// reads of it.
const QByteArray& squarePng() {
    static const QByteArray png = qtWriter(photoLike(1500, 1500), "png");
    return png;
}

// cjpeg's file of the large photo with these options, made once: several rows cut it.
const QByteArray& largePhotoJpeg(const QStringList& options) {
    static std::map<QStringList, QByteArray> made;
    QByteArray& jpeg = made[options];
    if (jpeg.isEmpty())
        jpeg = cjpeg(largePhoto(), options);
    return jpeg;
}

QImage oneColour(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    return image;
}

// The photo above a white lower half: an arithmetic coder ends its data with the photo.
QImage halfWhite() {
    QImage image = photoLike(400, 300);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, photo());
    return image;
}

// Lines of dark marks on white, over the upper third of a page.
QImage page() {
    QImage image(1000, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int line = 0; line < 12; ++line)
        for (int word = 0; word < 9; ++word)
            painter.fillRect(60 + word * 100 + line * 7 % 30, 80 + line * 36, 70 - word * 3, 18,
                             QColor(20, 20, 30));
    return image;
}

// Shaded down from white at the top to `bottom`, each row one colour: a slide's background, or
// a strip of it.
QImage shadedDown(int width, int height, QColor bottom) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / (height - 1);
        const auto shade = [t](int to) { return qRound(255 + (to - 255) * t); };
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width,
                    qRgb(shade(bottom.red()), shade(bottom.green()), shade(bottom.blue())));
    }
    return image;
}

// White on the left, on the right a shading along the diagonal: an arithmetic coder's last
// blocks cost it next to nothing, though no row of them is of one colour.
QImage shadedAcrossItsRightHalf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = width / 2; x < width; ++x) {
            const double t = double(x + y) / (width + height);
            line[x] = qRgb(qRound(30 + 40 * t), qRound(60 + 60 * t), qRound(140 + 100 * t));
        }
    }
    return image;
}

// What Qt's reader makes of the bytes, turned the way the file says, as ARGB32.
QImage referenceOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image;
    reader.read(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

::testing::AssertionResult sameImage(const QImage& got, const QImage& expected, int tolerance) {
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    for (int y = 0; y < got.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            const int worst =
                std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                          std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            if (worst > tolerance && !(qAlpha(a[x]) == 0 && qAlpha(b[x]) == 0))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << a[x] << ", expected " << b[x];
        }
    }
    return ::testing::AssertionSuccess();
}

QString scanScript(const char* script) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scans.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(script);
    return path;
}

// A refinement of every band by successive approximation, luma first.
const char* const kCustomScans = "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n"
                                 "0: 6-63, 0, 2;\n0: 1-63, 2, 1;\n0,1,2: 0-0, 1, 0;\n2: 1-63, 1, 0;\n"
                                 "1: 1-63, 1, 0;\n0: 1-63, 1, 0;\n";

// ---- Valid files, from several encoders, open with their reference decoder's pixels.

struct Valid {
    const char* name;
    std::function<QByteArray()> make;
    // Bytes of the same picture that Qt's reader takes; empty: the file itself.
    std::function<QByteArray()> reference = {};
    int tolerance = 0;
};

void PrintTo(const Valid& row, std::ostream* os) {
    *os << row.name;
}

class OpensValid : public ::testing::TestWithParam<Valid> {};

TEST_P(OpensValid, withTheReferencePixels) {
    const QByteArray bytes = GetParam().make();
    ASSERT_FALSE(bytes.isEmpty()) << "the encoder failed";
    const QImage expected = referenceOf(GetParam().reference ? GetParam().reference() : bytes);
    ASSERT_FALSE(expected.isNull()) << "the reference decoder failed";
    const Decoded fromData = decodeJudged([&] { return pictureFromData(bytes); });
    ASSERT_NE(fromData.picture, nullptr) << "refused: " << int(fromData.failure);
    EXPECT_EQ(fromData.picture->image().format(), QImage::Format_ARGB32);
    EXPECT_TRUE(sameImage(fromData.picture->image(), expected, GetParam().tolerance));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const PicturePtr fromFile = openPicture(path);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->image(), fromData.picture->image());
}

QByteArray basePng() {
    return qtWriter(photo(), "png");
}

QByteArray exif(qsizetype size) {
    return QByteArray("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14).leftJustified(size, '\0');
}

QByteArray iTxt(qsizetype size) {
    return QByteArray("Comment\0\0\0\0\0", 12).leftJustified(size, 'x');
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, OpensValid,
    ::testing::Values(
        Valid{"cjpeg_baseline",
              [] {
                  return cjpeg(photo(), {"-quality", "85"});
              }},
        Valid{"cjpeg_restart_every_row_with_fill_bytes",
              [] {
                  return withFillBeforeRestarts(cjpeg(photo(), {"-restart", "1"}), 3);
              }},
        Valid{"cjpeg_restart_every_3_mcus_444_with_a_fill_byte",
              [] {
                  return withFillBeforeRestarts(cjpeg(photo(), {"-restart", "3B", "-sample", "1x1"}), 1);
              }},
        Valid{"cjpeg_progressive_restarts_with_fill_bytes",
              [] {
                  return withFillBeforeRestarts(cjpeg(photo(), {"-progressive", "-restart", "2B"}), 2);
              }},
        Valid{"cjpeg_arithmetic_restarts_with_fill_bytes",
              [] {
                  return withFillBeforeRestarts(cjpeg(photo(), {"-arithmetic", "-restart", "1"}), 2);
              }},
        Valid{"cjpeg_arithmetic_progressive",
              [] {
                  return cjpeg(photo(), {"-arithmetic", "-progressive"});
              }},
        Valid{"cjpeg_arithmetic_whose_data_ends_where_its_white_lower_half_begins",
              [] { return cjpeg(halfWhite(), {"-arithmetic"}); }},
        Valid{"cjpeg_arithmetic_progressive_half_white",
              [] {
                  return cjpeg(halfWhite(), {"-arithmetic", "-progressive"});
              }},
        // Data that ends a row or so into the picture: the rest is one colour.
        Valid{"cjpeg_arithmetic_one_colour_of_3000x2000",
              [] { return cjpeg(oneColour(3000, 2000), {"-arithmetic"}); }},
        Valid{"cjpeg_arithmetic_page_white_below_its_lines", [] { return cjpeg(page(), {"-arithmetic"}); }},
        Valid{"cjpeg_arithmetic_greyscale_page",
              [] {
                  return cjpeg(page(), {"-arithmetic", "-grayscale"});
              }},
        Valid{"cjpeg_arithmetic_progressive_page",
              [] {
                  return cjpeg(page(), {"-arithmetic", "-progressive"});
              }},
        Valid{"cjpeg_arithmetic_444_of_33x17",
              [] {
                  return cjpeg(photoLike(33, 17), {"-arithmetic", "-sample", "1x1"});
              }},
        Valid{"cjpeg_arithmetic_1x1", [] { return cjpeg(photoLike(1, 1), {"-arithmetic"}); }},
        Valid{"cjpeg_arithmetic_large_photo", [] { return cjpeg(largePhoto(), {"-arithmetic"}); }},
        // Data that ends some rows before the bottom of a shading: its rows, each of one colour,
        // change down the picture at no cost once the coder has learnt their steps.
        Valid{
            "cjpeg_arithmetic_slide_shaded_down_to_light_grey",
            [] {
                return cjpeg(shadedDown(1024, 768, QColor(240, 240, 240)), {"-arithmetic", "-quality", "50"});
            }},
        Valid{"cjpeg_arithmetic_greyscale_slide_shaded_down_to_light_grey",
              [] {
                  return cjpeg(shadedDown(1280, 720, QColor(240, 240, 240)), {"-arithmetic", "-grayscale"});
              }},
        Valid{"cjpeg_arithmetic_strip_1_wide_shaded_down_to_light_grey",
              [] { return cjpeg(shadedDown(1, 600, QColor(240, 240, 240)), {"-arithmetic"}); }},
        // Its data ends a few blocks before the last, whose rows are not of one colour: what the
        // data decided is told from what a cut's coder guesses.
        Valid{"cjpeg_arithmetic_whose_last_blocks_shade_across",
              [] { return cjpeg(shadedAcrossItsRightHalf(320, 240), {"-arithmetic"}); }},
        // Chroma upsampling rounds alternately up and down along a row: the blue of a cream
        // shading's rows is 2 apart from one column to the next where its chroma changes.
        Valid{"cjpeg_arithmetic_strip_8_wide_shaded_down_to_cream",
              [] {
                  return cjpeg(shadedDown(8, 512, QColor(255, 240, 208)), {"-arithmetic", "-quality", "50"});
              }},
        Valid{"cjpeg_custom_scan_script",
              [] {
                  return cjpeg(photo(), {"-scans", scanScript(kCustomScans)});
              }},
        Valid{"cjpeg_greyscale_optimized",
              [] {
                  return cjpeg(photo(), {"-grayscale", "-optimize"});
              }},
        Valid{"baseline_without_its_end_marker", [] { return cjpeg(photo(), {}).chopped(2); },
              [] { return cjpeg(photo(), {}); }},
        Valid{"progressive_without_its_end_marker",
              [] { return cjpeg(photo(), {"-progressive"}).chopped(2); },
              [] { return cjpeg(photo(), {"-progressive"}); }},
        Valid{"pillow_baseline", [] { return pillow(photo(), "RGB", "format='JPEG', quality=90"); }},
        Valid{"pillow_progressive_optimized",
              [] {
                  return pillow(photo(), "RGB", "format='JPEG', quality=75, progressive=True, optimize=True");
              }},
        Valid{"pillow_444",
              [] { return pillow(photo(), "RGB", "format='JPEG', quality=95, subsampling=0"); }},
        Valid{"pillow_greyscale", [] { return pillow(photo(), "L", "format='JPEG'"); }},
        Valid{"imagemagick_progressive_cmyk",
              [] { return magick(photo(), "JPEG", "-colorspace CMYK -interlace JPEG -quality 90"); }},
        Valid{"imagemagick_baseline", [] { return magick(photo(), "JPEG", "-quality 70"); }},
        Valid{"qt_progressive", [] { return qtWriter(photo(), "jpeg", 80, true); }},
        Valid{"exif_turned_a_quarter", [] { return withExifOrientation(cjpeg(photo(), {}), 6); }},
        Valid{"exif_turned_half", [] { return withExifOrientation(cjpeg(photo(), {}), 3); }},
        Valid{"exif_mirrored_and_turned", [] { return withExifOrientation(cjpeg(photo(), {}), 7); }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Png, OpensValid,
    ::testing::Values(
        Valid{"pillow_rgb", [] { return pillow(photo(), "RGB", "format='PNG'"); }},
        Valid{"pillow_rgba", [] { return pillow(photo(), "RGBA", "format='PNG'"); }},
        Valid{"pillow_palette_with_a_transparent_colour",
              [] { return pillow(photo(), "P", "format='PNG', transparency=3"); }},
        Valid{"pillow_grey_with_alpha", [] { return pillow(photo(), "LA", "format='PNG'"); }},
        Valid{"pillow_grey_16_bit", [] { return pillow(photo(), "I", "format='PNG'"); }},
        Valid{"pillow_bilevel", [] { return pillow(photo(), "1", "format='PNG'"); }},
        Valid{"imagemagick_interlaced_16_bit", [] { return magick(photo(), "PNG48", "-interlace PNG"); }},
        Valid{"imagemagick_interlaced_palette", [] { return magick(photo(), "PNG8", "-interlace PNG"); }},
        Valid{"with_small_text_chunks",
              [] {
                  return withChunksAfterHeader(
                      basePng(), pngChunk("tEXt", QByteArray("Title\0A photo", 13)) +
                                     pngChunk("zTXt", QByteArray("Note\0\0x\x9c\x03\0\0\0\0\x01", 14)));
              },
              basePng},
        Valid{"without_the_crc_of_its_end_chunk", [] { return basePng().chopped(4); }, basePng},
        Valid{"with_an_exif_chunk_of_17_MB",
              [] { return withChunksAfterHeader(basePng(), pngChunk("eXIf", exif(17 << 20))); }, basePng},
        Valid{"with_an_itxt_chunk_of_16_5_MB",
              [] { return withChunksBeforeEnd(basePng(), pngChunk("iTXt", iTxt(33 << 19))); }, basePng},
        Valid{"apng_whose_second_frame_is_an_fdat_of_18_MB",
              [] { return apngWithLargeFrame(squarePng(), 18 << 20); }, squarePng}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Psd, OpensValid,
    ::testing::Values(
        Valid{"imagemagick_raw", [] { return magick(photo(), "PSD", "-compress None"); }, basePng},
        Valid{"imagemagick_packbits", [] { return magick(photo(), "PSD", "-compress RLE"); }, basePng},
        Valid{"imagemagick_psb", [] { return magick(photo(), "PSB"); }, basePng},
        Valid{"imagemagick_psb_packbits", [] { return magick(photo(), "PSB", "-compress RLE"); }, basePng}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Gif, OpensValid,
    ::testing::Values(
        Valid{"imagemagick", [] { return magick(photo(), "GIF"); }},
        Valid{"imagemagick_interlaced", [] { return magick(photo(), "GIF", "-interlace GIF"); }},
        Valid{"imagemagick_frame_inside_a_larger_screen",
              [] { return magick(photo(), "GIF", "-repage 340x230+17+9"); }},
        Valid{"pillow_animated_first_frame_shown",
              [] { return pillowAnimation(QSize(120, 90), 4, "format='GIF', duration=100, loop=0"); }},
        Valid{"pillow_with_a_transparent_colour",
              [] { return pillow(photo(), "P", "format='GIF', transparency=5"); }},
        // The most data a pixel takes, codes of 12 bits each giving one or two pixels, and the
        // least: one colour, thousands of pixels a byte.
        Valid{"pillow_noise_of_256_colours",
              [] { return pillow(noisePicture(600, 400), "P", "format='GIF'"); }},
        Valid{"pillow_one_colour_of_2000x1500",
              [] { return pillow(oneColour(2000, 1500), "P", "format='GIF'"); }},
        Valid{"imagemagick_one_colour_of_2000x1500", [] { return magick(oneColour(2000, 1500), "GIF"); }},
        Valid{"imagemagick_bilevel_one_colour_of_2000x1500",
              [] { return magick(oneColour(2000, 1500), "GIF", "-type bilevel"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged files are refused, never shown grey, striped or half refined.

struct Damaged {
    std::string name;
    std::function<QByteArray()> make;
};

void PrintTo(const Damaged& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Damaged> damagedFiles() {
    struct Coder {
        const char* name;
        QStringList options;
    };
    const Coder coders[] = {{"sequential", {"-quality", "90"}},
                            {"progressive", {"-progressive"}},
                            {"arithmetic", {"-arithmetic"}},
                            {"arithmetic_progressive", {"-arithmetic", "-progressive"}}};
    std::vector<Damaged> rows;
    // A progressive arithmetic-coded file cut inside its last scan with an end marker glued on is
    // not among them: T.81 lets an arithmetic coder drop its final zero bytes (libjpeg's does),
    // so its decoder reads zeros past the data by design, and that scan's refinement of rows it
    // never got cannot be told from a whole one. Cut earlier it has scans unsent, and that tells;
    // a file of one scan tells by what it decodes from nothing past the MCU where its data ended,
    // which is of one colour along each row only in a whole picture (OpensValid holds several).
    for (const Coder& coder : coders)
        for (const int third : {1, 2})
            for (const bool end : {true, false}) {
                if (end && std::string(coder.name) == "arithmetic_progressive" && third == 2)
                    continue;
                rows.push_back({std::string(coder.name) +
                                    (third == 1 ? "_cut_at_one_third" : "_cut_at_two_thirds") +
                                    (end ? "_with_an_end_marker" : ""),
                                [options = coder.options, third, end] {
                                    return cutJpeg(largePhotoJpeg(options), third / 3.0, end);
                                }});
            }
    // Cut where its coder's guesses make stripes for a row of MCUs, then flat rows (without an end
    // marker the bytes run out rows before the last: refused as it is); cut in its last row of
    // MCUs, where nothing follows but the rest of that row.
    rows.push_back({"arithmetic_cut_where_its_stripes_last_a_row_of_mcus_with_an_end_marker",
                    [] { return cutJpeg(largePhotoJpeg({"-arithmetic"}), 0.775, true); }});
    for (const bool end : {true, false})
        rows.push_back(
            {std::string("arithmetic_cut_in_its_last_row_of_mcus") + (end ? "_with_an_end_marker" : ""),
             [end] { return cutJpeg(largePhotoJpeg({"-arithmetic"}), 1 - 14 / 1600.0, end); }});
    rows.push_back({"arithmetic_of_2000x1500_cut_200_bytes_into_its_scan_with_an_end_marker", [] {
                        const QByteArray jpeg = cjpeg(photoLike(2000, 1500), {"-arithmetic"});
                        return jpeg.left(jpeg.indexOf("\xFF\xDA") + 14 + 200) + QByteArray("\xFF\xD9", 2);
                    }});
    rows.push_back({"sequential_with_4_KB_of_noise_in_its_scan", [] {
                        return withNoiseInScan(largePhotoJpeg({"-quality", "90"}), 4096);
                    }});
    rows.push_back({"progressive_with_4_KB_of_noise_in_a_scan",
                    [] { return withNoiseInScan(largePhotoJpeg({"-progressive"}), 4096); }});
    rows.push_back({"tiny_progressive_whose_frame_says_10000_square", [] {
                        return withFrameSize(cjpeg(photoLike(16, 16), {"-progressive"}), QSize(10000, 10000));
                    }});
    rows.push_back({"png_cut_at_a_third", [] {
                        const QByteArray& png = largePhotoPng();
                        return png.left(png.size() / 3);
                    }});
    rows.push_back({"png_with_noise_in_its_data", [] {
                        QByteArray png = largePhotoPng();
                        for (qsizetype i = png.size() / 2; i < png.size() / 2 + 64; ++i)
                            png[i] = char(png[i] ^ 0x5A);
                        return png;
                    }});
    rows.push_back({"gif_cut_at_a_third_with_its_trailer", [] {
                        const QByteArray gif = magick(largePhoto(), "GIF");
                        return gif.left(gif.size() / 3) + QByteArray("\0;", 2);
                    }});
    return rows;
}

// Each damaged file, made once however many tests read it.
const QByteArray& damagedBytes(const Damaged& row) {
    static std::map<std::string, QByteArray> made;
    QByteArray& bytes = made[row.name];
    if (bytes.isEmpty())
        bytes = row.make();
    return bytes;
}

class RefusesDamaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(RefusesDamaged, asNoPicture) {
    const QByteArray bytes = damagedBytes(GetParam());
    ASSERT_FALSE(bytes.isEmpty()) << "the encoder failed";
    const Decoded judged = decodeJudged([&] { return pictureFromData(bytes); });
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::NotAPicture);
}

INSTANTIATE_TEST_SUITE_P(Damaged, RefusesDamaged, ::testing::ValuesIn(damagedFiles()),
                         [](const auto& info) { return info.param.name; });

// ---- Whole pictures of a kind libjpeg-turbo does not read are refused for it, named.

struct OfAKindNotRead {
    const char* name;
    std::function<QByteArray()> make;
    const char* kind;
};

void PrintTo(const OfAKindNotRead& row, std::ostream* os) {
    *os << row.name;
}

// A baseline file whose frame header says it is another frame (its marker's last byte) or of
// another precision.
QByteArray withFrame(int marker, int precision) {
    QByteArray jpeg = cjpeg(photoLike(64, 48), {});
    const qsizetype at = jpeg.indexOf("\xFF\xC0");
    if (at < 0)
        return {};
    jpeg[at + 1] = char(marker);
    jpeg[at + 4] = char(precision);
    return jpeg;
}

class RefusesForItsKind : public ::testing::TestWithParam<OfAKindNotRead> {};

TEST_P(RefusesForItsKind, andSaysWhich) {
    const QByteArray bytes = GetParam().make();
    ASSERT_FALSE(bytes.isEmpty()) << "the encoder failed";
    const Decoded judged = decodeJudged([&] { return pictureFromData(bytes); });
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::KindNotRead);
    EXPECT_EQ(judged.kind.toStdString(), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, RefusesForItsKind,
                         ::testing::Values(OfAKindNotRead{"of_12_bit_samples",
                                                          [] { return withFrame(0xC0, 12); },
                                                          "JPEG pictures of 12-bit samples"},
                                           OfAKindNotRead{"lossless", [] { return withFrame(0xC3, 8); },
                                                          "lossless or hierarchical JPEG pictures"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run in a fresh process, whose peak memory is not yet raised by other tests. The files are
// made first, by this process, and read from disk there: only the refusals are measured. (The
// fresh process runs this test's body from its start too, and finds the files named.)
TEST(RefusesDamagedDeathTest, eachWithin50MB) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const char* const kMadeIn = "GS_DAMAGED_FILES";
    std::optional<QTemporaryDir> made;
    if (qEnvironmentVariableIsEmpty(kMadeIn)) {
        made.emplace();
        ASSERT_TRUE(made->isValid());
        int i = 0;
        for (const Damaged& row : damagedFiles()) {
            QFile file(made->filePath(QString::number(i++)));
            const QByteArray& bytes = damagedBytes(row);
            ASSERT_TRUE(!bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
                        file.write(bytes) == bytes.size())
                << row.name;
        }
        qputenv(kMadeIn, QFile::encodeName(made->path()));
    }
    EXPECT_EXIT(
        {
            std::vector<QByteArray> files;
            const QDir dir(qEnvironmentVariable(kMadeIn));
            for (size_t i = 0; i < damagedFiles().size(); ++i) {
                QFile file(dir.filePath(QString::number(i)));
                files.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            int opened = 0;
            double grownMB = 0;
            for (const QByteArray& bytes : files)
                grownMB =
                    std::max(grownMB, peakGrowthMB([&] { opened += pictureFromData(bytes) != nullptr; }));
            const int read =
                int(std::count_if(files.begin(), files.end(), [](auto& f) { return !f.isEmpty(); }));
            std::fprintf(stderr, "files=%d of %d opened=%d grown=%.0fMB\n", read, int(files.size()), opened,
                         grownMB);
            std::exit(read == int(files.size()) && opened == 0 && grownMB < 50 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=0");
    if (made)
        qunsetenv(kMadeIn);
}

// ---- Pictures that fill their frame open, however well they compress; pictures whose data
// ends before the frame is filled do not.

// White, with a few black marks: the fewest bits a block can take, at every quality.
TEST(PictureIO, flatJpegsOpenAtEveryQuality) {
    QImage white(2000, 1500, QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).fillRect(100, 100, 50, 50, Qt::black);
    for (const int quality : {1, 50, 100}) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(white.save(&buffer, "JPEG", quality));
        const PicturePtr picture = pictureFromData(jpeg);
        ASSERT_NE(picture, nullptr) << "quality " << quality << ", " << jpeg.size() << " bytes";
        EXPECT_EQ(picture->image().size(), white.size());
    }
}

// Shading under fine detail, as in a photo: every block codes a run of AC terms.
QImage shadedPhoto(int width, int height) {
    QImage image = noisePicture(width, height);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / width + qRed(line[x]) % 24, y * 255 / height + qGreen(line[x]) % 24,
                           (x + y) % 256 / 2 + qBlue(line[x]) % 64);
    }
    return image;
}

struct JpegMaker {
    const char* name;
    int quality = 0;          // made by Qt at this quality, or
    const char* sampling = 0; // by ImageMagick with this sampling, or
    const char* fixture = 0;  // read from this file
    bool progressive = false;
};

QByteArray makeJpeg(const JpegMaker& row, const QImage& image) {
    if (row.fixture)
        return bytesOf(row.fixture);
    if (row.sampling) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        Magick::Image out(size_t(argb.width()), size_t(argb.height()), "BGRA", Magick::CharPixel,
                          argb.constBits());
        out.magick("JPEG");
        out.quality(size_t(row.quality));
        out.defineValue("jpeg", "sampling-factor", row.sampling);
        if (row.progressive)
            out.interlaceType(Magick::PlaneInterlace);
        Magick::Blob blob;
        out.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(row.quality);
    writer.setProgressiveScanWrite(row.progressive);
    writer.write(image);
    return jpeg;
}

// Whole photos open; one cut inside its data with the end-of-image marker glued on decodes
// to grey padding (or half refined, when progressive) and does not.
TEST(PictureIO, jpegsOpenWholeAndNotCutWithAnEndGluedOn) {
    Magick::InitializeMagick(nullptr);
    const QImage image = shadedPhoto(301, 203);
    const JpegMaker rows[] = {
        {"qt_1", 1},
        {"qt_30", 30},
        {"qt_75", 75},
        {"qt_100", 100},
        {"qt_progressive", 75, nullptr, nullptr, true},
        {"magick_420", 60, "2x2,1x1,1x1"},
        {"magick_422", 85, "2x1,1x1,1x1"},
        {"magick_444", 95, "1x1,1x1,1x1"},
        {"magick_411_vertical", 50, "1x2,1x1,1x1"},
        {"magick_progressive_420", 80, "2x2,1x1,1x1", nullptr, true},
        {"restart_every_7_mcus", 0, nullptr, "restart-intervals.jpg"},
        {"one_scan_per_component", 0, nullptr, "component-scans.jpg"},
        {"small_photo", 0, nullptr, "photo.jpg"},
    };
    const QByteArray end("\xff\xd9", 2);
    for (const JpegMaker& row : rows) {
        const QByteArray jpeg = makeJpeg(row, image);
        ASSERT_TRUE(jpeg.endsWith(end)) << row.name;
        const PicturePtr whole = pictureFromData(jpeg);
        ASSERT_NE(whole, nullptr) << row.name;
        EXPECT_EQ(whole->image().size(), QImage::fromData(jpeg).size()) << row.name;
        const qsizetype data = jpeg.indexOf("\xff\xda") + 14, length = jpeg.size() - 2 - data;
        for (const qsizetype cut : {data + length / 3, data + 2 * length / 3, data + length * 19 / 20})
            EXPECT_EQ(pictureFromData(jpeg.left(cut) + end), nullptr)
                << row.name << " cut at " << cut << " of " << jpeg.size();
    }
}

// Every 16-bit value in each sample: red and grey count up, green down, blue and alpha in
// other orders.
QImage everySixteenBitValue(QImage::Format format) {
    QImage deep(256, 256, format);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const quint32 i = quint32(y * 256 + x);
            if (format == QImage::Format_Grayscale16)
                reinterpret_cast<quint16*>(deep.scanLine(y))[x] = quint16(i);
            else
                reinterpret_cast<QRgba64*>(deep.scanLine(y))[x] =
                    qRgba64(quint16(i), quint16(65535 - i), quint16(i * 40503),
                            format == QImage::Format_RGBX64 ? 65535 : quint16(i * 7919 + 1));
        }
    return deep;
}

// 16-bit PNGs open as Qt's reader and its conversion to 8 bits a sample give them, rounded to
// the nearest, interlaced or not.
TEST(PictureIO, sixteenBitPngsOpenWithQtsRounding) {
    for (const QImage::Format format :
         {QImage::Format_RGBA64, QImage::Format_RGBX64, QImage::Format_Grayscale16}) {
        const QImage deep = everySixteenBitValue(format);
        const QByteArray plain = qtWriter(deep, "png"), interlaced = interlaced16BitPng(deep);
        // The samples alone: ImageMagick writes a gamma, which Qt takes for a colour space.
        const auto samples = [](const QByteArray& png) {
            QImage image = QImage::fromData(png).convertToFormat(QImage::Format_RGBA64);
            image.setColorSpace({});
            return image;
        };
        const QImage expected = samples(plain).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(samples(interlaced), samples(plain))
            << "ImageMagick changed the samples, format " << format;
        ASSERT_EQ(interlaced[28], 1) << "not interlaced";
        for (const QByteArray& png : {plain, interlaced}) {
            const PicturePtr picture = pictureFromData(png);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->image(), expected) << "format " << format << (png[28] ? ", interlaced" : "");
        }
    }
}

// GIFs as ImageMagick writes them: noise fills the LZW table and makes the encoder start anew.
TEST(PictureIO, gifsOpenWholeAndNotCut) {
    Magick::InitializeMagick(nullptr);
    for (const QSize size : {QSize(300, 200), QSize(1, 1), QSize(640, 3)}) {
        const QImage pixels =
            noisePicture(size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
        Magick::Image out(size_t(size.width()), size_t(size.height()), "BGRA", Magick::CharPixel,
                          pixels.constBits());
        out.magick("GIF");
        Magick::Blob blob;
        out.write(&blob);
        const QByteArray gif(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
        const PicturePtr picture = pictureFromData(gif);
        ASSERT_NE(picture, nullptr) << size.width() << "x" << size.height();
        EXPECT_EQ(picture->image().size(), size);
        // Cut inside the codes, with the data closed and the file ended as a whole one is.
        if (gif.size() > 900) {
            EXPECT_EQ(pictureFromData(gif.left(gif.size() / 2) + QByteArray("\x00;", 2)), nullptr);
        }
    }
}

} // namespace
