#include "canvas/SelectionRectangle.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/System.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

const QChar kBackspace(8), kLeft(28), kRight(29), kUp(30), kDown(31);

// The key as the commands see it: one character, arrows and Backspace as their codes.
QString keyText(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Backspace:
        return QString(kBackspace);
    case Qt::Key_Left:
        return QString(kLeft);
    case Qt::Key_Right:
        return QString(kRight);
    case Qt::Key_Up:
        return QString(kUp);
    case Qt::Key_Down:
        return QString(kDown);
    case Qt::Key_Delete:
        return QString(QChar(127));
    default:
        return e->text();
    }
}

} // namespace

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While busy the Identify button reads Cancel and Escape presses it.
    if (escape && m_IdentifyButton->property("cancel").toBool()) {
        m_IdentifyButton->click();
        return;
    }
    if (enter && event->modifiers() == Qt::NoModifier && m_IdentifyButton->isEnabled()) {
        m_IdentifyButton->click();
        return;
    }
    // Command keys belong to the menus; the window's keys come without Ctrl or Alt.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QString key = keyText(event);
        if (!key.isEmpty()) {
            Event_KeyDown(key);
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::Event_KeyDown(const QString& key) {
    if (isWorking || key.isEmpty())
        return false;
    // While a whole-picture job runs keys are refused, as commands are.
    if (refusedWhilePictureBusy())
        return false;
    if (key == QString(kBackspace)) {
        deleteSelectionRect();
        return false;
    }
    if (!theCurrentImage)
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("s")) {
        selectTool(toolButtonSelect);
        drawMode = drawModeSelect;
    } else if (k == QLatin1String("h")) {
        selectTool(toolButtonHand);
        drawMode = drawModeHand;
    } else if (k == QLatin1String("x")) {
        // The count is read afresh each turn: an OCR run may append selections meanwhile.
        for (size_t i = 0; i < selRects.size(); ++i) {
            selectionRectangle& r = *selRects[i];
            if (r.selected) {
                r.colorsLocked = false;
                std::swap(r.backgroundColor, r.foregroundColor);
            }
            if (int(i) == theCurrentRect) {
                setBevelButtonColorChip(backgroundBevelButton(), r.backgroundColor);
                setBevelButtonColorChip(foregroundBevelButton(), r.foregroundColor);
            }
        }
    }
    const QChar c = key.at(0);
    const int dx = c == kRight ? 1 : c == kLeft ? -1 : 0;
    const int dy = c == kDown ? 1 : c == kUp ? -1 : 0;
    if (key.size() == 1 && (dx || dy)) {
        for (size_t i = 0; i < selRects.size(); ++i) {
            selectionRectangle& r = *selRects[i];
            if (!r.selected)
                continue;
            r.selRectX += dx;
            r.selRectY += dy;
            r.colorsLocked = false;
            measureSelectionColors(int(i));
        }
    }
    MainCanvas()->update();
    return false;
}
