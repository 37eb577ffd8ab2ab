/*
 * Checks that ColorDetection recovers the paper and ink of printed-looking text at several view
 * settings, and pins down its sampling, threshold and tie-breaking rules on hand-made pictures.
 * The parameterised test renders "Hxg" into a QImage and wraps it in a Picture. It turns the box
 * of the letter "H" into a selection in canvas units for a View, then calls measure. In measure,
 * backgroundColor must run first, because characterColor takes its colour and darkness as input.
 * The remaining tests paint plain pictures with single columns or pixels so the expected result
 * can be traced by hand.
 */
#include "image/ColorDetection.h"

#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>

using ColorDetection::Background;
using ColorDetection::View;
using platform::Picture;

namespace {

// A word rendered with DejaVu Sans Bold, the way a scan of printed text looks: solid strokes
// with anti-aliased edges.
struct Rendered {
    Picture picture;
    QRect glyph; // the picture pixels of the letter "H", whose bar crosses its centre column
};

// The letter box comes from QFontMetrics relative to the text origin, so translating it by the
// baseline gives picture pixels. It covers only "H", whose crossbar passes the box's centre
// column.
Rendered renderText(QColor ink, QColor paper) {
    QImage image(240, 120, QImage::Format_ARGB32);
    image.fill(paper);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(64);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(ink);
    const QPoint baseline(30, 90);
    p.drawText(baseline, QStringLiteral("Hxg"));
    const QRect glyph = QFontMetrics(font).boundingRect(QStringLiteral("H")).translated(baseline);
    // Painting is ended before the image is copied into the Picture, so every stroke is in the
    // returned copy.
    p.end();
    return {Picture(image), glyph};
}

// A selection (unscaled canvas units) around picture pixels, with a margin, for a view.
struct Sel {
    double x, y;
    int w, h;
};
Sel selectionAround(QRect pixels, const View& v, int margin = 6) {
    const QRect area = pixels.adjusted(-margin, -margin, margin, margin);
    return {area.x() / v.s + v.imageOffsetX, area.y() / v.s + v.imageOffsetY, int(area.width() / v.s),
            int(area.height() / v.s)};
}

struct Measured {
    Background background;
    QColor ink;
};
// backgroundColor takes the selection origin as doubles, but characterColor takes ints, so a
// fractional origin is truncated toward zero before the ink search.
Measured measure(const Picture& picture, const View& v, const Sel& sel) {
    const Background bg = ColorDetection::backgroundColor(picture, v, sel.x, sel.y, sel.w, sel.h);
    const QColor ink = ColorDetection::characterColor(picture, v, int(sel.x), int(sel.y), sel.w, sel.h,
                                                      bg.colour, bg.isDark);
    return {bg, ink};
}

struct TextCase {
    const char* name;
    QColor ink, paper;
    bool dark;
};

struct ViewCase {
    const char* name;
    View view;
};

class RenderedText : public ::testing::TestWithParam<std::tuple<TextCase, ViewCase>> {};

} // namespace

// The exact equality checks require both detectors to return colours present in the picture at
// full strength, not blends from the anti-aliased glyph edges.
TEST_P(RenderedText, FindsPaperAndInk) {
    const auto& [text, view] = GetParam();
    const Rendered r = renderText(text.ink, text.paper);
    const Measured m = measure(r.picture, view.view, selectionAround(r.glyph, view.view));
    EXPECT_TRUE(m.background.sampled);
    EXPECT_EQ(m.background.colour, text.paper);
    EXPECT_EQ(m.background.isDark, text.dark);
    EXPECT_EQ(m.ink, text.ink);
}

