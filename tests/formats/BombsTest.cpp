// Small files that ask a reader for far more than their picture, and the cancel of an open:
// each costs what its picture costs, or is refused before the work starts, and a cancelled
// open leaves no work behind.
#include "formats/PictureIO.h"
#include "image/PictureTransforms.h"
#include "pixels/PixelBuffers.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "tests/support/NoQuarantine.h"
#include "tests/support/Patience.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/SamplePictures.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace testsupport;

namespace {

// Run in a fresh process, whose peak memory is not yet raised by other tests.
TEST(BombsDeathTest, zTxtChunksJustUnderLibpngsLimitAreNeverInflated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // 60 chunks of 7.9 MB each once inflated, in a file of under half a megabyte.
            const QByteArray bomb = zTxtBomb(bytesOf("rgb.png"), 60, 7'900'000);
            PicturePtr picture;
            const double grownMB = peakGrowthMB([&] { picture = pictureFromData(bomb); });
            const bool opened = picture && picture->image().size() == QSize(64, 48);
            std::fprintf(stderr, "bytes=%lld opened=%d grown=%.0fMB\n", static_cast<long long>(bomb.size()),
                         opened, grownMB);
            std::exit(opened && bomb.size() < 600'000 && grownMB < 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=1");
}

TEST(BombsDeathTest, aGifScreenOfThousandsOfFramesCostsItsPictureOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QByteArray bomb = gifScreenBomb(QSize(10000, 10000), 5000);
            PicturePtr picture;
            const double grownMB = peakGrowthMB([&] { picture = pictureFromData(bomb); });
            const bool opened = picture && picture->image().size() == QSize(10000, 10000);
            const double pictureMB = 10000.0 * 10000 * 4 / (1 << 20);
            std::fprintf(stderr, "opened=%d grown=%.0fMB (%.2fx the picture)\n", opened, grownMB,
                         grownMB / pictureMB);
            std::exit(opened && grownMB < 1.3 * pictureMB ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "opened=1");
}

// Each pass of an interlaced picture is combined into the picture's own rows: a 16-bit one
// costs its 8-bit pixels, not its 16-bit rows beside them, and its see-through pixels are laid
// on white in those same rows, as the window takes it.
TEST(BombsDeathTest, anInterlaced16BitPngCostsItsPictureOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QImage deep = photoLike(4000, 3000).convertToFormat(QImage::Format_RGBA64);
            for (int y = 0; y < deep.height(); ++y) { // half see-through
                auto* line = reinterpret_cast<QRgba64*>(deep.scanLine(y));
                for (int x = 0; x < deep.width(); x += 2)
                    line[x] = qRgba64(quint16(x % 256 * 257), quint16(y % 256 * 257), 90 * 257, 128 * 257);
            }
            const QByteArray png = interlaced16BitPng(deep);
            PicturePtr picture;
            releaseIdleBuffers();
            const double grownMB = peakGrowthMB([&] { picture = pictureFromData(png); });
            // What the window's taking adds: scratch of a band or so per core, never a picture.
            const double flatMB = peakGrowthMB(
                [&] { picture = PictureTransforms::FlatPicture::taken(std::move(picture)).picture(); });
            const bool opened = picture && picture->image().size() == deep.size() &&
                                qAlpha(picture->image().pixel(0, 0)) == 255;
            const double pictureMB = 4000.0 * 3000 * 4 / (1 << 20);
            std::fprintf(stderr,
                         "interlaced=%d opened=%d grown=%.0fMB (%.2fx the picture), flattened +%.1fMB\n",
                         png.size() > 28 && png[28] == 1, opened, grownMB, grownMB / pictureMB, flatMB);
            std::exit(opened && grownMB < 1.3 * pictureMB && flatMB < 0.25 * pictureMB ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "interlaced=1 opened=1");
}

// The screen's first frame is what shows: the ones after it, however many, are never read.
TEST(Bombs, onlyTheFirstFrameOfAGifIsRead) {
    QByteArray gif = gifScreenBomb(QSize(3, 2), 1);
    gif.chop(1); // no trailer: whatever follows the first frame is no concern of the picture
    gif += QByteArray(1000, '\x21');
    const PicturePtr picture = pictureFromData(gif);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), QSize(3, 2));
    EXPECT_EQ(picture->image().pixel(0, 0), qRgb(0, 0, 0));
}

