#include "formats/PictureIO.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "platform/PdfDocument.h"
#include "platform/Picture.h"
#include "tests/support/HostilePdf.h"

#include <Magick++.h>
#include <QBuffer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

QString fixture(const char* name) {
    return QStringLiteral(GS_FIXTURES_DIR "/pictures/") + name;
}

QByteArray bytesOf(const char* name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Pixel {
    int x, y;
    QColor colour;
    int alpha = 255;
};

const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kRed(255, 0, 0), kBlue(0, 0, 255), kGrey(100, 100, 100);

// Every fixture picture: white, a black square at 8..23 and a coloured one at 40..55 x 24..39.
std::vector<Pixel> standardPixels(QColor second) {
    return {{15, 15, kBlack}, {47, 31, second}, {60, 5, kWhite}};
}

::testing::AssertionResult pixelsMatch(const QImage& image, const std::vector<Pixel>& pixels, int tolerance) {
    for (const Pixel& p : pixels) {
        if (!image.valid(p.x, p.y))
            return ::testing::AssertionFailure()
                   << "pixel " << p.x << "," << p.y << " is outside the picture";
        const QRgb got = image.pixel(p.x, p.y);
        // The colour of a fully transparent pixel means nothing.
        const int worst =
            p.alpha == 0
                ? 0
                : std::max({std::abs(qRed(got) - p.colour.red()), std::abs(qGreen(got) - p.colour.green()),
                            std::abs(qBlue(got) - p.colour.blue())});
        if (worst > tolerance || qAlpha(got) != p.alpha)
            return ::testing::AssertionFailure()
                   << "pixel " << p.x << "," << p.y << " is rgba(" << qRed(got) << "," << qGreen(got) << ","
                   << qBlue(got) << "," << qAlpha(got) << "), expected rgba(" << p.colour.red() << ","
                   << p.colour.green() << "," << p.colour.blue() << "," << p.alpha << ")";
    }
    return ::testing::AssertionSuccess();
}

// ---- Each kind decodes its file, whatever the pixel layout inside.

struct Decoded {
    const char* name;
    const char* file;
    PictureKind kind;
    QSize size;
    std::vector<Pixel> pixels;
    int tolerance; // lossy formats drift a little
};

void PrintTo(const Decoded& row, std::ostream* os) {
    *os << row.file;
}

class DecodesFixture : public ::testing::TestWithParam<Decoded> {};

TEST_P(DecodesFixture, withItsSizeAndPixels) {
    const Decoded& row = GetParam();
    EXPECT_EQ(pictureKindOf(fixture(row.file)), row.kind);
    EXPECT_TRUE(isPictureFile(fixture(row.file)));
    const PicturePtr picture = openPicture(fixture(row.file));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), row.size);
    EXPECT_EQ(picture->image().format(), QImage::Format_ARGB32);
    EXPECT_TRUE(pixelsMatch(picture->image(), row.pixels, row.tolerance));
}

TEST_P(DecodesFixture, fromTheSameBytesInMemory) {
    const Decoded& row = GetParam();
    if (row.kind == PictureKind::PICT)
        GTEST_SKIP() << "PICT data carries no signature; only a named file is known as one";
    const PicturePtr picture = pictureFromData(bytesOf(row.file));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), row.size);
    EXPECT_TRUE(pixelsMatch(picture->image(), row.pixels, row.tolerance));
}

const QSize kSmall(64, 48);

