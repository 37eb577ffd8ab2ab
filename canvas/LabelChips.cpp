/*
 * Draws label chips, each a rounded label with white text and two colour swatches, and keeps text
 * widths and prerendered chip pictures between paints. Both stores belong to one font: asking with
 * another font empties them first. Each store is emptied once it holds 1000 entries. picture turns
 * a layout into offsets from the label, so the same chip at any position shares one entry. It also
 * keeps a null entry for chips it will not prerender, and callers then fall back to drawChip.
 */
#include "canvas/LabelChips.h"

#include "canvas/CanvasPainting.h"
#include "platform/Graphics.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

using CanvasPainting::kLabelSize;
using CanvasPainting::kSwatchBorder;
const QColor kWhite(255, 255, 255);
// Enough for the chips of a page of selections; past it the kept chips start over.
constexpr size_t kMostChips = 1000;

// Fills a 10 by 10 rounded square, then outlines it in the swatch border colour.
void drawSwatch(platform::Graphics& g, int x, int y, QColor colour) {
    g.ForeColor = colour;
    g.FillRoundRect(x, y, 10, 10, 3, 3);
    g.ForeColor = kSwatchBorder;
    g.DrawRoundRect(x, y, 10, 10, 3, 3);
}

// Starts fully transparent, so that only the chip's own pixels cover the canvas when the picture
// is drawn.
QImage clearImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

void drawChip(platform::Graphics& g, const ChipLayout& chip, const QString& font) {
    g.TextFont = font;
    g.TextSize = kLabelSize;
    g.ForeColor = chip.label;
    g.FillRoundRect(chip.labelX, chip.labelY, chip.labelWidth, 10, 3, 3);
    g.ForeColor = kWhite;
    g.DrawString(chip.text, chip.textX, chip.textY);
    drawSwatch(g, chip.inkX, chip.labelY, chip.ink);
    drawSwatch(g, chip.backgroundX, chip.labelY, chip.background);
}

void LabelChips::startOver(const QString& font) {
    m_font = font;
    m_widths.clear();
    m_pictures.clear();
}

// Measures through a painter on a 1 by 1 image, because Graphics needs a painter even just to
// measure text.
double LabelChips::width(const QString& text, const QString& font) {
    if (font != m_font)
        startOver(font);
    const auto known = m_widths.constFind(text);
    if (known != m_widths.constEnd())
        return *known;
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&none);
    platform::Graphics g(p);
    g.TextFont = font;
    g.TextSize = kLabelSize;
    const double w = g.StringWidth(text);
    if (m_widths.size() >= qsizetype(kMostChips))
        m_widths.clear();
    m_widths.insert(text, w);
    return w;
}

const QImage* LabelChips::picture(const ChipLayout& placed, const QString& font) {
    if (font != m_font)
        startOver(font);
    // Kept by the layout relative to the label, so that a chip moved by whole pixels is the same.
    const qint64 textX = qint64(placed.textX) - placed.labelX, textY = qint64(placed.textY) - placed.labelY;
    const qint64 inkX = qint64(placed.inkX) - placed.labelX,
                 backgroundX = qint64(placed.backgroundX) - placed.labelX;
    // Offsets beyond this bound are not prerendered, which keeps the int casts and the picture
    // sizes small.
    constexpr qint64 kNear = 4096;
    if (std::abs(textX) > kNear || std::abs(textY) > kNear || inkX < 0 || inkX > kNear || backgroundX < 0 ||
        backgroundX > kNear || placed.labelWidth <= 0 || placed.labelWidth > kNear)
        return nullptr;
    ChipLayout chip = placed;
    chip.labelX = chip.labelY = 0;
    chip.textX = int(textX);
    chip.textY = int(textY);
    chip.inkX = int(inkX);
    chip.backgroundX = int(backgroundX);

    // A null entry is also a cached answer, so a chip once refused is not tested again.
    auto known = m_pictures.find(chip);
    if (known != m_pictures.end())
        return known->second ? &*known->second : nullptr;
    if (m_pictures.size() >= kMostChips)
        m_pictures.clear();

    std::optional<QImage> kept;
    // Only opaque colours draw the same through a picture as straight onto the canvas.
    const bool opaque =
        chip.label.alpha() == 255 && chip.ink.alpha() == 255 && chip.background.alpha() == 255;
    // Both swatches are 10 pixels wide. For example, left 100 and text width 20 give offsets 25
    // and 36 for the swatches, so the width is 46 when the label is narrower.
    const int width = std::max({chip.labelWidth, chip.inkX + 10, chip.backgroundX + 10});
    if (opaque) {
        // The text alone, with room around it, must fall on the label's opaque pixels only.
        constexpr int kRoom = 32;
        ChipLayout roomy = chip;
        roomy.labelX = roomy.labelY = kRoom;
        roomy.textX += kRoom;
        roomy.textY += kRoom;
        QImage label = clearImage(width + 2 * kRoom, 10 + 2 * kRoom);
        QImage text = label;
        {
            QPainter p(&label);
            platform::Graphics g(p);
            g.ForeColor = chip.label;
            g.FillRoundRect(roomy.labelX, roomy.labelY, chip.labelWidth, 10, 3, 3);
        }
        {
            QPainter p(&text);
            platform::Graphics g(p);
            g.TextFont = font;
            g.TextSize = kLabelSize;
            g.ForeColor = kWhite;
            g.DrawString(chip.text, roomy.textX, roomy.textY);
        }
        // A chip is kept only if every text pixel with any ink lies over a fully opaque label
        // pixel.
        bool inside = true;
        for (int y = 0; y < text.height() && inside; ++y) {
            const auto* t = reinterpret_cast<const QRgb*>(text.constScanLine(y));
            const auto* l = reinterpret_cast<const QRgb*>(label.constScanLine(y));
            for (int x = 0; x < text.width(); ++x)
                if (qAlpha(t[x]) != 0 && qAlpha(l[x]) != 255) {
                    inside = false;
                    break;
                }
        }
        if (inside) {
            QImage picture = clearImage(width, 10);
            QPainter p(&picture);
            platform::Graphics g(p);
            drawChip(g, chip, font);
            // Painting is ended before the image is copied into the store.
            p.end();
            kept = picture;
        }
    }
    // The entry stores either the picture or nothing, for opaque and non-opaque chips alike.
    auto& slot = m_pictures[chip];
    slot = std::move(kept);
    return slot ? &*slot : nullptr;
}
