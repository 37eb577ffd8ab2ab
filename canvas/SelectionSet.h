#pragma once

#include "canvas/SelectionRectangle.h"

#include <QRect>
#include <QSize>
#include <QStringList>
#include <memory>
#include <vector>

// The selection set's operations and hit tests over plain data; the main window's methods
// of the same names call these with its own selections, guides and zoom.
// s is the zoom (the scale slider's value / 100); selections are in unscaled canvas units,
// points and guides in canvas pixels.
namespace SelectionSet {

using Selections = std::vector<std::shared_ptr<selectionRectangle>>;
using Guides = std::vector<std::shared_ptr<Guideline>>;

// What inHandle finds under a point, in the order the boxes are tested.
enum handleCode {
    handleNone = 0,
    handleTopLeft = 1,
    handleBottomLeft = 2,
    handleTopRight = 3,
    handleBottomRight = 4,
    handleWarningIcon = 5
};

// Numbers per selection in a deletion record.
constexpr int kDeletionRecordSize = 20;
// What a deletion record holds as the character code of a selection without a character.
constexpr int kNoCharacterCode = -1;

// Strictly inside: left < x < left + width and top < y < top + height.
bool inRect(int x, int y, int left, int top, int width, int height);

// The lowest index whose zoomed rectangle strictly holds the point, or -1.
int inWhichRect(const Selections& rects, double s, int x, int y);

// Where the overlay draws the question icon of a selection with a colour problem: centred
// on the selection. The hit test and the drawing share it.
QRect warningIconRect(const selectionRectangle& r, double s, QSize icon);

// The handle of the current selection under the point; handleNone without one.
int inHandle(const selectionRectangle* current, double s, QSize icon, int x, int y);

// The first guide of that orientation lying exactly at the position, or -1.
int inGuide(const Guides& guides, bool vertical, int position);

void deselectAll(Selections& rects);
// Selects exactly the selections an edge of which lies strictly inside the rectangle
// (unscaled units) both ways; with none, nothing changes and the result is false.
bool selectWithinRect(Selections& rects, int x, int y, int width, int height);
bool hasSelections(const Selections& rects);

// The record of deleted selections: kDeletionRecordSize numbers per selection, highest
// index first, and beside them every selection's whole character text (the numbers keep
// only the first character's code).
struct Deletion {
    std::vector<int> numbers;
    QStringList characters;
};

// The numbers that stand for one deleted selection.
std::vector<int> deletionRecord(const selectionRectangle& r);

// Removes the selected selections, highest index first, and returns their record.
Deletion deleteSelected(Selections& rects);

// Appends one selected selection per group of the record, in record order, and returns the
// index of the last selection of the set (-1 when it is empty). Without texts the character
// comes back from its recorded code.
int restoreDeleted(Selections& rects, const std::vector<int>& numbers, const QStringList& characters = {});

} // namespace SelectionSet
