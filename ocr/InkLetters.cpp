#include "ocr/InkGlyphs.h"
#include "ocr/InkPieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <leptonica/allheaders.h>
#include <limits>

namespace platform::ink {

namespace {

// How much a pixel of this darkness (0 paper, 255 ink) counts as ink that joins: nothing
// below halfway to the ink, where the soft edges of blurred or small letters meet, then more
// up to full ink.
double inkWeight(int darkness) {
    return std::clamp((darkness - 127.5) / 127.5, 0.0, 1.0);
}

// Less ink than this joining across a column counts as this much: where letters touch, the
// nearer cut wins over one through a hairline a little further off.
constexpr double kJoinFloor = 0.5;
// What a cut costs for each column it lies away from where the letters' usual widths put it,
// beside the strokes it cuts.
constexpr double kCutAway = 0.15;

// A glyph's columns with the line's slant taken out, counted from its leftmost.
struct Columns {
    int yRef = 0, first = 0;
    double slant = 0;
    int of(int x, int y) const { return x + int(std::floor(slant * (y - yRef) + 0.5)) - first; }
};

Columns columnsOf(const InkLine& line, int g) {
    const QRect& r = line.glyphs[size_t(g)];
    Columns c{r.bottom(), 0, line.slant};
    int first = std::numeric_limits<int>::max();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (line.glyphOf(x, y) == g + 1)
                first = std::min(first, c.of(x, y));
    c.first = first == std::numeric_limits<int>::max() ? 0 : first;
    return c;
}

bool isLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What a share of ink costs that cannot be the letter it is given: one not reaching the line,
// or an ascender or capital not rising above the small letters.
constexpr double kShapeMisfit = 0.5;

// Where the small letters of a line stand, as the ink's rows show it, and what each glyph's
// columns hold: enough to tell whether a share of the ink can be a given letter.
struct Shapes {
    int xTop = -1, base = -1; // the rows the small letters fill; -1 unknown
    bool capsKnown = false;   // small letters read, so an ascender or capital must rise above them
    int upSlack = 1, downSlack = 1;
    // Each glyph's ink rows (top and bottom) in each upright column from its first.
    std::vector<int> first;
    std::vector<std::vector<std::pair<int, int>>> rows;

