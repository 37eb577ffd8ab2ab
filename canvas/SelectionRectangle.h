#pragma once

#include "image/LetterInk.h"

#include <QColor>
#include <QString>
#include <memory>

// One selection over the picture, in unscaled canvas units. Margins are canvas pixels.
// The same record serves as the rubber band (all values in canvas pixels then).
struct selectionRectangle {
    double selRectX = 0;
    double selRectY = 0;
    int selRectWidth = 0;
    int selRectHeight = 0;
    int selRectStartX = 0;
    int selRectStartY = 0;
    int selRectOffsetX = 0;
    int selRectOffsetY = 0;
    int leftMargin = 0;
    int topMargin = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
    QString character;
    QColor backgroundColor = QColor(0, 0, 0);
    QColor foregroundColor = QColor(0, 0, 0);
    bool colorsLocked = false;
    bool selected = false;
    bool isAutoSelect = false;
    bool colorProblem = false;
    double matchPercent = 0;
    // An auto-selected letter's own ink, while it applies; none for one drawn by hand.
    std::shared_ptr<const LetterInk> letterInk;
};

// One ruler guide, in raw canvas pixels: a horizontal guide lies at row y, a vertical one
// at column x. The orientation is kept in its own flag rather than read from x, so a
// vertical guide dragged onto column 0 stays vertical.
struct Guideline {
    int x = 0;
    int y = 0;
    QColor strokeColor = QColor(0, 0, 0);
    bool vertical = false;

    // Every guide is made in the same cyan.
    static std::shared_ptr<Guideline> horizontalAt(int row) {
        return std::make_shared<Guideline>(Guideline{0, row, QColor(0, 200, 200), false});
    }
    static std::shared_ptr<Guideline> verticalAt(int column) {
        return std::make_shared<Guideline>(Guideline{column, 0, QColor(0, 200, 200), true});
    }
    bool isHorizontal() const { return !vertical; }
    // The row of a horizontal guide, the column of a vertical one.
    int position() const { return vertical ? x : y; }
};
