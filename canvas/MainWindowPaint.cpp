#include "app/GlobalModule.h"
#include "canvas/CanvasPainting.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
#include "pixels/RowBands.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QPainter>
#include <QToolButton>

using platform::intOf;

namespace {
// The rotate slider's value for an unturned picture.
constexpr int kUnturned = 180;

void setEnabledIfChanged(QWidget* widget, bool enabled) {
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

CanvasPainting::Overlay overlayOf(MainWindow& w, double s) {
    CanvasPainting::Overlay overlay;
    overlay.s = s;
    overlay.showChips = GlobalModule::gPREF_showChips;
    overlay.colourPickActive = w.drawMode == MainWindow::drawModeColorPick;
    overlay.questionIcon = Resources::question_icon();
    overlay.labelFont = CanvasPainting::labelFontFamily();
    // One window paints the canvas, so its chips are kept here.
    static LabelChips chips;
    overlay.chips = &chips;
    return overlay;
}
// `picture` through `toCanvas`, nearest pixel, over the workspace grey, for the canvas pixels
// of `area`: Qt's own transformed drawing splits its rows into tasks on Qt's global thread
// pool, where they would wait behind a zoom being made on a worker (Qt's smooth scale fills
// that pool) and hold the window as long. Null for a picture format this does not read.
QImage sampledView(const QImage& picture, const QTransform& toCanvas, const QRect& area) {
    const QImage::Format format = picture.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return {};
    bool invertible = false;
    const QTransform back = toCanvas.inverted(&invertible);
    if (!invertible || area.isEmpty())
        return {};
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const QRgb grey = CanvasPainting::kWorkspaceGrey.rgb();
    const int width = picture.width(), height = picture.height();
    const bool opaque = format == QImage::Format_RGB32;
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    platform::forRowBands(out, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
            // The centre of each canvas pixel, stepped along the row.
            const QPointF first = back.map(QPointF(area.left() + 0.5, area.top() + y + 0.5));
            const double stepX = back.m11(), stepY = back.m12();
            for (int x = 0; x < area.width(); ++x) {
                const double sx = first.x() + stepX * x, sy = first.y() + stepY * x;
                if (!(sx >= 0 && sy >= 0 && sx < width && sy < height)) {
                    to[x] = grey;
                    continue;
                }
                const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(int(sy)))[int(sx)];
                const int a = opaque ? 255 : qAlpha(p);
                if (a == 255) {
                    to[x] = p | 0xff000000u;
                    continue;
                }
                const auto mix = [&](int c, int g) {
                    return premultiplied ? c + g * (255 - a) / 255 : (c * a + g * (255 - a)) / 255;
                };
                to[x] =
                    qRgb(mix(qRed(p), qRed(grey)), mix(qGreen(p), qGreen(grey)), mix(qBlue(p), qBlue(grey)));
            }
        }
    });
    return out;
}

// While a turn or zoom is being made, the picture shown is drawn through what is still to be
// made, about the centre of the box the new picture will fill: only the visible part is
// drawn, at the cost of a plain draw. False when there is no such view to draw.
bool paintQuickView(MainWindow& w, QPainter& p, int x, int y) {
    if (!w.quickView() || !w.theOriginalImage)
        return false;
    const MainWindow::QuickView& view = *w.quickView();
    if (!(view.percent > 0) || !(w.shownScale() > 0))
        return false;
    const QSize base = w.theOriginalImage->image().size();
    const QSize box = view.turnFirst ? PictureTransforms::rotateThenScaleSize(base, view.angle, view.percent)
                                     : PictureTransforms::scaleThenRotateSize(base, view.percent, view.angle);
    const QImage& shown = w.theCurrentImage->image();
    const double factor = view.percent / w.shownScale();
    QTransform toCanvas;
    toCanvas.translate(x + box.width() / 2.0, y + box.height() / 2.0);
    toCanvas.rotate(view.angle - w.lastRotate);
    toCanvas.scale(factor, factor);
    toCanvas.translate(-shown.width() / 2.0, -shown.height() / 2.0);
    const QRect area = w.MainCanvas()->exposedRect() & w.MainCanvas()->rect();
    p.save();
    const QImage sampled = p.worldTransform().isIdentity() ? sampledView(shown, toCanvas, area) : QImage();
    if (!sampled.isNull()) {
        p.drawImage(area.topLeft(), sampled);
    } else {
        p.fillRect(w.MainCanvas()->rect(), CanvasPainting::kWorkspaceGrey);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setTransform(toCanvas, true);
        p.drawImage(QPointF(0, 0), shown);
    }
    p.restore();
    return true;
}
} // namespace

