#include "canvas/CanvasPainting.h"

#include "canvas/SelectionSet.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using platform::Graphics;
using platform::intOf;

namespace CanvasPainting {

namespace {

const QColor kWhite(255, 255, 255);

// Steps k = 0, 2, 4, ... of a dotted line starting at `start` and running while k <= last,
// cut down to those whose dot int(start + k) can fall within lo..hi: a very long line off
// to one side costs nothing.
struct DotSteps {
    qint64 first = 0;
    qint64 end = 0; // exclusive
};
DotSteps dotSteps(double start, double last, int lo, int hi) {
    if (!(last >= 0))
        return {};
    // Dots before lo - 1 - start, and from hi + 1 - start on, fall outside lo..hi.
    const double from = std::max(0.0, std::floor((lo - 1 - start) / 2) * 2);
    const double to = std::min(last, hi + 1 - start);
    if (!(to >= from))
        return {};
    return {qint64(from), qint64(std::floor(to)) + 1};
}

void paintMarginLines(Graphics& g, const selectionRectangle& r, double s) {
    const double left = s * r.selRectX, top = s * r.selRectY;
    const double right = s * (r.selRectX + r.selRectWidth), bottom = s * (r.selRectY + r.selRectHeight);
    const QRect v = g.visible();
    // The top line lies 2 rows above the first row inside the margin, the bottom one 3 rows
    // below the last; the side lines on the first and last columns inside the margins.
    const DotSteps across = dotSteps(left, s * r.selRectWidth - 1, v.left(), v.right());
    for (qint64 k = across.first; k < across.end; k += 2) {
        if (r.topMargin > 0)
            g.Pixel(intOf(left + k), intOf(top + r.topMargin - 2), kDotGrey);
        if (r.bottomMargin > 0)
            g.Pixel(intOf(left + k), intOf(bottom - r.bottomMargin + 2), kDotGrey);
    }
    const DotSteps down = dotSteps(top, s * r.selRectHeight - 1, v.top(), v.bottom());
    for (qint64 k = down.first; k < down.end; k += 2) {
        if (r.leftMargin > 0)
            g.Pixel(intOf(left + r.leftMargin), intOf(top + k), kDotGrey);
        if (r.rightMargin > 0)
            g.Pixel(intOf(right - (r.rightMargin + 1.0)), intOf(top + k), kDotGrey);
    }
}

void paintHandles(Graphics& g, const selectionRectangle& r, double s) {
    const double left = s * r.selRectX, top = s * r.selRectY;
    const double right = s * (r.selRectX + r.selRectWidth), bottom = s * (r.selRectY + r.selRectHeight);
    g.FillRect(intOf(left - 2), intOf(top - 2), 5, 5);
    g.FillRect(intOf(left - 2), intOf(bottom - 3), 5, 5);
    g.FillRect(intOf(right - 3), intOf(top - 2), 5, 5);
    g.FillRect(intOf(right - 3), intOf(bottom - 3), 5, 5);
}

void paintSwatch(Graphics& g, int x, int y, QColor colour) {
    g.ForeColor = colour;
    g.FillRoundRect(x, y, 10, 10, 3, 3);
    g.ForeColor = kSwatchBorder;
    g.DrawRoundRect(x, y, 10, 10, 3, 3);
}

// The veil lets the picture show through; the icon sits on the selection's centre, where the
// hit test looks for it.
void paintWarning(Graphics& g, const selectionRectangle& r, const Overlay& o) {
    const double s = o.s;
    g.ForeColor = kVeil;
    g.FillRect(intOf(s * r.selRectX), intOf(s * r.selRectY), intOf(s * r.selRectWidth),
               intOf(s * r.selRectHeight));
    if (!o.questionIcon)
        return;
    // An icon far off the visible area is skipped before its box is worked out in ints.
    const int iw = o.questionIcon->width(), ih = o.questionIcon->height();
    const double cx = s * (r.selRectX + r.selRectWidth / 2.0), cy = s * (r.selRectY + r.selRectHeight / 2.0);
    const QRect v = g.visible();
    if (!(cx + iw >= v.left() && cx - iw <= v.right() && cy + ih >= v.top() && cy - ih <= v.bottom()))
        return;
    const QRect icon = SelectionSet::warningIconRect(r, s, QSize(iw, ih));
    g.DrawPicture(*o.questionIcon, icon.x(), icon.y());
}

void paintChip(Graphics& g, selectionRectangle& r, const Overlay& o, QColor outline) {
    const double s = o.s;
    const double left = s * r.selRectX, top = s * r.selRectY;
    g.TextFont = o.labelFont;
    g.TextSize = kLabelSize;
    const double cw = g.StringWidth(r.character);
    g.ForeColor = outline;
    g.FillRoundRect(intOf(left + 6), intOf(top - 11), intOf(cw + 4), 10, 3, 3);
    g.ForeColor = kWhite;
    g.DrawString(r.character, intOf(left + 8), intOf(top - 3));
    paintSwatch(g, intOf(left + cw + 4 + 7), intOf(top - 11), r.foregroundColor);
    paintSwatch(g, intOf(left + cw + 4 + 18), intOf(top - 11), r.backgroundColor);

    r.colorProblem = !o.colourPickActive && colorProblemTest(r.backgroundColor, r.foregroundColor);
    if (r.colorProblem)
        paintWarning(g, r, o);
}

void paintSelection(Graphics& g, selectionRectangle& r, const Overlay& o) {
    if (r.selRectWidth < 1 || r.selRectHeight < 1)
        return;
    const double s = o.s;
    if (!r.isAutoSelect)
        paintMarginLines(g, r, s);
    const QColor outline = r.selected ? kSelectedOutline : kUnselectedOutline;
    g.ForeColor = outline;
    g.DrawRect(intOf(s * r.selRectX), intOf(s * r.selRectY), intOf(s * r.selRectWidth),
               intOf(s * r.selRectHeight));
    paintHandles(g, r, s);
    if (o.showChips && !r.character.isEmpty())
        paintChip(g, r, o, outline);
}

} // namespace

void paintDropShadow(Graphics& g, double x0, double y0, int pw, int ph, const ShadowFrame& f) {
    // Sums are formed as reals and converted once.
    if (f.bottom)
        g.DrawPicture(*f.bottom, intOf(x0), intOf(y0 + ph), pw, f.bottom->height());
    if (f.bottomLeft)
        g.DrawPicture(*f.bottomLeft, intOf(x0 - f.bottomLeft->width()), intOf(y0 + ph));
    if (f.left)
        g.DrawPicture(*f.left, intOf(x0 - f.left->width()), intOf(y0), f.left->width(), ph);
    if (f.topLeft)
        g.DrawPicture(*f.topLeft, intOf(x0 - f.topLeft->width()), intOf(y0 - f.topLeft->height()));
    if (f.top)
        g.DrawPicture(*f.top, intOf(x0), intOf(y0 - f.top->height()), pw, f.top->height());
    if (f.topRight)
        g.DrawPicture(*f.topRight, intOf(x0 + pw), intOf(y0 - f.topRight->height()));
    if (f.right)
        g.DrawPicture(*f.right, intOf(x0 + pw), intOf(y0), f.right->width(), ph);
    if (f.bottomRight)
        g.DrawPicture(*f.bottomRight, intOf(x0 + pw), intOf(y0 + ph));
}

void paintBand(Graphics& g, const selectionRectangle& band) {
    const double x = band.selRectX, y = band.selRectY;
    const int w = band.selRectWidth, h = band.selRectHeight;
    const QRect v = g.visible();
    const DotSteps across = dotSteps(x, w - 1.0, v.left(), v.right());
    for (qint64 j = across.first; j < across.end; j += 2) {
        g.Pixel(intOf(x + j), intOf(y), kDotGrey);
        g.Pixel(intOf(x + j), intOf(y + h), kDotGrey);
    }
    const DotSteps down = dotSteps(y, h - 1.0, v.top(), v.bottom());
    for (qint64 i = down.first; i < down.end; i += 2) {
        g.Pixel(intOf(x), intOf(y + i), kDotGrey);
        g.Pixel(intOf(x + w), intOf(y + i), kDotGrey);
    }
}

void paintSelections(Graphics& g, const Selections& rects, const Overlay& overlay) {
    for (const auto& r : rects)
        if (r)
            paintSelection(g, *r, overlay);
}

bool colorProblemTest(QColor background, QColor foreground) {
    const double bg = (background.red() + background.green() + background.blue()) / 3.0;
    const double fg = (foreground.red() + foreground.green() + foreground.blue()) / 3.0;
    return intOf(std::abs(bg - fg)) < 30;
}

void paintRulers(Graphics& g, int width, int height, double s) {
    g.ForeColor = kRulerBand;
    g.FillRect(0, 0, width, kRulerWidth);
    g.FillRect(0, 0, kRulerWidth, height);
    if (!(s >= 0.5))
        return;
    // The step follows the zoom (5 to 20 pixels); each ruler stops at its own length.
    const int last = std::max(width, height);
    for (int t = 10; t <= last; t = intOf(t + 10 * s)) {
        g.ForeColor = kTickLight;
        if (t <= width)
            g.DrawLine(t + 1, 0, t, 7);
        if (t <= height)
            g.DrawLine(0, t + 1, 6, t + 1);
        g.ForeColor = kTickDark;
        if (t <= width)
            g.DrawLine(t, 0, t, 6);
        if (t <= height)
            g.DrawLine(0, t, 6, t);
    }
}

void paintGrid(Graphics& g, int width, int height, bool besideRulers) {
    g.ForeColor = kGridBlue;
    g.PenWidth = g.PenHeight = 1;
    const int start = besideRulers ? kRulerWidth : 0;
    for (int x = 0; x <= width - 1; x += kGridStep)
        g.DrawLine(x, start, x, height - 1);
    for (int y = 0; y <= height - 1; y += kGridStep)
        g.DrawLine(start, y, width - 1, y);
}

void paintGuides(Graphics& g, const Guides& guides, int width, int height) {
    for (const auto& guide : guides) {
        if (!guide)
            continue;
        g.ForeColor = guide->strokeColor;
        if (guide->isHorizontal())
            g.DrawLine(0, guide->y, width, guide->y);
        else
            g.DrawLine(guide->x, 0, guide->x, height);
    }
}

void paintFrame(Graphics& g, int width, int height) {
    g.ForeColor = kFrameGrey;
    g.DrawRect(0, 0, width, height);
}

QString labelFontFamily() {
    static QString bundled;
    if (!bundled.isEmpty())
        return bundled;
    const QString folder = Resources::resourcesFolder();
    const QString file =
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("DejaVuSans.ttf"));
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        const QStringList families =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
        if (!families.isEmpty())
            bundled = families.first();
    }
    return bundled.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : bundled;
}

} // namespace CanvasPainting
