#include "canvas/CanvasPainting.h"

#include "canvas/SelectionSet.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using platform::Graphics;
using platform::intOf;

namespace CanvasPainting {

namespace {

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

// Hands the dots int(start + k) of the steps to `run` as runs of every other pixel (first dot,
// count). A run breaks only where the rounding of the real sums shifts the phase by one, so every
// dot lands where a dot-by-dot loop puts it.
template <class Run> void forEachDotRun(double start, DotSteps steps, Run run) {
    qint64 k = steps.first;
    if (k >= steps.end)
        return;
    const qint64 last = k + (steps.end - 1 - k) / 2 * 2;
    // Below 0 int() turns toward zero: the few dots there go one by one.
    for (; k <= last && start + double(k) < 0; k += 2)
        run(intOf(start + double(k)), 1);
    auto phase = [start](qint64 step) { return qint64(intOf(start + double(step))) - step; };
    while (k <= last) {
        // The phase never falls as k grows: the run ends before the first step where it rises.
        const qint64 p = phase(k);
        qint64 end = last;
        if (phase(last) != p) {
            qint64 lo = k, hi = last; // phase(lo) == p, phase(hi) != p
            while (hi - lo > 2) {
                const qint64 mid = lo + (hi - lo) / 4 * 2;
                (phase(mid) == p ? lo : hi) = mid;
            }
            end = lo;
        }
        run(intOf(start + double(k)), (end - k) / 2 + 1);
        k = end + 2;
    }
}

void paintMarginLines(Graphics& g, const selectionRectangle& r, double s) {
    const double left = s * r.selRectX, top = s * r.selRectY;
    const double right = s * (r.selRectX + r.selRectWidth), bottom = s * (r.selRectY + r.selRectHeight);
    const QRect v = g.visible();
    // The top line lies 2 rows above the first row inside the margin, the bottom one 3 rows
    // below the last; the side lines on the first and last columns inside the margins.
    const DotSteps across = dotSteps(left, s * r.selRectWidth - 1, v.left(), v.right());
    if (r.topMargin > 0) {
        const int y = intOf(top + r.topMargin - 2);
        forEachDotRun(left, across, [&](int x, qint64 n) { g.DotRow(x, y, n, kDotGrey); });
    }
    if (r.bottomMargin > 0) {
        const int y = intOf(bottom - r.bottomMargin + 2);
        forEachDotRun(left, across, [&](int x, qint64 n) { g.DotRow(x, y, n, kDotGrey); });
    }
    const DotSteps down = dotSteps(top, s * r.selRectHeight - 1, v.top(), v.bottom());
    if (r.leftMargin > 0) {
        const int x = intOf(left + r.leftMargin);
        forEachDotRun(top, down, [&](int y, qint64 n) { g.DotColumn(x, y, n, kDotGrey); });
    }
    if (r.rightMargin > 0) {
        const int x = intOf(right - (r.rightMargin + 1.0));
        forEachDotRun(top, down, [&](int y, qint64 n) { g.DotColumn(x, y, n, kDotGrey); });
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
    const double cw = o.chips ? o.chips->width(r.character, o.labelFont) : g.StringWidth(r.character);
    ChipLayout chip;
    chip.text = r.character;
    chip.label = outline;
    chip.ink = r.foregroundColor;
    chip.background = r.backgroundColor;
    chip.labelX = intOf(left + 6);
    chip.labelY = intOf(top - 11);
    chip.labelWidth = intOf(cw + 4);
    chip.textX = intOf(left + 8);
    chip.textY = intOf(top - 3);
    chip.inkX = intOf(left + cw + 4 + 7);
    chip.backgroundX = intOf(left + cw + 4 + 18);
    const QImage* picture = o.chips ? o.chips->picture(chip, o.labelFont) : nullptr;
    if (picture)
        g.DrawImage(*picture, chip.labelX, chip.labelY);
    else
        drawChip(g, chip, o.labelFont);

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
    forEachDotRun(x, across, [&](int at, qint64 n) {
        g.DotRow(at, intOf(y), n, kDotGrey);
        g.DotRow(at, intOf(y + h), n, kDotGrey);
    });
    const DotSteps down = dotSteps(y, h - 1.0, v.top(), v.bottom());
    forEachDotRun(y, down, [&](int at, qint64 n) {
        g.DotColumn(intOf(x), at, n, kDotGrey);
        g.DotColumn(intOf(x + w), at, n, kDotGrey);
    });
}

void paintSelections(Graphics& g, const Selections& rects, const Overlay& overlay) {
    for (const auto& r : rects)
        if (r)
            paintSelection(g, *r, overlay);
}

namespace {

// A box grown to take in canvas areas worked out in reals, turned into whole pixels with one
// to spare on each side and kept well inside the int range.
struct Bounds {
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    void add(double l, double t, double r, double b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    QRect rect() const {
        if (!(left <= right && top <= bottom))
            return {};
        static constexpr double kFar = 1 << 29;
        auto clamp = [](double v) { return int(std::clamp(v, -kFar, kFar)); };
        return QRect(QPoint(clamp(std::floor(left) - 1), clamp(std::floor(top) - 1)),
                     QPoint(clamp(std::ceil(right) + 1), clamp(std::ceil(bottom) + 1)));
    }
};

} // namespace

QRect selectionPaintRect(const selectionRectangle& r, const Overlay& o) {
    if (r.selRectWidth < 1 || r.selRectHeight < 1)
        return {};
    const double s = o.s;
    const double left = s * r.selRectX, top = s * r.selRectY;
    const double right = s * (r.selRectX + r.selRectWidth), bottom = s * (r.selRectY + r.selRectHeight);
    Bounds b;
    // Outline and handles, which stick out 2 pixels.
    b.add(left - 2, top - 2, right + 2, bottom + 2);
    // Margins are canvas pixels of any size, so their dots may lie anywhere across the box.
    if (!r.isAutoSelect) {
        if (r.topMargin > 0)
            b.add(left, top + r.topMargin - 2, right, top + r.topMargin - 2);
        if (r.bottomMargin > 0)
            b.add(left, bottom - r.bottomMargin + 2, right, bottom - r.bottomMargin + 2);
        if (r.leftMargin > 0)
            b.add(left + r.leftMargin, top, left + r.leftMargin, bottom);
        if (r.rightMargin > 0)
            b.add(right - r.rightMargin - 1, top, right - r.rightMargin - 1, bottom);
    }
    if (o.showChips && !r.character.isEmpty()) {
        QFont font(o.labelFont);
        font.setPixelSize(int(kLabelSize));
        const QFontMetricsF metrics(font);
        const double cw = metrics.horizontalAdvance(r.character);
        const QRectF ink = metrics.boundingRect(r.character);
        // Label, text (which may reach above and below the label) and the two swatches.
        b.add(left + 6, top - 11, left + cw + 22 + 10, top - 1);
        b.add(left + 8 + std::min(0.0, ink.left()), top - 3 + ink.top(), left + 8 + ink.right(),
              top - 3 + ink.bottom());
        if (o.questionIcon) {
            const QRect icon =
                SelectionSet::warningIconRect(r, s, QSize(o.questionIcon->width(), o.questionIcon->height()));
            b.add(icon.left(), icon.top(), icon.right(), icon.bottom());
        }
    }
    return b.rect();
}

QRect bandPaintRect(const selectionRectangle& band) {
    Bounds b;
    b.add(band.selRectX, band.selRectY, band.selRectX + band.selRectWidth,
          band.selRectY + band.selRectHeight);
    return b.rect();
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
