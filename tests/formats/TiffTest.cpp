// TIFFs of every layout libtiff converts, written at test time by tifffile, libtiff's tiffcp
// and ImageMagick from a known picture: each opens with that picture's pixels, or is refused;
// none is shown wrong. Every file is made once, before the first row, tifffile's all in one
// Python process and ImageMagick's reads of them in one convert: a process each would cost
// more than the rows.
#include "formats/PictureIO.h"
#include "tests/support/SamplePictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace platform;
using namespace testsupport;

namespace {

// A photo's colours over an alpha that runs from see-through to opaque.
QImage truthOf(QSize size) {
    QImage image = photoLike(size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFF) | uint((x + 2 * y) * 37 % 256) << 24;
    }
    return image;
}

// What the file should show of the truth.
enum class Shows {
    Rgb,           // its colours, opaque
    Rgba,          // its colours and alpha
    Grey,          // its red channel as grey, opaque
    GreyAlpha,     // the same grey, with its alpha
    Palette,       // the red channel as the index of `kPalette`
    Bilevel,       // black where the red channel is below 128, else white
    AsQtReads,     // what Qt's reader shows of the file, turned as the file says
    AsMagickReads, // what ImageMagick's convert shows of the file
    Refused,
    TooLarge,
    KindNotRead, // refused for its kind, which `kind` names
};

// Index i is (i, 255 - i, 3i mod 256).
const char* const kPalette = "cmap = (np.array([np.arange(256), 255 - np.arange(256), np.arange(256) * 3 % "
                             "256]) * 257).astype(np.uint16)\n";
// CMYK whose black is what the colour lacks of its brightest channel.
const char* const kCmyk =
    "k = 255 - rgb.max(axis=2).astype(int)\n"
    "ink = lambda c: ((255 - k - c) * 255 + (255 - k) // 2) // np.maximum(255 - k, 1)\n"
    "cmyk = np.dstack([ink(rgb[..., i].astype(int)) for i in range(3)] + [k]).astype(np.uint8)\n";
// Floats from 0 black to 1 white, running past both ends, with a NaN and infinities in the
// first row; alpha from 0 to 1.
const char* const kFloats = "f = lambda a: (a / 200 - 0.1).astype(np.float32)\n"
                            "fgrey, frgb, falpha = f(grey), f(rgb), (alpha / 255).astype(np.float32)\n"
                            "fgrey[0, :3] = frgb[0, :3, 1] = [np.nan, np.inf, -np.inf]\n";
// Linear light whose square root, as libtiff's SGI Log codec shows LogLuv, is the grey.
const char* const kLinear = "linear = lambda a: (a.astype(np.float32) / 255) ** 2\n";
// Colours times alpha, as associated alpha stores them.
const char* const kAssociated =
    "assoc = lambda c, a: ((c.astype(int) * a[..., None] + 127) // 255).astype(np.uint8)\n";

// What ImageMagick's convert shows of each file, read all in one process: null where it
// reads none at that size.
std::vector<QImage> magickReadsOf(const std::vector<QByteArray>& files, const std::vector<QSize>& sizes) {
    std::vector<QImage> reads(files.size());
    QTemporaryDir dir;
    QStringList arguments;
    for (size_t i = 0; i < files.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("%1.tif").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(files[i]) != files[i].size())
            return reads;
        arguments << file.fileName();
    }
    arguments << "-depth"
              << "8"
              << "+adjoin" << QStringLiteral("rgba:") + dir.filePath(QStringLiteral("%d.rgba"));
    QProcess convert;
    convert.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One thread: a team of OpenMP threads spins for its turns on a busy machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    convert.setProcessEnvironment(environment);
    convert.start(QStringLiteral("convert"), arguments);
    if (files.empty() || !convert.waitForFinished(600000) || convert.exitCode() != 0)
        return reads;
    for (size_t i = 0; i < files.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("%1.rgba").arg(i)));
        const QByteArray rgba = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QSize size = sizes[i];
        if (rgba.size() == qsizetype(size.width()) * size.height() * 4)
            reads[i] = QImage(reinterpret_cast<const uchar*>(rgba.constData()), size.width(), size.height(),
                              QImage::Format_RGBA8888)
                           .convertToFormat(QImage::Format_ARGB32);
    }
    return reads;
}

