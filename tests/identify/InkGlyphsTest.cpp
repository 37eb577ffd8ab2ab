#include "ocr/InkGlyphs.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using platform::ink::boxLetters;
using platform::ink::findGlyphs;

// Boxes read as left-right x top-bottom in failure messages.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.left() << "-" << r.right() << " x " << r.top() << "-" << r.bottom();
}

namespace {

// A 200 x 80 page with blocks of ink: dark on light, or light on dark.
QImage page(const std::vector<QRect>& blocks, bool lightOnDark = false) {
    QImage img(200, 80, QImage::Format_RGB32);
    img.fill(lightOnDark ? QColor(30, 30, 40) : QColor(250, 248, 240));
    QPainter p(&img);
    for (const QRect& r : blocks)
        p.fillRect(r, lightOnDark ? QColor(235, 235, 220) : QColor(20, 20, 20));
    return img;
}

// Letters drawn as blocks of ink, the reading's boxes and letters, and the boxes they should get.
struct BoxRow {
    const char* rule;
    std::vector<QRect> blocks;
    QString text;
    std::vector<QRect> read;
    std::vector<QRect> boxes;
};

// Each letter's box from the ink within 3 pixels of the one it should get across, within
// `upDown` of it above and below.
void expectBoxes(const BoxRow& row, int upDown) {
    SCOPED_TRACE(row.rule);
    const std::vector<QRect> boxes = boxLetters(row.read, row.text, findGlyphs(page(row.blocks)));
    ASSERT_EQ(boxes.size(), row.boxes.size());
    for (size_t k = 0; k < boxes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "letter " << k << " box " << testing::PrintToString(boxes[k]));
        EXPECT_NEAR(boxes[k].left(), row.boxes[k].left(), 3);
        EXPECT_NEAR(boxes[k].right(), row.boxes[k].right(), 3);
        EXPECT_NEAR(boxes[k].top(), row.boxes[k].top(), upDown);
        EXPECT_NEAR(boxes[k].bottom(), row.boxes[k].bottom(), upDown);
    }
}

} // namespace

