#include "ocr/InkLetterShapes.h"
#include "ocr/InkPieces.h"

#include <array>

// Ink above the small letters or below the line handed to a letter that reaches there.
namespace platform::ink {

namespace {

// Letters that reach above the small letters (ascenders, capitals, dots) and below the line
// (descenders, a Q's tail, an italic f's); anything else read might reach either.
bool reachesUp(QChar c) {
    return !isLetter(c) || c.isUpper() || QStringView(u"bdfhijklt").contains(c);
}
bool reachesDown(QChar c) {
    return !isLetter(c) || QStringView(u"fgjpqyJQ").contains(c);
}

// How far a small letter's top or bottom may lie past the line it stands on, in its height.
constexpr double kOvershoot = 0.15;

int median(std::vector<int> v) {
    if (v.empty())
        return -1;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Where the small letters stand: the top of those with neither ascender nor dot and the bottom of
// those without descender, each letter's largest piece of ink (not whatever it was wrongly given);
// -1 where no letter says.
struct SmallLetters {
    int top = -1, base = -1;
};

SmallLetters smallLettersOf(const QString& text, const std::vector<int16_t>& owner,
                            const std::vector<QRect>& boxes, int width) {
    std::vector<int> tops, bottoms;
    for (int j = 0; j < int(boxes.size()); ++j) {
        const QChar c = text[j];
        if (!boxes[size_t(j)].isValid() || !isLetter(c) || (reachesUp(c) && reachesDown(c)))
            continue;
        const Pieces own = piecesOf(boxes[size_t(j)], [&](int x, int y) {
            return owner[size_t(y) * size_t(width) + size_t(x)] == j;
        });
        std::vector<int> count(own.boxes.size(), 0);
        for (uint16_t p : own.at)
            if (p)
                ++count[size_t(p - 1)];
        if (count.empty())
            continue;
        const QRect& main = own.boxes[size_t(std::max_element(count.begin(), count.end()) - count.begin())];
        if (!reachesUp(c))
            tops.push_back(main.top());
        if (!reachesDown(c))
            bottoms.push_back(main.bottom());
    }
    return {median(tops), median(bottoms)};
}

// Ink beyond a line the small letters stand on, rows `from`-`to` (`below` it or above), in the
// pieces it joins there: in each piece that reaches row `far` (a tail or a hook, not a round
// letter's overshoot), the ink given to letters unable to reach there (`able` false) goes to the
// able letter whose ink in the piece lies nearest along the stroke.
void giveBeyond(const InkLine& line, int from, int to, bool below, int far, const std::vector<bool>& able,
                std::vector<int16_t>& owner) {
    from = std::max(0, from);
    to = std::min(line.size.height() - 1, to);
    if (from > to)
        return;
    const int w = line.size.width();
    const Pieces parts =
        piecesOf(QRect(0, from, w, to - from + 1), [&](int x, int y) { return line.isInk(x, y); });
    if (parts.at.empty())
        return;
    auto reaches = [&](int p) {
        const QRect& r = parts.boxes[size_t(p - 1)];
        return below ? r.bottom() >= far : r.top() <= far;
    };
    // Outward from the able letters' ink, through the ink of those unable.
    std::vector<QPoint> next;
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = parts.of(x, y), j = owner[size_t(y) * size_t(w) + size_t(x)];
            if (p && j >= 0 && able[size_t(j)] && reaches(p))
                next.emplace_back(x, y);
        }
    for (size_t k = 0; k < next.size(); ++k) {
        const QPoint at = next[k];
        const int16_t j = owner[size_t(at.y()) * size_t(w) + size_t(at.x())];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(at.x() + dx, at.y() + dy);
                if (n.x() < 0 || n.x() >= w || n.y() < from || n.y() > to || !parts.of(n.x(), n.y()))
                    continue;
                int16_t& held = owner[size_t(n.y()) * size_t(w) + size_t(n.x())];
                if (held >= 0 && !able[size_t(held)]) {
                    held = j;
                    next.push_back(n);
                }
            }
    }
}

// An i or j given no ink above the small letters takes what lies over its stem there, carried up
// along the slant: its dot, though joined to a neighbour's hook or taken into the neighbour's
// glyph; of ink that reaches well beside the stem (a hook), only the part over it.
void giveDots(const InkLine& line, const QString& text, const SmallLetters& at, int slack,
              const std::vector<QRect>& boxes, std::vector<int16_t>& owner) {
    const int w = line.size.width(), xHeight = std::max(1, at.base - at.top);
    for (int j = 0; j < int(boxes.size()); ++j) {
        const QRect& b = boxes[size_t(j)];
        if ((text[j] != u'i' && text[j] != u'j') || !b.isValid() || b.top() < at.top - slack)
            continue;
        const Columns c{b.top(), 0, line.slant};
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (int y = b.top(); y <= std::min(b.bottom(), b.top() + std::max(1, xHeight / 3)); ++y)
            for (int x = b.left(); x <= b.right(); ++x)
                if (owner[size_t(y) * size_t(w) + size_t(x)] == j) {
                    lo = std::min(lo, c.of(x, y));
                    hi = std::max(hi, c.of(x, y));
                }
        const int top = std::max(0, b.top() - xHeight), bottom = at.top - slack - 1;
        if (lo > hi || bottom < top)
            continue;
        const int left = std::max(0, b.left() - xHeight);
        const QRect above(left, top, std::min(w - 1, b.right() + xHeight) - left + 1, bottom - top + 1);
        const Pieces parts = piecesOf(above, [&](int x, int y) { return line.isInk(x, y); });
        if (parts.at.empty())
            continue;
        std::vector<int> from(parts.boxes.size(), std::numeric_limits<int>::max()), to(parts.boxes.size(), 0);
        std::vector<bool> over(parts.boxes.size(), false);
        for (int y = above.top(); y <= above.bottom(); ++y)
            for (int x = above.left(); x <= above.right(); ++x)
                if (const int p = parts.of(x, y)) {
                    const int u = c.of(x, y);
                    from[size_t(p - 1)] = std::min(from[size_t(p - 1)], u);
                    to[size_t(p - 1)] = std::max(to[size_t(p - 1)], u);
                    over[size_t(p - 1)] = over[size_t(p - 1)] || (u >= lo && u <= hi);
                }
        const int stem = hi - lo + 1;
        for (int y = above.top(); y <= above.bottom(); ++y)
            for (int x = above.left(); x <= above.right(); ++x) {
                const int p = parts.of(x, y);
                if (!p || !over[size_t(p - 1)])
                    continue;
                const int u = c.of(x, y);
                const bool dot = from[size_t(p - 1)] >= lo - stem && to[size_t(p - 1)] <= hi + stem;
                if (dot || (u >= lo && u <= hi))
                    owner[size_t(y) * size_t(w) + size_t(x)] = int16_t(j);
            }
    }
}

} // namespace

