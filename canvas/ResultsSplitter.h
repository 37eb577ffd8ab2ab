#pragma once

// The band above the results list that drags its top edge, and where the controls between the
// canvas and the list go for a new top edge. All in the window's content coordinates.
namespace ResultsSplitter {

// The band's height above the list's top edge.
constexpr int kBand = 15;

// Hovering: strictly above the edge, less than kBand away.
bool inHoverBand(int y, int listTop);
// Pressing: the edge itself counts too.
bool inPressBand(int y, int listTop);
// Whether a drag step to newTop keeps the canvas and the list large enough.
bool stepAllowed(int newTop, int canvasTop, int listTop, int listHeight);

struct Layout {
    int listTop, listHeight;
    int toolButtonsTop;
    int labelsTop;
    int slidersTop;
    int chipsTop;
    int canvasHeight;
    int identifyTop;
    int stripTop;
};
Layout layoutFor(int newTop, int windowHeight);

} // namespace ResultsSplitter
