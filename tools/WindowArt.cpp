/*
 * Paints three window pictures: a rounded splash screen, a rounded identification-window ground
 * and a square start picture. Each is painted the same way. The canvas is set up with prepare. It
 * is clipped to the window's rounded shape where there is one, and given a gradient ground. Faint
 * specimen letters go on through drawLetters, then the loupe, titles and accent bars. The shaped
 * pictures turn clipping off and stroke a 1-pixel outline last. All three are painted
 * premultiplied and returned as ARGB32.
 */
#include "ArtKit.h"
#include "BundleArt.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace art {

namespace {

// c is taken by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// alpha (0 to 255) is applied to the colour that drawLetters is given, so one list can be drawn in
// any colour.
struct Letter {
    Face face;
    qreal size;
    const char* text;
    qreal x, y; // baseline origin
    int alpha;
};

// Fills each letter's outline in list order, so a later letter lies over an earlier one.
void drawLetters(QPainter& p, const std::initializer_list<Letter>& letters, QColor colour) {
    for (const Letter& l : letters) {
        p.setBrush(withAlpha(colour, l.alpha));
        p.drawPath(textPath(l.face, l.size, QString::fromUtf8(l.text), QPointF(l.x, l.y)));
    }
}

} // namespace

QImage splash() {
    const int w = 555, h = 357;
    QImage img = blank(w, h);
    QPainter p(&img);
    prepare(p);
    // The 22-radius clip keeps every layer inside the rounded corners. It is lifted only for the
    // final outline.
    const QPainterPath shape = roundedRect(QRectF(0, 0, w, h), 22, true, true, true, true);
    p.setClipPath(shape);

    // The ground runs diagonally from top left to bottom right.
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(0xff, 0xff, 0xff));
    sky.setColorAt(0.6, QColor(0xf1, 0xf5, 0xfc));
    sky.setColorAt(1, QColor(0xe2, 0xea, 0xf8));
    p.setBrush(sky);
    p.drawRect(img.rect());

    // Specimen letters in the background, faint, as on a type sheet.
    drawLetters(p,
                {{Face::Serif, 230, "A", 250, 300, 14},
                 {Face::SansBold, 150, "R", 20, 120, 10},
                 {Face::Serif, 120, "&", 470, 330, 16},
                 {Face::SerifBold, 90, "Q", 170, 370, 12},
                 {Face::Sans, 70, "e", 515, 120, 14},
                 {Face::Mono, 60, "k", 96, 320, 12}},
                kAccentNight);

    // The loupe over a crisp letter: what the program does.
    const QPointF centre(448, 166);
    // The same radius and ring go to lensPath and drawLoupe, so the glass and its frame line up.
    const qreal radius = 68, ring = 10;
    const QPainterPath lens = lensPath(centre, radius, ring);
    p.save();
    // IntersectClip narrows the window's clip to the lens. restore at the end brings the window
    // clip back for the frame.
    p.setClipPath(lens, Qt::IntersectClip);
    // The gradient's centre is 20 left of and 24 above the lens centre, with radius 1.2 × 68 =
    // 81.6, so the glass lightens toward its upper left.
    QRadialGradient glass(centre - QPointF(20, 24), radius * 1.2);
    glass.setColorAt(0, QColor(0xff, 0xff, 0xff));
    glass.setColorAt(1, QColor(0xdc, 0xe7, 0xfb));
    p.setBrush(glass);
    p.drawPath(lens);
    // The letter sits centred by its ink, descender and all.
    QPainterPath g = textPath(Face::Serif, 122, QStringLiteral("g"), QPointF(0, 0));
    p.setBrush(kInk);
    // The ink's centre is moved onto the lens centre, then 2 pixels lower.
    p.drawPath(g.translated(centre - g.boundingRect().center() + QPointF(0, 2)));
    // Glints on the glass.
    p.setBrush(QColor(255, 255, 255, 120));
    // A 44 by 22 ellipse at (396, 110) sits inside the lens's upper left.
    p.drawEllipse(QRectF(centre.x() - 52, centre.y() - 56, 44, 22));
    p.restore();
    // Drawn after restore, so the loupe's frame is not cut to the glass.
    drawLoupe(p, centre, radius, ring, 62, kInk, kAccent);

    // Name and tagline; the top right stays clear for the version.
    const qreal left = 40;
    p.setBrush(kInk);
    // The name is set in two parts and two colours. The second part starts at the first part's
    // measured width less 1, taken with the same face, size and last argument, so the two parts
    // read as one word.
    p.drawPath(textPath(Face::SansBold, 50, QStringLiteral("Glyph"), QPointF(left, 176), -1));
    const qreal glyphW = textWidth(Face::SansBold, 50, QStringLiteral("Glyph"), -1);
    p.setBrush(kAccent);
    p.drawPath(textPath(Face::SansBold, 50, QStringLiteral("scout"), QPointF(left + glyphW - 1, 176), -1));
    p.setBrush(kInkSoft);
    // The tagline baseline is 30 below the name's.
    p.drawPath(textPath(Face::Sans, 16, QStringLiteral("Identify the typeface in any picture"),
                        QPointF(left + 2, 206)));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(left + 2, 224, 56, 4), 2, 2);

    // A band of the accent along the foot.
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, kAccentNight);
    band.setColorAt(1, kAccent);
    p.setBrush(band);
    // The 12-pixel band is still inside the rounded clip, so its ends follow the corners.
    p.drawRect(QRectF(0, h - 12, w, 12));

    // Unclipped, the outline is drawn at a 0.5 inset with radius 22 - 0.5, so the 1-pixel stroke
    // traces the shape's own edge.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9f, 0xae, 0xc6), 1));
    p.drawPath(roundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 21.5, true, true, true, true));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage idWindow() {
    const int w = 349, h = 144;
    QImage img = blank(w, h);
    QPainter p(&img);
    prepare(p);
    // The same scheme as the splash: a radius-12 clip, and below, an outline at 11.5.
    const QPainterPath shape = roundedRect(QRectF(0, 0, w, h), 12, true, true, true, true);
    p.setClipPath(shape);
    QLinearGradient paper(0, 0, 0, h);
    paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
    paper.setColorAt(1, QColor(0xf1, 0xf4, 0xf9));
    p.setBrush(paper);
    p.drawRect(img.rect());

    // An accent cap along the top edge.
    QLinearGradient cap(0, 0, w, 0);
    cap.setColorAt(0, kAccentNight);
    cap.setColorAt(1, kAccent);
    p.setBrush(cap);
    // The 7-pixel cap lies inside the clip, so its ends follow the top corners.
    p.drawRect(QRectF(0, 0, w, 7));

    // A faint specimen in the free top right corner.
    drawLetters(p, {{Face::Serif, 52, "A", 262, 56, 22}, {Face::SansBold, 40, "g", 298, 50, 30}},
                kAccentNight);
    // A quiet rule above the buttons.
    p.setBrush(QColor(0xdd, 0xe3, 0xec));
    // The rule keeps a 22-pixel margin on each side: 349 - 44 = 305 wide, 1 high.
    p.drawRect(QRectF(22, 103, w - 44, 1));

    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xa9, 0xb6, 0xca), 1));
    p.drawPath(roundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 11.5, true, true, true, true));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage startPic() {
    const int w = 559, h = 341;
    // The start picture has no shaped outline: it is opaque white and never clipped to a window
    // shape.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    prepare(p);

    // The left column holds the three buttons and their labels on white; a soft well
    // frames each button.
    for (qreal y : {14.0, 110.0, 206.0}) {
        p.setBrush(QColor(0xea, 0xee, 0xf4));
        // Each well is a 91-pixel square drawn 3 above its y: tops at 11, 107 and 203.
        p.drawRoundedRect(QRectF(17, y - 3, 91, 91), 11, 11);
    }
    p.setBrush(QColor(0xe6, 0xea, 0xf0));
    // The separators lie at 103, 199 and 296, spanning x = 20 to 290, just left of the panel.
    for (qreal y : {103.0, 199.0, 296.0})
        p.drawRect(QRectF(20, y, 270, 1));

    // The right panel carries the title.
    const QRectF panel(300, 0, w - 300, h);
    QLinearGradient night(panel.topLeft(), panel.bottomRight());
    night.setColorAt(0, kAccentNight);
    night.setColorAt(1, kAccent);
    p.setBrush(night);
    p.drawRect(panel);
    p.save();
    // The clip keeps the panel's large letters from spilling onto the white column.
    p.setClipRect(panel);
    drawLetters(p,
                {{Face::Serif, 190, "A", 330, 320, 26},
                 {Face::SansBold, 120, "g", 450, 250, 22},
                 {Face::Serif, 90, "&", 480, 110, 20},
                 {Face::Mono, 60, "R", 312, 150, 18}},
                Qt::white);
    p.restore();

    const QPointF centre(350, 76);
    const QPainterPath lens = lensPath(centre, 26, 5);
    // The small lens is filled with white at alpha 40 over the dark panel.
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(lens);
    p.setBrush(Qt::white);
    const qreal aw = textWidth(Face::Serif, 30, QStringLiteral("a"));
    // The letter is centred across by its measured width, with its baseline 9 below the lens
    // centre.
    p.drawPath(textPath(Face::Serif, 30, QStringLiteral("a"), QPointF(centre.x() - aw / 2, centre.y() + 9)));
    drawLoupe(p, centre, 26, 5, 20, QColor(0xf4, 0xf7, 0xfd), QColor(0xff, 0xc8, 0x57));

    p.setBrush(Qt::white);
    // The two title lines are 42 apart.
    p.drawPath(textPath(Face::SansBold, 38, QStringLiteral("Getting"), QPointF(324, 158), -0.5));
    p.drawPath(textPath(Face::SansBold, 38, QStringLiteral("Started"), QPointF(324, 200), -0.5));
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawPath(textPath(Face::Sans, 14, QStringLiteral("Guides and help for your first"), QPointF(326, 232)));
    p.drawPath(textPath(Face::Sans, 14, QStringLiteral("identification with Glyphscout"), QPointF(326, 251)));
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(326, 266, 44, 4), 2, 2);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace art