INSTANTIATE_TEST_SUITE_P(
    PictureIO, DecodesFixture,
    ::testing::Values(
        Decoded{"jpeg", "photo.jpg", PictureKind::JPEG, kSmall, standardPixels(kRed), 24},
        Decoded{"jpeg_progressive", "progressive.jpg", PictureKind::JPEG, kSmall, standardPixels(kRed), 24},
        Decoded{"jpeg_cmyk", "cmyk.jpg", PictureKind::JPEG, kSmall, standardPixels(kRed), 24},
        Decoded{"png_rgb", "rgb.png", PictureKind::PNG, kSmall, standardPixels(kRed), 0},
        Decoded{"png_palette", "palette.png", PictureKind::PNG, kSmall, standardPixels(kRed), 0},
        Decoded{"png_grey", "grey.png", PictureKind::PNG, kSmall, standardPixels(kGrey), 1},
        Decoded{"png_grey_16_bit", "grey16.png", PictureKind::PNG, kSmall, standardPixels(kGrey), 1},
        Decoded{"png_16_bit", "deep.png", PictureKind::PNG, kSmall, standardPixels(kRed), 0},
        Decoded{"png_named_jpg_is_judged_by_content", "png-named.jpg", PictureKind::PNG, kSmall,
                standardPixels(kRed), 0},
        Decoded{"gif", "picture.gif", PictureKind::GIF, kSmall, standardPixels(kRed), 0},
        Decoded{"tiff", "picture.tif", PictureKind::TIFF, kSmall, standardPixels(kRed), 0},
        Decoded{"tiff_cmyk", "cmyk.tif", PictureKind::TIFF, kSmall, standardPixels(kRed), 1},
        Decoded{"tiff_16_bit", "deep.tif", PictureKind::TIFF, kSmall, standardPixels(kRed), 0},
        Decoded{"pict", "picture.pict", PictureKind::PICT, kSmall, standardPixels(kRed), 0},
        Decoded{"pict_without_file_header", "headerless.pict", PictureKind::PICT, kSmall,
                standardPixels(kRed), 0},
        Decoded{"psd", "picture.psd", PictureKind::PSD, kSmall, standardPixels(kRed), 0},
        Decoded{"psd_cmyk", "cmyk.psd", PictureKind::PSD, kSmall, standardPixels(kRed), 1},
        Decoded{"psd_grey", "grey.psd", PictureKind::PSD, kSmall, standardPixels(kGrey), 1},
        Decoded{"pdf_gives_first_page_at_72_dpi",
                "pages.pdf",
                PictureKind::PDF,
                QSize(200, 100),
                {{30, 30, kBlack}, {140, 80, kRed}, {100, 70, kWhite}},
                0},
        Decoded{"scan_past_qt_default_allocation_limit",
                "scan-8000x6000.png",
                PictureKind::PNG,
                QSize(8000, 6000),
                {{4005, 3005, kBlack}, {3995, 3005, kWhite}, {7999, 5999, kWhite}},
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Transparency comes through untouched; the caller decides what lies behind it.

class KeepsAlpha : public ::testing::TestWithParam<const char*> {};

TEST_P(KeepsAlpha, asDecoded) {
    const PicturePtr picture = openPicture(fixture(GetParam()));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), kSmall);
    EXPECT_TRUE(pixelsMatch(
        picture->image(),
        {{15, 15, kBlack}, {47, 28, kRed}, {60, 5, kWhite}, {5, 40, kBlack, 0}, {47, 45, kBlack, 0}}, 0));
}

INSTANTIATE_TEST_SUITE_P(PictureIO, KeepsAlpha, ::testing::Values("alpha.png", "alpha.psd"),
                         [](const auto& info) { return QFileInfo(info.param).suffix().toStdString(); });

// ---- Broken, lying and foreign files give no picture, and never bring the program down.

struct Refused {
    const char* name;
    const char* file;
    PictureKind kind; // what the content claims to be
    DecodeFailure why = DecodeFailure::NotAPicture;
};

void PrintTo(const Refused& row, std::ostream* os) {
    *os << row.file;
}

class RefusesFile : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusesFile, withNoPicture) {
    const Refused& row = GetParam();
    EXPECT_EQ(pictureKindOf(fixture(row.file)), row.kind);
    EXPECT_EQ(isPictureFile(fixture(row.file)), row.kind != PictureKind::Unknown);
    EXPECT_EQ(openPicture(fixture(row.file)), nullptr);
    EXPECT_EQ(pictureFromData(bytesOf(row.file)), nullptr);
    if (row.kind == PictureKind::PICT) {
        EXPECT_EQ(pictureFromData(bytesOf(row.file), PictureKind::PICT), nullptr);
    }
    const platform::Decoded judged = decodeJudged([&] { return openPicture(fixture(row.file)); });
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, row.why) << "1: no picture, 2: too large";
}

INSTANTIATE_TEST_SUITE_P(
    PictureIO, RefusesFile,
    ::testing::Values(
        Refused{"truncated_jpeg", "truncated-photo.jpg", PictureKind::JPEG},
        Refused{"truncated_png", "truncated-rgb.png", PictureKind::PNG},
        Refused{"truncated_gif", "truncated-picture.gif", PictureKind::GIF},
        Refused{"truncated_tiff", "truncated-picture.tif", PictureKind::TIFF},
        Refused{"truncated_pict", "truncated-picture.pict", PictureKind::PICT},
        Refused{"truncated_psd", "truncated-picture.psd", PictureKind::PSD},
        Refused{"truncated_pdf", "truncated-pages.pdf", PictureKind::PDF},
        Refused{"locked_pdf", "locked.pdf", PictureKind::PDF},
        Refused{"png_header_claims_100000_square", "huge-header.png", PictureKind::PNG,
                DecodeFailure::TooLarge},
        Refused{"gif_screen_claims_65535_square", "huge-header.gif", PictureKind::GIF,
                DecodeFailure::TooLarge},
        Refused{"psd_header_claims_30000_square", "huge-header.psd", PictureKind::PSD,
                DecodeFailure::TooLarge},
        Refused{"valid_png_over_the_pixel_limit", "over-limit.png", PictureKind::PNG,
                DecodeFailure::TooLarge},
        Refused{"gif_screen_of_196_megapixels_around_one_pixel", "huge-screen.gif", PictureKind::GIF,
                DecodeFailure::TooLarge},
        Refused{"jpeg_with_3000_scans", "many-scans.jpg", PictureKind::JPEG, DecodeFailure::TooLarge},
        Refused{"pict_cut_before_its_pixels", "cut-before-pixels.pict", PictureKind::PICT},
        Refused{"pict_cut_right_after_its_version_opcode", "cut-after-version.pict", PictureKind::PICT},
        Refused{"pict_of_its_header_and_end_alone", "header-only.pict", PictureKind::PICT},
        Refused{"pict_frame_32767_square", "wide-frame.pict", PictureKind::PICT, DecodeFailure::TooLarge},
        Refused{"pict_frame_64x48_drawing_a_map_of_48_megapixels", "tiny-frame-large-map.pict",
                PictureKind::PICT},
        Refused{"png_text_chunk_claiming_2_gigabytes", "huge-text-chunk.png", PictureKind::PNG},
        Refused{"pict_reserved_opcode_whose_data_imagemagick_reads_as_the_end", "reserved-opcode.pict",
                PictureKind::PICT},
        Refused{"jpeg_frame_of_10000_square_over_the_data_of_64x48", "frame-over-data.jpg",
                PictureKind::JPEG},
        Refused{"gif_lzw_code_size_0", "code-size-0.gif", PictureKind::GIF},
        Refused{"gif_data_ending_after_one_row", "one-row.gif", PictureKind::GIF},
        Refused{"text_named_pdf", "text.pdf", PictureKind::Unknown},
        Refused{"text_named_pict", "text.pict", PictureKind::Unknown},
        Refused{"empty_file", "empty.png", PictureKind::Unknown},
        Refused{"missing_file", "no-such-file.png", PictureKind::Unknown},
        Refused{"folder", "", PictureKind::Unknown}),
    [](const auto& info) { return std::string(info.param.name); });