    // The ink's top and bottom rows in upright columns from..to of glyph g; bottom -1 for none.
    std::pair<int, int> extent(int g, int from, int to) const {
        int top = std::numeric_limits<int>::max(), bottom = -1;
        const auto& r = rows[size_t(g)];
        for (int u = std::max(from, first[size_t(g)]); u <= to && u - first[size_t(g)] < int(r.size()); ++u)
            if (const auto& [t, b] = r[size_t(u - first[size_t(g)])]; b >= 0) {
                top = std::min(top, t);
                bottom = std::max(bottom, b);
            }
        return {top, bottom};
    }
    // A letter's ink must come down to the line, and an ascender or a capital rise above the
    // small letters. A `whole` glyph rising above them is no small letter without ascender or
    // dot: an l or a dotted i taken for the u beside it. (A share of a glyph cut by the usual
    // widths can hold a neighbour's stroke, so the share is not held to that.)
    double misfit(QChar c, int top, int bottom, bool whole = false) const {
        if (base < 0 || !isLetter(c))
            return 0;
        double out = 0;
        if (bottom < base - downSlack)
            out += kShapeMisfit;
        if (capsKnown && (c.isUpper() || QStringView(u"bdfhkl").contains(c)) && top > xTop - upSlack)
            out += kShapeMisfit;
        if (whole && capsKnown && QStringView(u"acemnorsuvwxz").contains(c) && top < xTop - upSlack)
            out += kShapeMisfit;
        return out;
    }
};

Shapes shapesOf(const InkLine& line, const QString& text, int n, const Columns& upright,
                const std::vector<int>& uLo, const std::vector<int>& uHi) {
    Shapes s;
    const int w = line.size.width(), m = int(line.glyphs.size());
    std::vector<int> perRow(size_t(line.size.height()), 0);
    s.first = uLo;
    s.rows.resize(size_t(m));
    for (int g = 0; g < m; ++g)
        if (uHi[size_t(g)] >= uLo[size_t(g)])
            s.rows[size_t(g)].assign(size_t(uHi[size_t(g)] - uLo[size_t(g)] + 1),
                                     {std::numeric_limits<int>::max(), -1});
    for (int y = 0; y < line.size.height(); ++y)
        for (int x = 0; x < w; ++x)
            if (const int g = line.glyphOf(x, y)) {
                ++perRow[size_t(y)];
                auto& r = s.rows[size_t(g - 1)];
                const size_t u = size_t(upright.of(x, y) - uLo[size_t(g - 1)]);
                if (u < r.size()) {
                    r[u].first = std::min(r[u].first, y);
                    r[u].second = std::max(r[u].second, y);
                }
            }
    const int most = perRow.empty() ? 0 : *std::max_element(perRow.begin(), perRow.end());
    if (most == 0)
        return s;
    for (int y = 0; y < line.size.height(); ++y)
        if (perRow[size_t(y)] * 2 >= most) {
            s.xTop = s.xTop < 0 ? y : s.xTop;
            s.base = y;
        }
    const int xHeight = s.base - s.xTop + 1;
    s.upSlack = std::max(1, xHeight / 4);
    s.downSlack = std::max(1, int(xHeight * 0.4));
    int small = 0;
    for (int j = 0; j < n; ++j)
        small += QStringView(u"acegmnopqrsuvwxyz").contains(text[j]);
    s.capsKnown = small >= 2;
    return s;
}

// Cuts glyph `g`, which holds several touching letters (`letters`, as read, of the usual widths
// `widths`), along the line's slant where the least ink joins across, near where the widths put
// the letters' boundaries; between two of the same letter, where the ink repeats. Each letter,
// `first` on, takes in `owner` the ink on its side of the cuts. A cut that leaves a letter a
// share of ink that cannot be that letter (`shapes`) is dearer. False when no cut can be made.
bool split(const InkLine& line, int g, const std::vector<double>& widths, const QString& letters, int first,
           const Shapes& shapes, std::vector<int16_t>& owner) {
    const QRect glyph = line.glyphs[size_t(g)];
    const int k = int(widths.size()), id = g + 1, w = line.size.width();
    const Columns at = columnsOf(line, g);
    std::vector<int> column;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (line.glyphOf(x, y) == id) {
                const size_t u = size_t(at.of(x, y));
                if (u >= column.size())
                    column.resize(u + 1, 0);
                ++column[u];
            }
    const int span = int(column.size());
    if (span < 2)
        return false;
    std::vector<std::pair<int, int>> rows(size_t(span), {std::numeric_limits<int>::max(), -1});
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (line.glyphOf(x, y) == id) {
                auto& r = rows[size_t(at.of(x, y))];
                r = {std::min(r.first, y), std::max(r.second, y)};
            }
    // How well columns from..to-1 can be letter q.
    auto shapeMisfit = [&](int q, int from, int to) {
        int top = std::numeric_limits<int>::max(), bottom = -1;
        for (int u = from; u < to; ++u)
            if (rows[size_t(u)].second >= 0) {
                top = std::min(top, rows[size_t(u)].first);
                bottom = std::max(bottom, rows[size_t(u)].second);
            }
        return shapes.misfit(letters[q], top, bottom);
    };
    // How much ink joins across the boundary before each column: two strokes side by side touch
    // only where they meet, a stroke across joins all its thickness. Each link counts by its
    // paler end: the grey edge pixels that join small or blurred letters count little or not.
    std::vector<double> across(size_t(span) + 1, 0);
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x) {
            if (line.glyphOf(x, y) != id)
                continue;
            const int u = at.of(x, y);
            for (const QPoint d : {QPoint(1, -1), QPoint(1, 0), QPoint(1, 1), QPoint(0, 1)}) {
                const QPoint n(x + d.x(), y + d.y());
                if (!glyph.contains(n) || line.glyphOf(n.x(), n.y()) != id)
                    continue;
                const int v = at.of(n.x(), n.y());
                const double weight =
                    inkWeight(std::min(line.darknessAt(x, y), line.darknessAt(n.x(), n.y()))) / 3;
                for (int c = std::min(u, v) + 1; c <= std::max(u, v); ++c)
                    across[size_t(c)] += weight;
            }
        }
    double total = 0;
    for (double wd : widths)
        total += wd;
    std::vector<int> cuts; // the first column of each letter but the first
    int from = 0, repeat = 0;
    double before = 0;
    for (int q = 0; q + 1 < k; ++q) {
        before += widths[size_t(q)];
        double nominal = span * (before / total);
        int reach = std::max(1, int(span * 0.25 * (widths[size_t(q)] + widths[size_t(q + 1)]) / total));
        int back = reach;
        bool second = false; // the cut before the second of a pair
        // The second of a pair is as wide as the first: its ink says better than the usual widths.
        if (repeat > 0) {
            nominal = from + repeat;
            reach = back = std::max(1, repeat / 4);
            repeat = 0;
        }
        // A letter twice over (ff, ll, tt): its ink repeats one advance on, whatever its hook or
        // arm overhangs; the second begins where the columns' ink best repeats the first's.
        if (q + 1 < letters.size() && letters[q] == letters[q + 1]) {
            const int start =
                q == 0 ? int(std::find_if(column.begin(), column.end(), [](int c) { return c > 0; }) -
                             column.begin())
                       : from;
            const double want = span * widths[size_t(q)] / total;
            int period = -1;
            qint64 bestMatch = 0;
            for (int d = std::max(2, int(want / 2)); d <= int(want * 2) && start + d < span; ++d) {
                // The first letter's columns against the next ones: ink that repeats counts for the
                // shift, ink that does not against it.
                qint64 match = 0;
                for (int i = start; i < start + d && i + d < span; ++i) {
                    const int a = column[size_t(i)], b = column[size_t(i + d)];
                    match += std::min(a, b) - std::abs(a - b);
                }
                if (match > bestMatch) {
                    bestMatch = match;
                    period = d;
                }
            }
            // The second's ink starts there; the first's hook or arm may reach on past it.
            if (period > 0) {
                nominal = start + period;
                back = 0;
                second = true;
                reach = std::max(1, period / 4);
                repeat = period;
            }
        }
        int cut = -1;
        double best = std::numeric_limits<double>::max();
        for (int c = std::max(from + 1, int(nominal) - back); c <= std::min(span - 1, int(nominal) + reach);
             ++c) {
            const double joins = std::max(kJoinFloor, across[size_t(c)]);
            const double cost = joins + kCutAway * std::abs(c - nominal) + shapeMisfit(q, from, c) +
                                (q + 2 == k ? shapeMisfit(q + 1, c, span) : 0);
            if (cost < best) {
                best = cost;
                cut = c;
            }
        }
        if (cut < 0)
            return false;
        // A bridge before the second of a pair belongs to neither: the cut goes to its middle.
        if (second && across[size_t(cut)] > 0) {
            int low = cut, high = cut;
            while (low - 1 > from && across[size_t(low - 1)] > 0 &&
                   across[size_t(low - 1)] <= across[size_t(cut)])
                --low;
            while (high + 1 < span && across[size_t(high + 1)] > 0 &&
                   across[size_t(high + 1)] <= across[size_t(cut)])
                ++high;
            cut = (low + high + 1) / 2;
        }
        cuts.push_back(cut);
        from = cut;
    }
    // Each letter holds the middle of its columns between the small letters' top and the line;
    // the rest of the ink goes to the letter it joins first along the strokes, so a hook or an
    // arm reaching over a neighbour's columns stays with its own letter. Ink no middle reaches
    // goes by the columns.
    auto letterAt = [&](int u) { return int(std::upper_bound(cuts.begin(), cuts.end(), u) - cuts.begin()); };
    auto inMiddle = [&](int u) {
        const int q = letterAt(u), from = q == 0 ? 0 : cuts[size_t(q - 1)],
                  to = q + 1 == k ? span : cuts[size_t(q)];
        const int margin = (to - from) / 4;
        return u >= from + margin && u < to - margin;
    };
    const bool band = shapes.base > shapes.xTop && shapes.xTop >= 0;
    std::vector<bool> seeded(size_t(k), false);
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (line.glyphOf(x, y) == id && inMiddle(at.of(x, y)) &&
                (!band || (y >= shapes.xTop && y <= shapes.base)))
                seeded[size_t(letterAt(at.of(x, y)))] = true;
    std::vector<QPoint> next;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (line.glyphOf(x, y) == id) {
                const int u = at.of(x, y);
                int16_t& held = owner[size_t(y) * size_t(w) + size_t(x)];
                held = -1;
                if (inMiddle(u) &&
                    (!band || !seeded[size_t(letterAt(u))] || (y >= shapes.xTop && y <= shapes.base))) {
                    held = int16_t(first + letterAt(u));
                    next.emplace_back(x, y);
                }
            }
    for (size_t i = 0; i < next.size(); ++i) {
        const QPoint p = next[i];
        const int16_t letter = owner[size_t(p.y()) * size_t(w) + size_t(p.x())];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(p.x() + dx, p.y() + dy);
                if (!glyph.contains(n) || line.glyphOf(n.x(), n.y()) != id)
                    continue;
                int16_t& held = owner[size_t(n.y()) * size_t(w) + size_t(n.x())];
                if (held < 0) {
                    held = letter;
                    next.push_back(n);
                }
            }
    }
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (int16_t& held = owner[size_t(y) * size_t(w) + size_t(x)];
                line.glyphOf(x, y) == id && held < 0)
                held = int16_t(first + letterAt(at.of(x, y)));
    return true;
}

