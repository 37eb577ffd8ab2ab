#include "ocr/InkGlyphs.h"
#include "ocr/InkPieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <leptonica/allheaders.h>
#include <limits>

namespace platform::ink {

namespace {

// Below this distance between the paper's grey and the ink's own the picture shows no text,
// only paper and its grain.
constexpr double kMinContrast = 48;

struct Threshold {
    int level = -1; // greys at or below are the dark class
    bool darkInk = true;
    int paper = 255; // the paper's usual grey
    int ink = 0;     // the grey of the ink's darkest strokes (its brightest, light on dark)
};

// Of the ink's pixels, the share whose grey stands for the ink's own: its strokes' middles,
// not the soft edges that small or blurred letters are mostly made of.
constexpr double kInkShare = 0.1;

// The paper's median grey and the grey at kInkShare from the ink's far end, over the two
// classes of `hist` split at `t`.
void levelsOf(const std::array<qint64, 256>& hist, Threshold& t) {
    const int from = t.darkInk ? t.level + 1 : 0, to = t.darkInk ? 255 : t.level;
    qint64 paper = 0, ink = 0;
    for (int v = 0; v < 256; ++v)
        (v >= from && v <= to ? paper : ink) += hist[size_t(v)];
    // The grey of the n-th pixel (from 0) counted from `first` on in steps of `step`.
    auto nth = [&](qint64 n, int first, int step) {
        int v = first;
        for (; v + step >= 0 && v + step <= 255; v += step) {
            n -= hist[size_t(v)];
            if (n < 0)
                break;
        }
        return v;
    };
    t.paper = nth(paper / 2, from, 1);
    const qint64 share = qint64(double(ink) * kInkShare);
    t.ink = t.darkInk ? nth(share, 0, 1) : nth(share, 255, -1);
}

// Otsu's threshold over the picture's greys; the side the border mostly lies on is the paper.
Threshold threshold(const QImage& grey) {
    std::array<qint64, 256> hist{};
    const int w = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++hist[row[x]];
    }
    const double total = double(grey.width()) * grey.height();
    double sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += double(v) * double(hist[size_t(v)]);
    double below = 0, sumBelow = 0, best = -1;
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
        }
    }
    if (t.level < 0)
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
    // The ink's own grey, not the mean of its class: small or blurred letters are mostly soft
    // edges, which would bring the mean near the paper.
    levelsOf(hist, t);
    if (std::abs(t.paper - t.ink) < kMinContrast)
        return {};
    return t;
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

// Joins the stacked pieces of `parts`; `members` lists each one's pieces as they join.
void joinStacked(std::vector<QRect>& parts, std::vector<std::vector<int>>& members, int lineHeight) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < parts.size() && !joined; ++i)
            for (size_t j = i + 1; j < parts.size() && !joined; ++j)
                if (stacked(parts[i], parts[j], lineHeight) || inside(parts[i], parts[j])) {
                    parts[i] |= parts[j];
                    members[i].insert(members[i].end(), members[j].begin(), members[j].end());
                    parts.erase(parts.begin() + long(j));
                    members.erase(members.begin() + long(j));
                    joined = true;
                }
    }
}

// The steps of slant tried, in columns per row; a slant counts where the columns stand this much
// fuller at it than at its mirror, as upright faces stand alike either way.
constexpr double kSlantStep = 0.025;
constexpr int kSlantSteps = 20;
constexpr double kClearlyLeaning = 1.13;

