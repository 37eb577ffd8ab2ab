#pragma once

#include "pixels/Picture.h"

#include <array>
#include <cstdint>

namespace platform {

// Colour effects. Each returns a new picture (the source is never changed) that carries the
// source's mask, or null with ErrorCode set. A mask limits the effect: black pixels change
// fully, white ones keep their colour, greys blend. No mask changes every pixel.
// They work row by row through lookup tables, split across cores for large pictures.

// One table per channel: red, green, blue.
using ChannelTables = std::array<std::array<std::uint8_t, 256>, 3>;

class InvertEffect {
  public:
    PicturePtr Apply(const PicturePtr& source, const PicturePtr& mask = nullptr);
    int ErrorCode = 0;
};

class GrayscaleEffect {
  public:
    // Type 3 weighs the channels by luminance, (77 R + 150 G + 29 B) / 256 (ITU-R 601);
    // any other type takes the plain average.
    PicturePtr Apply(const PicturePtr& source, int grayscaleType, const PicturePtr& mask = nullptr);
    int ErrorCode = 0;
};

class BrightnessEffect {
  public:
    // value -255..255 is added to every channel, clamped to 0..255.
    PicturePtr Apply(const PicturePtr& source, int value, const PicturePtr& mask = nullptr);
    int ErrorCode = 0;
    static std::array<std::uint8_t, 256> table(int value);
};

class ContrastEffect {
  public:
    // value -100..100 scales each channel's distance from mid-grey by (100 + value) / 100:
    // 0 keeps the picture, 60 makes it 1.6 times as contrasty, -100 flat grey.
    PicturePtr Apply(const PicturePtr& source, int value, const PicturePtr& mask = nullptr);
    int ErrorCode = 0;
    static std::array<std::uint8_t, 256> table(int value);
};

// Brightness then contrast in one pass: the same pixels as the two effects one after the other.
PicturePtr BrightnessThenContrast(const PicturePtr& source, int brightness, int contrast);

// The same into target, reusing its pixels when it already has the source's size: a preview
// that runs at every slider step then costs no fresh memory. Returns the picture written
// (target, or a new one when target did not fit), null when the source is empty.
PicturePtr BrightnessThenContrastInto(const PicturePtr& source, int brightness, int contrast,
                                      PicturePtr target);

// The effects on a picture's own pixels, for a picture object that no one else holds: changed
// in place where no other picture shares the pixels, otherwise read from the shared buffer
// into one new buffer in the same pass (whoever shares them keeps theirs). The same pixels as
// the effects above. False, with the picture unchanged, when there is no room for new pixels.
bool InvertInPlace(Picture& picture); // limited by the picture's own mask
bool GrayscaleInPlace(Picture& picture, int grayscaleType);
bool BrightnessThenContrastInPlace(Picture& picture, int brightness, int contrast);

// Stretches each channel's levels in place so that its darkest 0.1 % become 0 and its brightest
// 0.1 % become 255 (the ends ignore stray specks). A channel with one level stays. Pixels
// shared with another picture are left to it, as above. Returns whether anything changed.
bool AutoLevel(const PicturePtr& picture);
bool AutoLevel(Picture& picture);

// Auto Adjust's steps as tables, so that levels, brightness/contrast and inversion cost one
// pass together: the same pixels as the effects one after the other.
struct ChannelHistogram {
    std::array<std::array<qint64, 256>, 3> counts{};
    std::array<qint64, 256> firstColumnRed{}; // darkness is judged without the first column
};
ChannelHistogram histogramOf(const QImage& argb32);
// AutoLevel's tables for a picture of that histogram; identity where AutoLevel changes nothing.
ChannelTables autoLevelTables(const ChannelHistogram& histogram, qint64 pixels, bool* changes = nullptr);
ChannelTables brightnessThenContrastTables(int brightness, int contrast);
// `first`, then `then`.
ChannelTables composed(const ChannelTables& first, const ChannelTables& then);
ChannelTables invertedTables(const ChannelTables& tables);
// Whether a picture of that histogram, once through `tables`, has more pixels with red below
// 120 than not (its first column aside).
bool mostlyDarkThrough(const ChannelHistogram& histogram, const ChannelTables& tables);
// The tables on the picture's own pixels, as the in-place effects above.
bool applyTablesInPlace(Picture& picture, const ChannelTables& tables);

// The same tables on every pixel of the source into a new picture (the mask rides along).
PicturePtr applyTables(const PicturePtr& source, const ChannelTables& tables, const PicturePtr& mask,
                       int& errorCode);

} // namespace platform
