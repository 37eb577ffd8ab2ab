#include "image/ColorDetection.h"

#include "platform/System.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <vector>

using platform::intOf;

namespace ColorDetection {

int greyOf(QColor colour) {
    return (colour.red() + colour.green() + colour.blue()) / 3;
}

namespace {
constexpr int kGridStep = 10;

QColor opaque(QRgb rgb) {
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// The area of the picture as it is drawn (mask and transparency applied) over white; what lies
// beyond the picture reads white.
QImage drawnArea(const platform::Picture& picture, const QRect& area) {
    QImage onWhite(area.size(), QImage::Format_ARGB32);
    if (onWhite.isNull())
        return {};
    onWhite.fill(Qt::white);
    const QRect covered = area & QRect(QPoint(0, 0), picture.image().size());
    if (covered.isEmpty())
        return onWhite;
    platform::Picture part(picture.image().copy(covered));
    // mask(false) only reads: it makes no mask when there is none.
    if (platform::PicturePtr mask = const_cast<platform::Picture&>(picture).mask(false))
        part.setMask(std::make_shared<platform::Picture>(mask->image().copy(covered)));
    part.transparent = picture.transparent;
    QPainter p(&onWhite);
    p.drawImage(covered.topLeft() - area.topLeft(), part.composed());
    return onWhite;
}

// Rows first..last-1 of one column, as the picture is drawn over white.
QImage drawnColumn(const platform::Picture& picture, int column, int first, int last) {
    return drawnArea(picture, QRect(column, first, 1, last - first));
}

// The share of a letter's own ink pixels, from its darkest, that its ink colour is the mean of.
constexpr double kInkShare = 0.1;

} // namespace

Background backgroundColor(const platform::Picture& picture, const View& view, double selX, double selY,
                           int selWidth, int selHeight) {
    const double s = view.s;
    const int x0 = intOf(s * selX);
    const int y0 = intOf(s * selY);
    const qint64 w = intOf(s * selWidth);
    const qint64 h = intOf(s * selHeight);
    // A selection reaching left of or above the picture is shifted into it, not cut.
    const qint64 left = std::max(0, intOf(x0 - s * view.imageOffsetX));
    const qint64 top = std::max(0, intOf(y0 - s * view.imageOffsetY));

    std::array<int, 256> count{};
    std::array<qint64, 256> firstSeen{};
    std::array<QRgb, 256> firstColour{};
    qint64 samples = 0;
    const QImage& image = picture.image();
    for (qint64 x = left; x <= left + w && x < image.width(); x += kGridStep) {
        for (qint64 y = top; y <= top + h && y < image.height(); y += kGridStep) {
            const QRgb rgb = image.pixel(int(x), int(y));
            const int grey = greyOf(opaque(rgb));
            if (count[grey]++ == 0) {
                firstSeen[grey] = samples;
                firstColour[grey] = rgb;
            }
            ++samples;
        }
    }
    if (samples == 0)
        return {QColor(255, 255, 255), false, false};

    int best = -1;
    for (int grey = 0; grey < 256; ++grey) {
        if (count[grey] == 0)
            continue;
        if (best < 0 || count[grey] > count[best] ||
            (count[grey] == count[best] && firstSeen[grey] < firstSeen[best]))
            best = grey;
    }
    return {opaque(firstColour[best]), best < 128, true};
}

QColor characterColor(const platform::Picture& picture, const View& view, int x, int y, int width, int height,
                      QColor background, bool backgroundIsDark) {
    const double s = view.s;
    const int cw = intOf(s * width);
    const int ch = intOf(s * height);
    if (cw < 1 || ch < 1)
        return QColor(0, 0, 0);
    const qint64 sx = qint64(intOf(s * x)) - intOf(s * view.imageOffsetX);
    const qint64 sy = qint64(intOf(s * y)) - intOf(s * view.imageOffsetY);
    const int col = cw / 2;
    const qint64 px = sx + col;

    // The crop's rows that the picture covers; the others keep the crop's white.
    qint64 first = 0, last = 0;
    if (px >= 0 && px < picture.width()) {
        first = std::clamp<qint64>(-sy, 0, ch);
        last = std::clamp<qint64>(picture.height() - sy, first, ch);
    }
    QImage covered;
    if (last > first)
        covered = drawnColumn(picture, int(px), int(sy + first), int(sy + last));
    const QColor white(255, 255, 255);
    auto cropPixel = [&](qint64 row) {
        return row >= first && row < last ? opaque(covered.pixel(0, int(row - first))) : white;
    };

    const int threshold = backgroundIsDark ? 0 : 90;
    const int bg = greyOf(background);
    bool found = false;
    QColor best;
    int bestGrey = 0;
    auto consider = [&](QColor c) {
        const int grey = greyOf(c);
        if (std::abs(grey - bg) <= threshold)
            return;
        if (!found || (backgroundIsDark ? grey > bestGrey : grey < bestGrey)) {
            found = true;
            best = c;
            bestGrey = grey;
        }
    };
    // Top to bottom; the uncovered rows are all white, so the first of each run stands for it.
    if (first > 0)
        consider(white);
    for (qint64 row = first; row < last; ++row)
        consider(cropPixel(row));
    if (last < ch)
        consider(white);
    return found ? best : cropPixel(ch / 2);
}

std::optional<LetterColours> letterColours(const platform::Picture& picture, const View& view, double x,
                                           double y, int width, int height, const LetterInk& ink) {
    const double s = view.s;
    const QRect area(intOf(s * x) - intOf(s * view.imageOffsetX), intOf(s * y) - intOf(s * view.imageOffsetY),
                     intOf(s * width), intOf(s * height));
    if (area.width() < 1 || area.height() < 1)
        return std::nullopt;
    // The paper round the letter as well as in it: a thin letter's box may hold none.
    const QRect outer = ink.around(area, s);
    const QImage map = ink.mapAround(area, s);
    const QImage pixels = drawnArea(picture, outer);
    if (map.isNull() || pixels.isNull() || map.size() != pixels.size())
        return std::nullopt;
    const uchar* kinds = map.constBits();
    const qsizetype stride = map.bytesPerLine();
    const int mapWidth = map.width(), mapHeight = map.height();
    auto kindAt = [&](int px, int py) -> uchar {
        return px < 0 || py < 0 || px >= mapWidth || py >= mapHeight ? uchar(LetterInk::NobodysInk)
                                                                     : kinds[py * stride + px];
    };
    std::vector<QRgb> paper, own;
    for (int py = 0; py < outer.height(); ++py) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(py));
        for (int px = 0; px < outer.width(); ++px) {
            const uchar kind = kinds[py * stride + px];
            if (kind == LetterInk::Own) {
                own.push_back(row[px]);
            } else if (kind == LetterInk::Paper) {
                // A paper pixel beside ink holds some of the ink's soft edge.
                bool clear = true;
                for (int dy = -1; dy <= 1 && clear; ++dy)
                    for (int dx = -1; dx <= 1 && clear; ++dx)
                        clear = kindAt(px + dx, py + dy) == LetterInk::Paper;
                if (clear)
                    paper.push_back(row[px]);
            }
        }
    }
    if (own.empty() || paper.empty())
        return std::nullopt;
    auto median = [](std::vector<QRgb> v, int (*channel)(QRgb)) {
        std::vector<int> c(v.size());
        std::transform(v.begin(), v.end(), c.begin(), channel);
        std::nth_element(c.begin(), c.begin() + long(c.size() / 2), c.end());
        return c[c.size() / 2];
    };
    const QColor paperColour(median(paper, qRed), median(paper, qGreen), median(paper, qBlue));
    const int paperGrey = greyOf(paperColour);
    auto grey = [](QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; };
    qint64 ownSum = 0;
    for (QRgb c : own)
        ownSum += grey(c);
    // The ink lies on the side of the paper where its own pixels lie.
    const bool darkInk = ownSum <= qint64(paperGrey) * qint64(own.size());
    const size_t share = std::max<size_t>(1, size_t(double(own.size()) * kInkShare));
    std::nth_element(own.begin(), own.begin() + long(share - 1), own.end(),
                     [&](QRgb a, QRgb b) { return darkInk ? grey(a) < grey(b) : grey(a) > grey(b); });
    qint64 r = 0, g = 0, b = 0;
    for (size_t i = 0; i < share; ++i) {
        r += qRed(own[i]);
        g += qGreen(own[i]);
        b += qBlue(own[i]);
    }
    const auto mean = [share](qint64 sum) { return int((sum + qint64(share) / 2) / qint64(share)); };
    return LetterColours{QColor(mean(r), mean(g), mean(b)), paperColour};
}

} // namespace ColorDetection
