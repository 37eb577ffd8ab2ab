/*
 * Draws the tool strip's art: a background tile and 37 by 22 buttons for three tools in four
 * states. stripColour gives the colour of each strip row. macBackground fills from it directly,
 * and toolButton fills from it offset by kButtonTop, so the pixels outside a button's rounded ends
 * match the strip behind it. lookOf turns a state into face, border and glyph colours plus a
 * pressed flag. toolButton paints the face with those colours, then translates into a 16 by 16
 * glyph box and calls handGlyph, drawSelectGlyph or drawEraserGlyph. Buttons are painted
 * premultiplied and returned as plain ARGB32.
 */
#include "ArtKit.h"
#include "BundleArt.h"

#include <QLinearGradient>
#include <QTransform>

namespace art {

namespace {

// Interpolates each channel in floating point: t = 0 gives a and t = 1 gives b. Alpha is not
// carried over, so the result is opaque. For example, stripColour's row 2 has t = 0 and gets
// exactly f4f6f9.
QColor mix(QColor a, QColor b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// top and bottom are the face gradient's ends, border is the outline, glyph is the icon's ink, and
// glyphDetail is a second colour inside a glyph (the eraser's rubber end). inset marks the pressed
// look: a shaded top, and a glyph one pixel lower.
struct ButtonLook {
    QColor top, bottom, border, glyph, glyphDetail;
    bool inset;
};

// Disabled gives the glyph a colour only a little darker than its face, and sets the detail equal
// to the face top. Down is the only state with inset set. The return after the switch is reached
// only for a value outside the enum, and yields default colours.
ButtonLook lookOf(ButtonState state) {
    switch (state) {
    case ButtonState::Normal:
        return {QColor(0xff, 0xff, 0xff),
                QColor(0xe8, 0xeb, 0xf0),
                QColor(0xa9, 0xb0, 0xbb),
                QColor(0x3b, 0x42, 0x50),
                Qt::white,
                false};
    case ButtonState::Over:
        return {QColor(0xff, 0xff, 0xff),
                QColor(0xf8, 0xfa, 0xfe),
                QColor(0x86, 0x97, 0xb3),
                kInk,
                Qt::white,
                false};
    case ButtonState::Down:
        return {QColor(0xbd, 0xc5, 0xd1), QColor(0xd2, 0xd8, 0xe0),
                QColor(0x86, 0x90, 0x9e), kAccentDeep,
                QColor(0xd8, 0xe4, 0xfb), true};
    case ButtonState::Disabled:
        return {QColor(0xf9, 0xfa, 0xfb), QColor(0xf0, 0xf2, 0xf5), QColor(0xd0, 0xd5, 0xdc),
                QColor(0xbf, 0xc5, 0xcd), QColor(0xf9, 0xfa, 0xfb), false};
    }
    return {};
}

// Glyphs are drawn in a 16 x 16 box.
QPainterPath handGlyph() {
    // Winding fill lets the overlapping fingers, palm and thumb join into one silhouette; an
    // odd-even fill would leave holes where they overlap.
    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);
    const qreal w = 2.2;
    // Each finger runs from its own top down to y = 10, so it overlaps the palm, which starts at
    // 7.6. The second finger, for example, is 10 - 0.9 = 9.1 tall.
    const struct { qreal x, top; } fingers[] = {{4.0, 2.6}, {7.2, 0.9}, {10.4, 1.9}, {13.6, 4.1}};
    for (const auto& f : fingers)
        hand.addRoundedRect(QRectF(f.x, f.top, w, 10 - f.top), w / 2, w / 2);
    hand.addRoundedRect(QRectF(4.0, 7.6, 11.8, 8.0), 3.4, 3.4);
    // The thumb is built centred on the origin, so the -38 degree turn spins it about its own
    // middle before it moves to (3, 10.4) at the palm's left.
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-1.2, -3.7, 2.4, 7.4), 1.2, 1.2);
    QTransform t;
    t.translate(3.0, 10.4);
    t.rotate(-38);
    hand.addPath(t.map(thumb));
    return hand;
}

