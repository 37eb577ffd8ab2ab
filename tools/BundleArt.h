#pragma once

#include <QColor>
#include <QImage>
#include <vector>

// The bundle's pictures and sounds, drawn and synthesised from code.
namespace art {

// The tool strip is 75 pixels high; the tool buttons stand on it from row 29 down.
constexpr int kStripHeight = 75;
constexpr int kButtonTop = 29;
// The canvas's grey field, onto which the drop shadow falls.
inline const QColor kCanvasGrey{200, 200, 200};

QColor stripColour(int row);
QImage macBackground();

enum class Tool { Hand, Select, Eraser };
enum class ButtonState { Normal, Over, Down, Disabled };
QImage toolButton(Tool tool, ButtonState state); // 37 x 22

enum class ShadowPiece { Left, BottomLeft, Bottom, TopRight, Right, TopLeft, Top, BottomRight };
QImage shadow(ShadowPiece piece);

// Shaped pictures come with transparent surroundings; the writer splits them into an
// opaque picture and a mask.
QImage splash();      // 555 x 357
QImage idWindow();    // 349 x 144
QImage startPic();    // 559 x 341
QImage generalIcon(); // 32 x 32
QImage searchOptionsIcon();
QImage cancelBox(bool over); // 16 x 16, on white
QImage questionIcon();       // 16 x 16
QImage tipsGuide();          // 85 x 85
QImage helpViewer();         // 85 x 85

// Mono samples in [-1, 1].
std::vector<float> shutterSound(int rate);
std::vector<float> tinkSound(int rate);

} // namespace art
