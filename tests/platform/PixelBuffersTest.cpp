#include "pixels/PixelBuffers.h"

#include <gtest/gtest.h>
#include <thread>

using platform::prepareSpareBuffer;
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

} // namespace

TEST(PixelBuffers, BuffersLetGoServeTheNextImageOfTheirSize) {
    releaseIdleBuffers();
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
TEST(PixelBuffers, TheNewestTwoStayIdle) {
    releaseIdleBuffers();
    QImage a = recycledImage(kA, QImage::Format_ARGB32), b = recycledImage(kB, QImage::Format_ARGB32),
           c = recycledImage(kC, QImage::Format_ARGB32);
    const uchar *bBits = b.constBits(), *cBits = c.constBits();
    a = QImage();
    b = QImage();
    c = QImage();
    // A spare asked for a size already idle changes nothing.
    prepareSpareBuffer(kC, QImage::Format_ARGB32, platform::spareTicket());
    EXPECT_EQ(platform::idleBuffersForTesting(), 2);
    const QImage b2 = recycledImage(kB, QImage::Format_ARGB32), c2 = recycledImage(kC, QImage::Format_ARGB32);
    EXPECT_EQ(b2.constBits(), bBits);
    EXPECT_EQ(c2.constBits(), cBits);
    releaseIdleBuffers();
}

// A spare asked for before the picture closed (the idle buffers released) is not kept.
TEST(PixelBuffers, ASpareAskedForBeforeAReleaseIsNotKept) {
    releaseIdleBuffers();
    const quint64 beforeClose = platform::spareTicket();
    releaseIdleBuffers();
    prepareSpareBuffer(kA, QImage::Format_ARGB32, beforeClose);
    EXPECT_EQ(platform::idleBuffersForTesting(), 0);
    prepareSpareBuffer(kA, QImage::Format_ARGB32, platform::spareTicket());
    EXPECT_EQ(platform::idleBuffersForTesting(), 1);
    releaseIdleBuffers();
}

TEST(PixelBuffers, SmallAndIndexedImagesArePlain) {
    const QImage small = recycledImage(QSize(100, 100), QImage::Format_ARGB32);
    const QImage indexed = recycledImage(kA, QImage::Format_Indexed8);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(indexed.isNull());
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
}
