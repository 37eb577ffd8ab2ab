#pragma once

#include <QColor>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

class MainWindow;
struct selectionRectangle;

// What the Identify button checks before a run, as plain functions over the selections.
namespace IdentifyChecks {

// Ink and background whose grey levels (mean of R, G, B) differ by less than 30.
bool colorsTooAlike(QColor ink, QColor background);
// The first selection whose colours are too alike, or -1.
int firstColorProblem(const std::vector<std::shared_ptr<selectionRectangle>>& selections);

// Asks `ask(i)` for every selection without a character, first to last. After an answer
// that changed which selection stands at i (an Auto Select replaced it), the scan starts
// again from the first, so none is skipped. Stops, returning false, when a selection is
// left without a character.
bool promptForCharacters(std::vector<std::shared_ptr<selectionRectangle>>& selections,
                         const std::function<void(int)>& ask);

// The "Identify Font" press: the checks with their alerts, then the run. Refused with a
// beep while any run is alive or the picture is being remade. Returns whether a run started.
bool identifyFont(MainWindow& w);

// Where the character dialog's top-left corner goes for the current selection, in screen
// pixels, given the window's content origin.
QPoint idWindowPosition(QPoint windowOrigin, double zoom, const selectionRectangle& selection);

} // namespace IdentifyChecks
