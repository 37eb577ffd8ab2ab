#include "canvas/CarbonEvents.h"

#include <QApplication>

CarbonEvents::CarbonEvents() = default;

CarbonEvents::~CarbonEvents() {
    if (m_listening)
        qApp->removeEventFilter(this);
}

void CarbonEvents::Listen() {
    if (!m_listening) {
        qApp->installEventFilter(this);
        m_listening = true;
    }
}

// The tool toggle itself comes with the canvas interaction.
bool CarbonEvents::eventFilter(QObject*, QEvent*) {
    return false;
}
