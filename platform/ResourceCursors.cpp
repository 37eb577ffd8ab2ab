/*
 * Draws the program's own cursors on 16 x 16 transparent pixmaps with QPainter, each with its hot
 * spot on the pixel that acts. resourceCursor maps a resource id to its drawing function and
 * caches the result, so each cursor is drawn only once.
 */
#include "platform/ResourceCursors.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <map>

namespace platform {
namespace {
// A 16 x 16 cursor picture: white halo under black strokes, so it shows on any picture.
QPixmap blank() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QCursor crosshair() {
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    // The wide white pen goes first and the thin black pen over it, leaving a white edge around
    // each stroke. The gap from 6 to 10 keeps the centre clear.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        // At x = 7.5, a 1-pixel flat-capped pen fills exactly column 7, which is the hot spot's
        // column.
        p.drawLine(QPointF(7.5, 0), QPointF(7.5, 6));
        p.drawLine(QPointF(7.5, 10), QPointF(7.5, 16));
        p.drawLine(QPointF(0, 7.5), QPointF(6, 7.5));
        p.drawLine(QPointF(10, 7.5), QPointF(16, 7.5));
    }
    return QCursor(pixmap, 7, 7);
}

// A dropper whose tip, bottom left, is the hot spot.
QCursor colorPick() {
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(11, 5));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(11, 5));
    p.setBrush(Qt::black);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(QPointF(12, 4), 3.2, 3.2);
    return QCursor(pixmap, 1, 14);
}

// The outline of the eraser's square, hot spot at its centre.
QCursor eraser() {
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    // The white squares at 1 and 3 lie on either side of the black one at 2.
    p.drawRect(1, 1, 13, 13);
    p.drawRect(3, 3, 9, 9);
    p.setPen(Qt::black);
    p.drawRect(2, 2, 11, 11);
    return QCursor(pixmap, 7, 7);
}
} // namespace

std::optional<QCursor> resourceCursor(int id) {
    static std::map<int, QCursor> kept;
    if (auto it = kept.find(id); it != kept.end())
        return it->second;
    QCursor made;
    switch (id) {
    case crosshairCursorId:
        made = crosshair();
        break;
    case colorPickCursorId:
        made = colorPick();
        break;
    case eraserCursorId:
        made = eraser();
        break;
    default:
        // Unknown ids are never stored, so they return nothing on every call.
        return std::nullopt;
    }
    kept.emplace(id, made);
    return made;
}

} // namespace platform
