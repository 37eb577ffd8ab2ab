#pragma once

#include "canvas/LabelChips.h"
#include "canvas/SelectionRectangle.h"
#include "platform/Graphics.h"

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

// The canvas's drawing steps over plain data; the main window's paint handler runs them in
// order. Positions are canvas pixels; s is the zoom; selections are in unscaled canvas units,
// the rubber band and the guides in canvas pixels.
namespace CanvasPainting {

using Selections = std::vector<std::shared_ptr<selectionRectangle>>;
using Guides = std::vector<std::shared_ptr<Guideline>>;

inline const QColor kWorkspaceGrey(200, 200, 200);
inline const QColor kFrameGrey(150, 150, 150);
inline const QColor kDotGrey(120, 120, 120);
inline const QColor kRulerBand(180, 180, 180);
inline const QColor kTickLight(200, 200, 200);
inline const QColor kTickDark(140, 140, 140);
inline const QColor kGridBlue(150, 150, 230);
inline const QColor kSelectedOutline(200, 0, 0);
inline const QColor kUnselectedOutline(150, 150, 150);
inline const QColor kSwatchBorder(200, 200, 230);
// The veil over a selection whose colours are too close: this colour seen through a mask
// of RGB(100, 100, 100), that is at an opacity of 155 / 255.
inline const QColor kVeil(180, 180, 190, 255 - 100);
constexpr int kRulerWidth = 10;
constexpr int kGridStep = 32;
constexpr double kLabelSize = 9;

// The eight pictures around the picture; a missing one is left out.
struct ShadowFrame {
    platform::PicturePtr bottom, bottomLeft, left, topLeft, top, topRight, right, bottomRight;
};

// The frame around a pw x ph picture whose top-left corner lies at (x0, y0); the edges are
// stretched along the picture, the corners drawn as they are.
void paintDropShadow(platform::Graphics& g, double x0, double y0, int pw, int ph, const ShadowFrame& frame);

// The dotted rubber band; its bottom and right dots lie one pixel beyond the band.
void paintBand(platform::Graphics& g, const selectionRectangle& band);

struct Overlay {
    double s = 1;
    bool showChips = true;
    // While a colour chip is down no selection is marked as having a colour problem.
    bool colourPickActive = false;
    platform::PicturePtr questionIcon;
    QString labelFont;
    // Chips kept between paints; without it every chip is measured and drawn afresh.
    LabelChips* chips = nullptr;
};

// Every selection of a non-zero size with its margin dots, outline, handles and, when it has
// a character and chips are shown, its label chip and swatches. Sets colorProblem of every
// selection that gets a chip, and veils those that have one.
void paintSelections(platform::Graphics& g, const Selections& rects, const Overlay& overlay);

// What a repaint must cover after a selection moved, resized or changed (canvas pixels, with a
// pixel to spare): outline, handles, margin dots, the label chip with its text and swatches, the
// veil and the warning icon. Empty for a selection that is not drawn. A gesture repaints the
// union of this rectangle before and after its change, for each selection it changed.
QRect selectionPaintRect(const selectionRectangle& r, const Overlay& overlay);
// The same for the dotted rubber band (its dots reach one pixel beyond the band).
QRect bandPaintRect(const selectionRectangle& band);

// Ink and background too close to tell apart: grey levels less than 30 apart.
bool colorProblemTest(QColor background, QColor foreground);

// The two ruler bands; ticks, which follow the zoom, only from 50 % up.
void paintRulers(platform::Graphics& g, int width, int height, double s);

// A line every 32 canvas pixels from the corner; beside the rulers they start past the bands.
void paintGrid(platform::Graphics& g, int width, int height, bool besideRulers);

void paintGuides(platform::Graphics& g, const Guides& guides, int width, int height);

void paintFrame(platform::Graphics& g, int width, int height);

// The label font's family: the bundled DejaVu Sans, so that labels look the same on every
// machine, or the system's font when the bundle lacks it.
QString labelFontFamily();

} // namespace CanvasPainting
