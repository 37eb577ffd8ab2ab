/*
 * Hit tests and edits over a vector of shared selection records, scaling by the zoom s on the fly.
 * inWhichRect, inHandle and inGuide map a canvas point to an index or a handle code, and
 * selectWithinRect and deselectAll set the selected flags. deleteSelected flattens each selected
 * record into kDeletionRecordSize ints plus its text and erases it. restoreDeleted rebuilds
 * records from that same layout, so the field order in deletionRecord and restoreDeleted must
 * match.
 */
#include "canvas/SelectionSet.h"

#include <algorithm>
#include <limits>

#include "platform/System.h"

#include <QtGlobal>

using platform::intOf;

namespace SelectionSet {

bool inRect(int x, int y, int left, int top, int width, int height) {
    // Widened so that a box near the edge of the int range cannot wrap round.
    const qint64 right = qint64(left) + width;
    const qint64 bottom = qint64(top) + height;
    // The test is strict on all four sides: with left 10 and width 5, only x 11 to 14 hit.
    return left < x && x < right && top < y && y < bottom;
}

int inWhichRect(const Selections& rects, double s, int x, int y) {
    for (size_t i = 0; i < rects.size(); ++i) {
        const selectionRectangle& r = *rects[i];
        // Each box is scaled by s and converted through intOf before testing, so at s 2 a
        // selection at x 10, width 5, hits canvas columns 21 to 29.
        if (inRect(x, y, intOf(s * r.selRectX), intOf(s * r.selRectY), intOf(s * r.selRectWidth),
                   intOf(s * r.selRectHeight)))
            return int(i);
    }
    return -1;
}

// Example: at s 1, a selection at x 10 with width 20 and a 16-wide icon gives left intOf(20 - 8) =
// 12.
QRect warningIconRect(const selectionRectangle& r, double s, QSize icon) {
    // Kept far enough from the end of the int range that the box's far edge still fits.
    const int left = std::min(intOf(s * (r.selRectX + r.selRectWidth / 2.0) - icon.width() / 2.0),
                              std::numeric_limits<int>::max() - std::max(0, icon.width()) - 1);
    const int top = std::min(intOf(s * (r.selRectY + r.selRectHeight / 2.0) - icon.height() / 2.0),
                             std::numeric_limits<int>::max() - std::max(0, icon.height()) - 1);
    return QRect(left, top, icon.width(), icon.height());
}

int inHandle(const selectionRectangle* current, double s, QSize icon, int x, int y) {
    if (!current)
        return handleNone;
    // Corners stay in doubles and are converted only once offset, so each 7-pixel box sits around
    // the corner point: with left 20, columns 17 to 22 hit.
    const double left = s * current->selRectX;
    const double top = s * current->selRectY;
    const double right = s * (current->selRectX + current->selRectWidth);
    const double bottom = s * (current->selRectY + current->selRectHeight);
    // The corner boxes keep their size at every zoom; the bottom-left one starts a row higher.
    if (inRect(x, y, intOf(left - 4), intOf(top - 4), 7, 7))
        return handleTopLeft;
    if (inRect(x, y, intOf(left - 4), intOf(bottom - 5), 7, 7))
        return handleBottomLeft;
    // Boxes are tested in this order, so where two overlap on a tiny selection the earlier handle
    // wins.
    if (inRect(x, y, intOf(right - 4), intOf(top - 4), 7, 7))
        return handleTopRight;
    if (inRect(x, y, intOf(right - 4), intOf(bottom - 4), 7, 7))
        return handleBottomRight;
    // The box is widened by one on the near sides so the strict test covers every drawn pixel.
    const QRect warning = warningIconRect(*current, s, icon);
    // An empty icon size gives an empty rectangle and no hit; with left 12 and width 16, the
    // widened test hits columns 12 to 27, exactly QRect's pixels.
    if (!warning.isEmpty() &&
        inRect(x, y, warning.left() - 1, warning.top() - 1, warning.width() + 1, warning.height() + 1))
        return handleWarningIcon;
    return handleNone;
}

int inGuide(const Guides& guides, bool vertical, int position) {
    for (size_t i = 0; i < guides.size(); ++i) {
        const Guideline& g = *guides[i];
        // Positions must match exactly, and guides of the other orientation are skipped even at
        // the same number.
        if (g.vertical == vertical && g.position() == position)
            return int(i);
    }
    return -1;
}

void deselectAll(Selections& rects) {
    for (auto& r : rects)
        r->selected = false;
}

bool selectWithinRect(Selections& rects, int x, int y, int width, int height) {
    // The 64-bit sums keep x + width from wrapping before the edges become doubles.
    const double left = x, top = y;
    const double right = double(qint64(x) + width);
    const double bottom = double(qint64(y) + height);
    bool any = false;
    // Walked from the highest index; the first hit clears every selection once, so later hits add
    // to it and a sweep over empty space leaves the old selection.
    for (int n = int(rects.size()) - 1; n >= 0; --n) {
        selectionRectangle& r = *rects[n];
        const double rectRight = r.selRectX + r.selRectWidth;
        const double rectBottom = r.selRectY + r.selRectHeight;
        // A selection counts only if one of its own edges lies strictly inside the band each way;
        // one that wholly contains the rubber band has no such edge and is not selected.
        const bool acrossX =
            (left < r.selRectX && r.selRectX < right) || (left < rectRight && rectRight < right);
        const bool acrossY =
            (top < r.selRectY && r.selRectY < bottom) || (top < rectBottom && rectBottom < bottom);
        if (acrossX && acrossY) {
            if (!any) {
                deselectAll(rects);
                any = true;
            }
            r.selected = true;
        }
    }
    return any;
}

bool hasSelections(const Selections& rects) {
    for (const auto& r : rects)
        if (r->selected)
            return true;
    return false;
}

std::vector<int> deletionRecord(const selectionRectangle& r) {
    const QList<uint> codes = r.character.toUcs4();
    // Only the first code point is kept; an empty character becomes kNoCharacterCode, which
    // characterOf turns back into empty text.
    const int code = codes.isEmpty() ? kNoCharacterCode : int(codes.first());
    // This order is the layout restoreDeleted reads back; selRectX and selRectY pass through intOf
    // here.
    return {r.selRectStartX,
            r.selRectStartY,
            r.selRectWidth,
            r.selRectHeight,
            intOf(r.selRectX),
            intOf(r.selRectY),
            r.leftMargin,
            r.topMargin,
            r.rightMargin,
            r.bottomMargin,
            code,
            r.backgroundColor.red(),
            r.backgroundColor.green(),
            r.backgroundColor.blue(),
            r.foregroundColor.red(),
            r.foregroundColor.green(),
            r.foregroundColor.blue(),
            r.colorsLocked ? 1 : 0,
            r.isAutoSelect ? 1 : 0,
            r.colorProblem ? 1 : 0};
}

Deletion deleteSelected(Selections& rects) {
    Deletion record;
    // Walking backward keeps the unvisited indexes valid after each erase, so record groups come
    // highest index first.
    for (int n = int(rects.size()) - 1; n >= 0; --n) {
        if (!rects[n]->selected)
            continue;
        const std::vector<int> group = deletionRecord(*rects[n]);
        record.numbers.insert(record.numbers.end(), group.begin(), group.end());
        // Texts are appended in step with the number groups, so group g pairs with characters[g].
        record.characters.append(rects[n]->character);
        rects.erase(rects.begin() + n);
    }
    return record;
}

namespace {
QColor colourOf(int red, int green, int blue) {
    // Channels are clamped into 0 to 255, so out-of-range numbers still give a valid colour.
    return QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
}

QString characterOf(int code) {
    // Negative codes, kNoCharacterCode among them, give empty text.
    if (code < 0)
        return {};
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
}
} // namespace

int restoreDeleted(Selections& rects, const std::vector<int>& numbers, const QStringList& characters) {
    // Integer division drops a trailing partial group: 45 numbers give two selections.
    const size_t groups = numbers.size() / kDeletionRecordSize;
    for (size_t g = 0; g < groups; ++g) {
        const int* v = numbers.data() + g * kDeletionRecordSize;
        auto r = std::make_shared<selectionRectangle>();
        r->selRectStartX = v[0];
        r->selRectStartY = v[1];
        r->selRectWidth = v[2];
        r->selRectHeight = v[3];
        r->selRectX = v[4];
        r->selRectY = v[5];
        r->leftMargin = v[6];
        r->topMargin = v[7];
        r->rightMargin = v[8];
        r->bottomMargin = v[9];
        // Without a text for this group, only the first character comes back, from its code.
        r->character = g < size_t(characters.size()) ? characters[qsizetype(g)] : characterOf(v[10]);
        r->backgroundColor = colourOf(v[11], v[12], v[13]);
        r->foregroundColor = colourOf(v[14], v[15], v[16]);
        // Only an exact 1 sets a flag; any other number clears it.
        r->colorsLocked = v[17] == 1;
        r->selected = true;
        r->isAutoSelect = v[18] == 1;
        r->colorProblem = v[19] == 1;
        rects.push_back(std::move(r));
    }
    return int(rects.size()) - 1;
}

} // namespace SelectionSet