// How far the glyphs lean: the shear under which their ink stands in the fewest, fullest columns,
// as stems do when upright. The diagonals of an upright v or w fill columns at a shear either
// way; an italic's stems only at its own.
double slantOf(const InkLine& line) {
    const int w = line.size.width(), h = line.size.height();
    std::vector<int> inked;                   // the inked columns, row after row
    std::vector<size_t> rowEnd(size_t(h), 0); // where each row ends in `inked`
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = line.glyphAt.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            if (row[x])
                inked.push_back(x);
        rowEnd[size_t(y)] = inked.size();
    }
    std::vector<int> column;
    auto fullness = [&](double s) {
        const int offset = int(std::ceil(std::abs(s) * h)) + 1;
        column.assign(size_t(w + 2 * offset + 1), 0);
        size_t k = 0;
        for (int y = 0; y < h; ++y) {
            const int shift = int(std::floor(s * (y - h + 1) + 0.5)) + offset;
            for (; k < rowEnd[size_t(y)]; ++k)
                ++column[size_t(inked[k] + shift)];
        }
        qint64 score = 0;
        for (int c : column)
            score += qint64(c) * c;
        return score;
    };
    double best = 0;
    qint64 bestScore = fullness(0);
    for (int step = 1; step <= kSlantSteps; ++step) {
        const double s = step * kSlantStep;
        if (const qint64 score = fullness(s); score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best > 0 && double(bestScore) > double(fullness(-best)) * kClearlyLeaning ? best : 0;
}

// The rows the small letters fill: those where the glyphs' ink is at least half its most.
int xHeightOf(const InkLine& line) {
    const int w = line.size.width(), h = line.size.height();
    std::vector<int> perRow(size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            perRow[size_t(y)] += line.glyphOf(x, y) != 0;
    const int most = h > 0 ? *std::max_element(perRow.begin(), perRow.end()) : 0;
    int top = -1, base = -1;
    for (int y = 0; y < h && most > 0; ++y)
        if (perRow[size_t(y)] * 2 >= most) {
            top = top < 0 ? y : top;
            base = y;
        }
    return top < 0 ? 0 : base - top + 1;
}

// Ink at least this dark (halfway from the paper to the ink's own grey) is a core.
constexpr int kCore = 128;

// The pieces of the ink, each grown from a core of ink at least halfway from the paper to the
// ink's own grey: paler ink (the soft edges of small or blurred letters) goes to the core it
// reaches first and never joins two, so letters that only their pale edges touch stay apart.
// Pale ink that reaches no core is a piece of its own. None as piecesOf.
Pieces piecesOfInk(const InkLine& line) {
    const QRect area(QPoint(0, 0), line.size);
    const int w = line.size.width();
    Pieces out = piecesOf(area, [&](int x, int y) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        return line.ink[i] && line.darkness[i] >= kCore;
    });
    if (out.at.empty())
        return out;
    // Outward from the cores, one ring at a time, through the ink.
    const int h = line.size.height();
    std::vector<size_t> next;
    for (size_t i = 0; i < out.at.size(); ++i)
        if (out.at[i])
            next.push_back(i);
    bool grown = false;
    for (size_t k = 0; k < next.size(); ++k) {
        const size_t i = next[k];
        const int x = int(i % size_t(w)), y = int(i / size_t(w));
        const uint16_t piece = out.at[i];
        for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                if (!out.at[n] && line.ink[n]) {
                    out.at[n] = piece;
                    next.push_back(n);
                    grown = true;
                }
            }
    }
    if (grown) {
        std::vector<std::array<int, 4>> sides(out.boxes.size(), {w, h, -1, -1}); // left, top, right, bottom
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const uint16_t piece = out.at[size_t(y) * size_t(w) + size_t(x)]) {
                    auto& b = sides[size_t(piece - 1)];
                    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
                }
        for (size_t p = 0; p < sides.size(); ++p)
            if (sides[p][2] >= 0)
                out.boxes[p] = QRect(QPoint(sides[p][0], sides[p][1]), QPoint(sides[p][2], sides[p][3]));
    }
    bool left = false;
    for (size_t i = 0; i < out.at.size() && !left; ++i)
        left = line.ink[i] && !out.at[i];
    if (!left)
        return out;
    const Pieces rest = piecesOf(area, [&](int x, int y) { return line.isInk(x, y) && !out.of(x, y); });
    if (rest.at.empty() || out.boxes.size() + rest.boxes.size() > size_t(kMaxPieces))
        return Pieces{area, {}, {}};
    const auto first = uint16_t(out.boxes.size());
    for (size_t i = 0; i < rest.at.size(); ++i)
        if (rest.at[i])
            out.at[i] = uint16_t(rest.at[i] + first);
    out.boxes.insert(out.boxes.end(), rest.boxes.begin(), rest.boxes.end());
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
    const int w = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        uint8_t* out = line.ink.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = (row[x] <= t.level) == t.darkInk;
    }
    const Pieces all =
        piecesOf(QRect(QPoint(0, 0), line.size), [&](int x, int y) { return line.isInk(x, y); });
    line.darkness.resize(line.ink.size());
    const double toInk = 255.0 / std::max(1, std::abs(t.paper - t.ink));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        uint8_t* out = line.darkness.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] =
                uint8_t(std::clamp((t.darkInk ? t.paper - row[x] : row[x] - t.paper) * toInk, 0.0, 255.0));
    }
    line.lineHeight = typicalHeight(all.boxes);
    const int speck = std::max(2, line.lineHeight / 10);
    std::vector<QRect> parts;
    std::vector<std::vector<int>> members;
    for (size_t i = 0; i < all.boxes.size(); ++i)
        if (std::max(all.boxes[i].width(), all.boxes[i].height()) >= speck) {
            parts.push_back(all.boxes[i]);
            members.push_back({int(i)});
        }
    if (parts.size() > 400)
        return line; // noise, not a line of letters
    joinStacked(parts, members, line.lineHeight);
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return parts[a].left() + parts[a].right() < parts[b].left() + parts[b].right();
    });
    std::vector<uint16_t> glyphOfPiece(all.boxes.size(), 0);
    for (size_t g = 0; g < order.size(); ++g) {
        line.glyphs.push_back(parts[order[g]]);
        for (int piece : members[order[g]])
            glyphOfPiece[size_t(piece)] = uint16_t(g + 1);
    }
    line.glyphAt.assign(line.ink.size(), 0);
    for (size_t i = 0; i < all.at.size(); ++i)
        if (all.at[i])
            line.glyphAt[i] = glyphOfPiece[size_t(all.at[i] - 1)];
    line.slant = slantOf(line);
    line.xHeight = xHeightOf(line);
    return line;
}

