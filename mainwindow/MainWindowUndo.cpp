#include "canvas/SelectionSet.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"

#include <utility>

namespace {
using Restore = void (*)(MainWindow&, const UndoManager::State&);

// Deleted selections come back at the end of the set, selected, the last one current. Their
// colours are not measured again and the chips are left alone.
void restoreDeleteRect(MainWindow& w, const UndoManager::State& state) {
    if (const auto* record = std::get_if<UndoManager::NumbersAndTexts>(&state))
        w.theCurrentRect = SelectionSet::restoreDeleted(w.selRects, record->numbers, record->texts);
    else if (const auto* numbers = std::get_if<std::vector<int>>(&state))
        w.theCurrentRect = SelectionSet::restoreDeleted(w.selRects, *numbers);
    else
        return;
    w.MainCanvas()->update();
}

// Invert and Grayscale: both pictures come back, so the change does not return at the next
// zoom or turn (a record of the working picture alone restores only that one).
void restoreFilteredPicture(MainWindow& w, const UndoManager::State& state) {
    if (const auto* both = std::get_if<std::vector<platform::PicturePtr>>(&state);
        both && both->size() == 2) {
        w.theCurrentImage = (*both)[0];
        w.theOriginalImage = (*both)[1];
    } else if (const auto* one = std::get_if<platform::PicturePtr>(&state); one && *one) {
        w.theCurrentImage = *one;
    } else {
        return;
    }
    w.MainCanvas()->update();
}

// Auto Adjust and Brightness/Contrast: the working picture, then the base picture.
void restoreBothPictures(MainWindow& w, const UndoManager::State& state) {
    const auto* both = std::get_if<std::vector<platform::PicturePtr>>(&state);
    if (!both || both->size() != 2 || !(*both)[0] || !(*both)[1])
        return;
    w.theCurrentImage = (*both)[0];
    w.theOriginalImage = (*both)[1];
    w.MainCanvas()->update();
}

// The slider's change handler rescales or turns the picture (and records on the way; the
// store is emptied after the restore all the same).
void restoreScale(MainWindow& w, const UndoManager::State& state) {
    if (const int* value = std::get_if<int>(&state))
        w.scaleSlider()->setValue(*value);
}

void restoreRotate(MainWindow& w, const UndoManager::State& state) {
    if (const int* value = std::get_if<int>(&state))
        w.RotateSlider()->setValue(*value);
}

// One restore per action key. The canvas gestures' keys ("moveImage", "moveRect",
// "moveMultipleRects") are rows of this table too, beside the gestures that record them.
const std::pair<const char*, Restore> kRestores[] = {
    {"invertImage", restoreFilteredPicture},
    {"convertBW", restoreFilteredPicture},
    {"autoAdjustImage", restoreBothPictures},
    {"setBrightnessAndContrast", restoreBothPictures},
    // moves: slot in here
    {"deleteRect", restoreDeleteRect},
    {"scaleImage", restoreScale},
    {"rotateImage", restoreRotate},
};
} // namespace

void UndoManager::doUndo() {
    // Copies: a restore may record a new action on the way (a slider's change handler does),
    // and the store is emptied after it all the same.
    const QString action = undoAction;
    const State saved = undoObject;
    MainWindow* window = MainWindow::existing();
    if (undoAvailable && window) {
        for (const auto& [key, restore] : kRestores) {
            if (action.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                restore(*window, saved);
                break;
            }
        }
    }
    clearUndo();
}
