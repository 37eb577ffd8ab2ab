#pragma once

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <leptonica/allheaders.h>
#include <vector>

// Connected ink, shared by the glyph finder and the letter boxer.
namespace platform::ink {

// A line with more pieces than this is noise or a picture, not letters.
constexpr int kMaxPieces = 4000;

// The 8-connected pieces of the pixels of `area` for which `in(x, y)` holds, as Leptonica finds
// them: each pixel's piece (its index + 1, 0 for none) and each piece's box. None when there
// are more than a line of letters can hold.
struct Pieces {
    QRect area;
    std::vector<uint16_t> at; // row by row over `area`
    std::vector<QRect> boxes;

    int of(int x, int y) const {
        return at[size_t(y - area.top()) * size_t(area.width()) + size_t(x - area.left())];
    }
};

template <typename In> Pieces piecesOf(const QRect& area, In in) {
    Pieces out;
    out.area = area;
    const int w = area.width(), h = area.height();
    if (w <= 0 || h <= 0)
        return out;
    PIX* pix = pixCreate(w, h, 1);
    if (!pix)
        return out;
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        l_uint32* row = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < w; ++x)
            if (in(area.x() + x, area.y() + y))
                SET_DATA_BIT(row, x);
    }
    PIX* labels = pixConnCompTransform(pix, 8, 16);
    pixDestroy(&pix);
    if (!labels)
        return out;
    out.at.assign(size_t(w) * size_t(h), 0);
    const l_uint32* ldata = pixGetData(labels);
    const int lwpl = pixGetWpl(labels);
    std::vector<std::array<int, 4>> sides; // left, top, right, bottom
    for (int y = 0; y < h && sides.size() <= size_t(kMaxPieces); ++y) {
        const l_uint32* row = ldata + size_t(y) * size_t(lwpl);
        for (int x = 0; x < w; ++x)
            if (const int v = int(GET_DATA_TWO_BYTES(row, x))) {
                out.at[size_t(y) * size_t(w) + size_t(x)] = uint16_t(v);
                if (size_t(v) > sides.size())
                    sides.resize(size_t(v), {w, h, -1, -1});
                auto& b = sides[size_t(v - 1)];
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
    }
    pixDestroy(&labels);
    if (sides.size() > size_t(kMaxPieces))
        return Pieces{area, {}, {}};
    for (const auto& b : sides)
        out.boxes.push_back(
            b[2] < 0 ? QRect() : QRect(QPoint(b[0], b[1]), QPoint(b[2], b[3])).translated(area.topLeft()));
    return out;
}

} // namespace platform::ink
