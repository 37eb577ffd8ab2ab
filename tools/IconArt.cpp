/*
 * Draws the bundle's small icons and guide pictures. Each function paints layers back to front
 * onto a transparent ArtKit canvas, using the shared palette, painter setup and glyph outlines,
 * and returns straight-alpha ARGB32. cancelBox instead starts from opaque white. gearPath builds a
 * toothed outline with an axle hole. centredText places a glyph outline by the centre of its inked
 * bounding box.
 */
#include "ArtKit.h"
#include "BundleArt.h"

#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>

namespace art {

namespace {

// Samples the rim every 0.25°, giving 1440 points. Example with 8 teeth: pitch 45°, flat 9°, flank
// 4.5°. At 0° phi is 0, which gives the tip. At 22.5° phi is 22.5, which gives the root. At 11.25°
// phi is 11.25, halfway down the flank, which gives a radius midway between tip and root.
QPainterPath gearPath(QPointF c, int teeth, qreal root, qreal tip, qreal hole) {
    const qreal pitch = 360.0 / teeth;
    const qreal flat = pitch * 0.2, flank = pitch * 0.1; // half-width of a tooth's top, its slope
    QPolygonF outline;
    for (qreal a = 0; a < 360; a += 0.25) {
        // phi is the angular distance to the nearest tooth centre, and tooth centres sit at
        // multiples of the pitch.
        const qreal phi = std::abs(std::fmod(a + pitch / 2, pitch) - pitch / 2);
        qreal r = root;
        if (phi <= flat)
            r = tip;
        else if (phi <= flat + flank)
            r = tip - (tip - root) * (phi - flat) / flank;
        const qreal rad = qDegreesToRadians(a);
        outline << c + QPointF(r * std::cos(rad), r * std::sin(rad));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(c, hole, hole);
    // With odd-even fill the axle circle becomes a hole, not a second filled disc.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath centredText(Face face, qreal size, const QString& text, QPointF centre) {
    // Centring uses the outline's ink box, not its baseline or advance, so glyphs of any shape
    // land visually centred.
    QPainterPath path = textPath(face, size, text, QPointF(0, 0));
    const QRectF box = path.boundingRect();
    return path.translated(centre - box.center());
}

} // namespace

QImage generalIcon() {
    QImage img = blank(32, 32);
    QPainter p(&img);
    prepare(p);
    const QPointF c(16, 16);
    QLinearGradient metal(0, 1, 0, 31);
    metal.setColorAt(0, QColor(0x8c, 0x99, 0xad));
    metal.setColorAt(1, QColor(0x3a, 0x45, 0x59));
    p.setBrush(metal);
    // Tips reach radius 15.2, so the gear spans roughly 0.8 to 31.2 and the metal gradient from
    // row 1 to row 31 covers it.
    p.drawPath(gearPath(c, 8, 11.2, 15.2, 4.4));
    // A raised hub around the axle.
    QPainterPath hub;
    // The hub's hole has the same 4.4 radius as the gear's, so the axle stays see-through.
    hub.addEllipse(c, 8.2, 8.2);
    hub.addEllipse(c, 4.4, 4.4);
    hub.setFillRule(Qt::OddEvenFill);
    QLinearGradient shine(0, 8, 0, 24);
    shine.setColorAt(0, QColor(0xd9, 0xe0, 0xea));
    shine.setColorAt(1, QColor(0x6b, 0x78, 0x8d));
    p.setBrush(shine);
    p.drawPath(hub);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x2b, 0x34, 0x44, 160), 0.8));
    // A 0.8 px pen at radius 4.8 spans 4.4 to 5.2, which edges the hole without covering it.
    p.drawEllipse(c, 4.8, 4.8);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage searchOptionsIcon() {
    QImage img = blank(32, 32);
    QPainter p(&img);
    prepare(p);
    const QPointF c(13, 13);
    const qreal radius = 11.5, ring = 3;
    // The glass reaches under the ring so that no seam lets the mask show through.
    const QPainterPath lens = lensPath(c, radius, ring - 1);
    QRadialGradient glass(c - QPointF(3, 4), radius);
    glass.setColorAt(0, QColor(0xff, 0xff, 0xff));
    glass.setColorAt(1, QColor(0xd3, 0xe2, 0xfb));
    p.setBrush(glass);
    p.drawPath(lens);
    p.setBrush(kInk);
    p.drawPath(centredText(Face::SerifBold, 13, QStringLiteral("Aa"), c + QPointF(0, 0.5)));
    // Drawn last, so the ring covers any glass or letter edge that reaches it.
    drawLoupe(p, c, radius, ring, 11, kInk, kAccent);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage cancelBox(bool over) {
    // Stored on pure white, which the program makes transparent; nothing inside is pure white.
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    prepare(p);
    const QPointF c(8, 8);
    QLinearGradient disc(0, 1, 0, 15);
    if (over) {
        disc.setColorAt(0, QColor(0xf2, 0x6d, 0x6d));
        disc.setColorAt(1, QColor(0xd2, 0x36, 0x3b));
    } else {
        disc.setColorAt(0, QColor(0xae, 0xb6, 0xc2));
        disc.setColorAt(1, QColor(0x85, 0x8f, 0x9d));
    }
    p.setBrush(disc);
    // A radius of 6.8 on a 16 px square leaves more than 1 px of white all round.
    p.drawEllipse(c, 6.8, 6.8);
    p.setPen(QPen(QColor(0xfd, 0xfd, 0xfd), 1.7, Qt::SolidLine, Qt::RoundCap));
    const qreal arm = 2.6;
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage questionIcon() {
    QImage img = blank(16, 16);
    QPainter p(&img);
    prepare(p);
    const QPointF c(8, 8);
    // A white rim keeps the badge visible on dark and on amber pictures alike.
    p.setBrush(QColor(255, 255, 255, 230));
    // The disc below has radius 6.8, which leaves a white rim of 1.1 px.
    p.drawEllipse(c, 7.9, 7.9);
    QLinearGradient disc(0, 1, 0, 15);
    disc.setColorAt(0, QColor(0xfb, 0xbf, 0x3c));
    disc.setColorAt(1, QColor(0xe0, 0x8a, 0x0b));
    p.setBrush(disc);
    p.drawEllipse(c, 6.8, 6.8);
    p.setBrush(QColor(0x3a, 0x26, 0x00));
    p.drawPath(centredText(Face::SansBold, 11.5, QStringLiteral("?"), c + QPointF(0, 0.2)));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage tipsGuide() {
    QImage img = blank(85, 85);
    QPainter p(&img);
    prepare(p);
    const QRectF page(17, 8, 52, 68);

    // Soft shadow under the sheet.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(0x1f, 0x2a, 0x44, 14));
        // Four layers with alpha 14, from widest to narrowest, overlap more toward the sheet, so
        // the shadow darkens inward. The top adjustment of 2 − i lets the shadow grow less upward
        // than down and sideways.
        p.drawRoundedRect(page.translated(0, 2).adjusted(-i, -i + 2, i, i), 4 + i, 4 + i);
    }
    // The sheet with a folded corner.
    const qreal fold = 13;
    QPainterPath sheet;
    // The corners have radius 4, made with quadratic curves, except the top right, which is cut
    // diagonally 13 px each way for the fold. The last curve returns to the start point.
    sheet.moveTo(page.topLeft() + QPointF(4, 0));
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.right(), page.bottom() - 4);
    sheet.quadTo(page.bottomRight(), page.bottomRight() - QPointF(4, 0));
    sheet.lineTo(page.left() + 4, page.bottom());
    sheet.quadTo(page.bottomLeft(), page.bottomLeft() - QPointF(0, 4));
    sheet.lineTo(page.left(), page.top() + 4);
    sheet.quadTo(page.topLeft(), page.topLeft() + QPointF(4, 0));
    QLinearGradient paper(0, page.top(), 0, page.bottom());
    paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
    paper.setColorAt(1, QColor(0xee, 0xf2, 0xf8));
    p.setBrush(paper);
    p.setPen(QPen(QColor(0xa9, 0xb4, 0xc6), 1));
    p.drawPath(sheet);
    QPainterPath dogEar;
    dogEar.moveTo(page.right() - fold, page.top());
    // The inner corner of the turned-over flap is rounded with a radius of 3.
    dogEar.lineTo(page.right() - fold, page.top() + fold - 3);
    dogEar.quadTo(page.right() - fold, page.top() + fold, page.right() - fold + 3, page.top() + fold);
    dogEar.lineTo(page.right(), page.top() + fold);
    dogEar.closeSubpath();
    p.setBrush(QColor(0xd5, 0xdd, 0xea));
    p.drawPath(dogEar);
    // Removes the paper's outline pen before the text, rule and lines are filled.
    p.setPen(Qt::NoPen);

    // A specimen heading and lines of text.
    p.setBrush(kInk);
    p.drawPath(
        textPath(Face::SerifBold, 22, QStringLiteral("Aa"), QPointF(page.left() + 7, page.top() + 28)));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(page.left() + 7, page.top() + 34, 20, 3), 1.5, 1.5);
    p.setBrush(QColor(0xa7, 0xb2, 0xc4));
    const qreal lines[] = {36, 30, 36, 24};
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(page.left() + 7, page.top() + 43 + i * 6, lines[i], 2.2), 1.1, 1.1);

    // A bookmark ribbon.
    QPainterPath ribbon;
    const qreal rx = page.left() + 34;
    // The ribbon starts 2 px above the page so that it overlaps the top edge. Its lower end is
    // notched 4 px up in the middle.
    ribbon.moveTo(rx, page.top() - 2);
    ribbon.lineTo(rx + 8, page.top() - 2);
    ribbon.lineTo(rx + 8, page.top() + 16);
    ribbon.lineTo(rx + 4, page.top() + 12);
    ribbon.lineTo(rx, page.top() + 16);
    ribbon.closeSubpath();
    p.setBrush(kAmber);
    p.drawPath(ribbon);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage helpViewer() {
    QImage img = blank(85, 85);
    QPainter p(&img);
    prepare(p);
    const QPointF c(42.5, 42.5);
    const qreal r = 32;
    QRadialGradient halo(c, r + 6);
    // The gradient only starts at 0.8 of radius 38, which is 30.4 px, so it begins under the disc
    // and is already fading where it shows past radius 32.
    halo.setColorAt(0.8, QColor(0x2f, 0x6f, 0xed, 90));
    halo.setColorAt(1, QColor(0x2f, 0x6f, 0xed, 0));
    p.setBrush(halo);
    p.drawEllipse(c, r + 6, r + 6);
    QLinearGradient disc(0, c.y() - r, 0, c.y() + r);
    disc.setColorAt(0, QColor(0x5b, 0x92, 0xf7));
    disc.setColorAt(1, kAccentNight);
    p.setBrush(disc);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    // A gloss across the upper half.
    QPainterPath gloss;
    // An ellipse 48 wide and about 30 high over the top of the disc. The sheen fades to clear at
    // the centre line.
    gloss.addEllipse(QRectF(c.x() - r * 0.75, c.y() - r * 0.92, r * 1.5, r * 0.95));
    QLinearGradient sheen(0, c.y() - r, 0, c.y());
    sheen.setColorAt(0, QColor(255, 255, 255, 110));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawPath(gloss);
    p.setBrush(Qt::white);
    p.drawPath(centredText(Face::SansBold, 46, QStringLiteral("?"), c + QPointF(0, 1)));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace art
