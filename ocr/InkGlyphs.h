#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

// The letters of one line of text found from its ink, and named by a recogniser's reading.
namespace platform::ink {

// The ink of a picture holding one line of text.
struct InkLine {
    QSize size;
    std::vector<uint8_t> ink; // 1 where ink, row by row
    // How far each pixel lies from the paper toward the ink's own grey: 0 paper, 255 ink.
    std::vector<uint8_t> darkness;
    std::vector<QRect> glyphs; // left to right; the pieces of one letter joined
    int lineHeight = 0;        // the height of a typical glyph
    // Which glyph each pixel's ink belongs to: its index + 1; 0 on paper and specks.
    std::vector<uint16_t> glyphAt;
    // How far the letters lean: columns to the right for each row up (an italic's stems).
    double slant = 0;
    // The height of the small letters: the rows in which the glyphs' ink is at least half as
    // wide as in its widest row. 0 without glyphs.
    int xHeight = 0;

    bool isInk(int x, int y) const { return ink[size_t(y) * size_t(size.width()) + size_t(x)] != 0; }
    // Full ink where the darkness is not known.
    int darknessAt(int x, int y) const {
        return darkness.empty() ? 255 : darkness[size_t(y) * size_t(size.width()) + size_t(x)];
    }
    int glyphOf(int x, int y) const { return glyphAt[size_t(y) * size_t(size.width()) + size_t(x)]; }
};

// The glyphs of `picture`: ink against its background, dark on light or light on dark, with a
// threshold taken from the picture's own greys; connected ink, with the pieces that lie above one
// another joined (dots of i and j, accents, strokes broken across) and specks dropped. No glyph
// when the picture shows no clear ink.
InkLine findGlyphs(const QImage& picture);

// Where only pale ink joins a line's glyphs (the soft edges of small or blurred letters that
// touch), each glyph's darker parts: ink at least halfway from the paper to the ink's own grey,
// the paler ink going to the part it reaches first; dots and accents joined to what lies under
// them. Each glyph's parts left to right, and each pixel's part in its glyph (index + 1; 0
// none). Empty when the line's darkness is not known.
struct DarkerParts {
    std::vector<std::vector<QRect>> parts;
    std::vector<uint16_t> partAt;
};
DarkerParts darkerParts(const InkLine& line);

// Whether glyphs `a` and `b` of `line`, side by side (b to the right) a pixel or two apart, are
// joined by a stroke too thin to count as ink: a row of pale ink, a quarter of the way from the
// paper to the ink or more, all across the gap (an m's hairline arch in a book face).
bool paleBridged(const InkLine& line, const QRect& a, const QRect& b);

// One box for each letter read (`read`, the recogniser's boxes in reading order; `text`, their
// letters): the box of the letter's own ink. Glyphs and letters pair in order where the counts
// agree; otherwise touching glyphs are split along the line's slant at their thinnest ink (pale
// ink counting little) and pieces joined, as the letters' usual widths, the recogniser's boxes and
// the letters' shapes say, on the glyphs or on their darker parts, whichever fits better; a hook
// or an arm over a neighbour stays with the letter it joins along the strokes. Ink above the small
// letters or below the line goes to a letter that reaches there (an f's hook, a Q's tail, an i's
// dot), not to a neighbour that does not. A null box where the ink gives no better answer than
// the recogniser; all null when ink and reading disagree beyond repair. `owner`, when given,
// gets each pixel's letter (its index in the reading; -1 paper or nobody's ink), row by row;
// empty with the boxes null.
std::vector<QRect> boxLetters(const std::vector<QRect>& read, const QString& text, const InkLine& line,
                              std::vector<int16_t>* owner = nullptr);

} // namespace platform::ink