TEST(Bombs, aPictDrawingItsFrameThousandsOfTimesIsTooLarge) {
    const QByteArray bomb = pictOfBitmaps(QSize(1000, 1000), 2000);
    const Decoded judged = decodeJudged([&] { return pictureFromData(bomb, PictureKind::PICT); });
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::TooLarge);
    // A few drawings over one another are a picture.
    const PicturePtr few = pictureFromData(pictOfBitmaps(QSize(200, 100), 4), PictureKind::PICT);
    ASSERT_NE(few, nullptr);
    EXPECT_EQ(few->image().size(), QSize(200, 100));
}

// ---- Data far beyond what a picture's pixels can need is never worked through.

// Bytes in memory that count how many of them a reader takes.
class CountedBytes : public QBuffer {
  public:
    explicit CountedBytes(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    qint64 taken = 0;

  protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 got = QBuffer::readData(data, max);
        taken += std::max<qint64>(got, 0);
        return got;
    }
};

struct GifData {
    const char* name;
    QSize size;
    qint64 clearBytes; // of clear codes before the pixels
    int pixelsPerClear;
    bool opens;
};

void PrintTo(const GifData& row, std::ostream* os) {
    *os << row.name;
}

class GifFrameData : public ::testing::TestWithParam<GifData> {};

