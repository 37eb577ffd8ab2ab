#include "platform/Graphics.h"

#include "pixels/ComposedPicture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

// The part of (x, y, width, height) inside `area`, worked out in 64 bits so that boxes
// placed near the ends of the int range cannot wrap round.
QRect clippedTo(const QRect& area, qint64 x, qint64 y, qint64 width, qint64 height) {
    if (width <= 0 || height <= 0 || area.isEmpty())
        return {};
    const qint64 left = std::max<qint64>(x, area.left());
    const qint64 top = std::max<qint64>(y, area.top());
    const qint64 right = std::min<qint64>(x + width - 1, area.right());
    const qint64 bottom = std::min<qint64>(y + height - 1, area.bottom());
    if (left > right || top > bottom)
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}

// Calls band(first, end, answer) for each run of rows first..end-1 within top..bottom that
// give the same answer, top to bottom.
template <class Answer, class Band> void forEachRowRun(int top, int bottom, Answer answer, Band band) {
    int y = top;
    while (y <= bottom) {
        const bool same = answer(y);
        int end = y + 1;
        while (end <= bottom && answer(end) == same)
            ++end;
        band(y, end, same);
        y = end;
    }
}

// The picture's pixels read as opaque, without a copy.
QImage opaqueView(const QImage& image) {
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_RGB32);
}
} // namespace

