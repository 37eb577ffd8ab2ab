/*
 * Base of the small modal panels: it fixes their size and keeps a copy of the undo record for
 * Cancel to put back. It also sends the keys typed into one number field through PanelFields.
 */
#include "dialogs/SlidePanels.h"

#include "app/GlobalModule.h"
#include "dialogs/PanelFields.h"
#include "platform/Alert.h"
#include "platform/KeyText.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>

SlidePanel::SlidePanel(const QString& title, QSize designed) : m_designed(designed) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(designed);
}

void SlidePanel::keepUndoRecord() {
    const auto& undo = GlobalModule::gUndoMgr;
    m_hadUndo = undo && undo->undoAvailable;
    // Copied only when a record exists; otherwise restore clears undo, so nothing made while the
    // panel was open survives.
    if (m_hadUndo) {
        m_undoAction = undo->action();
        m_undoState = undo->state();
        m_undoPlace = undo->place();
    }
}

void SlidePanel::KeptUndo::restore() const {
    const auto& undo = GlobalModule::gUndoMgr;
    if (!undo)
        return;
    if (had)
        undo->setUndo(action, state, place);
    else
        undo->clearUndo();
}

void SlidePanel::filterKeysOf(QLineEdit* field) {
    // One field at a time: after a second call only the newer field matches in eventFilter.
    m_filtered = field;
    field->installEventFilter(this);
}

bool SlidePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filtered && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Command keys (Ctrl here: Select All, Copy, Paste...) are no typing: the field takes them.
        if (platform::isModifierOnly(key) || key->modifiers().testFlag(Qt::ControlModifier))
            return false;
        const PanelFields::KeyVerdict verdict =
            PanelFields::filterKey(platform::keyText(key), m_filtered->text());
        if (verdict == PanelFields::KeyVerdict::Beep)
            platform::beep();
        // True drops the key before the field sees it.
        return PanelFields::consumes(verdict);
    }
    return QDialog::eventFilter(watched, event);
}

void SlidePanel::closeEvent(QCloseEvent* event) {
    event->accept();
}