// Codes of 12 bits give a pixel or more each, and encoders clear the table seldom: data that
// takes more than that for the rows decoded so far is refused as soon as it is read.
TEST_P(GifFrameData, beyondWhatItsPixelsNeedIsRefusedUnread) {
    const GifData& row = GetParam();
    const QByteArray gif = gifOfClearCodes(row.size, row.clearBytes, row.pixelsPerClear);
    CountedBytes bytes(gif);
    const Decoded judged =
        decodeJudged([&] { return decodePictureFile(bytes, PictureKind::GIF, gif.size()); });
    if (row.opens) {
        ASSERT_NE(judged.picture, nullptr);
        EXPECT_EQ(judged.picture->image().size(), row.size);
        EXPECT_EQ(judged.picture->image().pixel(row.size.width() - 1, row.size.height() - 1), qRgb(0, 0, 0));
        return;
    }
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::TooLarge);
    EXPECT_LT(bytes.taken, gif.size() / 4) << "of " << gif.size();
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, GifFrameData,
    ::testing::Values(
        GifData{"uncompressed_with_a_clear_code_every_254_pixels_opens", QSize(300, 200), 0, 254, true},
        GifData{"a_clear_code_before_every_pixel", QSize(1000, 1000), 0, 1, false},
        GifData{"4_MB_of_clear_codes_before_the_pixels_of_100x100", QSize(100, 100), 4 << 20, 254, false},
        GifData{"1_5_MB_of_clear_codes_before_the_pixels_of_1000x1000", QSize(1000, 1000), 3 << 19, 254,
                false},
        GifData{"clear_codes_alone_in_a_frame_of_1000x1000", QSize(1000, 1000), 5 << 19, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Encoders of uncompressed GIFs start the table anew whenever its codes would grow a bit
// wider: for the smallest tables every second code is a clear code, and such a GIF opens.
TEST(UncompressedGif, opensWithATableOfEverySize) {
    const QSize size(120, 90);
    for (const int bits : {1, 2, 3, 4, 6, 8}) {
        const QByteArray gif = uncompressedGif(size, bits);
        CountedBytes bytes(gif);
        const Decoded judged =
            decodeJudged([&] { return decodePictureFile(bytes, PictureKind::GIF, gif.size()); });
        ASSERT_NE(judged.picture, nullptr) << bits << " bits";
        const QImage& image = judged.picture->image();
        const int colours = 1 << bits;
        int wrong = 0;
        for (int i = 0; i < size.width() * size.height(); ++i) {
            const int grey = (7 * i + i / size.width()) % colours * 255 / (colours - 1);
            wrong += image.pixel(i % size.width(), i / size.width()) != qRgb(grey, grey, grey);
        }
        EXPECT_EQ(wrong, 0) << bits << " bits";
    }
}

struct Claim {
    const char* name;
    std::function<QByteArray()> make;
};

void PrintTo(const Claim& row, std::ostream* os) {
    *os << row.name;
}

class ClaimBeyondItsBytes : public ::testing::TestWithParam<Claim> {};

// A header may claim 100 megapixels in a file whose bytes could not hold a fraction of them at
// their compression's largest ratio: such a file is damaged, and no buffer of that size is made.
TEST_P(ClaimBeyondItsBytes, isRefusedBeforeItsBufferIsMade) {
    const QByteArray file = GetParam().make();
    ASSERT_FALSE(file.isEmpty());
    Decoded judged;
    releaseIdleBuffers(); // so that no buffer an earlier picture let go of is taken again
    setExecutableFileForTesting(GS_EXECUTABLE); // the bundle's picture drawer, as the program runs it
    const double grownMB =
        peakGrowthMB([&] { judged = decodeJudged([&] { return pictureFromData(file); }); });
    setExecutableFileForTesting({});
    EXPECT_EQ(judged.picture, nullptr);
    EXPECT_EQ(judged.failure, DecodeFailure::NotAPicture);
    EXPECT_LT(grownMB, 40) << "of a file of " << file.size() << " bytes";
}

// A 1x1 frame whose descriptor says `size`, on a screen as large.
QByteArray gifFrameClaiming(QSize size) {
    QByteArray gif = gifScreenBomb(size, 1);
    for (const int at : {24, 26}) { // the frame's width and height
        const int value = at == 24 ? size.width() : size.height();
        gif[at] = char(value & 0xFF);
        gif[at + 1] = char(value >> 8);
    }
    return gif;
}

const QSize k100MP(10000, 10000);

INSTANTIATE_TEST_SUITE_P(
    Bombs, ClaimBeyondItsBytes,
    ::testing::Values(Claim{"png_rgba_of_1000_bytes", [] { return pngClaiming(k100MP, 8, 6, false, 1000); }},
                      Claim{"png_bilevel_of_1000_bytes",
                            [] { return pngClaiming(k100MP, 1, 0, false, 1000); }},
                      Claim{"png_rgba_16_bit_interlaced_of_1000_bytes",
                            [] { return pngClaiming(k100MP, 16, 6, true, 1000); }},
                      Claim{"tiff_uncompressed", [] { return tiffClaiming(k100MP, 1); }},
                      Claim{"tiff_packbits", [] { return tiffClaiming(k100MP, 32773); }},
                      Claim{"tiff_lzw", [] { return tiffClaiming(k100MP, 5); }},
                      Claim{"tiff_deflate_in_tiles", [] { return tiffClaiming(k100MP, 8, 256); }},
                      Claim{"tiff_jpeg", [] { return tiffClaiming(k100MP, 7); }},
                      Claim{"tiff_zstd", [] { return tiffClaiming(k100MP, 50000); }},
                      Claim{"tiff_group_4_fax", [] { return tiffClaiming(k100MP, 4); }},
                      Claim{"gif_frame", [] { return gifFrameClaiming(k100MP); }},
                      Claim{"psd_header_of_26_bytes", [] { return psdClaiming(k100MP); }},
                      Claim{"psd_raw_of_1000_bytes", [] { return psdClaiming(k100MP, 0, 1000); }},
                      Claim{"psd_packbits_of_1_MB", [] { return psdClaiming(k100MP, 1, 1 << 20); }},
                      Claim{"psd_deflate_of_1000_bytes", [] { return psdClaiming(k100MP, 2, 1000); }},
                      Claim{"psb_packbits_of_1_MB", [] { return psdClaiming(k100MP, 1, 1 << 20, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct Zeros {
    int depth;
    bool interlaced;
};

class PngOfZeros : public ::testing::TestWithParam<Zeros> {};

// Once its rows are read a picture is whole: what the rest of its image data would inflate to,
// past the end of a stream, is left unread.
TEST_P(PngOfZeros, opensWithoutInflatingWhatFollowsItsRows) {
    const QByteArray bomb = pngOfZeros(qint64(256) << 20, GetParam().depth, GetParam().interlaced);
    CountedBytes bytes(bomb);
    const PicturePtr picture = decodePictureFile(bytes, PictureKind::PNG, bomb.size());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image().size(), QSize(1, 1));
    EXPECT_EQ(picture->image().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_LT(bytes.taken, bomb.size() / 2) << "of " << bomb.size();
    // The same stream ending where its one row does is whole, and checked to its end.
    const QByteArray whole = pngOfZeros(qint64(1) << 20, GetParam().depth, GetParam().interlaced);
    ASSERT_NE(pictureFromData(whole), nullptr);
    QByteArray damaged = whole;
    damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 0x5A); // in the Adler-32
    EXPECT_EQ(pictureFromData(damaged), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, PngOfZeros, ::testing::Values(Zeros{8, false}, Zeros{16, false}, Zeros{8, true}, Zeros{16, true}),
    [](const auto& info) {
        return std::to_string(info.param.depth) + "_bit" + (info.param.interlaced ? "_interlaced" : "");
    });

// ---- A cancelled open stops: nothing of it runs on, here or in a helper.

// CPU seconds this process and its children use in the next `ms`.
double cpuOver(int ms) {
    const auto ticks = [] {
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0LL;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return f.size() > 14
                   ? f[11].toLongLong() + f[12].toLongLong() + f[13].toLongLong() + f[14].toLongLong()
                   : 0LL;
    };
    const long long from = ticks();
    QThread::msleep(ms);
    return double(ticks() - from) / double(::sysconf(_SC_CLK_TCK));
}

// 12 megapixels of photo, made once for the heavy files.
const QImage& heavyPhoto() {
    static const QImage photo = photoLike(4000, 3000);
    return photo;
}

struct Heavy {
    const char* name;
    std::function<QByteArray()> make;
    PictureKind kind;
    // Cancelled once half the file is read rather than after a while: a fast machine decodes
    // these before any fixed wait is over. The drawer's kinds are cancelled while it draws.
    bool cancelMidRead = true;
};

// A file that cancels the job reading it once half of it has been read.
class CancellingFile : public QFile {
  public:
    CancellingFile(const QString& path, CancelFlag cancel) : QFile(path), cancel_(std::move(cancel)) {}

  protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 got = QFile::readData(data, max);
        served_ += std::max<qint64>(got, 0);
        if (served_ > size() / 2)
            cancel_->store(true);
        return got;
    }

  private:
    CancelFlag cancel_;
    qint64 served_ = 0;
};

void PrintTo(const Heavy& row, std::ostream* os) {
    *os << row.name;
}

class CancelledOpen : public ::testing::TestWithParam<Heavy> {};

TEST_P(CancelledOpen, leavesNoWorkBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("heavy"));
    {
        QFile file(path);
        const QByteArray bytes = GetParam().make();
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    setExecutableFileForTesting(GS_EXECUTABLE); // the bundle's helpers, as the program runs them
    const CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ended = false;
    PicturePtr result;
    std::thread open([&] {
        const JobCancelScope job(cancel);
        CancellingFile file(path,
                            GetParam().cancelMidRead ? cancel : std::make_shared<std::atomic<bool>>(false));
        if (file.open(QIODevice::ReadOnly))
            result = decodePictureFile(file, GetParam().kind, file.size());
        ended = true;
    });
    if (!GetParam().cancelMidRead) // the cancel comes while the drawer draws
        testsupport::sleepUntil([&] { return ended.load() || !childProcesses().empty(); }, 5);
    const bool endedBefore = ended && !cancel->load();
    cancel->store(true);
    testsupport::sleepUntil([&] { return ended.load(); },
                            5); // a hang, not a measure: the bench times the stop
    EXPECT_TRUE(ended) << "the decode went on after the cancel";
    open.join();
    setExecutableFileForTesting({});
    EXPECT_FALSE(endedBefore) << "the decode was over before the cancel: make the file heavier";
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(childProcesses().empty()) << "a helper is left running";
    // The pool's threads may still be faulting in the pages of the buffer the decode let go,
    // late on a busy machine: the pool's work, not the open's. The buffer goes back first.
    releaseIdleBuffers();
    EXPECT_LT(cpuOver(500), 0.1) << "work goes on after the decode returned";
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, CancelledOpen,
    ::testing::Values(
        Heavy{"progressive_jpeg", [] { return cjpeg(heavyPhoto(), {"-progressive"}); }, PictureKind::JPEG},
        Heavy{"baseline_jpeg", [] { return cjpeg(heavyPhoto(), {}); }, PictureKind::JPEG},
        Heavy{"png", [] { return pillow(heavyPhoto(), "RGB", "format='PNG', compress_level=1"); },
              PictureKind::PNG},
        Heavy{"gif", [] { return pillow(heavyPhoto(), "L", "format='GIF'"); }, PictureKind::GIF},
        Heavy{"tiff", [] { return magick(heavyPhoto(), "TIFF", "-compress LZW"); }, PictureKind::TIFF},
        Heavy{"psd", [] { return magick(heavyPhoto(), "PSD", "-compress RLE"); }, PictureKind::PSD},
        Heavy{"psd_lab", [] { return labPsd(heavyPhoto()); }, PictureKind::PSD, false},
        Heavy{"pict", [] { return pictOfBitmaps(QSize(1600, 1600), 12); }, PictureKind::PICT, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
