#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <map>
#include <random>
#include <vector>

namespace testsupport {

// A word drawn in black on white, as a scan at `scale` times its natural size would show it,
// with the ink box of every letter in unscaled pixels (letters are spaced so none touch).
struct RenderedWord {
    QImage image;               // scale times the page size
    QRect word;                 // the word's ink, unscaled
    std::vector<QRect> letters; // each letter's ink, unscaled, left to right
};

// The box of the pixels darker than `below` in columns fromX..toX-1.
inline QRect inkBox(const QImage& img, int fromX, int toX, int below = 128) {
    int top = img.height(), bottom = -1, left = toX, right = fromX - 1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = fromX; x < toX; ++x)
            if (qGray(line[x]) < below) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline RenderedWord renderWord(const QString& text, const QString& family, int pixelSize, QSize page,
                               QPoint baseline, int scale = 1) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize * 0.15);
    auto draw = [&](int k) {
        QImage img(page * k, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(k, k);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(baseline, text);
        return img;
    };
    RenderedWord out;
    const QImage plain = draw(1);
    out.image = scale == 1 ? plain : draw(scale);
    out.word = inkBox(plain, 0, plain.width());
    // Letters are the runs of columns holding ink.
    int x = out.word.left();
    while (x <= out.word.right()) {
        int end = x;
        while (end <= out.word.right() && inkBox(plain, end, end + 1).isValid())
            ++end;
        out.letters.push_back(inkBox(plain, x, end));
        x = end;
        while (x <= out.word.right() && !inkBox(plain, x, x + 1).isValid())
            ++x;
    }
    return out;
}

// How a line is drawn: dark on light or light on dark, clean or scanned (grain, a slight blur);
// grey paper and ink when given (0-255), else white and black or their light-on-dark pair; light
// that falls off across the page; which grain a scan gets (the same number, the same grain).
struct LineStyle {
    bool lightOnDark = false;
    bool scanned = false;
    int paperGrey = -1;
    int inkGrey = -1;
    int lightDrop = 0; // grey levels lost from the page's left edge to its right
    unsigned grain = 0;

    QColor paper() const {
        return paperGrey >= 0 ? QColor(paperGrey, paperGrey, paperGrey)
               : lightOnDark  ? QColor(32, 40, 48)
                              : QColor(Qt::white);
    }
    QColor ink() const {
        return inkGrey >= 0  ? QColor(inkGrey, inkGrey, inkGrey)
               : lightOnDark ? QColor(240, 236, 220)
                             : QColor(Qt::black);
    }
};

// A line drawn at its font's own spacing (letters may touch), `scale` times its size, with the
// ink of every letter found by drawing that letter alone where the line puts it: its pixels
// darker than `inkBelow`, black on white (a higher level keeps the grey strokes of small text).
// All boxes are in the picture's pixels; spaces have no box.
struct RenderedLine {
    QImage image;
    QRect word;                 // the whole line's ink
    std::vector<QRect> letters; // each letter's own ink, in reading order
    std::vector<QImage> alone;  // each letter drawn alone, black on white, when asked for
    bool ok = false;            // false when the font would not load or did not map one glyph per letter
};

// A family loaded from a font file, so a test needs no installed font configuration.
inline QString familyOf(const QString& fontFile) {
    static std::map<QString, QString> loaded;
    auto it = loaded.find(fontFile);
    if (it == loaded.end()) {
        const QStringList families =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(fontFile));
        it = loaded.emplace(fontFile, families.value(0)).first;
    }
    return it->second;
}

inline void scanLike(QImage& img, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0, 6);
    const QImage clean = img.copy();
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, img.width() - 1);
        y = std::clamp(y, 0, img.height() - 1);
        return reinterpret_cast<const QRgb*>(clean.constScanLine(y))[x];
    };
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // A 3 x 3 binomial blur, then grain.
            int sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int w = (2 - std::abs(dx)) * (2 - std::abs(dy));
                    const QRgb p = at(x + dx, y + dy);
                    sum[0] += w * qRed(p);
                    sum[1] += w * qGreen(p);
                    sum[2] += w * qBlue(p);
                }
            const int g = int(grain(random));
            line[x] = qRgb(std::clamp(sum[0] / 16 + g, 0, 255), std::clamp(sum[1] / 16 + g, 0, 255),
                           std::clamp(sum[2] / 16 + g, 0, 255));
        }
    }
}

// Light falling off from the left edge of the picture to its right by `drop` grey levels.
inline void unevenLight(QImage& img, int drop) {
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int d = drop * x / std::max(1, img.width() - 1);
            line[x] = qRgb(std::max(0, qRed(line[x]) - d), std::max(0, qGreen(line[x]) - d),
                           std::max(0, qBlue(line[x]) - d));
        }
    }
}

inline RenderedLine renderLine(const QString& text, const QString& fontFile, int pixelSize, int scale,
                               LineStyle style = {}, int inkBelow = 128, bool keepLetters = false) {
    RenderedLine out;
    const QString family = familyOf(fontFile);
    if (family.isEmpty())
        return out;
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    // The file's own weight and slant: the family alone would pick its regular face.
    const QRawFont face(fontFile, pixelSize);
    if (face.isValid()) {
        font.setWeight(QFont::Weight(face.weight()));
        font.setStyle(face.style());
    }
    auto layOut = [&](QTextLayout& layout) {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        return runs.size() == 1 && runs[0].glyphIndexes().size() == text.size() ? line : QTextLine();
    };
    // A face that joins letters into ligatures (ff, fi, fl) keeps them apart when spaced at all.
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    QTextLayout layout(text, font), apart(text, spaced);
    QTextLayout* used = &layout;
    QTextLine line = layOut(layout);
    if (!line.isValid()) {
        used = &apart;
        line = layOut(apart);
    }
    if (!line.isValid())
        return out;
    const QGlyphRun run = used->glyphRuns()[0];
    const int margin = pixelSize + 16;
    const QSize page(int(line.naturalTextWidth()) + 2 * margin, int(line.height()) + 2 * margin);
    const QPointF at(margin, margin);
    const QColor paper = style.paper();
    const QColor ink = style.ink();
    auto draw = [&](int from, int count, const QColor& pen, const QColor& fill) {
        QImage img(page * scale, QImage::Format_ARGB32);
        img.fill(fill);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        p.setPen(pen);
        QGlyphRun part = run;
        part.setGlyphIndexes(run.glyphIndexes().mid(from, count));
        part.setPositions(run.positions().mid(from, count));
        p.drawGlyphRun(at, part);
        return img;
    };
    out.image = draw(0, int(text.size()), ink, paper);
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            continue;
        const QImage alone = draw(i, 1, Qt::black, Qt::white);
        out.letters.push_back(inkBox(alone, 0, alone.width(), inkBelow));
        if (keepLetters)
            out.alone.push_back(alone);
        out.word |= out.letters.back();
    }
    if (style.lightDrop > 0)
        unevenLight(out.image, style.lightDrop);
    if (style.scanned)
        scanLike(out.image, unsigned(qHash(text) ^ uint(pixelSize * 31 + scale)) + style.grain * 7919u);
    out.ok = true;
    return out;
}

} // namespace testsupport