// A valid black-and-white Photoshop document, all white, its rows run-length coded: a few
// bytes a row however wide, so one past the pixel limit costs little to make.
QByteArray whitePhotoshopDocument(int width, int height) {
    QByteArray row;
    for (int left = (width + 7) / 8; left > 0; left -= 128)
        row.append(char(1 - std::min(left, 128))).append('\0'); // repeat 0 (white) that many times
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly); // big-endian
    s.writeRawData("8BPS", 4);
    s << quint16(1) << quint16(0) << quint32(0); // version, reserved
    s << quint16(1) << quint32(height) << quint32(width) << quint16(1)
      << quint16(0);                             // one channel, 1 bit, bitmap
    s << quint32(0) << quint32(0) << quint32(0); // no colour table, resources or layers
    s << quint16(1);                             // run-length coded
    for (int y = 0; y < height; ++y)
        s << quint16(row.size());
    for (int y = 0; y < height; ++y)
        s.writeRawData(row.constData(), int(row.size()));
    return out;
}

TEST(PictureIO, judgesPhotoshopSizeBeforeDecoding) {
    const PicturePtr small = pictureFromData(whitePhotoshopDocument(64, 48));
    ASSERT_NE(small, nullptr) << "the made document is a valid one";
    EXPECT_EQ(small->image().size(), kSmall);
    EXPECT_TRUE(pixelsMatch(small->image(), {{0, 0, kWhite}, {63, 47, kWhite}}, 0));
    EXPECT_EQ(pictureFromData(whitePhotoshopDocument(10050, 10000)), nullptr) << "100.5 million pixels";
}

long peakResidentKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Run in a fresh process, whose peak memory is not yet raised by other tests.
TEST(PictureIODeathTest, refusesOversizedPictureBeforeDecodingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const long before = peakResidentKB();
            bool refused = true;
            for (const char* file : {"over-limit.png", "huge-screen.gif", "many-scans.jpg"})
                refused = refused && openPicture(fixture(file)) == nullptr &&
                          pictureFromData(bytesOf(file)) == nullptr;
            // Decoding would take 110 MB at one byte a pixel, or 784 MB for the GIF's screen.
            const long grownMB = (peakResidentKB() - before) / 1024;
            std::fprintf(stderr, "refused=%d grown=%ldMB\n", refused, grownMB);
            std::exit(refused && grownMB < 40 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "refused=1");
}

// ---- Only regular files are opened: a pipe, socket or device named as a picture is refused
// at once, whichever reader meets it first.

enum class Special { Pipe, Socket, LinkToPipe, Device };

struct NotAFile {
    const char* name;
    Special kind;
    const char* fileName;
};

void PrintTo(const NotAFile& row, std::ostream* os) {
    *os << row.name;
}