// Everything is drawn again from the window's state; only the empty canvas's checkerboard is
// kept between paints. An identification run works between events on this same thread, so
// nothing changes under the paint while it draws.
void MainWindow::MainCanvas_Paint(QPainter& p) {
    platform::Canvas* canvas = MainCanvas();
    platform::Graphics g(p, canvas->exposedRect());
    const double s = scaleSlider()->value() / 100.0;
    const int width = canvas->width(), height = canvas->height();
    if (theCurrentImage)
        g.setPictureCache(&m_paintedPicture);
    else
        m_paintedPicture.clear();

    const int pictureX = intOf(s * imageOffsetX), pictureY = intOf(s * imageOffsetY);
    const bool quick = theCurrentImage && paintQuickView(*this, p, pictureX, pictureY);
    if (theCurrentImage && !quick) {
        // The grey field (what the picture copies straight over needs none).
        g.ForeColor = CanvasPainting::kWorkspaceGrey;
        g.FillBehindPicture(*theCurrentImage, pictureX, pictureY);
        if (RotateSlider()->value() == kUnturned)
            paintDropShadow(p);
    } else if (!theCurrentImage) {
        if (!photoshopBackground || photoshopBackground->width() != width ||
            photoshopBackground->height() != height)
            photoshopBackground = createPhotoshopBackground();
        if (photoshopBackground)
            g.DrawPicture(*photoshopBackground, 0, 0);
    }

    if (theCurrentImage) {
        if (!quick)
            g.DrawPicture(*theCurrentImage, pictureX, pictureY);
        // Strokes whose pixels are still being copied for them show over the picture meanwhile.
        if (const std::vector<EraserMark>* marks = m_eraserStrokes.waitingFor(*theCurrentImage);
            marks && !quick) {
            const QRect picture(pictureX, pictureY, theCurrentImage->width(), theCurrentImage->height());
            for (const EraserMark& mark : *marks)
                mark.paintOver(p, picture.topLeft(), g.visible() & picture);
        }
        if (theRect)
            CanvasPainting::paintBand(g, *theRect);
        if (theCurrentRect >= 0)
            CanvasPainting::paintSelections(g, selRects, overlayOf(*this, s));
        if (showRulers)
            CanvasPainting::paintRulers(g, width, height, s);
    }
    if (showGrid)
        CanvasPainting::paintGrid(g, width, height, showRulers && theCurrentImage);
    if (showGuides && !guides.empty())
        CanvasPainting::paintGuides(g, guides, width, height);

    // The chips work on the current selection, so they are live only while there is one.
    const bool chipsLive =
        theCurrentImage && theCurrentRect >= 0 && theCurrentRect < int(selRects.size()) && !isWorking;
    setEnabledIfChanged(foregroundBevelButton(), chipsLive);
    setEnabledIfChanged(backgroundBevelButton(), chipsLive);

    CanvasPainting::paintFrame(g, width, height);
}

void MainWindow::paintDropShadow(QPainter& p) {
    if (!theCurrentImage)
        return;
    using namespace Resources;
    const CanvasPainting::ShadowFrame frame{bottomshadow(),  bottomleftshadow(), leftshadow(),
                                            topleftshadow(), topshadow(),        toprightshadow(),
                                            rightshadow(),   bottomrightshadow()};
    const double s = scaleSlider()->value() / 100.0;
    platform::Graphics g(p, MainCanvas()->exposedRect());
    CanvasPainting::paintDropShadow(g, s * imageOffsetX, s * imageOffsetY, theCurrentImage->width(),
                                    theCurrentImage->height(), frame);
}

void MainWindow::invalidateCanvasRect(const QRect& area) {
    const QRect part = area & MainCanvas()->rect();
    if (!part.isEmpty())
        MainCanvas()->update(part);
}

QRect MainWindow::selectionCanvasRect(const selectionRectangle& r) {
    return CanvasPainting::selectionPaintRect(r, overlayOf(*this, scaleSlider()->value() / 100.0));
}
