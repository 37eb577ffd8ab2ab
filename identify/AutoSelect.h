#pragma once

#include "ocr/OcrEngine.h"
#include "pixels/Picture.h"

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
    int existing = 0; // selections in the list before the run
};

struct Outcome {
    std::vector<std::shared_ptr<selectionRectangle>> added; // in the engine's order, all selected
    bool problem = false;                                   // the run ends with the problem code
    bool limitReached = false;                              // the list was full before every letter was added
};

// The window's state as a run takes it; the band must be set.
Input inputOf(const MainWindow& w);

// The cleaned crop of the band: the only pixels the engine is handed. Null when there is
// no picture, no band, or the band covers nothing that can be cropped.
QImage bandImage(const Input& in);

// The band's own pixels, uncleaned, in the crop's geometry: where the engine finds each
// letter's ink. Null as bandImage.
QImage bandPixels(const Input& in);

// Where a symbol read in the band's crop lies in unscaled canvas units (zoom s > 0).
selectionRectangle placeSymbol(const platform::OcrSymbol& symbol, const selectionRectangle& band, double s);

// The new selections for the symbols read: letters A-Z and a-z only, each with its colours
// measured on the picture and its margins measured on its own cleaned crop. A symbol
// without text or size is skipped and marks a problem; so do an empty result, a zoom of 0
// and a full list.
Outcome makeSelections(const std::vector<platform::OcrSymbol>& symbols, const Input& in);

// The whole job of an OCR run on the window, recognition on the engine's worker. Returns
// the run's result code: 0, or 1 when nothing or not everything could be added. A run
// without an engine or a crop ends at once with 0 and leaves the band in place.
QCoro::Task<int> run(MainWindow& w, Input in);

} // namespace AutoSelect