class RefusesNonRegular : public ::testing::TestWithParam<NotAFile> {
  protected:
    // Makes the special file; false when the system does not allow it here.
    bool make(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        switch (GetParam().kind) {
        case Special::Pipe:
            return ::mkfifo(name.constData(), 0600) == 0;
        case Special::LinkToPipe: {
            const QString pipe = dir.filePath("pipe");
            return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link(pipe, path);
        }
        case Special::Socket: {
            m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (m_socket < 0 || size_t(name.size()) >= sizeof(address.sun_path))
                return false;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            return ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        case Special::Device:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        }
        return false;
    }
    void TearDown() override {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    QTemporaryDir dir;

  private:
    int m_socket = -1;
};

TEST_P(RefusesNonRegular, withoutWaitingOnIt) {
    const QString path = dir.filePath(GetParam().fileName);
    ASSERT_TRUE(make(path)) << "could not make " << GetParam().name;
    // Run aside, so that a reader stuck on a pipe fails the test instead of hanging it.
    auto readers = std::async(std::launch::async, [path] {
        return !isPictureFile(path) && pictureKindOf(path) == PictureKind::Unknown &&
               openPicture(path) == nullptr && PdfDocument::open(path) == nullptr;
    });
    if (readers.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Give the stuck reader a writer, and with it its end of file.
        for (int i = 0; i < 8; ++i)
            if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
        readers.wait();
        FAIL() << "a reader waited on " << GetParam().name;
    }
    EXPECT_TRUE(readers.get());
}

INSTANTIATE_TEST_SUITE_P(PictureIO, RefusesNonRegular,
                         ::testing::Values(NotAFile{"named_pipe", Special::Pipe, "p.png"},
                                           NotAFile{"named_pipe_named_as_pdf", Special::Pipe, "p.pdf"},
                                           NotAFile{"named_pipe_named_as_pict", Special::Pipe, "p.pict"},
                                           NotAFile{"link_to_a_pipe", Special::LinkToPipe, "l.jpg"},
                                           NotAFile{"socket", Special::Socket, "s.png"},
                                           NotAFile{"device", Special::Device, "d.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A file larger than any picture within the limits is refused by its size, before it is
// read: each is a real picture's bytes followed by a sparse tail that takes no disk.

struct Oversized {
    const char* name;
    const char* file; // the picture whose bytes begin it
    PictureKind kind;
    qint64 size; // 0: one byte past the kind's limit
};

void PrintTo(const Oversized& row, std::ostream* os) {
    *os << row.name;
}

QString sparseCopy(const QTemporaryDir& dir, const Oversized& row) {
    const QString path = dir.filePath(QStringLiteral("big.") + QFileInfo(row.file).suffix());
    QFile::copy(fixture(row.file), path);
    QFile file(path);
    const qint64 size = row.size ? row.size : maxFileBytes(row.kind) + 1;
    return file.resize(size) ? path : QString();
}

class RefusesOversized : public ::testing::TestWithParam<Oversized> {};

TEST_P(RefusesOversized, byItsSize) {
    QTemporaryDir dir;
    const QString path = sparseCopy(dir, GetParam());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(pictureKindOf(path), GetParam().kind) << "known by its head";
    EXPECT_EQ(openPicture(path), nullptr);
    EXPECT_EQ(decodeJudged([&] { return openPicture(path); }).failure, DecodeFailure::TooLarge);
    if (GetParam().kind == PictureKind::PDF) {
        EXPECT_EQ(PdfDocument::open(path), nullptr);
    }
}

constexpr qint64 kGiB = qint64(1) << 30;

INSTANTIATE_TEST_SUITE_P(PictureIO, RefusesOversized,
                         ::testing::Values(Oversized{"png_of_1_GiB", "rgb.png", PictureKind::PNG, kGiB},
                                           Oversized{"jpeg", "photo.jpg", PictureKind::JPEG, 0},
                                           Oversized{"gif", "picture.gif", PictureKind::GIF, 0},
                                           Oversized{"tiff", "picture.tif", PictureKind::TIFF, 0},
                                           Oversized{"psd", "picture.psd", PictureKind::PSD, 0},
                                           Oversized{"pict", "picture.pict", PictureKind::PICT, 0},
                                           Oversized{"pdf", "pages.pdf", PictureKind::PDF, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureIO, fileLimitsHoldTheLargestPictureWithinThePixelLimit) {
    // 100 megapixels of 16-bit RGBA, uncompressed, fit; a 1 GiB file named a PNG does not.
    EXPECT_GE(maxFileBytes(PictureKind::PNG), kMaxPicturePixels * 8);
    EXPECT_LT(maxFileBytes(PictureKind::PNG), kGiB);
    EXPECT_GE(maxFileBytes(PictureKind::TIFF), kMaxPicturePixels * 10) << "CMYK and alpha at 16 bits";
    EXPECT_GE(maxFileBytes(PictureKind::PSD), kMaxPicturePixels * 10);
    EXPECT_GE(maxFileBytes(PictureKind::PICT), kMaxPicturePixels * 4);
    EXPECT_EQ(maxFileBytes(PictureKind::Unknown), 0);
}

// Run in a fresh process, whose peak memory is not yet raised by other tests.
TEST(PictureIODeathTest, refusesHostileFilesWithinBounds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            const QString sparse = sparseCopy(dir, {"", "rgb.png", PictureKind::PNG, kGiB});
            const long before = peakResidentKB();
            // Reading the sparse file would take 1 GiB; decoding the PICT's map 48 megapixels;
            // libpng would allocate 2 GB for the PNG's text.
            const bool refused =
                !sparse.isEmpty() && openPicture(sparse) == nullptr &&
                openPicture(fixture("huge-text-chunk.png")) == nullptr &&
                openPicture(fixture("tiny-frame-large-map.pict")) == nullptr &&
                pictureFromData(bytesOf("tiny-frame-large-map.pict"), PictureKind::PICT) == nullptr;
            const long grownMB = (peakResidentKB() - before) / 1024;
            std::fprintf(stderr, "refused=%d grown=%ldMB\n", refused, grownMB);
            std::exit(refused && grownMB < 40 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "refused=1");
}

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

// ---- A PNG's chunks are judged by libpng as it reads them: one that claims more than the file
// holds is refused, and a long one the picture does not use is skipped unread.

quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// rgb.png with a text chunk after its header: `claimed` in its length field, `held` bytes in it.
QByteArray pngWithText(quint32 claimed, qsizetype held) {
    const QByteArray png = bytesOf("rgb.png");
    const QByteArray body = QByteArray("tEXt") + QByteArray("Comment\0", 8) + QByteArray(held - 8, 'x');
    QByteArray chunk;
    QDataStream s(&chunk, QIODevice::WriteOnly);
    s << claimed;
    s.writeRawData(body.constData(), int(body.size()));
    s << crc32Of(body);
    return png.left(33) + chunk + png.mid(33); // after the signature and the header chunk
}

struct PngText {
    const char* name;
    quint32 claimed;
    qsizetype held;
    bool opens;
};

void PrintTo(const PngText& row, std::ostream* os) {
    *os << row.name;
}

class PngChunks : public ::testing::TestWithParam<PngText> {};

TEST_P(PngChunks, areRefusedWhenTheyClaimMoreThanTheFileHolds) {
    const PngText& row = GetParam();
    const QByteArray png = pngWithText(row.claimed, row.held);
    const PicturePtr picture = pictureFromData(png);
    EXPECT_EQ(picture != nullptr, row.opens);
    if (picture) {
        EXPECT_TRUE(pixelsMatch(picture->image(), standardPixels(kRed), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PictureIO, PngChunks,
    ::testing::Values(PngText{"honest_text_opens", 100, 100, true},
                      PngText{"text_of_a_megabyte_opens", 1 << 20, 1 << 20, true},
                      PngText{"length_past_the_end_of_the_file", 0x7FFFFFF0, 100, false},
                      PngText{"length_one_byte_past_the_end", 3000, 100, false},
                      PngText{"length_past_what_any_chunk_may_say", 0x80000000, 100, false},
                      PngText{"text_of_17_megabytes_held_in_full_is_skipped", 17 << 20, 17 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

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

QImage noise(int width, int height);

// Shading under fine detail, as in a photo: every block codes a run of AC terms.
QImage shadedPhoto(int width, int height) {
    QImage image = noise(width, height);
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

// GIFs as ImageMagick writes them: noise fills the LZW table and makes the encoder start anew.
TEST(PictureIO, gifsOpenWholeAndNotCut) {
    Magick::InitializeMagick(nullptr);
    for (const QSize size : {QSize(300, 200), QSize(1, 1), QSize(640, 3)}) {
        const QImage pixels = noise(size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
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

// ---- Pasted data larger than any picture within the limits could be is refused for its size.

TEST(PictureIO, pastedBytesPastTheLimitOfTheirKindAreTooLarge) {
    // The limit lowered, as a fuzz run lowers it, so that a few kilobytes pass it; a 64x48
    // picture is still within it.
    setMaxPicturePixelsForFuzzing(4000);
    QByteArray png = bytesOf("rgb.png");
    DecodeFailure failure = DecodeFailure::None;
    EXPECT_NE(decodePictureData({png}, &failure), nullptr);
    png.append(QByteArray(maxFileBytes(PictureKind::PNG), '\0')); // a PNG reader ignores what follows its end
    EXPECT_EQ(decodePictureData({png}, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::TooLarge);
    setMaxPicturePixelsForFuzzing(kMaxPicturePixels);
}

TEST(PictureIO, aPastedPdfWhosePageIsTooLargeSaysSo) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(
            QPageSize(QSizeF(14400, 14400), QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter(&writer).fillRect(QRect(0, 0, 20, 20), Qt::black);
    }
    DecodeFailure failure = DecodeFailure::None;
    EXPECT_EQ(decodePictureData({buffer.data()}, &failure), nullptr);
    EXPECT_EQ(failure, DecodeFailure::TooLarge);
}

// ---- Pictures Qt decodes to a format it cannot turn into ARGB32 in place come out as Qt's
// own conversion of the whole picture gives them, row for row.

TEST(PictureIO, deepAndIndexedPicturesComeOutAsQtConvertsThem) {
    QTemporaryDir dir;
    QImage deep(301, 203, QImage::Format_RGBA64); // more rows than one band, see-through by degrees
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            deep.setPixelColor(x, y,
                               QColor::fromRgba64(quint16(x * 217), quint16(y * 321), quint16(x * y),
                                                  quint16((x + y) * 131)));
    const std::vector<std::pair<const char*, QImage>> made = {
        {"rgba64", deep},
        {"grey16", deep.convertToFormat(QImage::Format_Grayscale16)},
        {"indexed", deep.convertToFormat(QImage::Format_Indexed8)}};
    for (const auto& [name, image] : made) {
        const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
        ASSERT_TRUE(image.save(path)) << name;
        QImage qt;
        ASSERT_TRUE(QImageReader(path).read(&qt)) << name;
        ASSERT_EQ(qt.format(), image.format()) << name << ": Qt reads it back as it was";
        const PicturePtr picture = openPicture(path);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->image(), qt.convertToFormat(QImage::Format_ARGB32)) << name;
    }
}

// ---- A file is read as far as it was judged when opened, however it grows meanwhile.

struct Growing {
    const char* name;
    const char* file;
    PictureKind kind;
};

void PrintTo(const Growing& row, std::ostream* os) {
    *os << row.name;
}

class ReadAsJudged : public ::testing::TestWithParam<Growing> {};

TEST_P(ReadAsJudged, evenWhenTheFileGrowsAfterwards) {
    const Growing& row = GetParam();
    const QByteArray whole = bytesOf(row.file);
    ASSERT_FALSE(whole.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QFileInfo(row.file).fileName());
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(whole.left(whole.size() / 2)), whole.size() / 2);
    ASSERT_TRUE(writer.flush());

    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const qint64 judged = cut.size();
    ASSERT_EQ(writer.write(whole.mid(whole.size() / 2)), whole.size() - whole.size() / 2);
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(decodePictureFile(cut, row.kind, judged), nullptr) << "the half judged is a cut picture";

    QFile grown(path);
    ASSERT_TRUE(grown.open(QIODevice::ReadOnly));
    EXPECT_NE(decodePictureFile(grown, row.kind, grown.size()), nullptr) << "judged whole, it is a picture";
}

INSTANTIATE_TEST_SUITE_P(PictureIO, ReadAsJudged,
                         ::testing::Values(Growing{"jpeg", "photo.jpg", PictureKind::JPEG},
                                           Growing{"progressive_jpeg", "progressive.jpg", PictureKind::JPEG},
                                           Growing{"png", "rgb.png", PictureKind::PNG},
                                           Growing{"gif", "picture.gif", PictureKind::GIF},
                                           Growing{"tiff", "picture.tif", PictureKind::TIFF},
                                           Growing{"psd", "picture.psd", PictureKind::PSD}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A decode in a cancelled worker job stops and gives nothing.

struct Cancelled {
    const char* name;
    const char* file;
};

void PrintTo(const Cancelled& row, std::ostream* os) {
    *os << row.name;
}

class DecodeOfACancelledJob : public ::testing::TestWithParam<Cancelled> {};

TEST_P(DecodeOfACancelledJob, givesNoPicture) {
    const QString path = fixture(GetParam().file);
    ASSERT_NE(openPicture(path), nullptr);
    const JobCancelScope job(std::make_shared<std::atomic<bool>>(true));
    EXPECT_TRUE(jobCancelled());
    EXPECT_EQ(openPicture(path), nullptr);
    EXPECT_EQ(pictureFromData(bytesOf(GetParam().file), pictureKindOf(path)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PictureIO, DecodeOfACancelledJob,
                         ::testing::Values(Cancelled{"jpeg", "photo.jpg"}, Cancelled{"png", "rgb.png"},
                                           Cancelled{"gif", "picture.gif"}, Cancelled{"tiff", "picture.tif"},
                                           Cancelled{"psd", "picture.psd"}, Cancelled{"pict", "picture.pict"},
                                           Cancelled{"pdf", "pages.pdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureIO, theCancelOfAJobReachesOnlyItsOwnThread) {
    const JobCancelScope job(std::make_shared<std::atomic<bool>>(true));
    auto elsewhere =
        std::async(std::launch::async, [] { return openPicture(fixture("rgb.png")) != nullptr; });
    EXPECT_TRUE(elsewhere.get());
    EXPECT_FALSE(std::async(std::launch::async, [] { return jobCancelled(); }).get());
}

// A file that raises the job's cancel once `after` bytes have been read from it, and counts
// what is read from it after that.
class CancelsWhenRead : public QFile {
  public:
    CancelsWhenRead(const QString& path, qint64 after, std::atomic<bool>& cancel)
        : QFile(path), m_after(after), m_cancel(cancel) {}
    qint64 total = 0;
    qint64 afterCancel = 0;

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = QFile::readData(data, maxSize);
        if (got > 0 && m_cancel)
            afterCancel += got;
        if (got > 0 && (total += got) >= m_after)
            m_cancel = true;
        return got;
    }

  private:
    const qint64 m_after;
    std::atomic<bool>& m_cancel;
};

// Noise, so that no decoder takes the file in one read.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
    }
    return image;
}

struct MidwayCase {
    const char* format;
    PictureKind kind;
};

class CancelMidway : public ::testing::TestWithParam<MidwayCase> {};

TEST_P(CancelMidway, stopsTheDecoderAtItsNextRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.") + GetParam().format);
    ASSERT_TRUE(noise(400, 300).save(path, GetParam().format, 95));
    const qint64 size = QFileInfo(path).size();

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const JobCancelScope job(cancel);
    CancelsWhenRead whole(path, std::numeric_limits<qint64>::max(), *cancel);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_NE(decodePictureFile(whole, GetParam().kind, size), nullptr);
    ASSERT_GT(whole.total, size / 2);

    CancelsWhenRead halfway(path, whole.total / 2, *cancel);
    ASSERT_TRUE(halfway.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodePictureFile(halfway, GetParam().kind, size), nullptr);
    EXPECT_TRUE(*cancel);
    EXPECT_EQ(halfway.afterCancel, 0) << "read on after the cancel";
}

INSTANTIATE_TEST_SUITE_P(PictureIO, CancelMidway,
                         ::testing::Values(MidwayCase{"jpg", PictureKind::JPEG},
                                           MidwayCase{"png", PictureKind::PNG},
                                           MidwayCase{"tif", PictureKind::TIFF}),
                         [](const auto& info) { return std::string(info.param.format); });

// ---- A picture padded towards the size limit: ImageMagick gets the bytes once, and a cancel
// stops their read.

constexpr qint64 kPadded = qint64(96) << 20;

class PaddedFile : public ::testing::TestWithParam<MidwayCase> {
  protected:
    QString padded() {
        const char* file = GetParam().kind == PictureKind::PSD ? "picture.psd" : "picture.pict";
        return sparseCopy(dir, {"", file, GetParam().kind, kPadded});
    }
    QTemporaryDir dir;
};

// Run in a fresh process, whose peak memory is not yet raised by other tests.
TEST_P(PaddedFile, isHeldOnceWhileDecoded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QString path = padded();
            const long before = peakResidentKB();
            const PicturePtr picture = openPicture(path);
            const bool opened = picture && picture->image().size() == kSmall;
            const long grownMB = (peakResidentKB() - before) / 1024;
            std::fprintf(stderr, "opened=%d grown=%ldMB of a %lldMB file\n", opened, grownMB, kPadded >> 20);
            std::exit(opened && grownMB < (kPadded >> 20) * 13 / 10 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=1");
}

TEST_P(PaddedFile, stopsBeingReadAtACancel) {
    const QString path = padded();
    ASSERT_FALSE(path.isEmpty());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const JobCancelScope job(cancel);
    CancelsWhenRead file(path, qint64(8) << 20, *cancel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodePictureFile(file, GetParam().kind, kPadded), nullptr);
    EXPECT_TRUE(*cancel);
    EXPECT_LT(file.total, kPadded / 4) << "read on after the cancel";
}

INSTANTIATE_TEST_SUITE_P(PictureIO, PaddedFile,
                         ::testing::Values(MidwayCase{"psd", PictureKind::PSD},
                                           MidwayCase{"pict", PictureKind::PICT}),
                         [](const auto& info) { return std::string(info.param.format); });

TEST(PdfDocument, aRenderInACancelledJobGivesNoPicture) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    const JobCancelScope job(std::make_shared<std::atomic<bool>>(true));
    EXPECT_EQ(doc->render(0, 1), nullptr);
}

// ---- PDF documents: pages, their media boxes, rendering at a resolution.

TEST(PdfDocument, opensPagesWithTheirMediaBoxes) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->path(), fixture("pages.pdf"));
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageSize(0), QSizeF(200, 100));
    EXPECT_EQ(doc->pageSize(1), QSizeF(300, 400)) << "the media box, not the smaller crop box";
    EXPECT_EQ(doc->pageSize(2), QSizeF(400, 300)) << "a page turned a quarter is shown on its side";
    EXPECT_TRUE(doc->pageSize(3).isEmpty());
    EXPECT_TRUE(doc->pageSize(-1).isEmpty());
}

TEST(PdfDocument, opensTheSameFromMemory) {
    const PdfDocumentPtr doc = PdfDocument::fromData(bytesOf("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageSize(1), QSizeF(300, 400));
    EXPECT_EQ(PdfDocument::fromData(bytesOf("text.pdf")), nullptr);
    EXPECT_EQ(PdfDocument::fromData(bytesOf("locked.pdf")), nullptr);
}

TEST(PdfDocument, refusesWhatIsNoReadableDocument) {
    for (const char* file : {"text.pdf", "locked.pdf", "truncated-pages.pdf", "no-such-file.pdf", "rgb.png"})
        EXPECT_EQ(PdfDocument::open(fixture(file)), nullptr) << file;
}

struct Rendered {
    const char* name;
    int page;
    double resolution;
    QSize size;
    std::vector<Pixel> pixels;
};

void PrintTo(const Rendered& row, std::ostream* os) {
    *os << row.name;
}

class RendersPage : public ::testing::TestWithParam<Rendered> {};

TEST_P(RendersPage, atItsResolution) {
    const Rendered& row = GetParam();
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    const PicturePtr picture = doc->render(row.page, row.resolution);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), row.size);
    EXPECT_TRUE(pixelsMatch(picture->image(), row.pixels, 0));
}

// Page 2 (index 1) is 300x400 points with its crop box at 50..250 x 60..300 (PDF space, y up):
// a blue square at 100..150 x 150..200 inside it, a black one at 0..40 x 0..40 outside it.
INSTANTIATE_TEST_SUITE_P(
    PdfDocument, RendersPage,
    ::testing::Values(
        Rendered{"first_page_normal", 0, 1, QSize(200, 100), {{30, 30, kBlack}, {140, 80, kRed}}},
        Rendered{"first_page_high", 0, 3, QSize(600, 300), {{90, 90, kBlack}, {420, 240, kRed}}},
        Rendered{"crop_box_in_place_within_media_box_normal",
                 1,
                 1,
                 QSize(300, 400),
                 {{125, 225, kBlue}, {75, 125, kWhite}, {20, 380, kWhite}, {150, 50, kWhite}}},
        Rendered{"crop_box_in_place_within_media_box_high",
                 1,
                 3,
                 QSize(900, 1200),
                 {{375, 675, kBlue}, {225, 375, kWhite}, {60, 1140, kWhite}}},
        Rendered{"page_turned_a_quarter",
                 2,
                 1,
                 QSize(400, 300),
                 {{175, 125, kBlue}, {125, 175, kWhite}, {19, 20, kWhite}}},
        Rendered{"fractional_resolution_cuts_to_whole_pixels",
                 0,
                 0.5015,
                 QSize(100, 50),
                 {{15, 15, kBlack}, {70, 40, kRed}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same pictures drawn by the bundle's page helper, from a file and from memory.
TEST_P(RendersPage, theSameInTheHelperProcess) {
    const Rendered& row = GetParam();
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    const PdfDocumentPtr held = PdfDocument::fromData(bytesOf("pages.pdf"));
    ASSERT_TRUE(doc && held);
    const PicturePtr here = doc->render(row.page, row.resolution);
    setExecutableFileForTesting(GS_EXECUTABLE);
    const PicturePtr fromFile = doc->render(row.page, row.resolution);
    const PicturePtr fromMemory = held->render(row.page, row.resolution);
    setExecutableFileForTesting({});
    ASSERT_TRUE(here && fromFile && fromMemory);
    EXPECT_EQ(fromFile->image(), here->image());
    EXPECT_EQ(fromMemory->image(), here->image());
}

TEST(PdfDocument, refusesPagesItCannotRender) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->render(-1, 1), nullptr);
    EXPECT_EQ(doc->render(3, 1), nullptr);
    EXPECT_EQ(doc->render(0, 0), nullptr);
    EXPECT_EQ(doc->render(0, -1), nullptr);
    EXPECT_EQ(doc->render(0, std::numeric_limits<double>::quiet_NaN()), nullptr);
    EXPECT_EQ(doc->render(0, std::numeric_limits<double>::infinity()), nullptr);
    EXPECT_EQ(doc->render(0, 1000), nullptr) << "200000x100000 pixels are past the limit";
    EXPECT_EQ(decodeJudged([&] { return doc->render(0, 1000); }).failure, DecodeFailure::TooLarge);
    EXPECT_EQ(decodeJudged([&] { return doc->render(3, 1); }).failure, DecodeFailure::NotAPicture);
}

// The processes this one started that are still there.
std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            children.push_back(pid.toInt());
    }
    return children;
}

// A page whose one image takes poppler half a minute: a cancel ends its helper at once.
TEST(PdfDocument, aCancelEndsARenderInsideOneHugeImage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge-image.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testsupport::hostilePdf(QSizeF(200, 100), QSize(40000, 40000)));
    file.close();
    const PdfDocumentPtr doc = PdfDocument::open(path);
    ASSERT_NE(doc, nullptr);
    setExecutableFileForTesting(GS_EXECUTABLE);

    const CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ended = false;
    PicturePtr result;
    std::thread render([&] {
        const JobCancelScope job(cancel);
        result = doc->render(0, 1);
        ended = true;
    });
    // Under way in poppler: a second is a small part of its work.
    QThread::msleep(1000);
    EXPECT_FALSE(ended);
    cancel->store(true);
    QDeadlineTimer deadline(5000);
    while (!ended && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(ended) << "the render went on after the cancel";
    render.join();
    setExecutableFileForTesting({});
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(childProcesses().empty()) << "a helper is left running";
}

// A helper that dies, writes too little or writes nothing gives no picture, and no crash.
TEST(PdfDocument, aHelperThatFailsGivesNoPicture) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    QTemporaryDir bin;
    setExecutableFileForTesting(bin.filePath("glyphscout"));
    for (const char* body :
         {"kill -9 $$", "head -c 100 /dev/zero", "exit 0", "head -c 80000 /dev/zero; exit 1"}) {
        QFile helper(bin.filePath("glyphscout-pdfpage"));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly | QIODevice::Truncate));
        helper.write(QByteArray("#!/bin/sh\n") + body + "\n");
        helper.close();
        helper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const platform::Decoded decoded = decodeJudged([&] { return doc->render(0, 1); });
        EXPECT_EQ(decoded.picture, nullptr) << body;
        EXPECT_EQ(decoded.failure, DecodeFailure::NotAPicture) << body;
    }
    setExecutableFileForTesting({});
}

// ---- Picture

TEST(Picture, copyIsDeepWithItsMask) {
    const PicturePtr original = Picture::create(4, 3);
    original->mask()->setPixel(1, 1, kWhite);
    original->transparent = 1;

    const PicturePtr copy = original->copy();
    ASSERT_TRUE(copy->hasMask());
    EXPECT_NE(copy->mask(false), original->mask(false));
    EXPECT_EQ(copy->transparent, 1);
    EXPECT_EQ(copy->mask()->pixel(1, 1), kWhite);

    copy->setPixel(0, 0, kRed);
    copy->mask()->setPixel(2, 2, kWhite);
    EXPECT_EQ(original->pixel(0, 0), kWhite);
    EXPECT_EQ(original->mask()->pixel(2, 2), kBlack);
}

TEST(Picture, copyWithoutMaskHasNone) {
    const PicturePtr original = Picture::create(2, 2);
    EXPECT_FALSE(original->copy()->hasMask());
}

struct Composed {
    const char* name;
    QColor pixel;
    QColor mask; // invalid: no mask
    int transparent;
    int alpha;
};

void PrintTo(const Composed& row, std::ostream* os) {
    *os << row.name;
}

class ComposesPixel : public ::testing::TestWithParam<Composed> {};

TEST_P(ComposesPixel, intoAlpha) {
    const Composed& row = GetParam();
    const PicturePtr picture = Picture::create(3, 2);
    picture->setPixel(1, 1, row.pixel);
    if (row.mask.isValid())
        picture->mask()->setPixel(1, 1, row.mask);
    picture->transparent = row.transparent;
    const QImage shown = picture->composed();
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), row.alpha);
    EXPECT_EQ(QColor(shown.pixel(1, 1)).rgb() & 0xffffff, row.pixel.rgb() & 0xffffff) << "colour is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Picture, ComposesPixel,
    ::testing::Values(Composed{"no_mask_is_opaque", kWhite, QColor(), 0, 255},
                      Composed{"black_mask_is_opaque", kRed, kBlack, 0, 255},
                      Composed{"white_mask_is_transparent", kRed, kWhite, 0, 0},
                      Composed{"transparent_makes_white_clear", kWhite, QColor(), 1, 0},
                      Composed{"transparent_keeps_other_colours", kRed, QColor(), 1, 255},
                      Composed{"transparent_white_under_black_mask", kWhite, kBlack, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