// The alignment's moves: which glyphs go with which letters.
enum class Move : uint8_t { None, Pair, Join, Split, Drop, Miss };

struct Step {
    double cost = std::numeric_limits<double>::infinity();
    Move move = Move::None;
    int count = 0; // glyphs joined or letters split
};

constexpr int kMaxGroup = 4;
// A glyph of letters that touch may hold a whole short word where blur or grain joins them.
constexpr int kMaxSplit = 10;
constexpr double kJoin = 0.6, kJoinSmall = 0.15, kJoinPale = 0.1, kSplit = 0.6, kDropSmall = 0.3,
                 kDropLarge = 2.5, kMiss = 3.0;
// How far the reading's positions count beside the glyphs' widths: the recogniser's boxes
// drift by up to a letter, the widths of letters do not.
constexpr double kPlace = 0.3;
// Counts that agree keep the pairing in order unless another fits clearly better.
constexpr double kKeepInOrder = 0.5;

// The usual advance of each letter in thousandths of the font size, from a common sans face.
constexpr std::array<int, 26> kUpper = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                        722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
constexpr std::array<int, 26> kLower = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                        556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};

// Letters that reach above the small letters (ascenders, capitals, dots) and below the line
// (descenders, a Q's tail, an italic f's); anything else read might reach either.
bool reachesUp(QChar c) {
    return !isLetter(c) || c.isUpper() || QStringView(u"bdfhijklt").contains(c);
}
bool reachesDown(QChar c) {
    return !isLetter(c) || QStringView(u"fgjpqyJQ").contains(c);
}

