#pragma once

#include "ocr/InkGlyphs.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// What the letter boxer's files share: the ink's columns along the slant, the shapes letters'
// ink must have, the cutting of touching letters and the handing of ink to letters that reach it.
namespace platform::ink {

// A glyph's columns with the line's slant taken out, counted from its leftmost.
struct Columns {
    int yRef = 0, first = 0;
    double slant = 0;
    int of(int x, int y) const { return x + int(std::floor(slant * (y - yRef) + 0.5)) - first; }
};

inline bool isLetter(QChar c) {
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

// The shapes of `line`'s glyphs, whose upright columns run uLo..uHi, read as the first `n`
// letters of `text`.
Shapes shapesOf(const InkLine& line, const QString& text, int n, const Columns& upright,
                const std::vector<int>& uLo, const std::vector<int>& uHi);

// Cuts glyph `g`, which holds several touching letters (`letters`, as read, of the usual widths
// `widths`), along the line's slant where the least ink joins across, near where the widths put
// the letters' boundaries; between two of the same letter, where the ink repeats. Each letter,
// `first` on, takes in `owner` the ink on its side of the cuts. A cut that leaves a letter a
// share of ink that cannot be that letter (`shapes`) is dearer. False when no cut can be made.
bool split(const InkLine& line, int g, const std::vector<double>& widths, const QString& letters, int first,
           const Shapes& shapes, std::vector<int16_t>& owner);

// Each letter's box round the pixels `owner` gives it; null for a letter given none.
std::vector<QRect> boxesOf(const std::vector<int16_t>& owner, int n, QSize size);

// Ink given to a letter that cannot reach where it lies goes to one that can.
void giveByReach(const InkLine& line, const QString& text, int n, std::vector<int16_t>& owner);

} // namespace platform::ink
