#include "ocr/InkGlyphs.h"
#include "ocr/InkPieces.h"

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

struct Threshold {
    int level = -1; // greys at or below are the dark class
    bool darkInk = true;
};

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
    return line;
}

} // namespace platform::ink
