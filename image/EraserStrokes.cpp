/*
 * Queues and paints eraser marks so that a picture's shared pixels are never changed underneath
 * its sharers. A mark paints straight into a picture whose buffer it alone holds. Otherwise the
 * mark waits in `m_waiting`, which remembers the shared buffer's address. The caller gets the
 * images to copy from `pixelsToCopy`, copies them elsewhere, and passes the copies in the same
 * order to `land`. `land` swaps each copy in and replays that picture's waiting marks.
 */
#include "image/EraserStrokes.h"

#include "platform/Graphics.h"

#include <QPainter>
#include <algorithm>
#include <iterator>
#include <utility>

void EraserMark::paintInto(QImage& image) const {
    QPainter p(&image);
    // A non-empty area takes over from `from` and `to`; antialiasing is off so its edge pixels
    // take the full colour instead of a blend.
    if (!area.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(area);
        return;
    }
    platform::Graphics g(p);
    g.ForeColor = colour;
    g.PenWidth = side;
    g.PenHeight = side;
    if (from == to)
        g.FillRect(from.x(), from.y(), side, side);
    else
        g.DrawLine(from.x(), from.y(), to.x(), to.y());
}

void EraserMark::paintOver(QPainter& p, QPoint at, QRect visible) const {
    if (!area.isEmpty()) {
        // Save and restore keep this clip and hint out of the caller's painter.
        p.save();
        p.setClipRect(visible);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(area.translated(at));
        p.restore();
        return;
    }
    platform::Graphics g(p, visible);
    g.ForeColor = colour;
    g.PenWidth = side;
    g.PenHeight = side;
    // The marks are in the picture's own pixels, so adding `at` places them on the canvas.
    const QPoint a = from + at, b = to + at;
    if (a == b)
        g.FillRect(a.x(), a.y(), side, side);
    else
        g.DrawLine(a.x(), a.y(), b.x(), b.y());
}

void EraserStrokes::erase(const platform::PicturePtr& picture, const EraserMark& mark,
                          const platform::PicturePtr& alike) {
    auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                [&](const Waiting& w) { return w.picture == picture; });
    // Once a picture waits, its pixels are still the shared ones, so later marks queue behind the
    // earlier ones in order.
    if (waiting != m_waiting.end()) {
        waiting->marks.push_back(mark);
        return;
    }
    QImage& pixels = picture->image();
    // The alike picture lets go of the pixels for a moment, so that it does not count as a sharer.
    if (alike)
        alike->image() = QImage();
    // True only when no other holder is left; with alike emptied above, a buffer shared by just
    // these two counts as own.
    const bool own = pixels.isDetached();
    if (own)
        mark.paintInto(pixels);
    if (alike)
        alike->image() = pixels;
    if (!own)
        m_waiting.push_back({picture, alike, pixels.constBits(), {mark}});
}

std::vector<QImage> EraserStrokes::pixelsToCopy() const {
    std::vector<QImage> pixels;
    for (const Waiting& w : m_waiting)
        pixels.push_back(w.picture->image());
    return pixels;
}

bool EraserStrokes::land(std::vector<QImage> copies) {
    // Strokes into a picture that began waiting after the copies were asked for wait on.
    const size_t landing = std::min(copies.size(), m_waiting.size());
    std::vector<Waiting> landed(std::make_move_iterator(m_waiting.begin()),
                                std::make_move_iterator(m_waiting.begin() + qsizetype(landing)));
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + qsizetype(landing));
    bool all = true;
    for (size_t i = 0; i < landed.size(); ++i) {
        Waiting& w = landed[i];
        QImage& pixels = w.picture->image();
        // Since `landed` is local, this picture's marks are dropped here.
        if (copies[i].isNull()) {
            all = false;
            continue;
        }
        // Checked before the swap below changes the picture's bits.
        const bool alikeStill = w.alike && w.alike->image().constBits() == w.shared;
        // Pixels that changed meanwhile are no longer what was copied: the strokes go into them.
        if (pixels.constBits() == w.shared)
            pixels = std::move(copies[i]);
        for (const EraserMark& mark : w.marks)
            mark.paintInto(pixels);
        if (alikeStill)
            w.alike->image() = pixels;
    }
    return all;
}

const std::vector<EraserMark>* EraserStrokes::waitingFor(const platform::Picture& picture) const {
    // Matched by address, not by pixel content.
    for (const Waiting& w : m_waiting)
        if (w.picture.get() == &picture)
            return &w.marks;
    return nullptr;
}
