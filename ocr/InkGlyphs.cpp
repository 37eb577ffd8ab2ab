#include "ocr/InkGlyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <leptonica/allheaders.h>
#include <limits>

namespace platform::ink {

namespace {

// Below this distance between the paper's and the ink's mean grey the picture shows no text,
// only paper and its grain.
constexpr double kMinContrast = 48;
// A line with more pieces than this is noise or a picture, not letters.
constexpr int kMaxPieces = 4000;

struct Threshold {
    int level = -1; // greys at or below are the dark class
    bool darkInk = true;
};

// Otsu's threshold over the picture's greys; the side the border mostly lies on is the paper.
Threshold threshold(const QImage& grey) {
    std::array<qint64, 256> hist{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++hist[row[x]];
    }
    const double total = double(grey.width()) * grey.height();
    double sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += double(v) * double(hist[size_t(v)]);
    double below = 0, sumBelow = 0, best = -1, meanDark = 0, meanLight = 0;
    Threshold t;
    for (int v = 0; v < 255; ++v) {
        below += double(hist[size_t(v)]);
        sumBelow += double(v) * double(hist[size_t(v)]);
        const double above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double m0 = sumBelow / below, m1 = (sum - sumBelow) / above;
        const double between = below * above * (m1 - m0) * (m1 - m0);
        if (between > best) {
            best = between;
            t.level = v;
            meanDark = m0;
            meanLight = m1;
        }
    }
    if (t.level < 0 || meanLight - meanDark < kMinContrast)
        return {};
    qint64 border = 0, light = 0;
    auto count = [&](int x, int y) {
        ++border;
        light += grey.constScanLine(y)[x] > t.level;
    };
    for (int x = 0; x < grey.width(); ++x) {
        count(x, 0);
        count(x, grey.height() - 1);
    }
    for (int y = 1; y + 1 < grey.height(); ++y) {
        count(0, y);
        count(grey.width() - 1, y);
    }
    t.darkInk = light * 2 >= border;
    return t;
}

// The connected pieces of ink in `area`, 8-connected, as Leptonica finds them; the columns
// `gaps` left out.
std::vector<QRect> pieces(const InkLine& line, const QRect& area, const std::vector<int>& gaps = {}) {
    const int w = area.width(), h = area.height();
    PIX* pix = pixCreate(w, h, 1);
    if (!pix)
        return {};
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        l_uint32* row = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < w; ++x)
            if (line.isInk(area.x() + x, area.y() + y) &&
                std::find(gaps.begin(), gaps.end(), area.x() + x) == gaps.end())
                SET_DATA_BIT(row, x);
    }
    std::vector<QRect> out;
    if (BOXA* boxa = pixConnCompBB(pix, 8)) {
        const int n = boxaGetCount(boxa);
        if (n <= kMaxPieces)
            for (int i = 0; i < n; ++i) {
                l_int32 x = 0, y = 0, bw = 0, bh = 0;
                if (boxaGetBoxGeometry(boxa, i, &x, &y, &bw, &bh) == 0 && bw > 0 && bh > 0)
                    out.emplace_back(area.x() + x, area.y() + y, bw, bh);
            }
        boxaDestroy(&boxa);
    }
    pixDestroy(&pix);
    return out;
}

// The height of a typical letter: the median of the pieces that are not small beside the tallest.
int typicalHeight(const std::vector<QRect>& parts) {
    int tallest = 0;
    for (const QRect& r : parts)
        tallest = std::max(tallest, r.height());
    std::vector<int> heights;
    for (const QRect& r : parts)
        if (r.height() * 3 >= tallest)
            heights.push_back(r.height());
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

// Two pieces of one letter: one above the other, sharing most of the narrower one's columns,
// close enough to be a dot, an accent or a stroke broken across.
bool stacked(const QRect& a, const QRect& b, int lineHeight) {
    const int shared = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
    if (shared * 2 < std::min(a.width(), b.width()))
        return false;
    const int gap = std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom()) - 1;
    return gap >= -1 && gap * 5 <= lineHeight * 3;
}

// A small piece lying mostly inside a larger one's box: a stroke that thinned apart.
bool inside(const QRect& a, const QRect& b) {
    const QRect& small = a.height() < b.height() ? a : b;
    const QRect& large = a.height() < b.height() ? b : a;
    const QRect common = small & large;
    return small.height() * 5 < large.height() * 3 &&
           qint64(common.width()) * common.height() * 5 >= qint64(small.width()) * small.height() * 3;
}

std::vector<QRect> joinStacked(std::vector<QRect> parts, int lineHeight) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < parts.size() && !joined; ++i)
            for (size_t j = i + 1; j < parts.size() && !joined; ++j)
                if (stacked(parts[i], parts[j], lineHeight) || inside(parts[i], parts[j])) {
                    parts[i] |= parts[j];
                    parts.erase(parts.begin() + long(j));
                    joined = true;
                }
    }
    return parts;
}

