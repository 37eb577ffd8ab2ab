#include "ocr/InkLetterShapes.h"

// Touching letters cut apart where the least ink joins them.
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

} // namespace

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

} // namespace platform::ink
