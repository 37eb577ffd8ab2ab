#pragma once

#include <QDialog>
#include <QString>
#include <functional>

// Picking a character with the mouse: the desktop's own character picker when one is
// installed, otherwise our small grid of the letters a selection may hold.
namespace CharacterPalette {

// The desktop picker's program, or empty when none is installed.
QString desktopPicker();
// Test seam: replaces the search for a desktop picker; an empty function restores it.
void setPickerFinder(std::function<QString()> finder);

// Opens the desktop picker, or our grid over `parent` sending each chosen letter to `insert`;
// when the grid closes, `parent` has the keys again. Returns the grid when ours was shown (null
// when the desktop's was started).
QDialog* show(QWidget* parent, std::function<void(const QString&)> insert);

} // namespace CharacterPalette