std::vector<QRect> boxesOf(const std::vector<int16_t>& owner, int n, QSize size) {
    std::vector<std::array<int, 4>> sides(static_cast<size_t>(n), {size.width(), size.height(), -1, -1});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (const int j = owner[size_t(y) * size_t(size.width()) + size_t(x)]; j >= 0) {
                auto& b = sides[size_t(j)];
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
    std::vector<QRect> boxes;
    for (const auto& b : sides)
        boxes.push_back(b[2] < 0 ? QRect() : QRect(QPoint(b[0], b[1]), QPoint(b[2], b[3])));
    return boxes;
}

void giveByReach(const InkLine& line, const QString& text, int n, std::vector<int16_t>& owner) {
    const std::vector<QRect> boxes = boxesOf(owner, n, line.size);
    const SmallLetters at = smallLettersOf(text, owner, boxes, line.size.width());
    const int slack = at.top >= 0 && at.base > at.top
                          ? std::max(1, int(std::lround((at.base - at.top) * kOvershoot)))
                          : std::max(1, line.lineHeight / 8);
    std::vector<bool> able(static_cast<size_t>(n));
    if (at.top >= 0) {
        if (at.base > at.top)
            giveDots(line, text, at, slack, boxes, owner);
        for (int j = 0; j < n; ++j)
            able[size_t(j)] = reachesUp(text[j]);
        giveBeyond(line, 0, at.top - 1, false, at.top - slack - 1, able, owner);
    }
    if (at.base >= 0) {
        for (int j = 0; j < n; ++j)
            able[size_t(j)] = reachesDown(text[j]);
        giveBeyond(line, at.base + 1, line.size.height() - 1, true, at.base + slack + 1, able, owner);
    }
}

} // namespace platform::ink