DarkerParts darkerParts(const InkLine& line) {
    DarkerParts out;
    if (line.darkness.size() != line.ink.size() || line.glyphAt.size() != line.ink.size())
        return out;
    const Pieces cores = piecesOfInk(line);
    if (cores.at.empty())
        return out;
    const int speck = std::max(2, line.lineHeight / 10);
    std::vector<int> glyphOfCore(cores.boxes.size(), -1);
    for (size_t i = 0; i < cores.at.size(); ++i)
        if (cores.at[i] && glyphOfCore[size_t(cores.at[i] - 1)] < 0)
            glyphOfCore[size_t(cores.at[i] - 1)] = line.glyphAt[i] - 1;
    const size_t n = line.glyphs.size();
    std::vector<std::vector<QRect>> boxes(n);
    std::vector<std::vector<std::vector<int>>> members(n);
    for (size_t c = 0; c < cores.boxes.size(); ++c) {
        const QRect& b = cores.boxes[c];
        if (glyphOfCore[c] >= 0 && std::max(b.width(), b.height()) >= speck) {
            boxes[size_t(glyphOfCore[c])].push_back(b);
            members[size_t(glyphOfCore[c])].push_back({int(c)});
        }
    }
    std::vector<uint16_t> partOfCore(cores.boxes.size(), 0);
    out.parts.assign(n, {});
    for (size_t g = 0; g < n; ++g) {
        joinStacked(boxes[g], members[g], line.lineHeight);
        std::vector<size_t> order(boxes[g].size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return boxes[g][a].left() + boxes[g][a].right() < boxes[g][b].left() + boxes[g][b].right();
        });
        for (size_t i = 0; i < order.size(); ++i) {
            out.parts[g].push_back(boxes[g][order[i]]);
            for (int c : members[g][order[i]])
                partOfCore[size_t(c)] = uint16_t(i + 1);
        }
    }
    // A speck goes to the part of its glyph whose box lies nearest.
    for (size_t c = 0; c < cores.boxes.size(); ++c) {
        const int g = glyphOfCore[c];
        if (g < 0 || partOfCore[c] || out.parts[size_t(g)].empty())
            continue;
        const QPoint at = cores.boxes[c].center();
        int best = std::numeric_limits<int>::max();
        for (size_t i = 0; i < out.parts[size_t(g)].size(); ++i) {
            const QRect& r = out.parts[size_t(g)][i];
            const int dx = std::max({r.left() - at.x(), at.x() - r.right(), 0});
            const int dy = std::max({r.top() - at.y(), at.y() - r.bottom(), 0});
            if (dx + dy < best) {
                best = dx + dy;
                partOfCore[c] = uint16_t(i + 1);
            }
        }
    }
    out.partAt.assign(cores.at.size(), 0);
    for (size_t i = 0; i < cores.at.size(); ++i)
        if (cores.at[i] && line.glyphAt[i])
            out.partAt[i] = partOfCore[size_t(cores.at[i] - 1)];
    return out;
}

} // namespace platform::ink