// What the file should show, but for ImageMagick's reads.
QImage expectedOf(const QImage& truth, Shows shows, const QByteArray& file) {
    if (shows == Shows::AsQtReads) {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        reader.setAutoTransform(true);
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    QImage out = truth;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int r = qRed(row[x]), a = qAlpha(row[x]);
            switch (shows) {
            case Shows::Rgb:
                row[x] |= 0xFF000000;
                break;
            case Shows::Grey:
                row[x] = qRgb(r, r, r);
                break;
            case Shows::GreyAlpha:
                row[x] = qRgba(r, r, r, a);
                break;
            case Shows::Palette:
                row[x] = qRgb(r, 255 - r, r * 3 % 256);
                break;
            case Shows::Bilevel:
                row[x] = r < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                break;
            default:
                break;
            }
        }
    }
    return out;
}

// Alike as the program shows them, on white, and in their alpha.
::testing::AssertionResult lookAlike(const QImage& got, const QImage& expected, int tolerance) {
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    const auto onWhite = [](int c, int a) { return (c * a + 255 * (255 - a) + 127) / 255; };
    for (int y = 0; y < got.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        if (std::memcmp(a, b, size_t(got.width()) * sizeof(QRgb)) == 0)
            continue; // the same pixels: a quick look at a large picture
        for (int x = 0; x < got.width(); ++x) {
            const int alphaA = qAlpha(a[x]), alphaB = qAlpha(b[x]);
            const int worst =
                std::max({std::abs(alphaA - alphaB),
                          std::abs(onWhite(qRed(a[x]), alphaA) - onWhite(qRed(b[x]), alphaB)),
                          std::abs(onWhite(qGreen(a[x]), alphaA) - onWhite(qGreen(b[x]), alphaB)),
                          std::abs(onWhite(qBlue(a[x]), alphaA) - onWhite(qBlue(b[x]), alphaB))});
            if (worst > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << a[x] << ", expected " << b[x];
        }
    }
    return ::testing::AssertionSuccess();
}

// How a file is made from the truth: by tifffile's save in `code` (Python), or by ImageMagick's
// convert with `magickOptions`; with `noise` over a part of its data. A `blank` file is made
// by tifffile from its size alone, with no truth: drawing one of megapixels, and handing it to
// Python, costs more than the row.
struct Maker {
    QString code;
    const char* magickOptions = nullptr;
    bool noise = false;
    bool blank = false;
};

struct Tiff {
    std::string name;
    QSize size;
    Maker make;
    Shows shows;
    int tolerance = 0;
    std::string kind = {};
};

void PrintTo(const Tiff& row, std::ostream* os) {
    *os << row.name;
}

Maker py(QString code) {
    return {code};
}
Maker py(const char* setUp, const char* code) {
    return py(QString::fromLatin1(setUp) + QString::fromLatin1(code));
}
Maker convert(const char* options) {
    return {{}, options};
}
Maker blank(const char* code) {
    return {QString::fromLatin1(code), nullptr, false, true};
}

std::vector<Tiff> allRows();

// The truth of the row's size, made once for every row of that size; none for a blank file.
QImage truthOfRow(const Tiff& row) {
    if (row.make.blank)
        return {};
    static std::map<std::pair<int, int>, QImage> truths;
    QImage& truth = truths[{row.size.width(), row.size.height()}];
    if (truth.isNull())
        truth = truthOf(row.size);
    return truth;
}

// Every row's file, and ImageMagick's read of it where the row shows that, by row name.
struct Made {
    std::map<std::string, QByteArray> files;
    std::map<std::string, QImage> magickReads;
};

QByteArray withNoiseInItsData(QByteArray tiff) {
    for (qsizetype i = tiff.size() / 3; i < std::min(tiff.size(), tiff.size() / 3 + 64); ++i)
        tiff[i] = char(tiff[i] ^ 0x5A);
    return tiff;
}

Made makeAll() {
    Made made;
    const std::vector<Tiff> rows = allRows();
    std::vector<TiffJob> jobs;
    std::vector<const Tiff*> byTifffile;
    for (const Tiff& row : rows) {
        if (made.files.count(row.name))
            ADD_FAILURE() << "two rows named " << row.name;
        QByteArray& file = made.files[row.name];
        if (row.make.magickOptions) {
            file = magick(truthOfRow(row), "TIFF", row.make.magickOptions);
        } else {
            jobs.push_back({row.size, truthOfRow(row), row.make.code});
            byTifffile.push_back(&row);
        }
    }
    const std::vector<QByteArray> files = tifffiles(jobs);
    for (size_t i = 0; i < files.size(); ++i)
        made.files[byTifffile[i]->name] = byTifffile[i]->make.noise ? withNoiseInItsData(files[i]) : files[i];
    std::vector<QByteArray> readByMagick;
    std::vector<QSize> sizes;
    std::vector<std::string> names;
    for (const Tiff& row : rows) {
        if (row.shows == Shows::AsMagickReads && !made.files[row.name].isEmpty()) {
            readByMagick.push_back(made.files[row.name]);
            sizes.push_back(row.size);
            names.push_back(row.name);
        }
    }
    const std::vector<QImage> reads = magickReadsOf(readByMagick, sizes);
    for (size_t i = 0; i < reads.size(); ++i)
        made.magickReads[names[i]] = reads[i];
    return made;
}

const Made& madeFiles() {
    static const Made made = makeAll();
    return made;
}

class TiffTable : public ::testing::TestWithParam<Tiff> {
  public:
    static void SetUpTestSuite() { madeFiles(); }
};

TEST_P(TiffTable, opensWithThePicturesPixelsOrIsRefused) {
    const Tiff& row = GetParam();
    const QImage truth = truthOfRow(row);
    const QByteArray& file = madeFiles().files.at(row.name);
    ASSERT_FALSE(file.isEmpty()) << "the encoder failed";
    const Decoded decoded = decodeJudged([&] { return pictureFromData(file); });
    if (row.shows == Shows::Refused || row.shows == Shows::TooLarge || row.shows == Shows::KindNotRead) {
        EXPECT_EQ(decoded.picture, nullptr);
        EXPECT_EQ(decoded.failure, row.shows == Shows::TooLarge      ? DecodeFailure::TooLarge
                                   : row.shows == Shows::KindNotRead ? DecodeFailure::KindNotRead
                                                                     : DecodeFailure::NotAPicture);
        EXPECT_EQ(decoded.kind.toStdString(), row.kind);
        return;
    }
    ASSERT_NE(decoded.picture, nullptr) << "refused: " << int(decoded.failure);
    EXPECT_EQ(decoded.picture->image().format(), QImage::Format_ARGB32);
    const QImage expected = row.shows == Shows::AsMagickReads ? madeFiles().magickReads.at(row.name)
                                                              : expectedOf(truth, row.shows, file);
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(lookAlike(decoded.picture->image(), expected, row.tolerance));
}

const QSize kSmall(37, 23);

std::vector<Tiff> stripFiles() {
    return {
        Tiff{"rgb", kSmall, py("save(rgb, photometric='rgb')"), Shows::Rgb},
        Tiff{"rgb_lzw", kSmall, py("save(rgb, photometric='rgb', compress='lzw')"), Shows::Rgb},
        Tiff{"rgb_zip_of_7_rows_a_strip", QSize(37, 150),
             py("save(rgb, photometric='rgb', rowsperstrip=7, compress='zip')"), Shows::Rgb},
        Tiff{"rgb_packbits", kSmall, py("save(rgb, photometric='rgb', compress='packbits')"), Shows::Rgb},
        Tiff{"rgb_jpeg_as_ycbcr", QSize(64, 48),
             py("save(rgb, photometric='rgb', rowsperstrip=16, compress='jpeg:90')"), Shows::AsMagickReads,
             1},
        Tiff{"rgb_16_bit", kSmall, py("save(deep(rgb), photometric='rgb')"), Shows::Rgb},
        Tiff{"rgb_16_bit_planes_by_imagemagick", kSmall, convert("-depth 16 -interlace plane"), Shows::Rgb},
        Tiff{"rgb_16_bit_planes_lzw_by_imagemagick", kSmall,
             convert("-depth 16 -interlace plane -compress LZW"), Shows::Rgb},
        Tiff{"rgb_planes_lzw", kSmall,
             py("save(planes(rgb), photometric='rgb', planarconfig='separate', compress='lzw')"), Shows::Rgb},
        Tiff{"rgba_unassociated", kSmall, py("save(rgba, photometric='rgb', extrasamples=['unassalpha'])"),
             Shows::Rgba, 1},
        Tiff{
            "rgba_associated", kSmall,
            py(kAssociated,
               "save(np.dstack([assoc(rgb, alpha), alpha]), photometric='rgb', extrasamples=['assocalpha'])"),
            Shows::Rgba, 1},
        Tiff{"rgba_16_bit_unassociated_in_planes", kSmall,
             py("save(planes(deep(rgba)), photometric='rgb', planarconfig='separate', "
                "extrasamples=['unassalpha'])"),
             Shows::Rgba, 1},
        Tiff{"grey", kSmall, py("save(grey, photometric='minisblack')"), Shows::Grey},
        Tiff{"grey_16_bit", kSmall, py("save(deep(grey), photometric='minisblack')"), Shows::Grey},
        Tiff{"bilevel_ccitt_g4", kSmall, py("save(grey < 128, photometric='miniswhite', compress='g4')"),
             Shows::Bilevel},
        // A white row of Group 4 takes one bit, whatever its width: no bound of the file's bytes
        // refuses a blank page.
        Tiff{"blank_a4_page_at_300_dpi_in_group_4", QSize(2480, 3508),
             blank("save(np.zeros((h, w), bool), photometric='miniswhite', compress='g4')"),
             Shows::AsMagickReads},
        // zstd's densest block, 128 KB in four bytes, is what a flat picture takes.
        Tiff{"flat_grey_in_one_strip_of_zstd", QSize(4000, 3000),
             blank("save(np.zeros((h, w), np.uint8), photometric='minisblack', compress='zstd -r 3000')"),
             Shows::AsQtReads},
        Tiff{"grey_unassociated_alpha", kSmall,
             py("save(np.dstack([grey, alpha]), photometric='minisblack', extrasamples=['unassalpha'])"),
             Shows::GreyAlpha},
        Tiff{"grey_associated_alpha", kSmall,
             py(kAssociated, "save(np.dstack([assoc(grey[..., None], alpha)[..., 0], alpha]), "
                             "photometric='minisblack', extrasamples=['assocalpha'])"),
             Shows::GreyAlpha, 1},
        Tiff{
            "grey_16_bit_unassociated_alpha", kSmall,
            py("save(deep(np.dstack([grey, alpha])), photometric='minisblack', extrasamples=['unassalpha'])"),
            Shows::GreyAlpha},
        Tiff{"grey_unassociated_alpha_in_planes", kSmall,
             py("save(planes(np.dstack([grey, alpha])), photometric='minisblack', planarconfig='separate', "
                "extrasamples=['unassalpha'])"),
             Shows::GreyAlpha, 1},
        Tiff{"palette_lzw", kSmall,
             py(kPalette, "save(grey, photometric='palette', colormap=cmap, compress='lzw')"),
             Shows::Palette},
        // ImageMagick and PIL show a palette's alpha alike.
        Tiff{"palette_with_alpha_by_imagemagick", kSmall, py("magick(rgba, '-type PaletteAlpha')"),
             Shows::AsMagickReads, 1},
        Tiff{"palette_of_4_bits_with_alpha_by_imagemagick", kSmall,
             py("magick(rgba, '-type PaletteAlpha -colors 16')"), Shows::AsMagickReads, 1},
        Tiff{"cmyk", kSmall, py(kCmyk, "save(cmyk, photometric='separated')"), Shows::Rgb, 2},
        Tiff{"cmyk_in_planes", kSmall,
             py(kCmyk, "save(planes(cmyk), photometric='separated', planarconfig='separate')"), Shows::Rgb,
             2},
        Tiff{"cmyk_16_bit", kSmall, py(kCmyk, "save(deep(cmyk), photometric='separated')"), Shows::Rgb, 2},
        Tiff{"cmyk_16_bit_in_planes_zip", kSmall,
             py(kCmyk,
                "save(planes(deep(cmyk)), photometric='separated', planarconfig='separate', compress='zip')"),
             Shows::Rgb, 2},
        Tiff{
            "cmyk_unassociated_alpha", kSmall,
            py(kCmyk, "save(np.dstack([cmyk, alpha]), photometric='separated', extrasamples=['unassalpha'])"),
            Shows::Rgba, 2},
        Tiff{"cmyk_unassociated_alpha_in_planes", kSmall,
             py(kCmyk, "save(planes(np.dstack([cmyk, alpha])), photometric='separated', "
                       "planarconfig='separate', extrasamples=['unassalpha'])"),
             Shows::Rgba, 2},
        Tiff{"cmyk_16_bit_unassociated_alpha_in_planes_lzw", kSmall,
             py(kCmyk, "save(planes(deep(np.dstack([cmyk, alpha]))), photometric='separated', "
                       "planarconfig='separate', extrasamples=['unassalpha'], compress='lzw')"),
             Shows::Rgba, 2},
        // LogLuv as tiffcp writes it from floats: 16-bit samples that say they are signed.
        Tiff{"logluv_by_tiffcp_sgilog", kSmall,
             py("save((rgb / 255).astype(np.float32), photometric='rgb', compress='sgilog')"),
             Shows::AsMagickReads, 1},
        Tiff{"logluv_of_greys_by_tiffcp_sgilog", kSmall,
             py(kLinear, "save(np.dstack([linear(grey)] * 3), photometric='rgb', compress='sgilog')"),
             Shows::Grey, 2},
        Tiff{"logl_by_tiffcp_sgilog", kSmall,
             py(kLinear, "save(linear(grey), photometric='minisblack', compress='sgilog')"), Shows::Grey, 2},
        Tiff{"float_grey", kSmall, py(kFloats, "save(fgrey, photometric='minisblack')"), Shows::AsMagickReads,
             1},
        Tiff{"float_grey_lzw_predictor_3", kSmall,
             py(kFloats, "save(fgrey, photometric='minisblack', compress='lzw:3')"), Shows::AsMagickReads, 1},
        Tiff{"float_grey_16_bit_zip_predictor_3", kSmall,
             py(kFloats, "save(fgrey.astype(np.float16), photometric='minisblack', compress='zip:3')"),
             Shows::AsMagickReads, 1},
        Tiff{"float_grey_min_is_white", kSmall,
             py("save((1 - grey / 255).astype(np.float32), photometric='miniswhite')"), Shows::Grey, 1},
        Tiff{"float_rgb_in_planes_lzw_predictor_3", kSmall,
             py(kFloats, "save(planes(frgb), photometric='rgb', planarconfig='separate', compress='lzw:3')"),
             Shows::AsMagickReads, 1},
        Tiff{"float_rgba_unassociated", kSmall,
             py(kFloats, "save(np.dstack([frgb, falpha]), photometric='rgb', extrasamples=['unassalpha'])"),
             Shows::AsMagickReads, 1},
        // ImageMagick mixes grey and alpha kept in planes: the truth instead.
        Tiff{"float_grey_associated_alpha_in_planes", kSmall,
             py(kFloats, "save(planes(np.dstack([grey / 255 * falpha, falpha]).astype(np.float32)), "
                         "photometric='minisblack', planarconfig='separate', extrasamples=['assocalpha'])"),
             Shows::GreyAlpha, 1}};
}

std::vector<Tiff> tileFiles() {
    return {
        Tiff{"rgb_lzw_in_tiles_of_64_cut_at_the_edges", QSize(300, 200),
             py("save(rgb, photometric='rgb', tile=(64, 64), compress='lzw')"), Shows::Rgb},
        Tiff{"a_tile_of_32_larger_than_the_17x9_picture", QSize(17, 9),
             py("save(rgb, photometric='rgb', tile=(32, 32))"), Shows::Rgb},
        Tiff{"a_tile_of_64_larger_than_the_17x9_picture", QSize(17, 9),
             py("save(rgb, photometric='rgb', tile=(64, 64))"), Shows::Rgb},
        Tiff{"tiles_of_64_taller_than_the_997x3_picture", QSize(997, 3),
             py("save(rgb, photometric='rgb', tile=(64, 64))"), Shows::Rgb},
        Tiff{"tiles_of_16_wider_than_the_1x1000_picture", QSize(1, 1000),
             py("save(rgb, photometric='rgb', tile=(16, 16))"), Shows::Rgb},
        Tiff{"rgb_16_bit_planes_in_a_tile_larger_than_the_picture", QSize(17, 9),
             py("save(planes(deep(rgb)), photometric='rgb', planarconfig='separate', tile=(32, 32))"),
             Shows::Rgb},
        Tiff{"grey_16_bit_in_tiles_cut_at_the_edges", QSize(40, 20),
             py("save(deep(grey), photometric='minisblack', tile=(16, 16))"), Shows::Grey},
        Tiff{"grey_alpha_in_tiles_cut_at_the_edges", QSize(40, 20),
             py("save(np.dstack([grey, alpha]), photometric='minisblack', extrasamples=['unassalpha'], "
                "tile=(16, 16))"),
             Shows::GreyAlpha},
        Tiff{"cmyk_unassociated_alpha_in_planes_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(kCmyk, "save(planes(np.dstack([cmyk, alpha])), photometric='separated', "
                       "planarconfig='separate', extrasamples=['unassalpha'], tile=(16, 16))"),
             Shows::Rgba, 2},
        Tiff{"logluv_of_greys_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(kLinear, "save(np.dstack([linear(grey)] * 3), photometric='rgb', tile=(16, 16), "
                         "compress='sgilog')"),
             Shows::Grey, 2},
        Tiff{"cmyk_16_bit_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(kCmyk, "save(deep(cmyk), photometric='separated', tile=(16, 16))"), Shows::Rgb, 2},
        Tiff{"float_grey_zip_predictor_3_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(kFloats, "save(fgrey, photometric='minisblack', tile=(16, 16), compress='zip:3')"),
             Shows::AsMagickReads, 1},
        Tiff{"float_grey_big_endian_in_a_tile_larger_than_the_picture", QSize(17, 9),
             py(kFloats, "save(fgrey, photometric='minisblack', tile=(32, 32), byteorder='>')"),
             Shows::AsMagickReads, 1},
        Tiff{"float_rgb_16_bit_in_planes_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(kFloats, "save(planes(frgb.astype(np.float16)), photometric='rgb', planarconfig='separate', "
                         "tile=(16, 16))"),
             Shows::AsMagickReads, 1},
        Tiff{"rgb_jpeg_in_tiles", QSize(100, 70),
             py("save(rgb, photometric='rgb', tile=(32, 32), compress='jpeg:90')"), Shows::AsMagickReads, 1}};
}

// Orientation as Exif numbers it: stored on its side, a scan comes up the right way.
std::vector<Tiff> turnedFiles() {
    static const char* const names[] = {"mirrored",
                                        "turned_half",
                                        "flipped",
                                        "flipped_and_turned_a_quarter",
                                        "turned_a_quarter",
                                        "mirrored_and_turned_a_quarter",
                                        "turned_three_quarters"};
    std::vector<Tiff> rows;
    for (int orientation = 2; orientation <= 8; ++orientation)
        rows.push_back(
            Tiff{names[orientation - 2], kSmall,
                 py(QStringLiteral("save(rgb, photometric='rgb', extratags=[(274, 'H', 1, %1, True)])")
                        .arg(orientation)),
                 Shows::AsQtReads});
    return rows;
}

// Damaged pictures, and samples that would be shown as something they are not.
Maker damaged(const char* setUp, const char* code) {
    Maker make = py(setUp, code);
    make.noise = true;
    return make;
}

std::vector<Tiff> refusedFiles() {
    return {Tiff{"float_grey_64_bit", kSmall, py("save(grey / 255, photometric='minisblack')"),
                 Shows::KindNotRead, 0, "TIFF pictures of 64-bit floating-point grey, 1 sample a pixel"},
            Tiff{"signed_grey", kSmall,
                 py("save((grey.astype(int) - 128).astype(np.int8), photometric='minisblack')"),
                 Shows::KindNotRead, 0, "TIFF pictures of 8-bit signed grey, 1 sample a pixel"},

            Tiff{"jpeg_with_noise_in_its_data", QSize(200, 150),
                 damaged("", "save(rgb, photometric='rgb', rowsperstrip=16, compress='jpeg:90')"),
                 Shows::Refused},
            // PackBits drops what runs past its piece, saying so only in a warning.
            Tiff{"packbits_with_noise_in_its_data", QSize(200, 150),
                 damaged("", "save(rgb, photometric='rgb', rowsperstrip=16, compress='packbits')"),
                 Shows::Refused},
            Tiff{"float_grey_lzw_with_noise_in_its_data", QSize(200, 150),
                 damaged(kFloats, "save(fgrey, photometric='minisblack', rowsperstrip=16, compress='lzw:3')"),
                 Shows::Refused},
            Tiff{"float_rgb_zip_with_noise_in_its_data", QSize(200, 150),
                 damaged(kFloats, "save(frgb, photometric='rgb', rowsperstrip=16, compress='zip:3')"),
                 Shows::Refused},
            Tiff{"a_1x1_picture_in_a_tile_of_48_MB", QSize(1, 1),
                 py("save(rgb, photometric='rgb', tile=(4096, 4096), compression='zlib')"), Shows::TooLarge}};
}

// Strips and tiles, whole and with tables that give no bytes for some or point them at bytes
// that are not theirs: a piece whose byte count says 0 (its offset at the header), that its
// table has no entry for, whose offset is 0 or lies over the file's header, or whose bytes are
// another piece's, is damaged, whichever way the reader comes to it and whatever the codec
// makes of those bytes (PackBits makes pixels of anything).
std::vector<Tiff> pieceTableFiles() {
    struct Layout {
        const char* name;
        const char* setUp;
        const char* save; // without its closing parenthesis
        Shows shows;
        int tolerance;
    };
    const Layout layouts[] = {
        {"rgb_in_strips", "", "save(rgb, photometric='rgb', rowsperstrip=4", Shows::Rgb, 0},
        {"rgb_in_planes", "", "save(planes(rgb), photometric='rgb', planarconfig='separate', rowsperstrip=4",
         Shows::Rgb, 0},
        {"cmyk_alpha_in_planes", kCmyk,
         "save(planes(np.dstack([cmyk, alpha])), photometric='separated', planarconfig='separate', "
         "extrasamples=['unassalpha'], rowsperstrip=4",
         Shows::Rgba, 2},
        {"cmyk_alpha_in_planes_in_tiles", kCmyk,
         "save(planes(np.dstack([cmyk, alpha])), photometric='separated', planarconfig='separate', "
         "extrasamples=['unassalpha'], tile=(16, 16)",
         Shows::Rgba, 2},
        {"float_grey_in_strips", "",
         "save((grey / 255).astype(np.float32), photometric='minisblack', rowsperstrip=4", Shows::Grey, 1},
        {"rgb_in_tiles", "", "save(rgb, photometric='rgb', tile=(16, 16)", Shows::Rgb, 0},
    };
    struct Damage {
        const char* name;
        const char* tables;
        bool uncompressedOnly;
    };
    const Damage damages[] = {
        {"whose_byte_counts_say_0_is_refused", "tables='zero'", true},
        {"whose_tables_miss_pieces_is_refused", "tables='short'", true},
        {"whose_offsets_say_0_is_refused", "tables='offsets'", false},
        {"whose_first_piece_lies_over_the_header_is_refused", "tables='first', at=4", false},
        {"whose_pieces_all_take_the_first_ones_bytes_is_refused", "tables='overlap'", false},
    };
    std::vector<Tiff> rows;
    for (const Layout& l : layouts) {
        for (const char* codec : {"", "packbits", "zip"}) {
            const std::string name = l.name + std::string(*codec ? "_" : "") + codec;
            const auto saved = [&](const char* tables) {
                QString code = QString::fromLatin1(l.setUp) + QString::fromLatin1(l.save);
                if (*codec)
                    code += QStringLiteral(", compress='%1'").arg(QLatin1String(codec));
                if (*tables)
                    code += QStringLiteral(", ") + QLatin1String(tables);
                return py(code + QStringLiteral(")"));
            };
            rows.push_back(Tiff{name + "_whole_opens", kSmall, saved(""), l.shows, l.tolerance});
            for (const Damage& d : damages)
                if (!*codec || !d.uncompressedOnly)
                    rows.push_back(Tiff{name + "_" + d.name, kSmall, saved(d.tables), Shows::Refused});
        }
    }
    // libtiff counts a lone strip's bytes where its count is missing, as some old writers left
    // it, or says 0: from the picture's size, or up to the file's end when it is compressed.
    // Whole from an offset at its pixels, damaged from one at the file's header or its
    // directory (at 8). Large enough that libtiff reads the strip in strips of its own.
    const QSize oneStrip(120, 90);
    const auto oneRgbStrip = [&](const char* name, const char* tables, Shows shows) {
        rows.push_back(
            Tiff{name, oneStrip, py(QStringLiteral("save(rgb, photometric='rgb', %1)").arg(tables)), shows});
    };
    oneRgbStrip("rgb_in_one_strip_without_byte_counts_opens", "tables='uncounted'", Shows::Rgb);
    oneRgbStrip("rgb_in_one_strip_whose_byte_count_says_0_pointing_at_its_pixels_opens",
                "tables='zero', at=None", Shows::Rgb);
    oneRgbStrip("rgb_in_one_strip_whose_byte_count_says_0_pointing_at_0_is_refused", "tables='zero'",
                Shows::Refused);
    oneRgbStrip("rgb_in_one_strip_whose_byte_count_says_0_pointing_at_4_is_refused", "tables='zero', at=4",
                Shows::Refused);
    oneRgbStrip("rgb_in_one_strip_whose_byte_count_says_0_pointing_at_8_is_refused", "tables='zero', at=8",
                Shows::Refused);
    oneRgbStrip("packbits_rgb_in_one_strip_whose_byte_count_says_0_pointing_at_its_pixels_opens",
                "compress='packbits -r 90', tables='zero', at=None", Shows::Rgb);
    oneRgbStrip("packbits_rgb_in_one_strip_whose_byte_count_says_0_pointing_at_4_is_refused",
                "compress='packbits -r 90', tables='zero', at=4", Shows::Refused);
    rows.push_back(
        Tiff{"float_grey_in_one_strip_whose_byte_count_says_0_pointing_at_8_is_refused", oneStrip,
             py("save((grey / 255).astype(np.float32), photometric='minisblack', tables='zero', at=8)"),
             Shows::Refused});
    return rows;
}

// Integers of other widths than 8 and 16 bits, scaled to 8 as those of 16 are. ImageMagick
// writes 12 and 24 bits (and reads back its 24-bit files' bytes in the wrong order: the truth
// instead), tifffile 32.
std::vector<Tiff> integerFiles() {
    const char* const deep32 = "deep32 = lambda a: a.astype(np.uint32) * 16843009\n";
    return {
        Tiff{"rgb_12_bit_by_imagemagick", kSmall, convert("-alpha off -depth 12"), Shows::Rgb, 1},
        Tiff{"rgba_12_bit_lzw_in_planes_by_imagemagick", kSmall,
             py("magick(rgba, '-depth 12 -compress LZW -interlace plane')"), Shows::Rgba, 1},
        Tiff{"grey_12_bit_by_imagemagick", kSmall, convert("-alpha off -colorspace Gray -depth 12"),
             Shows::AsMagickReads, 1},
        Tiff{"grey_12_bit_zip_in_tiles_cut_at_the_edges_by_imagemagick", QSize(40, 20),
             convert("-alpha off -colorspace Gray -depth 12 -compress Zip -define tiff:tile-geometry=16x16"),
             Shows::AsMagickReads, 1},
        Tiff{"rgb_24_bit_by_imagemagick", kSmall, convert("-alpha off -depth 24"), Shows::Rgb, 1},
        Tiff{"rgb_32_bit", kSmall, py(deep32, "save(deep32(rgb), photometric='rgb')"), Shows::Rgb},
        Tiff{"rgb_32_bit_big_endian_lzw", kSmall,
             py(deep32, "save(deep32(rgb), photometric='rgb', byteorder='>', compress='lzw')"), Shows::Rgb},
        Tiff{"rgb_32_bit_packbits_in_planes", kSmall,
             py(deep32,
                "save(planes(deep32(rgb)), photometric='rgb', planarconfig='separate', rowsperstrip=4, "
                "compress='packbits')"),
             Shows::Rgb},
        Tiff{"rgb_32_bit_zip_in_tiles_cut_at_the_edges", QSize(40, 20),
             py(deep32, "save(deep32(rgb), photometric='rgb', tile=(16, 16), compress='zip')"), Shows::Rgb},
        Tiff{"rgba_32_bit_unassociated_in_planes_in_tiles", QSize(40, 20),
             py(deep32,
                "save(planes(deep32(rgba)), photometric='rgb', planarconfig='separate', tile=(16, 16), "
                "extrasamples=['unassalpha'])"),
             Shows::Rgba},
        Tiff{"grey_32_bit_min_is_white", kSmall,
             py(deep32, "save(deep32(255 - grey), photometric='miniswhite')"), Shows::Grey}};
}

std::vector<Tiff> allRows() {
    std::vector<Tiff> rows;
    for (const auto& table :
         {stripFiles(), tileFiles(), turnedFiles(), refusedFiles(), pieceTableFiles(), integerFiles()})
        rows.insert(rows.end(), table.begin(), table.end());
    return rows;
}

std::string nameOf(const ::testing::TestParamInfo<Tiff>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Strips, TiffTable, ::testing::ValuesIn(stripFiles()), nameOf);
INSTANTIATE_TEST_SUITE_P(Tiles, TiffTable, ::testing::ValuesIn(tileFiles()), nameOf);
INSTANTIATE_TEST_SUITE_P(Orientation, TiffTable, ::testing::ValuesIn(turnedFiles()), nameOf);
INSTANTIATE_TEST_SUITE_P(Refused, TiffTable, ::testing::ValuesIn(refusedFiles()), nameOf);
INSTANTIATE_TEST_SUITE_P(PieceTables, TiffTable, ::testing::ValuesIn(pieceTableFiles()), nameOf);
INSTANTIATE_TEST_SUITE_P(Integers, TiffTable, ::testing::ValuesIn(integerFiles()), nameOf);

} // namespace
