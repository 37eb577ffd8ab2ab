#include "app/GlobalModule.h"
#include "canvas/CanvasPainting.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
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
    p.save();
    p.fillRect(w.MainCanvas()->rect(), CanvasPainting::kWorkspaceGrey);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.translate(x + box.width() / 2.0, y + box.height() / 2.0);
    p.rotate(view.angle - w.lastRotate);
    const double factor = view.percent / w.shownScale();
    p.scale(factor, factor);
    p.drawImage(QPointF(-shown.width() / 2.0, -shown.height() / 2.0), shown);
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
