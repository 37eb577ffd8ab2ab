// Every large picture the program makes lies in a buffer of the pixel pool, whose fresh pages
// cost what huge pages cost: the readers' decodes, the conversions after them, the turns and
// zooms, the flattening and the composite. And a pooled buffer holds no more than its bytes.
#include "formats/PdfDocument.h"
#include "formats/PictureIO.h"
#include "identify/CropComposite.h"
#include "image/ImageFilter.h"
#include "image/PictureTransforms.h"
#include "pixels/PixelBuffers.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/SamplePictures.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using platform::PicturePtr;

namespace {

// Over 8 MB in 32 bits: well above the size whose buffers are pooled.
constexpr QSize kLarge(1500, 1400);

// Made once: a maker that changes it changes its own copy.
QImage scene() {
    static const QImage made = [] {
        QImage image = testsupport::photoLike(kLarge.width(), kLarge.height());
        QPainter(&image).fillRect(100, 100, 300, 200, Qt::black);
        return image.convertToFormat(QImage::Format_ARGB32);
    }();
    return made;
}

// Whether the image's buffer is one of the pool's: let go (the image must be its last holder),
// it serves the next image of its size and format.
bool fromThePool(QImage image) {
    if (image.isNull())
        return false;
    const uchar* const bits = image.constBits();
    const QSize size = image.size();
    const QImage::Format format = image.format();
    image = QImage();
    return platform::recycledImage(size, format).constBits() == bits;
}

QImage imageOf(PicturePtr picture) {
    if (!picture)
        return {};
    QImage image = picture->image();
    picture.reset();
    return image;
}

struct Maker {
    std::string rule;
    std::function<QImage()> make;
};

void PrintTo(const Maker& maker, std::ostream* out) {
    *out << maker.rule;
}

PicturePtr decoded(const QByteArray& bytes) {
    return bytes.isEmpty() ? nullptr : platform::pictureFromData(bytes);
}

std::vector<Maker> makers() {
    return {
        {"a JPEG's decode", [] { return imageOf(decoded(testsupport::qtWriter(scene(), "jpeg"))); }},
        {"a JPEG turned by its Exif orientation",
         [] {
             return imageOf(
                 decoded(testsupport::withExifOrientation(testsupport::qtWriter(scene(), "jpeg"), 6)));
         }},
        {"a JPEG mirrored by its Exif orientation",
         [] {
             return imageOf(
                 decoded(testsupport::withExifOrientation(testsupport::qtWriter(scene(), "jpeg"), 3)));
         }},
        {"a PNG's decode", [] { return imageOf(decoded(testsupport::qtWriter(scene(), "png"))); }},
        {"a 16-bit PNG's decode, made 8-bit",
         [] {
             QImage deep = scene().convertToFormat(QImage::Format_RGBA64);
             deep.setPixel(0, 0, qRgba(1, 2, 3, 4)); // not opaque
             return imageOf(decoded(testsupport::qtWriter(deep, "png")));
         }},
        {"a GIF's decode", [] { return imageOf(decoded(testsupport::magick(scene(), "GIF"))); }},
        {"a PSD drawn by ImageMagick", [] { return imageOf(decoded(testsupport::magick(scene(), "PSD"))); }},
        {"a PDF page",
         [] {
             QTemporaryDir dir;
             const QString path = dir.filePath(QStringLiteral("page.pdf"));
             picturetest::makePdf(path, kLarge, {Qt::yellow});
             const platform::PdfDocumentPtr doc = platform::PdfDocument::open(path);
             return doc ? imageOf(doc->render(0, 1.0)) : QImage();
         }},
        {"a see-through picture flattened on white",
         [] {
             QImage image = scene();
             image.setPixel(5, 5, qRgba(0, 0, 0, 0));
             return imageOf(PictureTransforms::flattenOnWhite(platform::Picture(image)));
         }},
        {"a turn",
         [] {
             return imageOf(
                 platform::RotateEffect().Apply(std::make_shared<platform::Picture>(scene()), 7, Qt::white));
         }},
        {"a quarter turn",
         [] {
             return imageOf(
                 platform::RotateEffect().Apply(std::make_shared<platform::Picture>(scene()), 90, Qt::white));
         }},
        {"a zoom",
         [] {
             return imageOf(
                 platform::ScaleEffect().BilinearScale(std::make_shared<platform::Picture>(scene()),
                                                       kLarge.width() * 3 / 2, kLarge.height() * 3 / 2));
         }},
        {"a turned and zoomed working picture",
         [] {
             return imageOf(
                 PictureTransforms::rotateThenScale(std::make_shared<platform::Picture>(scene()), 7.5, 120));
         }},
        {"the composite of a run's crops",
         [] {
             const CropComposite::CropSource source{scene(), {}};
             return CropComposite::makeCompositeImage(
                 source, {{QRect(0, 0, 1400, 1400)}, {QRect(50, 0, 1400, 1400)}});
         }},
    };
}

class PooledPictures : public ::testing::TestWithParam<Maker> {};

TEST_P(PooledPictures, LieInThePool) {
    platform::releaseIdleBuffers();
    QImage image = GetParam().make();
    ASSERT_FALSE(image.isNull()) << "nothing was made";
    ASSERT_GE(image.sizeInBytes(), qsizetype(8) << 20);
    EXPECT_TRUE(fromThePool(std::move(image)));
    platform::releaseIdleBuffers();
}

INSTANTIATE_TEST_SUITE_P(Makers, PooledPictures, ::testing::ValuesIn(makers()),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- The pool's mappings

// AnonHugePages of the mapping in /proc/self/smaps that holds `address`, in KB; -1 when none.
qint64 hugeKBAt(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        // A mapping's line starts with its addresses in lower-case hex; its fields' names do not.
        const int dash = line.indexOf('-'), space = line.indexOf(' ');
        const bool addresses =
            !line.isEmpty() && (std::isdigit(uchar(line[0])) || (line[0] >= 'a' && line[0] <= 'f'));
        if (addresses && dash > 0 && space > dash) {
            if (inside)
                break;
            const quintptr start = line.left(dash).toULongLong(nullptr, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inside = start <= at && at < end;
        } else if (inside && line.startsWith("AnonHugePages:")) {
            return line.mid(14).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

bool hugePagesOffered() {
    QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return enabled.open(QIODevice::ReadOnly) && !enabled.readAll().contains("[never]");
}

// A fresh buffer is its bytes and no more, rounded to a 4 KB page, not to a huge page; it starts
// on a huge page, and the huge pages it covers whole are huge where the kernel offers them and
// has free ones.
TEST(PoolMappings, HoldTheirBytesInHugePages) {
    platform::releaseIdleBuffers();
    constexpr quintptr kHuge = quintptr(2) << 20;
    for (const QSize size : {QSize(2000, 1500), QSize(1500, 1400), QSize(6000, 4000)}) {
        const bool plenty = platform::freeHugePages() > 200; // many more than the buffer takes
        QImage image = platform::recycledImage(size, QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        image.fill(Qt::white);
        const qint64 mapped = platform::mappedBytesForTesting(image);
        EXPECT_GE(mapped, image.sizeInBytes());
        EXPECT_LT(mapped, image.sizeInBytes() + 4096 + 64) << size.width() << "x" << size.height();
        EXPECT_EQ(reinterpret_cast<quintptr>(image.constBits()) / kHuge * kHuge,
                  reinterpret_cast<quintptr>(image.constBits()) - 64)
            << "starts on a huge page";
        EXPECT_TRUE(!hugePagesOffered() || !plenty || hugeKBAt(image.constBits()) > 0)
            << size.width() << "x" << size.height();
    }
    platform::releaseIdleBuffers();
}

} // namespace