// Four text cases times three views give twelve tests, named by joining the two case names, for
// example "NavyOnCreamShrunk". Only the black and maroon papers are expected to be dark.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RenderedText,
    ::testing::Combine(
        ::testing::Values(TextCase{"BlackOnWhite", QColor(0, 0, 0), QColor(255, 255, 255), false},
                          TextCase{"WhiteOnBlack", QColor(255, 255, 255), QColor(0, 0, 0), true},
                          TextCase{"NavyOnCream", QColor(20, 40, 160), QColor(250, 240, 200), false},
                          TextCase{"YellowOnMaroon", QColor(250, 220, 40), QColor(110, 20, 30), true}),
        ::testing::Values(ViewCase{"Actual", {1.0, 0, 0}}, ViewCase{"Zoomed", {2.0, 15, 25}},
                          ViewCase{"Shrunk", {0.5, -20, 8}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The picture is 240 by 120, so origins at x 400 or y 300 lie outside it. Like a negative size,
// they yield an unsampled, white, not-dark background.
TEST(ColorDetectionEmpty, NoSamplePointGivesWhiteAndNoInkGivesBlack) {
    const Rendered r = renderText(QColor(0, 0, 0), QColor(255, 255, 255));
    const View view{1.0, 0, 0};
    struct Case {
        const char* rule;
        Sel sel;
    };
    for (const Case& c :
         {Case{"beyond the right edge", {400, 10, 30, 30}}, Case{"beyond the bottom edge", {10, 300, 30, 30}},
          Case{"negative size", {50, 50, -30, -30}}}) {
        // Each case carries its rule text so a failing expectation names which input misbehaved.
        const Background bg =
            ColorDetection::backgroundColor(r.picture, view, c.sel.x, c.sel.y, c.sel.w, c.sel.h);
        EXPECT_FALSE(bg.sampled) << c.rule;
        EXPECT_EQ(bg.colour, QColor(255, 255, 255)) << c.rule;
        EXPECT_FALSE(bg.isDark) << c.rule;
    }
    // A selection of no size has no ink.
    EXPECT_EQ(ColorDetection::characterColor(r.picture, view, 40, 40, 0, 30, QColor(255, 255, 255), false),
              QColor(0, 0, 0));
    EXPECT_EQ(ColorDetection::characterColor(r.picture, view, 40, 40, 30, 0, QColor(255, 255, 255), false),
              QColor(0, 0, 0));
    // Nor does one that shrinks below a pixel.
    EXPECT_EQ(
        ColorDetection::characterColor(r.picture, {0.5, 0, 0}, 40, 40, 1, 30, QColor(255, 255, 255), false),
        QColor(0, 0, 0));
    // Beyond the picture the crop is white paper.
    EXPECT_EQ(ColorDetection::characterColor(r.picture, view, 400, 10, 30, 30, QColor(255, 255, 255), false),
              QColor(255, 255, 255));
}

namespace {
Picture plain(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return Picture(image);
}
} // namespace

// Red and blue both map to grey 85, so the grey count groups them together. The colour returned is
// the first sample of the winning grey, not an average of that group.
TEST(ColorDetectionRules, BackgroundIsTheMostFrequentGreyAndItsFirstSample) {
    // Columns 0..9 red, 10..19 blue (both grey 85), 20..49 grey 200: samples at x 0,10,20,30,40.
    Picture pic = plain({50, 30}, QColor(200, 200, 200));
    QPainter p(&pic.image());
    p.fillRect(0, 0, 10, 30, QColor(255, 0, 0));
    p.fillRect(10, 0, 10, 30, QColor(0, 0, 255));
    // Painting is ended before backgroundColor reads the picture.
    p.end();
    const View v{1.0, 0, 0};
    // Width 45: columns 0, 10, 20, 30, 40; grey 85 twice per row, grey 200 three times.
    EXPECT_EQ(ColorDetection::backgroundColor(pic, v, 0, 0, 45, 20).colour, QColor(200, 200, 200));
    // Width 25: columns 0, 10, 20 (not 25): grey 85 twice, red sampled first.
    EXPECT_EQ(ColorDetection::backgroundColor(pic, v, 0, 0, 25, 20).colour, QColor(255, 0, 0));
    // Width 19: columns 0 and 10 only.
    EXPECT_EQ(ColorDetection::backgroundColor(pic, v, 0, 0, 19, 20).colour, QColor(255, 0, 0));
    // A selection left of the picture is shifted in, not cut: columns 0, 10, 20 again.
    EXPECT_EQ(ColorDetection::backgroundColor(pic, v, -30, 0, 25, 20).colour, QColor(255, 0, 0));
}

// The boundary is exact: grey 127 is dark and grey 128 is not.
TEST(ColorDetectionRules, DarkMeansGreyBelow128) {
    const View v{1.0, 0, 0};
    EXPECT_TRUE(
        ColorDetection::backgroundColor(plain({20, 20}, QColor(127, 127, 127)), v, 0, 0, 10, 10).isDark);
    EXPECT_FALSE(
        ColorDetection::backgroundColor(plain({20, 20}, QColor(128, 128, 128)), v, 0, 0, 10, 10).isDark);
}

// Only column 10 is painted, so these cases rely on the centre column of a 21-wide selection being
// the one scanned. The fallback pixel sits at (10, 10), that is 21 / 2 and 20 / 2.
TEST(ColorDetectionRules, InkOnLightNeedsMoreThan90Levels) {
    // Centre column 10 of a 21-wide selection; rows 5..9 grey 170, rows 12..14 black.
    Picture pic = plain({21, 20}, QColor(255, 255, 255));
    QPainter p(&pic.image());
    p.fillRect(10, 5, 1, 5, QColor(170, 170, 170));
    p.end();
    const View v{1.0, 0, 0};
    const QColor white(255, 255, 255);
    pic.image().setPixel(10, 10, qRgb(250, 250, 250)); // the centre pixel, the fallback
    EXPECT_EQ(ColorDetection::characterColor(pic, v, 0, 0, 21, 20, white, false), QColor(250, 250, 250))
        << "grey 170 is 85 levels from white: no candidate, the centre pixel";
    // Once two rows pass the 90-level gap from white, the darker one is returned even though it
    // lies lower in the column.
    pic.image().setPixel(10, 12, qRgb(40, 40, 40));
    pic.image().setPixel(10, 14, qRgb(0, 0, 0));
    EXPECT_EQ(ColorDetection::characterColor(pic, v, 0, 0, 21, 20, white, false), QColor(0, 0, 0))
        << "the darkest wins";
}

// On a dark background the brightest grey wins. Of two equal greys, the one in the upper row is
// kept, so red at row 6 beats blue at row 9.
TEST(ColorDetectionRules, InkOnDarkIsTheBrightestUpperOneOfEquals) {
    Picture pic = plain({21, 20}, QColor(10, 10, 10));
    pic.image().setPixel(10, 3, qRgb(11, 11, 11));
    pic.image().setPixel(10, 6, qRgb(255, 0, 0)); // grey 85
    pic.image().setPixel(10, 9, qRgb(0, 0, 255)); // grey 85, lower
    const View v{1.0, 0, 0};
    EXPECT_EQ(ColorDetection::characterColor(pic, v, 0, 0, 21, 20, QColor(10, 10, 10), true),
              QColor(255, 0, 0));
    Picture faint = plain({21, 20}, QColor(10, 10, 10));
    faint.image().setPixel(10, 3, qRgb(11, 11, 11));
    EXPECT_EQ(ColorDetection::characterColor(faint, v, 0, 0, 21, 20, QColor(10, 10, 10), true),
              QColor(11, 11, 11))
        << "on a dark background one level is enough";
}

// Over an all-black picture, a white-filled mask makes the result white. This shows ink is read
// from the picture as drawn with its mask, not from the raw pixels.
TEST(ColorDetectionRules, InkIsReadAsThePictureIsDrawn) {
    // A masked-out area shows the white under the picture.
    Picture pic = plain({21, 20}, QColor(0, 0, 0));
    QImage mask(21, 20, QImage::Format_ARGB32);
    mask.fill(Qt::white);
    pic.setMask(std::make_shared<Picture>(mask));
    EXPECT_EQ(ColorDetection::characterColor(pic, {1.0, 0, 0}, 0, 0, 21, 20, QColor(255, 255, 255), false),
              QColor(255, 255, 255));
}
