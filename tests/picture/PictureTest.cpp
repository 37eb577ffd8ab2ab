// Pictures: copies with their masks, and the mask composed into alpha.
#include "pixels/Picture.h"
#include "tests/support/PictureFixtures.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace platform;
using namespace testsupport;

namespace {

// ---- Picture

TEST(Picture, copyIsDeepWithItsMask) {
    // The original gets a mask with one white pixel at (1,1) and transparent set to 1, so the copy
    // must carry both.
    const PicturePtr original = Picture::create(4, 3);
    original->mask()->setPixel(1, 1, kWhite);
    original->transparent = 1;

    const PicturePtr copy = original->copy();
    ASSERT_TRUE(copy->hasMask());
    // Comparing the mask pointers shows that the copy owns a separate mask object rather than
    // sharing the original's.
    EXPECT_NE(copy->mask(false), original->mask(false));
    EXPECT_EQ(copy->transparent, 1);
    EXPECT_EQ(copy->mask()->pixel(1, 1), kWhite);

    copy->setPixel(0, 0, kRed);
    copy->mask()->setPixel(2, 2, kWhite);
    // The original stays white at (0,0) and black at mask (2,2), so writes to the copy's pixels
    // and mask never reach the original.
    EXPECT_EQ(original->pixel(0, 0), kWhite);
    EXPECT_EQ(original->mask()->pixel(2, 2), kBlack);
}

TEST(Picture, copyWithoutMaskHasNone) {
    const PicturePtr original = Picture::create(2, 2);
    EXPECT_FALSE(original->copy()->hasMask());
}

// One case: the pixel at (1,1), an optional mask colour for it, the transparent flag, and the
// alpha that composed() must give there.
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
    // An invalid QColor leaves the picture without a mask at all.
    if (row.mask.isValid())
        picture->mask()->setPixel(1, 1, row.mask);
    picture->transparent = row.transparent;
    const QImage shown = picture->composed();
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), row.alpha);
    // Masking with 0xffffff drops the alpha byte, so only the RGB channels are compared.
    EXPECT_EQ(QColor(shown.pixel(1, 1)).rgb() & 0xffffff, row.pixel.rgb() & 0xffffff) << "colour is kept";
}

// Taken together, a white mask clears a pixel, transparent = 1 clears only white pixels, and a
// black mask does not keep a white pixel opaque; the lambda names each case after its row.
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
