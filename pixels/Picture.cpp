#include "pixels/Picture.h"

#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"

#include <algorithm>

namespace platform {

namespace {

// The pixels of `out` (ARGB32) with the mask's rows that lie over them (8-bit grey) and the white
// transparency turned into their alpha.
void applyMaskAndTransparency(QImage& out, const QImage& grey, int transparent) {
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Outside the mask counts as opaque; grey levels give partial coverage.
        const uchar* m = y < grey.height() ? grey.constScanLine(y) : nullptr;
        const int maskWidth = m ? grey.width() : 0;
        for (int x = 0; x < out.width(); ++x) {
            int alpha = qAlpha(line[x]);
            if (x < maskWidth)
                alpha = alpha * (255 - m[x]) / 255;
            if (transparent == 1 && (line[x] & 0x00ffffffu) == 0x00ffffffu)
                alpha = 0;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

} // namespace

// An rvalue converts in place when nothing else holds the pixels: a decoded RGB32 picture
// becomes ARGB32 without a second buffer, and any other one takes a pooled buffer.
Picture::Picture(QImage image) : m_image(convertedImage(std::move(image), QImage::Format_ARGB32)) {}

PicturePtr Picture::create(int width, int height) {
    QImage img = recycledImage(QSize(qMax(0, width), qMax(0, height)), QImage::Format_ARGB32);
    img.fill(Qt::white);
    return std::make_shared<Picture>(std::move(img));
}

PicturePtr Picture::greyMask(QImage grey) {
    auto p = std::make_shared<Picture>(QImage());
    p->m_image = convertedImage(std::move(grey), QImage::Format_Grayscale8);
    return p;
}

bool Picture::sharesPixelsWith(const Picture& other) const {
    return !m_image.isNull() && m_image.constBits() == other.m_image.constBits();
}

PicturePtr Picture::copy() const {
    auto p = std::make_shared<Picture>(QImage());
    p->m_image = m_image;
    if (m_mask)
        p->m_mask = m_mask->copy();
    p->transparent = transparent;
    return p;
}

QColor Picture::pixel(int x, int y) const {
    if (!m_image.valid(x, y))
        return QColor(0, 0, 0);
    QColor c = QColor::fromRgb(m_image.pixel(x, y));
    c.setAlpha(255);
    return c;
}

void Picture::setPixel(int x, int y, QColor colour) {
    if (m_image.valid(x, y))
        m_image.setPixel(x, y, colour.rgb() | 0xff000000u);
}

PicturePtr Picture::mask(bool createIfMissing) {
    if (!m_mask && createIfMissing) {
        QImage m = recycledImage(m_image.size(), QImage::Format_Grayscale8);
        m.fill(0);
        m_mask = greyMask(std::move(m));
    }
    return m_mask;
}

QImage Picture::composed() const {
    if (!m_mask && transparent == 0)
        return m_image;
    // Over a pooled buffer: the image's own copy on write would take fresh memory.
    QImage out = m_image.format() == QImage::Format_ARGB32 ? recycledCopy(m_image)
                                                           : convertedImage(m_image, QImage::Format_ARGB32);
    if (!out.isNull())
        applyMaskAndTransparency(
            out, m_mask ? convertedImage(m_mask->m_image, QImage::Format_Grayscale8) : QImage(), transparent);
    return out;
}

QImage Picture::composedRows(int first, int count) const {
    QImage out = m_image.copy(0, first, m_image.width(), count).convertToFormat(QImage::Format_ARGB32);
    if (m_mask || transparent != 0) {
        const QImage& mask = m_mask ? m_mask->m_image : QImage();
        const QImage grey = first < mask.height()
                                ? mask.copy(0, first, mask.width(), std::min(count, mask.height() - first))
                                      .convertToFormat(QImage::Format_Grayscale8)
                                : QImage();
        applyMaskAndTransparency(out, grey, transparent);
    }
    return out;
}

} // namespace platform
