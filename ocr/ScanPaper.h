#pragma once

#include <QImage>

namespace platform {

// What the paper of a band shows, measured on the pixels that lie clear of the ink.
struct PaperLooks {
    bool darkPaper = false; // light letters on a dark ground
    int split = -1;         // greys below are one side, the rest the other; -1: no ink and paper told apart
    int grain = 0;          // the median difference in grey between neighbouring paper pixels
    int unevenLight = 0;    // how far the paper's grey varies across the band, part by part
    // Flat paper, as drawn or as a screen shows it; a scan's paper has grain or uneven light.
    bool clean() const;
};

// The looks of the paper in a grey band.
PaperLooks paperLooksOf(const QImage& grey);

// The band as the recogniser reads a scan best: its light levelled by Leptonica's background
// normalisation, dark ink on light paper. Null where the paper is clean (the picture then reads
// as it is) or where the band is too small or too empty to level.
QImage levelledScan(const QImage& grey);

} // namespace platform
