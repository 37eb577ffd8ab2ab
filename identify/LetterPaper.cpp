#include "identify/LetterPaper.h"

#include "ocr/InkGlyphs.h"

#include <algorithm>

namespace LetterPaper {

namespace {

bool anyInk(const platform::ink::InkLine& line, const QRect& where) {
    const QRect r = where & QRect(QPoint(0, 0), line.size);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (line.isInk(x, y))
                return true;
    return false;
}

// The largest pad up to kMostPad that stays in `area` and whose strip, twice as deep, holds
// no ink: `strip(p)` is the strip of depth p beside the ink.
template <typename Strip> int room(const platform::ink::InkLine& line, const QRect& area, Strip strip) {
    const bool known = !line.ink.empty();
    for (int p = kMostPad; p > 0; --p)
        if (area.contains(strip(p)) && !(known && anyInk(line, strip(2 * p))))
            return p;
    return 0;
}

} // namespace

QMargins roomAround(const QRect& ink, const platform::ink::InkLine& line, const QRect& area) {
    // Beside the ink: its rows and as far above and below as a box may reach, inside the band.
    const int top = std::max(area.top(), ink.top() - kMostPad);
    const int bottom = std::min(area.bottom(), ink.bottom() + kMostPad);
    const int left = room(line, area, [&](int p) { return QRect(ink.left() - p, top, p, bottom - top + 1); });
    const int right =
        room(line, area, [&](int p) { return QRect(ink.right() + 1, top, p, bottom - top + 1); });
    // Above and below: across the box's whole width.
    const int from = ink.left() - left, width = ink.width() + left + right;
    const int above = room(line, area, [&](int p) { return QRect(from, ink.top() - p, width, p); });
    const int below = room(line, area, [&](int p) { return QRect(from, ink.bottom() + 1, width, p); });
    return QMargins(left, above, right, below);
}

std::vector<QMargins> padsToTry(const QMargins& room, const QMargins& fringe) {
    auto side = [](int most, int least) {
        std::vector<int> pads;
        for (int p = least; p <= most; ++p)
            pads.push_back(p);
        std::stable_sort(pads.begin(), pads.end(), [](int a, int b) {
            return std::abs(a - kPad) < std::abs(b - kPad) ||
                   (std::abs(a - kPad) == std::abs(b - kPad) && a > b);
        });
        return pads;
    };
    const std::vector<int> l = side(room.left(), -fringe.left()), t = side(room.top(), -fringe.top()),
                           r = side(room.right(), -fringe.right()), b = side(room.bottom(), -fringe.bottom());
    std::vector<QMargins> out;
    for (int a : l)
        for (int c : r)
            for (int d : t)
                for (int e : b)
                    out.emplace_back(a, d, c, e);
    // Nearest to the usual pad first, all sides counted.
    auto distance = [](const QMargins& m) {
        return std::abs(m.left() - kPad) + std::abs(m.top() - kPad) + std::abs(m.right() - kPad) +
               std::abs(m.bottom() - kPad);
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const QMargins& a, const QMargins& b) { return distance(a) < distance(b); });
    return out;
}

} // namespace LetterPaper
