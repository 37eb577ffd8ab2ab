// The colour effects and the dark-majority test, on small pictures whose pixels are known.
#include "image/ColorEffects.h"
#include "image/PictureTransforms.h"
#include "tests/picture/PictureTestSupport.h"

#include <gtest/gtest.h>

using platform::Picture;
using platform::PicturePtr;

namespace {

// Every colour channel value appears: 256 x 3 pixels of distinct colours, and a mask.
PicturePtr spectrum() {
    QImage img(256, 3, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x) {
        img.setPixel(x, 0, qRgb(x, 255 - x, (x * 7) % 256));
        img.setPixel(x, 1, qRgb((x * 3) % 256, x, 255 - x));
        img.setPixel(x, 2, qRgb(x, x, x));
    }
    return std::make_shared<Picture>(img);
}

TEST(Invert, TwiceGivesTheFirstPixelsBackAndNeverChangesTheSource) {
    const PicturePtr source = spectrum();
    const QImage before = source->image().copy();
    platform::InvertEffect effect;
    const PicturePtr once = effect.Apply(source);
    ASSERT_TRUE(once);
    EXPECT_EQ(effect.ErrorCode, 0);
    EXPECT_NE(once, source);
    EXPECT_EQ(once->image().pixel(10, 0), qRgb(245, 10, 185));
    const PicturePtr twice = effect.Apply(once);
    EXPECT_EQ(twice->image(), before);
    EXPECT_EQ(source->image(), before) << "effects make new pictures";
}

TEST(Invert, AMaskLimitsItAndRidesAlong) {
    const PicturePtr source = Picture::create(3, 1);
    PicturePtr mask = source->mask(true);        // black: change fully
    mask->setPixel(1, 0, QColor(255, 255, 255)); // white: keep
    mask->setPixel(2, 0, QColor(128, 128, 128)); // half
    platform::InvertEffect effect;
    const PicturePtr out = effect.Apply(source, mask);
    EXPECT_EQ(out->pixel(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(out->pixel(1, 0), QColor(255, 255, 255));
    EXPECT_NEAR(out->pixel(2, 0).red(), 128, 1);
    EXPECT_EQ(out->existingMask(), mask);
}

TEST(Grayscale, GivesEqualChannelsWeighedByLuminance) {
    platform::GrayscaleEffect effect;
    const PicturePtr out = effect.Apply(spectrum(), 3);
    ASSERT_TRUE(out);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            const QColor c = out->pixel(x, y);
            ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
        }
    EXPECT_EQ(out->pixel(100, 2).red(), 100) << "a grey stays the same grey";
    const PicturePtr red = Picture::create(1, 1);
    red->setPixel(0, 0, QColor(255, 0, 0));
    EXPECT_EQ(effect.Apply(red, 3)->pixel(0, 0).red(), 77) << "red weighs 0.30";
}

TEST(Grayscale, NoSourceIsAnErrorNotACrash) {
    platform::GrayscaleEffect effect;
    EXPECT_EQ(effect.Apply(nullptr, 3), nullptr);
    EXPECT_NE(effect.ErrorCode, 0);
}

struct TableCase {
    const char* rule;
    int brightness, contrast, in, out;
};
class BrightnessContrast : public ::testing::TestWithParam<TableCase> {};

TEST_P(BrightnessContrast, MapsALevel) {
    const TableCase& c = GetParam();
    const PicturePtr pic = Picture::create(1, 1);
    pic->setPixel(0, 0, QColor(c.in, c.in, c.in));
    const PicturePtr out = platform::BrightnessThenContrast(pic, c.brightness, c.contrast);
    EXPECT_EQ(out->pixel(0, 0).red(), c.out) << c.rule;
    // The one-pass version matches the two effects one after the other.
    platform::BrightnessEffect b;
    platform::ContrastEffect k;
    EXPECT_EQ(k.Apply(b.Apply(pic, c.brightness), c.contrast)->pixel(0, 0).red(), c.out) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Table, BrightnessContrast,
                         ::testing::Values(TableCase{"nothing changes nothing", 0, 0, 77, 77},
                                           TableCase{"brightness adds", 40, 0, 100, 140},
                                           TableCase{"brightness clamps at white", 100, 0, 200, 255},
                                           TableCase{"brightness clamps at black", -100, 0, 50, 0},
                                           TableCase{"contrast 60 stretches from mid-grey", 0, 60, 178, 208},
                                           TableCase{"contrast keeps mid-grey", 0, 60, 128, 128},
                                           TableCase{"contrast -100 is flat grey", 0, -100, 10, 128},
                                           TableCase{"brightness comes before contrast", -30, 60, 188, 176},
                                           TableCase{"brightness clamps before contrast", -100, -50, 50, 64}),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

TEST(AutoLevel, StretchesEachChannelInPlaceAndIgnoresStraySpecks) {
    QImage img(100, 100, QImage::Format_ARGB32);
    img.fill(qRgb(100, 100, 100));
    for (int x = 0; x < 100; ++x)
        for (int y = 50; y < 100; ++y)
            img.setPixel(x, y, qRgb(150, 150, 150));
    img.setPixel(0, 0, qRgb(255, 255, 255)); // one speck: under 0.1 % of the pixels
    const PicturePtr pic = std::make_shared<Picture>(img);
    EXPECT_TRUE(platform::AutoLevel(pic));
    EXPECT_EQ(pic->pixel(5, 5), QColor(0, 0, 0));
    EXPECT_EQ(pic->pixel(5, 80), QColor(255, 255, 255));
}

TEST(AutoLevel, LeavesAFlatPicture) {
    const PicturePtr pic = Picture::create(20, 20);
    EXPECT_FALSE(platform::AutoLevel(pic));
    EXPECT_EQ(pic->pixel(3, 3), QColor(255, 255, 255));
}

TEST(Effects, LargePicturesSplitAcrossCoresGiveTheSamePixels) {
    QImage img(1200, 900, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const PicturePtr pic = std::make_shared<Picture>(img);
    platform::InvertEffect effect;
    const PicturePtr out = effect.Apply(pic);
    for (int y = 0; y < img.height(); y += 37)
        for (int x = 0; x < img.width(); x += 41)
            ASSERT_EQ(out->image().pixel(x, y), img.pixel(x, y) ^ 0x00ffffffu) << x << "," << y;
    ASSERT_EQ(out->image().pixel(1199, 899), img.pixel(1199, 899) ^ 0x00ffffffu);
}

// ---- The same effects on a picture's own pixels: the new-picture effects' pixels exactly,
// in the picture's own buffer when no one shares it, and never changing a sharer's pixels.

struct OwnPixelsCase {
    const char* rule;
    bool (*inPlace)(Picture&);
    PicturePtr (*effect)(const PicturePtr&);
    bool masked;
};

PicturePtr withHalfMask(PicturePtr pic) {
    const PicturePtr mask = Picture::greyMask(QImage(pic->width(), pic->height(), QImage::Format_Grayscale8));
    mask->image().fill(0);
    for (int x = 0; x < pic->width(); x += 3)
        mask->image().setPixel(x, 1, x % 2 ? 255 : 128);
    pic->setMask(mask);
    return pic;
}

class OwnPixels : public ::testing::TestWithParam<std::tuple<OwnPixelsCase, bool>> {};

TEST_P(OwnPixels, GiveTheEffectsPixelsAndLeaveSharersAlone) {
    const auto& [c, shared] = GetParam();
    // Levels 38..217 (contrast -30), so that auto levels has something to stretch.
    const PicturePtr flatter = platform::ContrastEffect().Apply(spectrum(), -30);
    const PicturePtr source = c.masked ? withHalfMask(flatter) : flatter;
    const QImage expected = c.effect(source)->image();
    const QImage before = source->image().copy();
    QImage sharer = shared ? source->image() : QImage();
    const uchar* const buffer = source->image().constBits();
    ASSERT_TRUE(c.inPlace(*source)) << c.rule;
    EXPECT_EQ(source->image(), expected) << c.rule;
    if (shared) {
        EXPECT_EQ(sharer, before) << c.rule << ": the sharer keeps its pixels";
        EXPECT_EQ(sharer.constBits(), buffer) << c.rule;
    } else {
        EXPECT_EQ(source->image().constBits(), buffer) << c.rule << ": no new buffer";
    }
}

const OwnPixelsCase kOwnPixels[] = {
    {"invert", platform::InvertInPlace, [](const PicturePtr& p) { return platform::InvertEffect().Apply(p); },
     false},
    {"invert through a grey mask", platform::InvertInPlace,
     [](const PicturePtr& p) { return platform::InvertEffect().Apply(p, p->existingMask()); }, true},
    {"grayscale", [](Picture& p) { return platform::GrayscaleInPlace(p, 3); },
     [](const PicturePtr& p) { return platform::GrayscaleEffect().Apply(p, 3); }, false},
    {"brightness then contrast",
     [](Picture& p) { return platform::BrightnessThenContrastInPlace(p, -30, 60); },
     [](const PicturePtr& p) { return platform::BrightnessThenContrast(p, -30, 60); }, false},
    {"auto levels", [](Picture& p) { return platform::AutoLevel(p); },
     [](const PicturePtr& p) {
         const PicturePtr out = std::make_shared<Picture>(p->image().copy());
         platform::AutoLevel(out);
         return out;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, OwnPixels,
                         ::testing::Combine(::testing::ValuesIn(kOwnPixels), ::testing::Bool()),
                         [](const auto& info) {
                             return picturetest::testName(std::get<0>(info.param).rule) +
                                    (std::get<1>(info.param) ? "_shared" : "_alone");
                         });

// ---- The dark-majority test of the automatic adjustment.

struct DarkCase {
    const char* rule;
    QSize size;
    int darkColumns; // columns from the left filled with the dark level
    int darkLevel;
    bool dark;
};
class MostlyDark : public ::testing::TestWithParam<DarkCase> {};

TEST_P(MostlyDark, CountsRedBelow120) {
    const DarkCase& c = GetParam();
    QImage img(c.size, QImage::Format_ARGB32);
    img.fill(qRgb(200, 0, 0));
    for (int x = 0; x < c.darkColumns; ++x)
        for (int y = 0; y < c.size.height(); ++y)
            img.setPixel(x, y, qRgb(c.darkLevel, 255, 255));
    EXPECT_EQ(PictureTransforms::mostlyDark(img), c.dark) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Table, MostlyDark,
                         ::testing::Values(DarkCase{"all light is not dark", {11, 11}, 0, 0, false},
                                           DarkCase{"red 119 counts as dark", {11, 11}, 11, 119, true},
                                           DarkCase{"red 120 counts as light", {11, 11}, 11, 120, false},
                                           DarkCase{"a tie is not dark", {11, 4}, 6, 0, false},
                                           DarkCase{"one column more is dark", {11, 4}, 7, 0, true},
                                           DarkCase{"column 0 is not examined", {3, 1}, 2, 0, false}),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

} // namespace
