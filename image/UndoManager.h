#pragma once

#include "pixels/Picture.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The single-level undo store: the last undoable action and the state before it.
// Saved pictures are the very objects the window held; actions install new ones.
class UndoManager {
  public:
    // Whole numbers with texts that belong to them: a deletion keeps every selection's
    // whole word beside its numbers, which hold only the first character's code.
    struct NumbersAndTexts {
        std::vector<int> numbers;
        QStringList texts;
    };
    // Positions of selections with the selections they belong to (held weakly: a deleted
    // selection is skipped on undo instead of moving whichever took its place).
    struct SelectionPositions {
        std::vector<int> numbers;
        std::vector<std::weak_ptr<void>> selections;
    };
    // A double is an exact zoom or angle, which may hold a fraction the slider cannot.
    using State = std::variant<std::monostate, int, double, std::vector<int>, platform::PicturePtr,
                               std::vector<platform::PicturePtr>, NumbersAndTexts, SelectionPositions>;

    bool undoAvailable = false;
    QString undoMenuTitle;

    // Records an action by its key, replacing any earlier record. A turn or zoom also keeps
    // where the picture lay (its offset), so that undoing it puts the picture back there.
    void setUndo(const QString& action, State state, std::optional<QPoint> place = {});
    // Restores the recorded state and empties the store.
    void doUndo();
    void clearUndo();

    // The menu title of an action key; empty for an unknown key.
    static QString titleFor(const QString& action);

    const QString& action() const { return undoAction; }
    const State& state() const { return undoObject; }
    const std::optional<QPoint>& place() const { return undoPlace; }

  protected:
    State undoObject;
    QString undoAction;
    std::optional<QPoint> undoPlace;
};
