#pragma once

#include "pixels/Picture.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <optional>
#include <utility>

// The derivations behind the main window's picture model, free of any widget: the
// working picture is always made afresh from the base picture by these.
namespace PictureTransforms {

// The colour of the corners a rotation leaves uncovered, in the picture and in its mask.
inline const QColor kRotateFill = QColor(200, 200, 200);

// A new 32-bit picture of pic's size, white, with pic (mask and transparency applied)
// drawn on it at its natural size: transparent parts become white. Null for an empty picture.
// An opaque picture without a mask gives a new picture object that shares its pixels.
platform::PicturePtr flattenOnWhite(const platform::Picture& pic);

// A picture that flattenOnWhite has made, ready to be the window's as it stands. A decoded
// picture is flattened on the worker that decoded it, so that the window's thread only takes it.
class FlatPicture {
  public:
    FlatPicture() = default;
    // Empty for a null or empty picture, or when there is no memory for the flattened one.
    static FlatPicture of(const platform::PicturePtr& pic);
    // The same, taking the picture: one whose pixels nothing else holds is flattened in its own
    // buffer (a decoded picture with alpha costs no second picture).
    static FlatPicture taken(platform::PicturePtr pic);
    const platform::PicturePtr& picture() const { return m_picture; }
    explicit operator bool() const { return m_picture != nullptr; }

  private:
    explicit FlatPicture(platform::PicturePtr picture) : m_picture(std::move(picture)) {}
    platform::PicturePtr m_picture;
};

// The checkerboard shown while no picture is open: white, with 8-pixel squares of
// RGB(215, 215, 215) wherever column + row of the 8-pixel grid is even.
platform::PicturePtr checkerboard(int width, int height);

// `percent` % of a length in whole pixels, never less than one pixel.
int zoomed(int length, double percent);

// The base picture turned by `angle` degrees, then zoomed to `percent` unless that is 100.
// An opaque base gives a picture whose turned-away corners show kRotateFill and are see-through
// in its own alpha channel (no mask); a base with a mask gives the mask put through the same
// steps, 8-bit. Null when a step fails or the zoom is not positive; the base is never changed.
// At 100 % and no turn an opaque base without a mask gives a new picture sharing its pixels.
platform::PicturePtr rotateThenScale(const platform::PicturePtr& base, double angle, double percent);

// The base picture zoomed to `percent`, then turned by `angle` unless that is 0; as above.
platform::PicturePtr scaleThenRotate(const platform::PicturePtr& base, double percent, double angle);

// The sizes those two give, known before any pixel is made, and whether a size is within the
// effects' bound.
QSize rotateThenScaleSize(QSize base, double angle, double percent);
QSize scaleThenRotateSize(QSize base, double percent, double angle);
bool fitsEffects(QSize size);

// The offset, in unscaled canvas units, that centres a working picture of `picture` size
// in the canvas at `percent` zoom; none for a zoom that is not positive.
std::optional<QPoint> centredOffset(QSize canvas, QSize picture, double percent);

// The zoom at which a base picture `baseHeight` high fills the canvas's height: at most
// 200 and, so that a very tall picture still shows, at least 1.
int fitZoom(int canvasHeight, int baseHeight);

} // namespace PictureTransforms

namespace PictureTransforms {

// Whether more pixels are dark (red below 120) than light over columns 1 to the last and
// every row; ties are light. Column 0 is not examined.
bool mostlyDark(const QImage& image);

} // namespace PictureTransforms
