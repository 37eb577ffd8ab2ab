/*
 * Lets the user drag a rectangle over a still of the screen and opens the region under it as the
 * main window's picture. Qt's mouse and key events become plain coordinates and key text for the
 * Event_ handlers, which keep the band in the selRect fields. paintEvent draws the still and the
 * band's dots from those fields. On release the band is cut out of the still at its pixel ratio
 * and passed to MainWindow::loadImage. Drags and the release only count after a left press, which
 * m_pressed records.
 */
#include "dialogs/ScreenShotWindow.h"

#include "mainwindow/MainWindow.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "platform/KeyText.h"
#include "platform/Sound.h"
#include "resources/Resources.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

ScreenShotWindow::ScreenShotWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    // With opaque painting, paintEvent must cover every pixel; it does so with the still or a
    // black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(600, 400);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// A press drops the old band and starts an empty one at the press point; returning true marks the
// press as taken.
bool ScreenShotWindow::Event_MouseDown(int x, int y) {
    selRectStartX = selRectX = x;
    selRectStartY = selRectY = y;
    selRectWidth = selRectHeight = 0;
    return true;
}

void ScreenShotWindow::Event_MouseDrag(int x, int y) {
    // At the anchor's own x (or y) the band keeps what the last drag left.
    if (x < selRectStartX) {
        // Dragging left of the anchor: anchor x 100 and pointer x 80 give selRectX 80 and width
        // 20.
        selRectWidth = selRectStartX - x;
        selRectX = x;
    } else if (x > selRectStartX) {
        selRectWidth = x - selRectStartX;
        selRectX = selRectStartX;
    }
    if (y < selRectStartY) {
        selRectHeight = selRectStartY - y;
        selRectY = y;
    } else if (y > selRectStartY) {
        selRectHeight = y - selRectStartY;
        selRectY = selRectStartY;
    }
    update();
}

QImage ScreenShotWindow::cutOut(const QImage& still, QRect band) {
    if (still.isNull() || band.width() <= 0 || band.height() <= 0)
        return {};
    // Band coordinates are window points. With ratio 2, band (10, 20, 30, 40) becomes pixels (20,
    // 40, 60, 80), then is clipped to the still, so a band past its edge keeps only the part
    // inside.
    const double ratio = still.devicePixelRatio();
    const QRect pixels(int(std::lround(band.x() * ratio)), int(std::lround(band.y() * ratio)),
                       int(std::lround(band.width() * ratio)), int(std::lround(band.height() * ratio)));
    const QRect inside = pixels.intersected(still.rect());
    if (inside.isEmpty())
        return {};
    // Copied straight from the still into a pooled buffer, as the picture it becomes.
    QImage cut;
    // Byte-sized pixels with no colour table can be reached by byte offset: at depth 32, left 20
    // starts 80 bytes into the top row. The header shares the still's rows and stride; other
    // formats go through QImage::copy.
    if (still.depth() % 8 == 0 && still.colorTable().isEmpty()) {
        const QImage part(still.constScanLine(inside.top()) + qsizetype(inside.left()) * (still.depth() / 8),
                          inside.width(), inside.height(), still.bytesPerLine(), still.format());
        cut = part.format() == QImage::Format_ARGB32 ? platform::recycledCopy(part)
                                                     : platform::convertedImage(part, QImage::Format_ARGB32);
    } else {
        cut = still.copy(inside).convertToFormat(QImage::Format_ARGB32);
    }
    // A ratio of 1 keeps the cut at its full pixel size rather than scaled down by the still's
    // ratio.
    cut.setDevicePixelRatio(1);
    return cut;
}

void ScreenShotWindow::Event_MouseUp(int, int) {
    if (!pic)
        return;
    const QImage cut = cutOut(pic->image(), QRect(selRectX, selRectY, selRectWidth, selRectHeight));
    // A click without a drag leaves an empty band, so nothing is taken and the user can drag
    // again.
    if (cut.isNull())
        return;
    hide();
    if (const platform::SoundPtr shutter = Resources::photoShutter())
        shutter->play();
    MainWindow::instance()->loadImage(std::make_shared<platform::Picture>(cut));
    // With WA_DeleteOnClose this deletes the window, so it comes last.
    close();
}

bool ScreenShotWindow::Event_KeyDown(const QString& key) {
    // The empty check keeps key[0] from being read on an empty string.
    if (!key.isEmpty() && key[0].unicode() == platform::keyEscape)
        close();
    // Always false, so every key, Escape included, also goes on to QWidget.
    return false;
}

std::vector<QPoint> ScreenShotWindow::bandDots(QRect band) {
    std::vector<QPoint> dots;
    const int x = band.x(), y = band.y(), w = band.width(), h = band.height();
    // Width 5 gives j of 0, 2 and 4, three dots on each of the top and bottom edges. The corner (x
    // + w, y + h) is never dotted, and an empty band gives no dots.
    for (int j = 0; j <= w - 1; j += 2) {
        dots.emplace_back(x + j, y);
        dots.emplace_back(x + j, y + h);
    }
    for (int i = 0; i <= h - 1; i += 2) {
        dots.emplace_back(x, y + i);
        dots.emplace_back(x + w, y + i);
    }
    return dots;
}

void ScreenShotWindow::paintEvent(QPaintEvent*) {
    QPainter g(this);
    if (pic)
        g.drawImage(QPoint(0, 0), pic->image());
    else
        g.fillRect(rect(), Qt::black);
    const QColor dot(120, 120, 120);
    for (const QPoint& p : bandDots(QRect(selRectX, selRectY, selRectWidth, selRectHeight)))
        g.fillRect(p.x(), p.y(), 1, 1, dot);
}

void ScreenShotWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    m_pressed = Event_MouseDown(p.x(), p.y());
}

void ScreenShotWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    const QPoint p = event->position().toPoint();
    Event_MouseDrag(p.x(), p.y());
}

void ScreenShotWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const QPoint p = event->position().toPoint();
    Event_MouseUp(p.x(), p.y());
}

void ScreenShotWindow::keyPressEvent(QKeyEvent* event) {
    if (!Event_KeyDown(platform::keyText(event)))
        QWidget::keyPressEvent(event);
}
