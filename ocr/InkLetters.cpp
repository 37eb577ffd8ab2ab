#include "ocr/InkLetterShapes.h"

#include <array>

// Letters read paired with the glyphs of their ink: glyphs joined, split or dropped, letters missed.
namespace platform::ink {

namespace {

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

// The width of a letter's ink, in the same units: its advance less the space on either side.
double inkWidth(QChar c) {
    const char16_t u = c.unicode();
    const int advance = u >= u'A' && u <= u'Z'   ? kUpper[size_t(u - u'A')]
                        : u >= u'a' && u <= u'z' ? kLower[size_t(u - u'a')]
                                                 : 500;
    return std::max(90.0, advance * 0.9 - 50);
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