// Which pieces of ink make one glyph.
TEST(InkGlyphs, PiecesOfOneLetterJoinedNeighboursKeptApart) {
    const QRect stemA(20, 30, 6, 30), dotA(20, 20, 6, 6), stemB(40, 30, 6, 30), dotB(40, 20, 6, 6);
    const QRect tall(70, 10, 30, 6), tallStem(82, 10, 6, 50), under(92, 30, 16, 30);
    struct Row {
        const char* rule;
        std::vector<QRect> blocks;
        bool lightOnDark;
        std::vector<QRect> glyphs;
    } rows[] = {
        {"dots join their stems", {stemA, dotA, stemB, dotB}, false, {stemA | dotA, stemB | dotB}},
        {"light text on a dark ground alike", {stemA, dotA, stemB, dotB}, true, {stemA | dotA, stemB | dotB}},
        {"a stroke broken across is one glyph",
         {QRect(20, 20, 6, 18), QRect(20, 40, 6, 20), stemB},
         false,
         {QRect(20, 20, 6, 40), stemB}},
        {"single-pixel specks dropped",
         {stemA, stemB, QRect(60, 5, 1, 1), QRect(120, 70, 1, 1)},
         false,
         {stemA, stemB}},
        {"a letter tucked under its neighbour's arm stays apart",
         {tall, tallStem, under},
         false,
         {tall | tallStem, under}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(findGlyphs(page(row.blocks, row.lightOnDark)).glyphs, row.glyphs);
    }
}

TEST(InkGlyphs, NoInkWithoutContrast) {
    QImage flat(120, 40, QImage::Format_RGB32);
    flat.fill(QColor(128, 128, 128));
    EXPECT_TRUE(findGlyphs(flat).glyphs.empty());
    EXPECT_TRUE(findGlyphs(QImage()).glyphs.empty());
    QImage faint = page({QRect(20, 20, 6, 30)});
    faint.fill(QColor(200, 200, 200));
    QPainter(&faint).fillRect(QRect(20, 20, 6, 30), QColor(215, 215, 215));
    EXPECT_TRUE(findGlyphs(faint).glyphs.empty());
}

// Letters named by the reading, boxed by the ink, whichever way the reading's boxes lie.
TEST(InkGlyphs, LettersBoxedOnTheirOwnGlyphs) {
    // Two "n"-wide blocks joined by a thin bridge, then an "o"-wide block.
    const QRect n1(20, 30, 24, 30), n2(48, 30, 24, 30), bridge(44, 56, 4, 2), o(80, 30, 24, 30);
    const QRect l1(20, 10, 5, 50), l2(30, 10, 5, 50);
    const BoxRow rows[] = {
        {"counts agree: in order though the reading lies a letter off",
         {n1, n2, o},
         "nno",
         {QRect(10, 30, 10, 30), QRect(20, 30, 24, 30), QRect(48, 30, 24, 30)},
         {n1, n2, o}},
        {"touching letters split at the thin bridge",
         {n1, n2, bridge, o},
         "nno",
         {QRect(14, 30, 20, 30), QRect(36, 30, 28, 30), QRect(70, 30, 30, 30)},
         {n1, n2, o}},
        {"a letter broken side by side joined",
         {QRect(80, 30, 10, 30), QRect(92, 30, 12, 30), n1, l1.translated(100, 0)},
         "nol",
         {QRect(20, 30, 24, 30), QRect(80, 30, 24, 30), QRect(120, 10, 5, 50)},
         {n1, o, l1.translated(100, 0)}},
        {"narrow letters beside a wide one",
         {l1, l2, n2},
         "lln",
         {QRect(18, 10, 6, 50), QRect(27, 10, 12, 50), QRect(45, 30, 20, 30)},
         {l1, l2, n2}},
    };
    // A bridge between touching letters may go to either side.
    for (const BoxRow& row : rows)
        expectBoxes(row, 0);
}

namespace {

// A stroke `width` wide leaning right by `slant` columns a row, as rows of ink, within `box`.
std::vector<QRect> leaning(const QRect& box, int width, double slant) {
    std::vector<QRect> rows;
    for (int y = box.top(); y <= box.bottom(); ++y)
        rows.emplace_back(box.left() + int(std::lround(slant * (box.bottom() - y))), y, width, 1);
    return rows;
}

std::vector<QRect> joined(std::initializer_list<std::vector<QRect>> parts) {
    std::vector<QRect> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// Letters whose ink overlaps or reaches past the line: each box within 3 pixels of its letter's
// own ink on every side, as the letters are measured.
TEST(InkGlyphs, OverlappingLettersBoxedOnTheirOwnInk) {
    // Two strokes leaning 0.3 joined at the foot: side by side upright, overlapping in columns.
    const std::vector<QRect> l1 = leaning(QRect(20, 10, 21, 50), 6, 0.3),
                             l2 = leaning(QRect(30, 10, 21, 50), 6, 0.3);
    // A capital whose tail runs under the next letter and rises to touch it.
    const QRect q(20, 10, 26, 50), tail(36, 66, 40, 6), rise(70, 60, 6, 6), u(50, 30, 22, 30);
    const QRect n(80, 30, 22, 30), o(108, 30, 22, 30);
    // An f whose hook reaches the next letter's dot.
    const QRect stem(10, 10, 6, 50), bar(5, 30, 18, 4), hook(16, 10, 14, 5), dot(30, 12, 6, 6),
        i(30, 30, 6, 30);
    const BoxRow rows[] = {
        {"slanted letters that touch are cut along their slant",
         joined({l1, l2, {QRect(26, 57, 4, 3)}}),
         "ll",
         {QRect(20, 10, 15, 50), QRect(35, 10, 16, 50)},
         {QRect(20, 10, 21, 50), QRect(30, 10, 21, 50)}},
        {"ink below the line under a letter that does not reach there goes to the one that does",
         {q, QRect(36, 60, 6, 6), tail, rise, u, n, o},
         "Quno",
         {QRect(20, 10, 28, 62), QRect(48, 30, 26, 42), QRect(80, 30, 22, 30), QRect(108, 30, 22, 30)},
         {q | tail, u, n, o}},
        {"a dot joined to the hook before it goes to its i",
         {stem, bar, hook, dot, i, n.translated(-36, 0), o.translated(-36, 0)},
         "fino",
         {QRect(5, 10, 24, 50), QRect(30, 10, 6, 50), QRect(44, 30, 22, 30), QRect(72, 30, 22, 30)},
         {stem | bar | hook, dot | i, n.translated(-36, 0), o.translated(-36, 0)}},
    };
    for (const BoxRow& row : rows)
        expectBoxes(row, 3);
}

// Far more letters than glyphs: the ink cannot tell, the reading's boxes stay.
TEST(InkGlyphs, ReadingThatTheInkCannotCarryGetsNoBoxes) {
    const platform::ink::InkLine line = findGlyphs(page({QRect(20, 30, 40, 30)}));
    std::vector<QRect> read;
    for (int i = 0; i < 6; ++i)
        read.emplace_back(20 + 7 * i, 30, 6, 30);
    for (const QRect& box : boxLetters(read, "mmmmmm", line))
        EXPECT_FALSE(box.isValid());
    EXPECT_TRUE(boxLetters(read, "mmmmmm", findGlyphs(page({}))).at(0).isNull());
}
