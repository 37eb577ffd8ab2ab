#pragma once

#include "canvas/SelectionRectangle.h"

#include <QString>
#include <memory>

namespace testsupport {

// A selection record at (x, y) of the given size, in unscaled canvas units.
inline std::shared_ptr<selectionRectangle> makeSelection(double x, double y, int width, int height,
                                                         const QString& character = {},
                                                         bool selected = false) {
    auto r = std::make_shared<selectionRectangle>();
    r->selRectX = x;
    r->selRectY = y;
    r->selRectWidth = width;
    r->selRectHeight = height;
    r->character = character;
    r->selected = selected;
    return r;
}

} // namespace testsupport
