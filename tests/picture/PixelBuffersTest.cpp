#include "pixels/PixelBuffers.h"
#include "tests/support/IdleBuffers.h"
#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using platform::recycledImage;
using platform::releaseIdleBuffers;

namespace {

// Large enough to be pooled; three sizes stand for a picture at three zooms.
const QSize kA(2000, 1500), kB(1500, 2000 + 8), kC(3000, 1200);

// The pixel buffer an image of that size gets now, let go at once.
const uchar* bufferFor(QSize size) {
    const QImage image = recycledImage(size, QImage::Format_ARGB32);
    return image.constBits();
}

const uchar* madeAndLetGo(QSize size) {
    QImage image = recycledImage(size, QImage::Format_ARGB32);
    image.fill(Qt::red); // the whole buffer is there to be written
    return image.constBits();
}

class PixelBuffers : public ::testing::Test {
  protected:
    void SetUp() override { releaseIdleBuffers(); }
    void TearDown() override { releaseIdleBuffers(); }
    testsupport::IdleBuffersKept kept; // until the test lets the pool rest
};

} // namespace

TEST_F(PixelBuffers, BuffersLetGoServeTheNextImageOfTheirSize) {
    const uchar* a = madeAndLetGo(kA);
    const uchar* b = madeAndLetGo(kB);
    // Another size taken meanwhile leaves both where they were.
    EXPECT_EQ(bufferFor(kB), b);
    EXPECT_EQ(bufferFor(kA), a);

    // Let go on another thread, as the window frees pictures on a worker.
    QImage image = recycledImage(kA, QImage::Format_ARGB32);
    const uchar* bits = image.constBits();
    std::thread([moved = std::move(image)]() mutable { moved = QImage(); }).join();
    EXPECT_EQ(bufferFor(kA), bits);
    releaseIdleBuffers();
}

// The one idle longest goes when a third comes back.
TEST_F(PixelBuffers, TheNewestTwoStayIdle) {
    QImage a = recycledImage(kA, QImage::Format_ARGB32), b = recycledImage(kB, QImage::Format_ARGB32),
           c = recycledImage(kC, QImage::Format_ARGB32);
    const uchar *bBits = b.constBits(), *cBits = c.constBits();
    a = QImage();
    b = QImage();
    c = QImage();
    // The one dropped is unmapped by the pool's own thread, not on the window's.
    testsupport::sleepUntil([&] { return platform::idleBuffersForTesting() <= 2; }, 5);
    EXPECT_EQ(platform::idleBuffersForTesting(), 2);
    const QImage b2 = recycledImage(kB, QImage::Format_ARGB32), c2 = recycledImage(kC, QImage::Format_ARGB32);
    EXPECT_EQ(b2.constBits(), bBits);
    EXPECT_EQ(c2.constBits(), cBits);
    releaseIdleBuffers();
}

// Within a burst of commands the buffers let go are reused; once the burst has rested a short
// while they go back, so a picture at rest holds nothing beside its own pixels.
TEST_F(PixelBuffers, IdleBuffersGoBackAfterAShortRest) {
    const uchar* a = madeAndLetGo(kA);
    EXPECT_EQ(bufferFor(kA), a) << "taken again within the burst";
    madeAndLetGo(kB);
    ASSERT_EQ(platform::idleBuffersForTesting(), 2);
    platform::setIdleBufferMsForTesting(300); // the burst is over
    testsupport::sleepUntil([&] { return platform::idleBuffersForTesting() == 0; }, 10);
    EXPECT_EQ(platform::idleBuffersForTesting(), 0);
}

// A copy over a pooled buffer is the image, pixels and all that describes them.
TEST_F(PixelBuffers, ACopyIsTheImageOverABufferOfItsOwn) {
    QImage image(kB, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); x += 97)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, 255 - y % 7));
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(5906);
    image.setText(QStringLiteral("Comment"), QStringLiteral("scanned"));
    const uchar* reused = madeAndLetGo(kB);
    const QImage copy = platform::recycledCopy(image);
    EXPECT_EQ(copy.constBits(), reused);
    EXPECT_EQ(copy, image);
    EXPECT_EQ(copy.dotsPerMeterX(), 11811);
    EXPECT_EQ(copy.dotsPerMeterY(), 5906);
    EXPECT_EQ(copy.text(QStringLiteral("Comment")), QStringLiteral("scanned"));
    const QImage small(QSize(10, 10), QImage::Format_ARGB32);
    EXPECT_EQ(platform::recycledCopy(small).size(), small.size());
    releaseIdleBuffers();
}

// Threads of the pool fault a fresh buffer's pages in while its first writer is already at
// work: every byte the writer wrote stays as it wrote it, wherever the two meet.
TEST_F(PixelBuffers, TheWritersBytesOutliveThePagesBeingFaultedIn) {
    for (int round = 0; round < 3; ++round) {
        QImage image = recycledImage(QSize(6000, 4000), QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        for (int y = 0; y < image.height(); ++y)
            std::memset(image.scanLine(y), 0x5a + y % 7, size_t(image.bytesPerLine()));
        int wrong = 0;
        for (int y = 0; y < image.height() && wrong == 0; ++y) {
            const uchar* line = image.constScanLine(y);
            for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
                wrong += line[x] != uchar(0x5a + y % 7);
            EXPECT_EQ(wrong, 0) << "row " << y << " of round " << round;
        }
        releaseIdleBuffers();
    }
}

// An image let go while its pages are still being faulted in leaves its buffer to the pool at
// once, whole, for the next image of its size.
TEST_F(PixelBuffers, ABufferLetGoWhileItsPagesAreFaultedInServesTheNextImage) {
    const QSize size(8000, 6000);
    const uchar* bits = recycledImage(size, QImage::Format_ARGB32).constBits();
    QImage again = recycledImage(size, QImage::Format_ARGB32);
    EXPECT_EQ(again.constBits(), bits);
    again.fill(Qt::blue);
    EXPECT_EQ(again.pixel(7999, 5999), QColor(Qt::blue).rgb());
    again = QImage();
    releaseIdleBuffers();
}

TEST_F(PixelBuffers, SmallAndIndexedImagesArePlain) {
    const QImage small = recycledImage(QSize(100, 100), QImage::Format_ARGB32);
    const QImage indexed = recycledImage(kA, QImage::Format_Indexed8);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(indexed.isNull());
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
}
