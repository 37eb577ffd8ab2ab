/*
 * Hit tests and arithmetic for dragging the results list's top edge. The band tests classify a
 * pointer row, stepAllowed vetoes a step, and layoutFor places each control at a fixed offset from
 * the accepted top.
 */
#include "canvas/ResultsSplitter.h"

namespace ResultsSplitter {

bool inHoverBand(int y, int listTop) {
    return listTop - kBand < y && y < listTop;
}

bool inPressBand(int y, int listTop) {
    return listTop - kBand < y && y <= listTop;
}

bool stepAllowed(int newTop, int canvasTop, int listTop, int listHeight) {
    // With canvasTop 0, listTop 400 and listHeight 300, tops 151 to 649 pass.
    return canvasTop + 150 < newTop && newTop < listTop + listHeight - 50;
}

Layout layoutFor(int newTop, int windowHeight) {
    Layout l;
    l.listTop = newTop;
    l.listHeight = windowHeight - newTop - 20;
    l.toolButtonsTop = newTop - 48;
    l.labelsTop = newTop - 101;
    l.slidersTop = newTop - 96;
    l.chipsTop = newTop - 102;
    l.canvasHeight = newTop - 104;
    l.identifyTop = newTop - 48;
    l.stripTop = l.canvasHeight + 27;
    return l;
}

} // namespace ResultsSplitter
