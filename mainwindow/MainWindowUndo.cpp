#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "canvas/SelectionSet.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"

#include <QSignalBlocker>

#include <algorithm>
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

// The store is emptied once the turned or zoomed picture is in: a cancelled one leaves it
// as it was.
void emptyStoreWhenMade(bool made) {
    if (made && GlobalModule::gUndoMgr)
        GlobalModule::gUndoMgr->clearUndo();
}

// A whole value goes through the slider, which rescales or turns the picture as its change
// handler does (recording nothing). An exact value from a panel may hold a fraction the slider
// cannot show.
void restoreScale(MainWindow& w, const UndoManager::State& state) {
    if (const int* value = std::get_if<int>(&state))
        w.moveSlider(w.scaleSlider(), *value, emptyStoreWhenMade);
    else if (const double* exact = std::get_if<double>(&state))
        w.zoomToExactly(*exact, emptyStoreWhenMade);
}

void restoreRotate(MainWindow& w, const UndoManager::State& state) {
    if (const int* value = std::get_if<int>(&state))
        w.moveSlider(w.RotateSlider(), *value, emptyStoreWhenMade);
    else if (const double* exact = std::get_if<double>(&state))
        w.turnToExactly(*exact, emptyStoreWhenMade);
}

// The selection a move record names at position k, while it is still in the set.
selectionRectangle* stillThere(MainWindow& w, const UndoManager::SelectionPositions& record, size_t k) {
    if (k >= record.selections.size())
        return nullptr;
    const std::shared_ptr<void> alive = record.selections[k].lock();
    for (const selectionRectanglePtr& r : w.selRects)
        if (alive && r.get() == alive.get())
            return r.get();
    return nullptr;
}

// [index, x, y]: the one selection back where the move began.
void restoreMoveRect(MainWindow& w, const UndoManager::State& state) {
    const auto* record = std::get_if<UndoManager::SelectionPositions>(&state);
    if (!record || record->numbers.size() < 3 || record->numbers[0] < 0)
        return;
    if (selectionRectangle* r = stillThere(w, *record, size_t(record->numbers[0]))) {
        r->selRectX = record->numbers[1];
        r->selRectY = record->numbers[2];
    }
    w.MainCanvas()->update();
}

// [upper bound, x0, y0, x1, y1, ...]: every selection of the time back in place; those deleted
// since are skipped.
void restoreMoveMultipleRects(MainWindow& w, const UndoManager::State& state) {
    const auto* record = std::get_if<UndoManager::SelectionPositions>(&state);
    if (!record || record->numbers.empty())
        return;
    const std::vector<int>& n = record->numbers;
    for (size_t k = 0; k <= size_t(std::max(0, n[0])) && 2 * k + 2 < n.size(); ++k) {
        if (selectionRectangle* r = stillThere(w, *record, k)) {
            r->selRectX = n[2 * k + 1];
            r->selRectY = n[2 * k + 2];
        }
    }
    w.MainCanvas()->update();
}

// [x, y]: the picture back where the pan began, and the selections with it, so they stay on
// their characters.
void restoreMoveImage(MainWindow& w, const UndoManager::State& state) {
    const auto* offset = std::get_if<std::vector<int>>(&state);
    if (!offset || offset->size() < 2)
        return;
    const int dx = (*offset)[0] - w.imageOffsetX, dy = (*offset)[1] - w.imageOffsetY;
    w.imageOffsetX = w.imageOffsetLastX = (*offset)[0];
    w.imageOffsetY = w.imageOffsetLastY = (*offset)[1];
    for (const selectionRectanglePtr& r : w.selRects) {
        r->selRectX += dx;
        r->selRectY += dy;
    }
    w.MainCanvas()->update();
}

// One restore per action key. The canvas gestures' keys ("moveImage", "moveRect",
// "moveMultipleRects") are rows of this table too, beside the gestures that record them.
const std::pair<const char*, Restore> kRestores[] = {
    {"invertImage", restoreFilteredPicture},
    {"convertBW", restoreFilteredPicture},
    {"autoAdjustImage", restoreBothPictures},
    {"setBrightnessAndContrast", restoreBothPictures},
    {"moveRect", restoreMoveRect},
    {"moveMultipleRects", restoreMoveMultipleRects},
    {"moveImage", restoreMoveImage},
    {"deleteRect", restoreDeleteRect},
    {"scaleImage", restoreScale},
    {"rotateImage", restoreRotate},
};
} // namespace

void MainWindow::turnToExactly(double angle, AfterJob then) {
    {
        const QSignalBlocker quiet(RotateSlider());
        RotateSlider()->setValue(platform::intOf(angle + RotateSlider()->maximum() / 2.0));
    }
    rotateSliderLastValue = RotateSlider()->value();
    if (theCurrentImage)
        rotatePic(angle, {}, std::move(then));
    else if (then)
        then(true);
}

void MainWindow::zoomToExactly(double percent, AfterJob then) {
    {
        const QSignalBlocker quiet(scaleSlider());
        scaleSlider()->setValue(platform::intOf(percent));
    }
    scaleSliderLastValue = scaleSlider()->value();
    if (theCurrentImage)
        scalePic(percent, {}, std::move(then));
    else if (then)
        then(true);
}

void UndoManager::doUndo() {
    // Copies: a restore may record a new action on the way (a slider's change handler does),
    // and the store is emptied after it all the same.
    const QString action = undoAction;
    const State saved = undoObject;
    MainWindow* window = MainWindow::existing();
    if (undoAvailable && window) {
        for (const auto& [key, restore] : kRestores) {
            if (action.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                // A turn or zoom empties the store once its picture is in.
                if (restore == restoreScale || restore == restoreRotate) {
                    window->restoringUndo = true;
                    restore(*window, saved);
                    window->restoringUndo = false;
                    return;
                }
                restore(*window, saved);
                break;
            }
        }
    }
    clearUndo();
}
