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
    // The pictures replaced may hold the only share of large buffers (an erased picture's).
    std::vector<platform::PicturePtr> replaced{w.theCurrentImage, w.theOriginalImage};
    if (const auto* both = std::get_if<std::vector<platform::PicturePtr>>(&state);
        both && both->size() == 2) {
        w.theCurrentImage = (*both)[0];
        w.theOriginalImage = (*both)[1];
    } else if (const auto* one = std::get_if<platform::PicturePtr>(&state); one && *one) {
        w.theCurrentImage = *one;
    } else {
        return;
    }
    MainWindow::freeOnWorker({}, std::move(replaced));
    w.MainCanvas()->update();
}

// Auto Adjust and Brightness/Contrast: the working picture, then the base picture.
void restoreBothPictures(MainWindow& w, const UndoManager::State& state) {
    const auto* both = std::get_if<std::vector<platform::PicturePtr>>(&state);
    if (!both || both->size() != 2 || !(*both)[0] || !(*both)[1])
        return;
    std::vector<platform::PicturePtr> replaced{w.theCurrentImage, w.theOriginalImage};
    w.theCurrentImage = (*both)[0];
    w.theOriginalImage = (*both)[1];
    MainWindow::freeOnWorker({}, std::move(replaced));
    w.MainCanvas()->update();
}

// Once the turned or zoomed picture is in, it goes back where it lay before the command (a
// zoom command centres it), and the store is emptied; a cancelled one leaves both as they were.
MainWindow::AfterJob whenMade(std::optional<QPoint> place) {
    return [place](bool made) {
        if (!made)
            return;
        if (MainWindow* w = MainWindow::existing(); w && place)
            w->movePictureTo(*place);
        if (GlobalModule::gUndoMgr)
            GlobalModule::gUndoMgr->clearUndo();
    };
}

// A whole value goes through the slider, which rescales or turns the picture as its change
// handler does (recording nothing). An exact value from a panel may hold a fraction the slider
// cannot show.
void restoreScale(MainWindow& w, const UndoManager::State& state, std::optional<QPoint> place) {
    if (const int* value = std::get_if<int>(&state))
        w.moveSlider(w.scaleSlider(), *value, whenMade(place));
    else if (const double* exact = std::get_if<double>(&state))
        w.zoomToExactly(*exact, whenMade(place));
}

void restoreRotate(MainWindow& w, const UndoManager::State& state, std::optional<QPoint> place) {
    if (const int* value = std::get_if<int>(&state))
        w.moveSlider(w.RotateSlider(), *value, whenMade(place));
    else if (const double* exact = std::get_if<double>(&state))
        w.turnToExactly(*exact, whenMade(place));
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
    w.movePictureTo({(*offset)[0], (*offset)[1]});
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
};

// Turns and zooms: the picture is made on a worker and put back where it lay once it is in.
const std::pair<const char*, void (*)(MainWindow&, const UndoManager::State&, std::optional<QPoint>)>
    kViewRestores[] = {
        {"scaleImage", restoreScale},
        {"rotateImage", restoreRotate},
};
} // namespace

void MainWindow::movePictureTo(QPoint place) {
    const int dx = place.x() - imageOffsetX, dy = place.y() - imageOffsetY;
    imageOffsetX = imageOffsetLastX = place.x();
    imageOffsetY = imageOffsetLastY = place.y();
    for (const selectionRectanglePtr& r : selRects) {
        r->selRectX += dx;
        r->selRectY += dy;
    }
    MainCanvas()->update();
}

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
    const std::optional<QPoint> place = undoPlace;
    MainWindow* window = MainWindow::existing();
    if (undoAvailable && window) {
        // A turn or zoom empties the store once its picture is in.
        for (const auto& [key, restore] : kViewRestores) {
            if (action.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                window->restoringUndo = true;
                restore(*window, saved, place);
                window->restoringUndo = false;
                return;
            }
        }
        for (const auto& [key, restore] : kRestores) {
            if (action.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                restore(*window, saved);
                break;
            }
        }
    }
    clearUndo();
}