// The width of a letter's ink, in the same units: its advance less the space on either side.
double inkWidth(QChar c) {
    const char16_t u = c.unicode();
    const int advance = u >= u'A' && u <= u'Z'   ? kUpper[size_t(u - u'A')]
                        : u >= u'a' && u <= u'z' ? kLower[size_t(u - u'a')]
                                                 : 500;
    return std::max(90.0, advance * 0.9 - 50);
}

// How far a small letter's top or bottom may lie past the line it stands on, in its height.
constexpr double kOvershoot = 0.15;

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

// Ink given to a letter that cannot reach where it lies goes to one that can.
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

// Letters' boxes, and how badly the glyphs fit the letters to get them.
struct Boxed {
    std::vector<QRect> boxes;   // all null where ink and reading disagree beyond repair
    std::vector<int16_t> owner; // each pixel's letter, -1 none; empty with the boxes null
    double cost = std::numeric_limits<double>::infinity();
};

// The letters' boxes on the glyphs of `line`; `glyphOf` (empty, or one for each glyph) names
// the glyphs that are parts of one ink, which join cheaply.
Boxed boxOn(const std::vector<QRect>& read, const QString& text, const InkLine& line,
            const std::vector<int>& glyphOf) {
    const int n = int(read.size()), m = int(line.glyphs.size());
    Boxed out;
    out.boxes.resize(size_t(n));
    if (n == 0 || m == 0 || n > kMaxSplit * m + 2 || m > 3 * n + 3 || n > 400 || text.size() < n ||
        line.glyphAt.size() != line.ink.size() ||
        line.ink.size() != size_t(line.size.width()) * size_t(line.size.height()))
        return out;
    const double h = std::max(1, line.lineHeight);
    auto isSmall = [h](const QRect& g) { return std::max(g.width(), g.height()) * 5 < h * 2; };

    // Glyphs' widths with the slant taken out: slanted letters overhang one another.
    std::vector<int> uLo(size_t(m), std::numeric_limits<int>::max()),
        uHi(size_t(m), std::numeric_limits<int>::min());
    const Columns upright{line.size.height() / 2, 0, line.slant};
    for (int i = 0; i < m; ++i) {
        const QRect& r = line.glyphs[size_t(i)];
        if (line.slant == 0) {
            uLo[size_t(i)] = r.left();
            uHi[size_t(i)] = r.right();
            continue;
        }
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (line.glyphOf(x, y) == i + 1) {
                    uLo[size_t(i)] = std::min(uLo[size_t(i)], upright.of(x, y));
                    uHi[size_t(i)] = std::max(uHi[size_t(i)], upright.of(x, y));
                }
    }
    auto uWidth = [&](int a, int b) {
        return *std::max_element(uHi.begin() + a, uHi.begin() + b) -
               *std::min_element(uLo.begin() + a, uLo.begin() + b) + 1;
    };

    // Widths: each letter's usual ink width, scaled so that the letters fill the glyphs.
    std::vector<double> expected(static_cast<size_t>(n));
    double expectedSum = 0, inkSum = 0;
    for (int j = 0; j < n; ++j)
        expectedSum += expected[size_t(j)] = inkWidth(text[j]);
    for (int i = 0; i < m; ++i)
        if (!isSmall(line.glyphs[size_t(i)]))
            inkSum += uWidth(i, i + 1);
    const double unit = inkSum > 0 ? inkSum / expectedSum : 1.0;
    for (double& e : expected)
        e *= unit;

    // Places: the reading's span laid over the ink's, so that boxes off by a constant or a
    // scale still point the right way; a box far wider than its letter says nothing.
    std::vector<int> widths;
    for (const QRect& r : read)
        widths.push_back(std::max(1, r.width()));
    std::vector<int> sorted = widths;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
    const int usual = sorted[size_t(n / 2)];
    int readFrom = std::numeric_limits<int>::max(), readTo = std::numeric_limits<int>::min();
    for (int j = 0; j < n; ++j)
        if (widths[size_t(j)] * 2 <= usual * 5) {
            readFrom = std::min(readFrom, read[size_t(j)].left());
            readTo = std::max(readTo, read[size_t(j)].left() + widths[size_t(j)]);
        }
    const int inkFrom = line.glyphs.front().left();
    int inkTo = inkFrom;
    for (const QRect& g : line.glyphs)
        inkTo = std::max(inkTo, g.right() + 1);
    const double scale = readTo > readFrom ? double(inkTo - inkFrom) / (readTo - readFrom) : 1.0;
    auto laidCentre = [&](int j) {
        return inkFrom + (read[size_t(j)].left() + widths[size_t(j)] / 2.0 - readFrom) * scale;
    };

    auto glyphSpan = [&](int a, int b) {
        QRect u;
        for (int i = a; i < b; ++i)
            u |= line.glyphs[size_t(i)];
        return u;
    };
    const Shapes shapes = shapesOf(line, text, n, upright, uLo, uHi);
    // How badly glyphs a..b-1 (as one) fit letters c..d-1: their width, where the reading puts
    // them, and whether each letter's share of the ink reaches where that letter must.
    auto misfit = [&](int a, int b, int c, int d) {
        double want = 0, place = 0;
        for (int j = c; j < d; ++j)
            want += expected[size_t(j)];
        const QRect g = glyphSpan(a, b);
        const double from = g.left(), step = g.width() / double(d - c);
        for (int j = c; j < d; ++j)
            if (widths[size_t(j)] * 2 <= usual * 5)
                place += std::abs(from + step * (j - c + 0.5) - laidCentre(j));
        double shape = 0;
        if (d - c == 1) {
            shape = shapes.misfit(text[c], g.top(), g.bottom(), true);
        } else {
            // The glyph's columns shared out by the letters' usual widths.
            double u = uLo[size_t(a)];
            const double scale = uWidth(a, b) / want;
            for (int j = c; j < d; ++j) {
                const double next = u + expected[size_t(j)] * scale;
                const auto [top, bottom] = shapes.extent(a, int(std::lround(u)), int(std::lround(next)) - 1);
                shape += shapes.misfit(text[j], top, bottom);
                u = next;
            }
        }
        return std::abs(uWidth(a, b) - want) / h + kPlace * place / h + shape;
    };

    std::vector<Step> steps(size_t(m + 1) * size_t(n + 1));
    auto at = [&](int i, int j) -> Step& { return steps[size_t(i) * size_t(n + 1) + size_t(j)]; };
    at(0, 0).cost = 0;
    auto relax = [&](int i, int j, double cost, Move move, int count) {
        Step& s = at(i, j);
        if (cost < s.cost)
            s = {cost, move, count};
    };
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j) {
            const double here = at(i, j).cost;
            if (!std::isfinite(here))
                continue;
            if (j < n)
                relax(i, j + 1, here + kMiss, Move::Miss, 0);
            if (i == m)
                continue;
            const QRect& g = line.glyphs[size_t(i)];
            relax(i + 1, j, here + (isSmall(g) ? kDropSmall : kDropLarge), Move::Drop, 0);
            if (j == n)
                continue;
            relax(i + 1, j + 1, here + misfit(i, i + 1, j, j + 1), Move::Pair, 1);
            double joined = 0;
            for (int k = 2; k <= kMaxGroup && i + k <= m; ++k) {
                // A small piece close beside the rest is most likely a letter's own.
                const QRect &prev = line.glyphs[size_t(i + k - 2)], &next = line.glyphs[size_t(i + k - 1)];
                const bool near = next.left() - prev.right() <= h / 5;
                joined += (!glyphOf.empty() && glyphOf[size_t(i + k - 2)] == glyphOf[size_t(i + k - 1)]) ||
                                  paleBridged(line, prev, next)
                              ? kJoinPale
                          : (isSmall(prev) || isSmall(next)) && near ? kJoinSmall
                                                                     : kJoin;
                relax(i + k, j + 1, here + misfit(i, i + k, j, j + 1) + joined, Move::Join, k);
            }
            for (int k = 2; k <= kMaxSplit && j + k <= n; ++k)
                if (g.width() >= k * 2)
                    relax(i + 1, j + k, here + misfit(i, i + 1, j, j + k) + kSplit * (k - 1), Move::Split, k);
        }

    // Each letter's ink, pixel by pixel.
    const int w = line.size.width();
    std::vector<int16_t> owner(line.ink.size(), -1);
    auto give = [&](int g, int j) {
        const QRect& r = line.glyphs[size_t(g)];
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (line.glyphOf(x, y) == g + 1)
                    owner[size_t(y) * size_t(w) + size_t(x)] = int16_t(j);
    };
    bool inOrder = false;
    double cost = at(m, n).cost;
    if (m == n && glyphOf.empty()) {
        double inOrderCost = 0;
        for (int j = 0; j < n; ++j)
            inOrderCost += misfit(j, j + 1, j, j + 1);
        inOrder = inOrderCost <= cost + kKeepInOrder;
        if (inOrder)
            cost = inOrderCost;
    }
    if (inOrder) {
        for (int j = 0; j < n; ++j)
            give(j, j);
    } else {
        int i = m, j = n, missed = 0;
        while (i > 0 || j > 0) {
            const Step& s = at(i, j);
            switch (s.move) {
            case Move::Pair:
            case Move::Join:
                for (int g = i - s.count; g < i; ++g)
                    give(g, j - 1);
                i -= s.count;
                --j;
                break;
            case Move::Split: {
                const std::vector<double> want(expected.begin() + (j - s.count), expected.begin() + j);
                split(line, i - 1, want, text.mid(j - s.count, s.count), j - s.count, shapes, owner);
                --i;
                j -= s.count;
                break;
            }
            case Move::Drop:
                --i;
                break;
            case Move::Miss:
                ++missed;
                --j;
                break;
            case Move::None:
                return out; // cannot happen: every cell is reached
            }
        }
        if (missed * 2 > n)
            return out;
    }
    giveByReach(line, text, n, owner);
    return {boxesOf(owner, n, line.size), std::move(owner), cost};
}

