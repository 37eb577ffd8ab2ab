#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

namespace testsupport {

// A word drawn in black on white, as a scan at `scale` times its natural size would show it,
// with the ink box of every letter in unscaled pixels (letters are spaced so none touch).
struct RenderedWord {
    QImage image;               // scale times the page size
    QRect word;                 // the word's ink, unscaled
    std::vector<QRect> letters; // each letter's ink, unscaled, left to right
};

inline QRect inkBox(const QImage& img, int fromX, int toX) {
    int top = img.height(), bottom = -1, left = toX, right = fromX - 1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = fromX; x < toX; ++x)
            if (qGray(line[x]) < 128) {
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

} // namespace testsupport