QRect inkWithin(const InkLine& line, const QRect& area) {
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (line.isInk(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Cuts a glyph holding several touching letters (`letters`, as read) at the thinnest ink columns
// near where the letters' usual widths put their boundaries; between two of the same letter,
// where the ink repeats.
std::vector<QRect> split(const InkLine& line, const QRect& glyph, const std::vector<double>& widths,
                         const QString& letters) {
    const int k = int(widths.size());
    std::vector<int> column(size_t(glyph.width()), 0);
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            column[size_t(x - glyph.left())] += line.isInk(x, y);
    double total = 0;
    for (double w : widths)
        total += w;
    std::vector<int> cuts; // in the glyph's columns, one before each letter but the first
    int from = 0;
    double before = 0;
    for (int q = 0; q + 1 < k; ++q) {
        before += widths[size_t(q)];
        double nominal = glyph.width() * (before / total);
        int reach =
            std::max(1, int(glyph.width() * 0.25 * (widths[size_t(q)] + widths[size_t(q + 1)]) / total));
        // A letter twice over (ff, ll, tt): its ink repeats one advance on, whatever its hook or
        // arm overhangs; the second begins where the columns' ink best repeats the first's.
        if (q + 1 < letters.size() && letters[q] == letters[q + 1]) {
            const int start =
                q == 0 ? int(std::find_if(column.begin(), column.end(), [](int c) { return c > 0; }) -
                             column.begin())
                       : from;
            const double want = glyph.width() * widths[size_t(q)] / total;
            int period = -1;
            qint64 bestMatch = 0;
            for (int d = std::max(2, int(want / 2)); d <= int(want * 2) && start + d < glyph.width(); ++d) {
                // Ink that repeats counts for the shift, ink that does not against it.
                qint64 match = 0;
                for (int i = start; i + d < glyph.width(); ++i) {
                    const int a = column[size_t(i)], b = column[size_t(i + d)];
                    match += std::min(a, b) - std::abs(a - b);
                }
                if (match > bestMatch) {
                    bestMatch = match;
                    period = d;
                }
            }
            // Only where the cut falls between strokes: solid ink repeats at any shift.
            const int tallest = *std::max_element(column.begin(), column.end());
            if (period > 0 && column[size_t(start + period)] * 2 <= tallest) {
                nominal = start + period;
                reach = 0;
            }
        }
        int cut = -1;
        double best = std::numeric_limits<double>::max();
        for (int x = std::max(from + 1, int(nominal) - reach);
             x <= std::min(glyph.width() - 2, int(nominal) + reach); ++x) {
            const double cost = column[size_t(x)] + 0.25 * std::abs(x - nominal);
            if (cost < best) {
                best = cost;
                cut = x;
            }
        }
        if (cut < 0)
            return {};
        cuts.push_back(cut);
        from = cut + 1;
    }
    // Each letter takes the ink that the cuts leave whole on its side: a tail or a serif that
    // reaches past the cut stays with its letter.
    std::vector<int> gaps;
    for (int c : cuts)
        gaps.push_back(glyph.left() + c);
    std::vector<QRect> out(static_cast<size_t>(k));
    for (const QRect& part : pieces(line, glyph, gaps)) {
        const int centre = (part.left() + part.right()) / 2 - glyph.left();
        const size_t q = size_t(std::upper_bound(cuts.begin(), cuts.end(), centre) - cuts.begin());
        out[q] |= part;
    }
    // The cut columns' own ink goes to the letter beside it that reaches it.
    for (size_t q = 0; q < cuts.size(); ++q) {
        const int x = glyph.left() + cuts[q];
        for (size_t side : {q, q + 1})
            if (out[side].isValid() && (out[side].right() + 1 == x || out[side].left() - 1 == x)) {
                const QRect ink = inkWithin(line, QRect(x, out[side].top(), 1, out[side].height()));
                if (ink.isValid())
                    out[side] |= ink;
            }
    }
    return out;
}

} // namespace

InkLine findGlyphs(const QImage& picture) {
    InkLine line;
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return line;
    const QImage grey = picture.format() == QImage::Format_Grayscale8
                            ? picture
                            : picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return line;
    const Threshold t = threshold(grey);
    if (t.level < 0)
        return line;
    line.size = grey.size();
    line.ink.assign(size_t(grey.width()) * size_t(grey.height()), 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        uint8_t* out = line.ink.data() + size_t(y) * size_t(grey.width());
        for (int x = 0; x < grey.width(); ++x)
            out[x] = (row[x] <= t.level) == t.darkInk;
    }
    std::vector<QRect> parts = pieces(line, QRect(QPoint(0, 0), line.size));
    line.lineHeight = typicalHeight(parts);
    const int speck = std::max(2, line.lineHeight / 10);
    std::erase_if(parts, [speck](const QRect& r) { return std::max(r.width(), r.height()) < speck; });
    if (parts.size() > 400)
        return line; // noise, not a line of letters
    line.glyphs = joinStacked(std::move(parts), line.lineHeight);
    std::sort(line.glyphs.begin(), line.glyphs.end(),
              [](const QRect& a, const QRect& b) { return a.left() + a.right() < b.left() + b.right(); });
    return line;
}

namespace {

// The alignment's moves: which glyphs go with which letters.
enum class Move : uint8_t { None, Pair, Join, Split, Drop, Miss };

struct Step {
    double cost = std::numeric_limits<double>::infinity();
    Move move = Move::None;
    int count = 0; // glyphs joined or letters split
};

constexpr int kMaxGroup = 4;
constexpr double kJoin = 0.6, kJoinSmall = 0.15, kSplit = 0.6, kDropSmall = 0.3, kDropLarge = 2.5,
                 kMiss = 3.0;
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

} // namespace

std::vector<QRect> boxLetters(const std::vector<QRect>& read, const QString& text, const InkLine& line) {
    const int n = int(read.size()), m = int(line.glyphs.size());
    std::vector<QRect> out(static_cast<size_t>(n));
    if (n == 0 || m == 0 || n > 2 * m + 2 || m > 3 * n + 3 || n > 400 || text.size() < n)
        return out;
    const double h = std::max(1, line.lineHeight);
    auto isSmall = [h](const QRect& g) { return std::max(g.width(), g.height()) * 5 < h * 2; };

    // Widths: each letter's usual ink width, scaled so that the letters fill the glyphs.
    std::vector<double> expected(static_cast<size_t>(n));
    double expectedSum = 0, inkSum = 0;
    for (int j = 0; j < n; ++j)
        expectedSum += expected[size_t(j)] = inkWidth(text[j]);
    for (const QRect& g : line.glyphs)
        if (!isSmall(g))
            inkSum += g.width();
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
    // How badly glyphs (as one box) fit letters c..d-1: their width, and where the reading puts them.
    auto misfit = [&](const QRect& g, int c, int d) {
        double want = 0, place = 0;
        for (int j = c; j < d; ++j)
            want += expected[size_t(j)];
        const double from = g.left(), step = g.width() / double(d - c);
        for (int j = c; j < d; ++j)
            if (widths[size_t(j)] * 2 <= usual * 5)
                place += std::abs(from + step * (j - c + 0.5) - laidCentre(j));
        return std::abs(g.width() - want) / h + kPlace * place / h;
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
            relax(i + 1, j + 1, here + misfit(g, j, j + 1), Move::Pair, 1);
            double joined = 0;
            for (int k = 2; k <= kMaxGroup && i + k <= m; ++k) {
                // A small piece close beside the rest is most likely a letter's own.
                const QRect &prev = line.glyphs[size_t(i + k - 2)], &next = line.glyphs[size_t(i + k - 1)];
                const bool near = next.left() - prev.right() <= h / 5;
                joined += (isSmall(prev) || isSmall(next)) && near ? kJoinSmall : kJoin;
                relax(i + k, j + 1, here + misfit(glyphSpan(i, i + k), j, j + 1) + joined, Move::Join, k);
            }
            for (int k = 2; k <= kMaxGroup && j + k <= n; ++k)
                if (g.width() >= k * 2)
                    relax(i + 1, j + k, here + misfit(g, j, j + k) + kSplit * (k - 1), Move::Split, k);
        }

    if (m == n) {
        double inOrder = 0;
        for (int j = 0; j < n; ++j)
            inOrder += misfit(line.glyphs[size_t(j)], j, j + 1);
        if (inOrder <= at(m, n).cost + kKeepInOrder) {
            std::copy(line.glyphs.begin(), line.glyphs.end(), out.begin());
            return out;
        }
    }

    int i = m, j = n, missed = 0;
    while (i > 0 || j > 0) {
        const Step& s = at(i, j);
        switch (s.move) {
        case Move::Pair:
        case Move::Join:
            out[size_t(j - 1)] = glyphSpan(i - s.count, i);
            i -= s.count;
            --j;
            break;
        case Move::Split: {
            const std::vector<double> want(expected.begin() + (j - s.count), expected.begin() + j);
            const std::vector<QRect> parts =
                split(line, line.glyphs[size_t(i - 1)], want, text.mid(j - s.count, s.count));
            for (size_t q = 0; q < parts.size(); ++q)
                out[size_t(j - s.count) + q] = parts[q];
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
            return std::vector<QRect>(static_cast<size_t>(n)); // cannot happen: every cell is reached
        }
    }
    if (missed * 2 > n)
        return std::vector<QRect>(static_cast<size_t>(n));
    return out;
}

} // namespace platform::ink
