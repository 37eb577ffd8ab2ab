#include "dialogs/SlidePanels.h"

SlidePanel::SlidePanel(const QString& title, QSize designed) : m_designed(designed) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    resize(designed);
}