Graphics::Graphics(QPainter& painter, QRect visible) : m_painter(painter) {
    const QRect device =
        painter.device() ? QRect(0, 0, painter.device()->width(), painter.device()->height()) : QRect();
    m_visible = visible.isEmpty() ? device : (visible & device);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void Graphics::FillRect(int x, int y, int width, int height) {
    const QRect r = clippedTo(m_visible, x, y, width, height);
    if (!r.isEmpty())
        m_painter.fillRect(r, ForeColor);
}

void Graphics::DrawRect(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    const int pw = std::max(1, PenWidth), ph = std::max(1, PenHeight);
    if (width <= 2 * pw || height <= 2 * ph) {
        FillRect(x, y, width, height);
        return;
    }
    // Top and bottom bands over the whole width, the sides between them: no pixel twice, so
    // a translucent colour blends evenly.
    const qint64 x64 = x, y64 = y;
    auto fill = [this](qint64 l, qint64 t, qint64 w, qint64 h) {
        const QRect r = clippedTo(m_visible, l, t, w, h);
        if (!r.isEmpty())
            m_painter.fillRect(r, ForeColor);
    };
    fill(x64, y64, width, ph);
    fill(x64, y64 + height - ph, width, ph);
    fill(x64, y64 + ph, pw, height - 2 * ph);
    fill(x64 + width - pw, y64 + ph, pw, height - 2 * ph);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
    const int pw = std::max(1, PenWidth), ph = std::max(1, PenHeight);
    qint64 dx = std::llabs(qint64(x2) - x1), dy = std::llabs(qint64(y2) - y1);
    if (dx == 0 || dy == 0) {
        const QRect r = clippedTo(m_visible, std::min(x1, x2), std::min(y1, y2), dx + pw, dy + ph);
        if (!r.isEmpty())
            m_painter.fillRect(r, ForeColor);
        return;
    }
    // A slanted line whose pen never reaches the visible area draws nothing.
    if (clippedTo(m_visible, std::min(x1, x2), std::min(y1, y2), dx + pw, dy + ph).isEmpty())
        return;
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    qint64 x = x1, y = y1, err = dx - dy;
    while (true) {
        const QRect r = clippedTo(m_visible, x, y, pw, ph);
        if (!r.isEmpty())
            m_painter.fillRect(r, ForeColor);
        if (x == x2 && y == y2)
            break;
        const qint64 e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void Graphics::Pixel(int x, int y, QColor colour) {
    if (m_visible.contains(x, y))
        m_painter.fillRect(x, y, 1, 1, colour);
}

void Graphics::DotRow(int x, int y, qint64 count, QColor colour) {
    dots(x, y, count, true, colour);
}

void Graphics::DotColumn(int x, int y, qint64 count, QColor colour) {
    dots(x, y, count, false, colour);
}

void Graphics::dots(int x, int y, qint64 count, bool across, QColor colour) {
    if (count <= 0)
        return;
    const qint64 span = 2 * count - 1;
    const QRect r = clippedTo(m_visible, x, y, across ? span : 1, across ? 1 : span);
    if (r.isEmpty())
        return;
    if (colour.alpha() != 255) { // a see-through colour would blend differently from a picture
        const qint64 first = across ? r.left() - qint64(x) : r.top() - qint64(y);
        const qint64 last = across ? r.right() - qint64(x) : r.bottom() - qint64(y);
        for (qint64 k = (first + 1) / 2 * 2; k <= last; k += 2)
            across ? Pixel(int(x + k), y, colour) : Pixel(x, int(y + k), colour);
        return;
    }
    // One strip of dots, every other pixel of the colour and the rest clear, drawn as a picture:
    // a textured fill down a column would be split into one span per row.
    struct Strips {
        QColor colour;
        QImage row, column;
    };
    thread_local Strips strips;
    const int length = across ? r.width() : r.height();
    QImage& strip = across ? strips.row : strips.column;
    if (strips.colour != colour) {
        strips = Strips{colour, {}, {}};
    }
    if ((across ? strip.width() : strip.height()) < length + 1) {
        int size = 64;
        while (size < length + 1)
            size *= 2;
        strip = QImage(across ? size : 1, across ? 1 : size, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        for (int i = 0; i < size; i += 2)
            strip.setPixel(across ? i : 0, across ? 0 : i, colour.rgba());
    }
    // The strip's first dot lies on the first visible pixel or on the one before it.
    const int phase = int((across ? r.left() - qint64(x) : r.top() - qint64(y)) & 1);
    const QRect source = across ? QRect(phase, 0, length, 1) : QRect(0, phase, 1, length);
    m_painter.drawImage(r.topLeft(), strip, source);
}

void Graphics::DrawPicture(const Picture& picture, int x, int y) {
    const QRect target = clippedTo(m_visible, x, y, picture.width(), picture.height());
    if (target.isEmpty())
        return;
    drawNatural(target.topLeft(), picture, target.translated(-x, -y));
}

void Graphics::DrawImage(const QImage& image, int x, int y) {
    const QRect target = clippedTo(m_visible, x, y, image.width(), image.height());
    if (!target.isEmpty())
        m_painter.drawImage(target.topLeft(), image, target.translated(-x, -y));
}

void Graphics::DrawPicture(const Picture& picture, int x, int y, int width, int height) {
    if (width == picture.width() && height == picture.height()) {
        DrawPicture(picture, x, y);
        return;
    }
    const QRect target = clippedTo(m_visible, x, y, width, height);
    if (target.isEmpty() || picture.width() <= 0 || picture.height() <= 0)
        return;
    // Only the source pixels that land in the visible part are prepared.
    const double sx = double(picture.width()) / width, sy = double(picture.height()) / height;
    const QRectF wanted((target.x() - qint64(x)) * sx, (target.y() - qint64(y)) * sy, target.width() * sx,
                        target.height() * sy);
    const QRect source = wanted.toAlignedRect() & QRect(0, 0, picture.width(), picture.height());
    if (source.isEmpty())
        return;
    m_painter.drawImage(QRectF(target), composedPart(picture, source), wanted.translated(-source.topLeft()));
}

std::vector<int> Graphics::cornerInsets(int width, int height, int ovalWidth, int ovalHeight) {
    std::vector<int> insets(size_t(std::max(0, height)), 0);
    const double rx = std::min(ovalWidth, width) / 2.0, ry = std::min(ovalHeight, height) / 2.0;
    if (rx <= 0 || ry <= 0)
        return insets;
    for (int r = 0; r < height; ++r) {
        const int fromEdge = std::min(r, height - 1 - r);
        const double dy = ry - (fromEdge + 0.5); // the row's centre above the oval's centre
        if (dy <= 0)
            continue;
        const double half = rx * std::sqrt(1 - (dy / ry) * (dy / ry));
        insets[size_t(r)] = std::min(int(std::ceil(rx - half - 1e-9)), width / 2);
    }
    return insets;
}

void Graphics::FillRoundRect(int x, int y, int width, int height, int ovalWidth, int ovalHeight) {
    if (width <= 0 || height <= 0)
        return;
    const std::vector<int> insets = cornerInsets(width, height, ovalWidth, ovalHeight);
    // Rows with the same inset are filled as one block.
    int r = 0;
    while (r < height) {
        int end = r + 1;
        while (end < height && insets[size_t(end)] == insets[size_t(r)])
            ++end;
        const int in = insets[size_t(r)];
        const QRect box =
            clippedTo(m_visible, qint64(x) + in, qint64(y) + r, qint64(width) - 2 * in, end - r);
        if (!box.isEmpty())
            m_painter.fillRect(box, ForeColor);
        r = end;
    }
}

void Graphics::DrawRoundRect(int x, int y, int width, int height, int ovalWidth, int ovalHeight) {
    if (width <= 0 || height <= 0)
        return;
    const std::vector<int> insets = cornerInsets(width, height, ovalWidth, ovalHeight);
    auto fill = [this](qint64 l, qint64 t, qint64 w) {
        const QRect r = clippedTo(m_visible, l, t, w, 1);
        if (!r.isEmpty())
            m_painter.fillRect(r, ForeColor);
    };
    for (int r = 0; r < height; ++r) {
        const int in = insets[size_t(r)];
        const qint64 row = qint64(y) + r;
        if (r == 0 || r == height - 1) {
            fill(qint64(x) + in, row, qint64(width) - 2 * in);
            continue;
        }
        // Each side reaches over to where the row nearer the edge starts, so the curve stays
        // closed where the corner steps by more than one pixel.
        const int outer = insets[size_t(r < height / 2 ? r - 1 : r + 1)];
        const int run = std::max(1, outer - in);
        if (2 * (in + run) >= width) {
            fill(qint64(x) + in, row, qint64(width) - 2 * in);
            continue;
        }
        fill(qint64(x) + in, row, run);
        fill(qint64(x) + width - in - run, row, run);
    }
}

QFont Graphics::font() const {
    QFont f(TextFont);
    f.setPixelSize(std::max(1, int(std::lround(TextSize))));
    return f;
}

void Graphics::DrawString(const QString& text, int x, int y) {
    m_painter.save();
    m_painter.setPen(ForeColor);
    m_painter.setFont(font());
    m_painter.drawText(QPoint(x, y), text);
    m_painter.restore();
}

double Graphics::StringWidth(const QString& text) const {
    return QFontMetricsF(font()).horizontalAdvance(text);
}

namespace {

// 32-bit pixels read directly as QRgb; other formats are converted, only over `part`.
struct Pixels32 {
    QImage image;
    QPoint origin; // where image's (0, 0) lies in the picture
};
Pixels32 pixels32(const QImage& image, QRect part) {
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return {image, QPoint(0, 0)};
    part &= image.rect();
    return {image.copy(part).convertToFormat(QImage::Format_ARGB32), part.topLeft()};
}

// Composes `source` of the picture into `out` with its top-left at `to`; when `opaqueRows` is
// given it gets, per row, whether every composed pixel came out opaque.
void composeInto(QImage& out, QPoint to, const Picture& picture, QRect source,
                 std::vector<uint8_t>* opaqueRows = nullptr) {
    const Pixels32 image = pixels32(picture.image(), source);
    const PicturePtr& maskPicture = picture.existingMask();
    const Pixels32 mask = maskPicture ? pixels32(maskPicture->image(), source) : Pixels32{};
    const bool whiteIsClear = picture.transparent == 1;
    if (opaqueRows)
        opaqueRows->assign(size_t(source.height()), 0);
    for (int row = 0; row < source.height(); ++row) {
        const int y = source.y() + row;
        const auto* in = reinterpret_cast<const QRgb*>(image.image.constScanLine(y - image.origin.y())) +
                         (source.x() - image.origin.x());
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(to.y() + row)) + to.x();
        // Outside the mask counts as opaque.
        const int my = y - mask.origin.y();
        const bool maskRow = !mask.image.isNull() && my >= 0 && my < mask.image.height();
        const auto* m = maskRow ? reinterpret_cast<const QRgb*>(mask.image.constScanLine(my)) : nullptr;
        const int maskBegin = mask.origin.x(), maskEnd = maskRow ? mask.origin.x() + mask.image.width() : 0;
        bool opaque = true;
        for (int col = 0; col < source.width(); ++col) {
            const QRgb c = in[col];
            int alpha = qAlpha(c);
            const int x = source.x() + col;
            if (x >= maskBegin && x < maskEnd) {
                const QRgb mc = m[x - maskBegin];
                if (mc & 0x00ffffffu)
                    alpha = alpha * (255 - qGray(mc)) / 255;
            }
            if (whiteIsClear && (c & 0x00ffffffu) == 0x00ffffffu)
                alpha = 0;
            opaque = opaque && alpha == 255;
            line[col] = alpha == 255 ? c : qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
        if (opaqueRows)
            (*opaqueRows)[size_t(row)] = opaque;
    }
}

// For the last large picture drawn: per row, a run of columns known to draw exactly as stored
// (every pixel opaque, not cleared by the mask or by white transparency). Runs are learnt
// while composing, so nothing is scanned twice, and forgotten as soon as the pixels or the
// mask change (QImage gives changed pixels a new cache key).
struct OpaqueRuns {
    qint64 imageKey = 0, maskKey = 0;
    int transparent = 0;
    std::vector<std::pair<int, int>> rows; // [first, last] columns; first > last when none
};

OpaqueRuns* opaqueRunsOf(const Picture& picture) {
    const QImage& image = picture.image();
    const QImage* mask = picture.existingMask() ? &picture.existingMask()->image() : nullptr;
    auto direct = [](const QImage& i) {
        return i.format() == QImage::Format_ARGB32 || i.format() == QImage::Format_RGB32;
    };
    if (!direct(image) || (mask && !direct(*mask)))
        return nullptr;
    thread_local OpaqueRuns runs;
    const qint64 imageKey = image.cacheKey(), maskKey = mask ? mask->cacheKey() : 0;
    if (runs.imageKey != imageKey || runs.maskKey != maskKey || runs.transparent != picture.transparent ||
        int(runs.rows.size()) != image.height()) {
        runs.imageKey = imageKey;
        runs.maskKey = maskKey;
        runs.transparent = picture.transparent;
        runs.rows.assign(size_t(image.height()), {0, -1});
    }
    return &runs;
}

// Pictures from this many pixels on are worth remembering.
constexpr qint64 kLargePicture = 256 * 1024;

} // namespace

QImage composedPart(const Picture& picture, QRect source) {
    source &= QRect(0, 0, picture.width(), picture.height());
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (!source.isEmpty())
        composeInto(out, QPoint(0, 0), picture, source);
    return out;
}

ComposedPicture::Key ComposedPicture::keyOf(const Picture& picture) {
    const PicturePtr& mask = picture.existingMask();
    return {&picture, picture.image().cacheKey(), mask.get(), mask ? mask->image().cacheKey() : 0,
            picture.transparent};
}

void ComposedPicture::use(const Picture& picture) {
    const Key key = keyOf(picture);
    if (key == m_key && m_image.width() == picture.width() && m_image.height() == picture.height())
        return;
    m_key = key;
    const size_t bytes = size_t(std::max(0, picture.width())) * 4 * size_t(std::max(0, picture.height()));
    if (bytes > m_capacity) {
        m_image = QImage();
        m_buffer.reset(); // the old block goes before the new one comes
        m_buffer.reset(new uchar[bytes]);
        m_capacity = bytes;
    }
    m_image = bytes ? QImage(m_buffer.get(), picture.width(), picture.height(), picture.width() * 4,
                             QImage::Format_ARGB32_Premultiplied)
                    : QImage();
    m_done.assign(size_t(std::max(0, picture.height())), {0, -1});
    m_opaque.assign(m_done.size(), {0, -1});
}

void ComposedPicture::changed(const Picture& picture, QRect area) {
    Key key = keyOf(picture);
    const qint64 imageKey = key.imageKey;
    key.imageKey = m_key.imageKey;
    if (!(key == m_key) || m_image.width() != picture.width() || m_image.height() != picture.height())
        return;
    m_key.imageKey = imageKey;
    area &= QRect(0, 0, picture.width(), picture.height());
    for (int y = area.top(); y <= area.bottom();) {
        // Only columns composed before are composed again: each row keeps one run of them.
        const auto done = m_done[size_t(y)];
        int end = y + 1;
        while (end <= area.bottom() && m_done[size_t(end)] == done)
            ++end;
        // What was known opaque there may be so no longer: the longer side of the run is kept,
        // and composing learns the changed part again.
        for (int row = y; row < end; ++row) {
            auto& run = m_opaque[size_t(row)];
            if (run.first > area.right() || area.left() > run.second)
                continue;
            const int before = area.left() - run.first, after = run.second - area.right();
            if (std::max(before, after) <= 0)
                run = {0, -1};
            else if (before >= after)
                run = {run.first, area.left() - 1};
            else
                run = {area.right() + 1, run.second};
        }
        const QRect part = QRect(QPoint(std::max(area.left(), done.first), y),
                                 QPoint(std::min(area.right(), done.second), end - 1));
        if (done.first <= done.second && !part.isEmpty())
            compose(picture, part);
        y = end;
    }
}

void ComposedPicture::clear() {
    *this = ComposedPicture();
}

void ComposedPicture::compose(const Picture& picture, QRect part) {
    std::vector<uint8_t> opaque;
    composeInto(m_image, part.topLeft(), picture, part, &opaque);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        auto& done = m_done[size_t(y)];
        done = done.first > done.second
                   ? std::pair(part.left(), part.right())
                   : std::pair(std::min(done.first, part.left()), std::max(done.second, part.right()));
        if (!opaque[size_t(y - part.top())])
            continue;
        // Joined to what was known when the two touch; otherwise the newer run wins.
        auto& run = m_opaque[size_t(y)];
        if (run.first <= run.second && part.left() <= run.second + 1 && run.first <= part.right() + 1)
            run = {std::min(run.first, part.left()), std::max(run.second, part.right())};
        else
            run = {part.left(), part.right()};
    }
}

void ComposedPicture::prepare(const Picture& picture, QRect source) {
    source &= QRect(0, 0, picture.width(), picture.height());
    if (source.isEmpty() || m_image.isNull())
        return;
    // Rows left in the same state need the same columns: each such band is composed as one block,
    // only where it was not composed before (the gap between two parts shown is filled too, so
    // every row keeps one run of composed columns).
    int y = source.top();
    while (y <= source.bottom()) {
        const auto done = m_done[size_t(y)];
        int end = y + 1;
        while (end <= source.bottom() && m_done[size_t(end)] == done)
            ++end;
        if (done.first > done.second) {
            compose(picture, QRect(source.left(), y, source.width(), end - y));
        } else {
            if (source.left() < done.first)
                compose(picture, QRect(QPoint(source.left(), y), QPoint(done.first - 1, end - 1)));
            if (source.right() > done.second)
                compose(picture, QRect(QPoint(done.second + 1, y), QPoint(source.right(), end - 1)));
        }
        y = end;
    }
}

void Graphics::drawComposed(QPoint at, const Picture& picture, QRect source,
                            std::vector<uint8_t>* opaqueRows) {
    // One buffer serves every paint, so a large picture costs no fresh memory each time.
    thread_local QImage scratch;
    if (scratch.width() < source.width() || scratch.height() < source.height())
        scratch = QImage(std::max(scratch.width(), source.width()),
                         std::max(scratch.height(), source.height()), QImage::Format_ARGB32_Premultiplied);
    composeInto(scratch, QPoint(0, 0), picture, source, opaqueRows);
    m_painter.drawImage(at, scratch, QRect(QPoint(0, 0), source.size()));
}

void Graphics::drawNatural(QPoint at, const Picture& picture, QRect source) {
    if (keepsComposed(picture)) {
        drawThroughCache(at, picture, source);
        return;
    }
    OpaqueRuns* runs =
        qint64(picture.width()) * picture.height() >= kLargePicture ? opaqueRunsOf(picture) : nullptr;
    if (!runs) {
        if (!picture.hasMask() && picture.transparent == 0)
            m_painter.drawImage(at, picture.image(), source);
        else
            drawComposed(at, picture, source);
        return;
    }
    // Rows known to be opaque over the columns wanted are copied straight from the picture's
    // pixels, read as opaque; the others are composed, and teach which rows are opaque.
    const QImage opaque = opaqueView(picture.image());
    auto known = [&](int y) {
        const auto& run = runs->rows[size_t(y)];
        return run.first <= source.left() && source.right() <= run.second;
    };
    std::vector<uint8_t> learnt;
    forEachRowRun(source.top(), source.bottom(), known, [&](int y, int end, bool isKnown) {
        const QRect band(source.left(), y, source.width(), end - y);
        const QPoint to(at.x(), at.y() + (y - source.top()));
        if (isKnown) {
            m_painter.drawImage(to, opaque, band);
            return;
        }
        drawComposed(to, picture, band, &learnt);
        for (int row = y; row < end; ++row) {
            if (!learnt[size_t(row - y)])
                continue;
            auto& run = runs->rows[size_t(row)];
            // Joined to what was known when the two touch; otherwise the newer run wins.
            if (run.first <= run.second && band.left() <= run.second + 1 && run.first <= band.right() + 1)
                run = {std::min(run.first, band.left()), std::max(run.second, band.right())};
            else
                run = {band.left(), band.right()};
        }
    });
}

} // namespace platform

namespace platform {

bool Graphics::coversOpaquely(const Picture& picture, QRect source, int y) const {
    const QImage& image = picture.image();
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        return false;
    const auto run = m_composed->opaqueRun(y);
    return run.first <= source.left() && source.right() <= run.second;
}

bool Graphics::keepsComposed(const Picture& picture) const {
    return m_composed && qint64(picture.width()) * picture.height() >= kLargePicture;
}

void Graphics::FillBehindPicture(const Picture& picture, int x, int y) {
    const QRect target = clippedTo(m_visible, x, y, picture.width(), picture.height());
    if (target.isEmpty() || !keepsComposed(picture)) {
        FillRect(m_visible.x(), m_visible.y(), m_visible.width(), m_visible.height());
        return;
    }
    auto fill = [this](QRect r) {
        if (!r.isEmpty())
            m_painter.fillRect(r, ForeColor);
    };
    // Around the picture, then beside it.
    fill(QRect(QPoint(m_visible.left(), m_visible.top()), QPoint(m_visible.right(), target.top() - 1)));
    fill(QRect(QPoint(m_visible.left(), target.bottom() + 1), QPoint(m_visible.right(), m_visible.bottom())));
    fill(QRect(QPoint(m_visible.left(), target.top()), QPoint(target.left() - 1, target.bottom())));
    fill(QRect(QPoint(target.right() + 1, target.top()), QPoint(m_visible.right(), target.bottom())));
    // Under it, only the rows that will not be copied straight over.
    m_composed->use(picture);
    const QRect source = target.translated(-x, -y);
    forEachRowRun(
        source.top(), source.bottom(), [&](int row) { return coversOpaquely(picture, source, row); },
        [&](int row, int end, bool covered) {
            if (!covered)
                fill(QRect(target.left(), target.top() + (row - source.top()), target.width(), end - row));
        });
}

void Graphics::drawThroughCache(QPoint at, const Picture& picture, QRect source) {
    // Rows known to be opaque over the columns wanted are copied straight from the picture's
    // pixels, read as opaque; the others come from the kept composed copy.
    ComposedPicture& cache = *m_composed;
    cache.use(picture);
    const QImage opaque = opaqueView(picture.image());
    auto known = [&](int y) { return coversOpaquely(picture, source, y); };
    forEachRowRun(source.top(), source.bottom(), known, [&](int y, int end, bool isKnown) {
        const QRect band(source.left(), y, source.width(), end - y);
        const QPoint to(at.x(), at.y() + (y - source.top()));
        if (!isKnown)
            cache.prepare(picture, band);
        m_painter.drawImage(to, isKnown ? opaque : cache.image(), band);
    });
}

} // namespace platform
