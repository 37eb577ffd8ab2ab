#include "formats/PictureIO.h"
#include "formats/PdfDocument.h"
#include "pixels/Picture.h"
#include "platform/JobCancel.h"
#include "tests/support/Patience.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/SamplePictures.h"

#include <Magick++.h>
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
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
using namespace testsupport;

namespace {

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
    if (readers.wait_for(std::chrono::milliseconds(testsupport::kEventBoundMs)) !=
        std::future_status::ready) {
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
            dir.remove(); // exit() skips its destructor
            std::exit(refused && grownMB < 40 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "refused=1");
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

struct MidwayCase {
    const char* format;
    PictureKind kind;
};

class CancelMidway : public ::testing::TestWithParam<MidwayCase> {};

TEST_P(CancelMidway, stopsTheDecoderAtItsNextRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.") + GetParam().format);
    ASSERT_TRUE(noisePicture(400, 300).save(path, GetParam().format, 95));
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

// ---- A picture padded towards the size limit (a PICT at its end, a Photoshop document in its
// image resources): its bytes are held once at most, and a cancel stops their read.

constexpr qint64 kPadded = qint64(96) << 20;

class PaddedFile : public ::testing::TestWithParam<MidwayCase> {
  protected:
    QString padded() {
        if (GetParam().kind != PictureKind::PSD)
            return sparseCopy(dir, {"", "picture.pict", GetParam().kind, kPadded});
        const QString path = dir.filePath(QStringLiteral("big.psd"));
        return writePaddedPsd(path, bytesOf("picture.psd"), kPadded) ? path : QString();
    }
    QTemporaryDir dir;
};

// A Photoshop document's padding is never read (PsdTest): only a PICT's read is cancelled.
class PaddedFileCancelled : public PaddedFile {};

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
            dir.remove(); // exit() skips the fixture's destructor
            std::exit(opened && grownMB < (kPadded >> 20) * 13 / 10 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=1");
}

TEST_P(PaddedFileCancelled, stopsBeingReadAtACancel) {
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
INSTANTIATE_TEST_SUITE_P(PictureIO, PaddedFileCancelled,
                         ::testing::Values(MidwayCase{"pict", PictureKind::PICT}),
                         [](const auto& info) { return std::string(info.param.format); });

} // namespace