// The line with each glyph's darker parts as glyphs of their own, left to right; `glyphOf` gets
// the glyph of each.
InkLine partsAsGlyphs(const InkLine& line, const DarkerParts& dark, std::vector<int>& glyphOf) {
    InkLine fine;
    fine.size = line.size;
    fine.ink = line.ink;
    fine.darkness = line.darkness;
    fine.lineHeight = line.lineHeight;
    fine.slant = line.slant;
    struct Part {
        QRect box;
        int glyph, index;
    };
    std::vector<Part> all;
    for (size_t g = 0; g < dark.parts.size(); ++g)
        for (size_t i = 0; i < dark.parts[g].size(); ++i)
            all.push_back({dark.parts[g][i], int(g), int(i)});
    std::stable_sort(all.begin(), all.end(), [](const Part& a, const Part& b) {
        return a.box.left() + a.box.right() < b.box.left() + b.box.right();
    });
    std::vector<std::vector<uint16_t>> id(dark.parts.size());
    for (size_t g = 0; g < dark.parts.size(); ++g)
        id[g].resize(dark.parts[g].size());
    for (size_t k = 0; k < all.size(); ++k) {
        fine.glyphs.push_back(all[k].box);
        glyphOf.push_back(all[k].glyph);
        id[size_t(all[k].glyph)][size_t(all[k].index)] = uint16_t(k + 1);
    }
    fine.glyphAt.assign(line.glyphAt.size(), 0);
    for (size_t i = 0; i < line.glyphAt.size(); ++i)
        if (line.glyphAt[i] && dark.partAt[i])
            fine.glyphAt[i] = id[size_t(line.glyphAt[i] - 1)][size_t(dark.partAt[i] - 1)];
    return fine;
}

} // namespace

