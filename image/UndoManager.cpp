#include "image/UndoManager.h"

#include <utility>

namespace {
constexpr std::pair<const char*, const char*> kTitles[] = {
    {"invertImage", "Invert"},
    {"convertBW", "Grayscale"},
    {"autoAdjustImage", "Auto Adjust"},
    {"setBrightnessAndContrast", "Brightness/Contrast"},
    {"moveImage", "Move Picture"},
    {"moveRect", "Move Selection"},
    {"moveMultipleRects", "Move Selections"},
    {"deleteRect", "Delete Selection"},
    {"scaleImage", "Image Resize"},
    {"rotateImage", "Image Rotate"},
};
} // namespace

QString UndoManager::titleFor(const QString& action) {
    for (const auto& [key, title] : kTitles)
        if (action.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(title);
    return {};
}

void UndoManager::setUndo(const QString& action, State state, std::optional<QPoint> place) {
    clearUndo();
    undoAction = action;
    undoObject = std::move(state);
    undoPlace = place;
    undoAvailable = true;
    undoMenuTitle = titleFor(action);
}

// The title stays: the menu reads "Can't Undo" while nothing is available.
void UndoManager::clearUndo() {
    undoAction.clear();
    undoObject = std::monostate{};
    undoPlace.reset();
    undoAvailable = false;
}

// doUndo restores through the main window and lives with it (mainwindow/MainWindowUndo.cpp).
