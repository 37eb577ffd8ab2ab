#pragma once

#include "pixels/Picture.h"

#include <QColor>
#include <QSize>
#include <QTransform>
#include <functional>

namespace platform {

// Error codes of the picture effects; 0 means the last operation succeeded.
enum FilterError {
    filterNoError = 0,
    filterNoSource = 1,
    filterBadSize = 2,
    filterTooLarge = 3,
    filterCancelled = 4
};

// The largest picture an effect makes: room for a picture of the accepted size at 200 %
// of its area, and a bound that keeps one slider move from exhausting memory.
constexpr qint64 kMaxEffectPixels = 200'000'000;
// Tests lower the bound to reach it with small pictures; 0 restores kMaxEffectPixels.
void setMaxEffectPixelsForTesting(qint64 pixels);

// Run inside a worker job (JobCancel.h), the effects below stop early when the job is cancelled
// and give null with filterCancelled: a turn checks between bands of rows, a scale before it starts.

// Rotation about the picture's centre. The result is as large as the rotated picture's
// bounding box; positive angles turn clockwise on the screen.
class RotateEffect {
  public:
    enum Method { nearestNeighbour = 0, bilinear = 1 };

    // A new picture, or null with ErrorCode set. The parts of the result that the turned
    // source does not cover take `backColor`. The source itself is not changed.
    PicturePtr Apply(const PicturePtr& source, double angle, QColor backColor, int method = bilinear);
    int ErrorCode = filterNoError;

    // The size of the bounding box of a w x h picture turned by `angle` degrees.
    static QSize rotatedSize(QSize size, double angle);
};

class ScaleEffect {
  public:
    // The source resampled to the given size (smoothly: bilinear when enlarging, averaged
    // when shrinking); null with ErrorCode set for an empty or oversized target.
    PicturePtr BilinearScale(const PicturePtr& source, int dstWidth, int dstHeight);
    int ErrorCode = filterNoError;
};

// The opaque `source` drawn through `transform` (source to result coordinates, smooth) into a
// new picture of `box` size. What the source leaves uncovered shows `fill` and is as see-through
// as a mask of fill's grey level would make it; that coverage rides in the picture's own alpha
// channel, so the result needs no mask. Null with errorCode set when too large to make.
PicturePtr transformWithCoverage(const QImage& source, const QTransform& transform, QSize box, QColor fill,
                                 int& errorCode);

// Tests: `beforeBand` runs (on the drawing thread) before each band of rows a turn draws, so that
// a test can act in the middle of a turn; `rows` sets a band's height. Empty and 0 restore both.
void setTurnBandsForTesting(std::function<void()> beforeBand, int rows = 0);

// The bound on the pixels of an effect's result.
qint64 maxEffectPixels();

// The picture as 32 bits a pixel with its mask: the same object when it already is one.
PicturePtr EnsurePictureBits(const PicturePtr& src, int depth);

// Every pixel fully opaque: drawn on white it would come out as it is. Only ARGB32 is looked
// at; another format with alpha counts as see-through.
bool everyPixelOpaque(const QImage& image);

} // namespace platform
