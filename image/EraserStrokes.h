#pragma once

#include "pixels/Picture.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QRect>
#include <vector>

class QPainter;

// One stroke of the eraser in one picture's pixels: a square of `side` whose top-left corner
// goes from `from` to `to` (a square where they meet), or, in the base of a turned picture,
// the area under such a stroke.
struct EraserMark {
    QPoint from, to;
    int side = 0;
    QPolygonF area;
    QColor colour;

    void paintInto(QImage& image) const;
    // Over the canvas with the picture's top-left corner at `at`, within `visible`.
    void paintOver(QPainter& p, QPoint at, QRect visible) const;
};

// The eraser's strokes into pictures. A picture whose pixels are its own is painted at once. One
// whose pixels are shared (with the picture as loaded, an undo record) must not change them, and
// a copy of a large picture would hold the window: its pixels are copied on a worker, and its
// strokes wait here until the copy is in.
class EraserStrokes {
  public:
    // Paints `mark` into `picture`, or keeps it for the copy. `alike`, when given, shows the very
    // same pixels and takes the very same mark (the base of an unturned picture at 100 %): the
    // two go on sharing one buffer.
    void erase(const platform::PicturePtr& picture, const EraserMark& mark,
               const platform::PicturePtr& alike = nullptr);
    // Whether strokes wait for a copy.
    bool waiting() const { return !m_waiting.empty(); }
    // The pixels to copy, one image for each picture whose strokes wait.
    std::vector<QImage> pixelsToCopy() const;
    // Takes copies of pixelsToCopy()'s images, in its order: each becomes its picture's own and
    // the strokes that waited are painted into it. A null copy (no room) drops that picture's
    // strokes; false then.
    bool land(std::vector<QImage> copies);
    // The strokes waiting for `picture`, to be shown over it; null when none.
    const std::vector<EraserMark>* waitingFor(const platform::Picture& picture) const;
    // Forgets the strokes that wait (their picture closed).
    void clear() { m_waiting.clear(); }

  private:
    struct Waiting {
        platform::PicturePtr picture;
        platform::PicturePtr alike;
        const uchar* shared = nullptr; // the pixels the copy is made of
        std::vector<EraserMark> marks;
    };
    std::vector<Waiting> m_waiting;
};
