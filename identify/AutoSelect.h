#pragma once

#include "ocr/OcrEngine.h"
#include "pixels/Picture.h"

#include <QFuture>
#include <QImage>
#include <memory>
#include <vector>

class MainWindow;
struct selectionRectangle;
namespace QCoro {
template <typename T> class Task;
}

// OCR auto-select: one new selection per letter that OCR reads inside the rubber band. The
// pixel work runs over copies taken when the run starts, so the window may change meanwhile.
namespace AutoSelect {

// The selections a list may hold; OCR adds none beyond.
constexpr int kMaxSelections = 101;

// What a run reads, copied at its start.
struct Input {
    std::shared_ptr<selectionRectangle> band; // canvas pixels
    // The band the canvas shows for this run; a newer one a press made meanwhile stays.
    std::shared_ptr<selectionRectangle> shownBand;
    platform::PicturePtr picture; // the working picture (shares pixels, never edited)
    double zoom = 1;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
    double angle = 0; // the picture's turn
    int existing = 0; // selections in the list before the run
};

struct Outcome {
    std::vector<std::shared_ptr<selectionRectangle>> added; // in the engine's order, all selected
    bool problem = false;                                   // the run ends with the problem code
    bool limitReached = false;                              // the list was full before every letter was added
};

// The window's state as a run takes it; the band must be set.
Input inputOf(const MainWindow& w);

// The band's own pixels, uncleaned: what the engine reads and where it finds each letter's
// ink. Null when there is no picture, no band, or the band covers nothing that can be cropped.
QImage bandPixels(const Input& in);

// The engine reading the band on its worker. It is handed the band's own pixels (a scan's paper
// it levels itself), not the cleaned crop the composite sends: that clean-up darkens every grey
// pixel to black, which runs the thin strokes of small letters into their neighbours and loses
// words the plain band reads. Nothing to read (no band pixels) gives no symbol.
QFuture<std::vector<platform::OcrSymbol>> readBand(const std::shared_ptr<platform::OcrEngine>& engine,
                                                   const Input& in);

// Where a symbol read in the band's crop lies in unscaled canvas units (zoom s > 0).
selectionRectangle placeSymbol(const platform::OcrSymbol& symbol, const selectionRectangle& band, double s);

// The new selections for the symbols read: letters A-Z and a-z only, each with its colours
// measured on its own ink where the engine found it (else by the ordinary measures) and its
// margins measured on its own cleaned crop. A symbol without text or size is skipped and marks
// a problem; so do an empty result, a zoom of 0 and a full list.
Outcome makeSelections(const std::vector<platform::OcrSymbol>& symbols, const Input& in);

// The whole job of an OCR run on the window, recognition on the engine's worker. Returns
// the run's result code: 0, or 1 when nothing or not everything could be added. A run
// without an engine or a crop ends at once with 0 and leaves the band in place.
QCoro::Task<int> run(MainWindow& w, Input in);

} // namespace AutoSelect