// fill is the button face's middle colour, used as the arrow's rim.
void drawSelectGlyph(QPainter& p, const ButtonLook& look, QColor fill) {
    // The marquee is laid pixel by pixel: a dashed pen would blur on a 1-pixel grid.
    const int left = 1, top = 2, right = 11, bottom = 11;
    // along counts pixels from the side's start; (along / 2) % 2 gives two pixels on and two off:
    // 0 and 1 on, 2 and 3 off, 4 and 5 on.
    auto dot = [&](int x, int y, int along) {
        if ((along / 2) % 2 == 0)
            p.fillRect(QRect(x, y, 1, 1), look.glyph);
    };
    // The top and bottom rows span x = 1 to 11 inclusive. The sides below start one row lower and
    // stop one row early, so corners are not laid twice.
    for (int x = left; x <= right; ++x) {
        dot(x, top, x - left);
        dot(x, bottom, x - left);
    }
    for (int y = top + 1; y < bottom; ++y) {
        dot(left, y, y - top);
        dot(right, y, y - top);
    }
    // The points are offsets from a tip at (7.5, 5.5), so the arrow lies over the marquee's lower
    // right.
    QPainterPath arrow;
    const QPointF tip(7.5, 5.5);
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 10.2));
    arrow.lineTo(tip + QPointF(2.4, 7.9));
    arrow.lineTo(tip + QPointF(4.0, 11.4));
    arrow.lineTo(tip + QPointF(5.7, 10.6));
    arrow.lineTo(tip + QPointF(4.1, 7.2));
    arrow.lineTo(tip + QPointF(7.3, 7.2));
    arrow.closeSubpath();
    // A rim in the button's colour keeps the arrow apart from the marquee behind it.
    p.setPen(QPen(fill, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(look.glyph);
    // The rim's stroke is centred on the outline, so half of it covers the arrow's edge. Filling
    // again with no pen restores the full body, leaving only the rim's outer half.
    p.drawPath(arrow);
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
}

void drawEraserGlyph(QPainter& p, const ButtonLook& look) {
    // The block is built centred on the origin and turned -45 degrees about (8.6, 7.6). restore
    // comes before the floor line so that the line stays level.
    p.save();
    p.translate(8.6, 7.6);
    p.rotate(-45);
    const QRectF block(-6.8, -3.1, 13.6, 6.2);
    QPainterPath body = roundedRect(block, 1.6, true, true, true, true);
    // The tip covers the block's first 5 units with only two of its corners rounded, so it meets
    // the body along its square side.
    QPainterPath tip =
        roundedRect(QRectF(block.left(), block.top(), 5.0, block.height()), 1.6, true, false, false, true);
    p.setPen(Qt::NoPen);
    p.setBrush(look.glyph);
    p.drawPath(body);
    // The rubber end: hollow, so it reads as a different material in one colour.
    p.setBrush(look.glyphDetail);
    p.drawPath(tip);
    // The outline is inset by half its own 1.1 pen width, so the stroke stays inside the filled
    // body and gives the hollow tip a border.
    p.setPen(QPen(look.glyph, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(block.adjusted(0.55, 0.55, -0.55, -0.55), 1.2, true, true, true, true));
    p.restore();
    // At y = 15.5 the 1-pixel line covers a single pixel row at the foot of the 16 by 16 box.
    p.setPen(QPen(look.glyph, 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7.0, 15.5), QPointF(15.0, 15.5));
}

} // namespace

// Row 0 and the last row are dark borders, and row 1 is a highlight. The rest is a gradient, with
// t = (row - 2) / (kStripHeight - 4): row 2 gives 0 and row kStripHeight - 2 gives 1. Rows outside
// the strip take the nearest border, so toolButton's offset rows always get a colour.
QColor stripColour(int row) {
    if (row <= 0)
        return QColor(0xc3, 0xc8, 0xd0);
    if (row >= kStripHeight - 1)
        return QColor(0xbb, 0xc1, 0xca);
    if (row == 1)
        return QColor(0xfb, 0xfc, 0xfd);
    const qreal t = qreal(row - 2) / (kStripHeight - 4);
    return mix(QColor(0xf4, 0xf6, 0xf9), QColor(0xe1, 0xe5, 0xeb), t);
}

QImage macBackground() {
    // Every column is identical, so the 16-pixel tile repeats sideways without a seam.
    QImage img(16, kStripHeight, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, stripColour(y).rgb());
    return img;
}

QImage toolButton(Tool tool, ButtonState state) {
    const int w = 37, h = 22;
    // Painted premultiplied and converted to plain ARGB32 on return.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // Outside the rounded ends the strip shows through.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, stripColour(kButtonTop + y).rgb());
    QPainter p(&img);
    prepare(p);
    const ButtonLook look = lookOf(state);

    // Three buttons side by side make one segmented control: the hand is its left end and
    // the eraser its right; each draws only its right divider.
    const bool leftEnd = tool == Tool::Hand, rightEnd = tool == Tool::Eraser;
    // The hand starts at 0.5 with width 36, so its left outline falls on pixel centres. The others
    // start at -1.5 with width 38, which pushes their left edge off the image. Both reach 36.5 on
    // the right, where the divider is drawn.
    const QRectF outer(leftEnd ? 0.5 : -1.5, 0.5, (leftEnd ? 36.0 : 38.0), 20.5);
    const qreal r = 5;
    const QPainterPath shape = roundedRect(outer, r, leftEnd, rightEnd, rightEnd, leftEnd);

    // A soft lower lip under the control.
    p.setBrush(QColor(255, 255, 255, 150));
    // The shape is drawn 0.8 lower in translucent white before the face, so only the strip just
    // under the face's bottom edge keeps it.
    p.drawPath(shape.translated(0, 0.8));

    // The gradient spans the whole 22-pixel height, whatever the shape covers.
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    p.setBrush(fill);
    p.drawPath(shape);
    if (look.inset) {
        // Pressed: the face sinks, with a shadow along its top.
        p.save();
        p.setClipPath(shape);
        // The shade is 6 pixels tall, fading from alpha 70 to 0. The rectangle reaches 2 pixels
        // past each side, so only the clip decides where it ends.
        QLinearGradient shade(0, 0, 0, 6);
        shade.setColorAt(0, QColor(0x1f, 0x2a, 0x44, 70));
        shade.setColorAt(1, QColor(0x1f, 0x2a, 0x44, 0));
        p.setBrush(shade);
        p.drawRect(QRectF(-2, 0, w + 4, 6));
        p.restore();
    } else if (state != ButtonState::Disabled) {
        // Enabled, unpressed buttons get a white line at y = 1.5 inside the shape as a top
        // highlight. Disabled buttons get neither this nor the shade.
        p.save();
        p.setClipPath(shape);
        p.setPen(QPen(QColor(255, 255, 255, 220), 1));
        p.drawLine(QPointF(-2, 1.5), QPointF(w + 2, 1.5));
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    // The border goes on last, over the face, highlight and shade.
    p.setPen(QPen(look.border, 1));
    p.drawPath(shape);

    // The 16-wide glyph box starts at x = 10. When pressed it drops one more pixel, so the icon
    // sinks with the face.
    p.translate(10, look.inset ? 4 : 3);
    p.setPen(Qt::NoPen);
    const QColor face = mix(look.top, look.bottom, 0.5);
    switch (tool) {
    case Tool::Hand:
        p.setBrush(look.glyph);
        p.drawPath(handGlyph());
        break;
    case Tool::Select:
        drawSelectGlyph(p, look, face);
        break;
    case Tool::Eraser:
        drawEraserGlyph(p, look);
        break;
    }
    // Painting ends before the conversion, so the copy holds every stroke.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace art