bool paleBridged(const InkLine& line, const QRect& a, const QRect& b) {
    // Above the grain of a scan's paper and the soft edges of two stems side by side.
    constexpr int kPale = 64, kWidest = 2;
    if (b.left() <= a.right() + 1 || b.left() > a.right() + 1 + kWidest)
        return false;
    for (int y = std::max(a.top(), b.top()); y <= std::min(a.bottom(), b.bottom()); ++y) {
        bool bridged = true;
        for (int x = a.right() + 1; x < b.left() && bridged; ++x)
            bridged = line.darknessAt(x, y) >= kPale;
        if (bridged)
            return true;
    }
    return false;
}

std::vector<QRect> boxLetters(const std::vector<QRect>& read, const QString& text, const InkLine& line,
                              std::vector<int16_t>* owner) {
    // The glyphs as the ink joins them, or their darker parts, of which the parts of one
    // letter join at little cost: whichever fits the reading better. The parts can tell apart
    // letters that blur or small sizes join; the glyphs keep a letter whole whose own thin
    // stroke is pale.
    Boxed best = boxOn(read, text, line, {});
    const DarkerParts dark = read.size() == line.glyphs.size() ? DarkerParts{} : darkerParts(line);
    size_t parts = 0;
    for (const auto& p : dark.parts)
        parts += p.size();
    if (parts > line.glyphs.size() && dark.parts.size() == line.glyphs.size() &&
        dark.partAt.size() == line.glyphAt.size()) {
        std::vector<int> glyphOf;
        Boxed apart = boxOn(read, text, partsAsGlyphs(line, dark, glyphOf), glyphOf);
        if (apart.cost < best.cost)
            best = std::move(apart);
    }
    if (owner)
        *owner = std::move(best.owner);
    return best.boxes;
}

} // namespace platform::ink
