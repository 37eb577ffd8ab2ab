/*
 * Checks that PreviewPicture::decode either gives a preview of the expected size, with its
 * picture, mask and shown image matching, or gives nothing. Each table row makes its bytes in the
 * test body, in several formats and sizes. Pictures that are too tall or too wide are scaled down.
 * A GIF screen, a GIF frame or a PNG header that claims too many pixels gives nothing, as do
 * formats that are not read and plain text. The last test checks the alpha of the shown image.
 */
#include "identify/PreviewPicture.h"
#include "tests/paint/RuleName.h"
#include "tests/support/SamplePictures.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

using PreviewPicture::decode;
using PreviewPicture::kShownSize;

// A font sample: black bars on white.
QImage sample(int width, int height) {
    // Bars 8 px wide every 16 px, from x = 4, across the middle half of the height. For example,
    // width 64 gives bars at 4, 20, 36 and 52, and stops before 68 because 76 is not below 64.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int x = 4; x + 8 < width; x += 16)
        p.fillRect(x, height / 4, 8, height / 2, Qt::black);
    return image;
}

struct PreviewCase {
    const char* rule;
    // The bytes are made when a case runs, so a failing writer shows up in that case.
    std::function<QByteArray()> data;
    QSize shown; // empty: no preview
};

class PreviewDecode : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewDecode, GivesWhatTheRowShowsOrNothing) {
    const PreviewCase& c = GetParam();
    const QByteArray data = c.data();
    // An empty fixture would otherwise pass every "gives none" row without testing anything.
    ASSERT_FALSE(data.isEmpty()) << "the fixture was not written";
    const PreviewPicture::Preview preview = decode(data);
    if (c.shown.isEmpty()) {
        EXPECT_FALSE(preview.picture);
        EXPECT_TRUE(preview.shown.isNull());
        return;
    }
    ASSERT_TRUE(preview.picture);
    EXPECT_EQ(preview.picture->image().size(), c.shown);
    EXPECT_EQ(preview.shown.size(), c.shown);
    ASSERT_TRUE(preview.picture->existingMask());
    EXPECT_EQ(preview.picture->existingMask()->image().size(), c.shown);
}

// Worked scaling: 400 x 128 halves to the row height of 64, giving 200 x 64. 8000 x 40 is scaled
// by 2048 / 8000 = 0.256, so its height of 40 becomes 10.24, expected as 10.
const PreviewCase kPreviews[] = {
    {"a GIF preview keeps its size", [] { return testsupport::magick(sample(120, 24), "GIF"); }, {120, 24}},
    {"a PNG preview is read as a GIF is",
     [] { return testsupport::qtWriter(sample(100, 30), "PNG"); },
     {100, 30}},
    {"a JPEG preview is read too",
     [] { return testsupport::qtWriter(sample(90, 40), "JPEG", 90); },
     {90, 40}},
    {"a preview higher than a row is scaled to the row's height, keeping its shape",
     [] { return testsupport::qtWriter(sample(400, 128), "PNG"); },
     {200, 64}},
    {"a preview wider than any row is scaled into one",
     [] { return testsupport::qtWriter(sample(8000, 40), "PNG"); },
     {2048, 10}},
    {"a GIF of a few bytes whose screen is 62 megapixels gives none",
     [] {
         return testsupport::gifScreenBomb({7900, 7900}, 1);
     },
     {}},
    {"a GIF whose frame is over the preview's pixels gives none",
     [] {
         return testsupport::uncompressedGif({2500, 2000}, 2);
     },
     {}},
    {"a PNG over the preview's pixels gives none",
     [] {
         return testsupport::pngClaiming({2500, 2000}, 8, 2, false, 4096);
     },
     {}},
    {"a TIFF is no preview", [] { return testsupport::qtWriter(sample(60, 20), "TIFF"); }, {}},
    {"text is no preview", [] { return QByteArray("<html>Not Found</html>"); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Rules, PreviewDecode, ::testing::ValuesIn(kPreviews),
                         painttest::ruleName<PreviewCase>);

// As the list draws it: white parts see-through, black ones opaque.
TEST(PreviewShown, WhiteIsSeeThroughAndInkOpaque) {
    // In a 64 x 32 sample, (0, 0) is paper and (6, 16) lies inside the first bar, which spans x 4
    // to 11 and y 8 to 23.
    const PreviewPicture::Preview preview = decode(testsupport::magick(sample(64, 32), "GIF"));
    ASSERT_FALSE(preview.shown.isNull());
    EXPECT_EQ(qAlpha(preview.shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(preview.shown.pixel(6, 16)), 255);
}

} // namespace
