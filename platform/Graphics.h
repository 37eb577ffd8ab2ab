#pragma once

#include "pixels/Picture.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

namespace platform {

class ComposedPicture;

// Drawing with the pixel rules the canvas code is written for, over a QPainter that paints
// without antialiasing:
// - a rectangle (x, y, w, h) covers the columns x to x + w - 1 and the rows y to y + h - 1;
//   an outline lies on its outermost columns and rows, a wide pen grows inwards;
// - a line includes both end points; at every point of it the pen covers PenWidth columns to
//   the right and PenHeight rows below;
// - a picture is drawn through its mask, and only the part that lies in the visible area is
//   prepared, so drawing a large picture costs what shows of it.
// A ForeColor with an alpha below 255 blends over what lies beneath.
class Graphics {
  public:
    // `visible` is the area being painted; empty means the whole paint device.
    explicit Graphics(QPainter& painter, QRect visible = {});

    QColor ForeColor = QColor(0, 0, 0);
    int PenWidth = 1;
    int PenHeight = 1;
    // A font family and its size in pixels (the points of a 72-dpi screen).
    QString TextFont;
    double TextSize = 12;

    QRect visible() const { return m_visible; }

    // Large pictures with a mask or transparency are drawn from `cache`, composed once and kept
    // there, instead of being composed again at every paint. The cache outlives this object.
    void setPictureCache(ComposedPicture* cache) { m_composed = cache; }

    void FillRect(int x, int y, int width, int height);
    void DrawRect(int x, int y, int width, int height);
    void DrawLine(int x1, int y1, int x2, int y2);
    // Sets one pixel, whatever the pen.
    void Pixel(int x, int y, QColor colour);
    // `count` pixels on every other column from (x, y) to the right, or on every other row down:
    // the same pixels as that many Pixel calls, in one fill.
    void DotRow(int x, int y, qint64 count, QColor colour);
    void DotColumn(int x, int y, qint64 count, QColor colour);
    // At natural size.
    void DrawPicture(const Picture& picture, int x, int y);
    // Fills ForeColor over the visible area as a field for the picture to be drawn next at
    // (x, y) at natural size: the pixels under rows that the picture is known to cover opaquely
    // are left alone, since it copies its own over them (whatever is drawn there in between is
    // covered too). With no picture cache this fills everything.
    void FillBehindPicture(const Picture& picture, int x, int y);
    // A premultiplied image at natural size, blended over what lies beneath.
    void DrawImage(const QImage& image, int x, int y);
    // The whole picture stretched into (x, y, width, height), nearest pixel.
    void DrawPicture(const Picture& picture, int x, int y, int width, int height);
    // Rounded corners of ovalWidth x ovalHeight: a pixel is kept only when it lies wholly inside
    // the corner's oval across the middle of its row, so a 3 x 3 oval leaves out exactly the
    // four corner pixels. The outline is one pixel wide whatever the pen.
    void FillRoundRect(int x, int y, int width, int height, int ovalWidth, int ovalHeight);
    void DrawRoundRect(int x, int y, int width, int height, int ovalWidth, int ovalHeight);
    // Text in ForeColor with its baseline at y.
    void DrawString(const QString& text, int x, int y);
    double StringWidth(const QString& text) const;

  private:
    QFont font() const;
    // How many columns the rounded corner leaves out in each row from the outer edge inwards.
    static std::vector<int> cornerInsets(int width, int height, int ovalWidth, int ovalHeight);

    void drawNatural(QPoint at, const Picture& picture, QRect source);
    void dots(int x, int y, qint64 count, bool across, QColor colour);
    bool keepsComposed(const Picture& picture) const;
    // Row y of the picture's `source` is known to draw as its own pixels, all opaque.
    bool coversOpaquely(const Picture& picture, QRect source, int y) const;
    void drawThroughCache(QPoint at, const Picture& picture, QRect source);
    void drawComposed(QPoint at, const Picture& picture, QRect source,
                      std::vector<uint8_t>* opaqueRows = nullptr);

    QPainter& m_painter;
    QRect m_visible;
    ComposedPicture* m_composed = nullptr;
};

// The part `source` of a picture as it looks when drawn (mask and transparency turned into
// alpha), premultiplied for fast drawing; source is clipped to the picture.
QImage composedPart(const Picture& picture, QRect source);

} // namespace platform
