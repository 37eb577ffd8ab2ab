#pragma once

#include "image/UndoManager.h"
#include "platform/SingleInstance.h"

#include <QDialog>

class QLineEdit;

// The base of the panels that slide open under the picture area (rotate, scale,
// brightness/contrast): a single implicit instance of its designed size, modal while open
// and movable; closing it deletes it.
class SlidePanel : public QDialog {

  public:
    SlidePanel(const QString& title, QSize designed);
    // The height it was designed with, whatever it shows while sliding open.
    int designedHeight() const { return m_designed.height(); }

    // The undo record from before the panel opened, put back by a Cancel that went through
    // the picture commands on its way back. A copy outlives the panel, for a job that ends
    // after it closed.
    struct KeptUndo {
        bool had = false;
        QString action;
        UndoManager::State state;
        std::optional<QPoint> place;
        void restore() const;
    };
    KeptUndo keptUndo() const { return {m_hadUndo, m_undoAction, m_undoState, m_undoPlace}; }

  protected:
    void keepUndoRecord();
    void restoreUndoRecord() { keptUndo().restore(); }
    // Runs the number-field key filter on every key typed into the field.
    void filterKeysOf(QLineEdit* field);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The close box closes without Cancel (QDialog would reject); Escape still rejects.
    void closeEvent(QCloseEvent* event) override;

  private:
    QSize m_designed;
    QLineEdit* m_filtered = nullptr;
    bool m_hadUndo = false;
    QString m_undoAction;
    UndoManager::State m_undoState;
    std::optional<QPoint> m_undoPlace;
};
