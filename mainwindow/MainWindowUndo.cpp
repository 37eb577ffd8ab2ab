#include "canvas/SelectionSet.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"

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

// One restore per action key.
const std::pair<const char*, Restore> kRestores[] = {
    {"deleteRect", restoreDeleteRect},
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
