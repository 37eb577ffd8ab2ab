#pragma once

#include <QImage>
#include <QSize>

// Whole-picture turns, conversions and scales into buffers of the pixel pool (PixelBuffers.h).
// Qt's own (QImage::mirrored, transformed, convertToFormat, scaled) take their result from
// malloc, fresh pages every time, which on a large picture costs more than the work itself.
namespace platform {

// The image turned and mirrored as Exif's orientation (1 to 8) says, as Qt's JPEG reader
// applies it: 2 mirrors left to right, 3 turns half round, 4 mirrors top to bottom, 6 turns a
// quarter clockwise, 8 a quarter anticlockwise, 5 and 7 mirror top to bottom or left to right
// and then turn a quarter clockwise. Pixels are moved, never blended, in the image's own format,
// into a pooled buffer. The image itself for 1 or any other value; null when there is no room.
QImage orientedImage(const QImage& image, int orientation);
// The same; a mirror without a turn changes the pixels of an image of its own in place (one
// that no other image shares, over writable memory).
QImage orientedImage(QImage&& image, int orientation);

// The image in `format`, each pixel as QImage::convertToFormat makes it: converted by Qt a band
// of rows at a time into a pooled buffer. Indexed and 1-bit targets, which Qt dithers across
// rows, are converted whole, by Qt. The image itself when it has that format already; null
// when there is no room.
QImage convertedImage(const QImage& image, QImage::Format format);
// The same; an image of its own (that no other image shares, over writable memory) is
// converted in place when both formats take the same bits a pixel.
QImage convertedImage(QImage&& image, QImage::Format format);

// The image resampled to `size` as QImage::scaled with Qt::SmoothTransformation resamples it:
// each pixel of a shrunk axis the average of the pixels it covers, each of an enlarged axis
// blended from its two nearest, pixel centres kept in place. 32-bit: RGB32 stays RGB32, and a
// picture with an alpha channel comes out premultiplied (ARGB32_Premultiplied); any other
// format is first converted to one of those. Null when there is no room.
QImage smoothScaledImage(const QImage& image, QSize size);

} // namespace platform
