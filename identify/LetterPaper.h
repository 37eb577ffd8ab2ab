#pragma once

#include <QMargins>
#include <QRect>
#include <vector>

namespace platform::ink {
struct InkLine;
}

// The paper an auto-selected letter keeps round its ink. The colour measures sample the
// selection from its top-left corner and down its centre column: a box that starts on the ink
// of a thin letter would measure the ink as its paper.
namespace LetterPaper {

// The pad a letter takes where there is paper, in the band's pixels.
constexpr int kPad = 2;
// No side of a box lies further than this from its letter's ink as the ink is found: a pixel
// inside the 3 that a box may lie from the ink as it is drawn.
constexpr int kMostPad = 2;

// How far the box of the letter whose ink is `ink` may reach on each side: up to kMostPad, no
// more than half way to any other ink beside it, and inside `area` (the band). `line` is the
// band's ink; without any (no clear ink), only the band bounds the pad.
QMargins roomAround(const QRect& ink, const platform::ink::InkLine& line, const QRect& area);

// The pads to try within `room`, best first: kPad where it fits, then the others nearest to it;
// last, on the sides `fringe` marks (1), the box one column inside the ink's edge.
std::vector<QMargins> padsToTry(const QMargins& room, const QMargins& fringe = {});

} // namespace LetterPaper
