#pragma once

#include <QAbstractAnimation>
#include <QProgressBar>

namespace platform {

// A progress bar that stops its busy animation once it is busy no more. Qt's styles end that
// animation only when they paint a bar partly filled, so a bar left empty after a busy spell
// went on repainting itself many times a second, for as long as the program ran.
class ProgressBar : public QProgressBar {
  public:
    using QProgressBar::QProgressBar;

  protected:
    void paintEvent(QPaintEvent* e) override {
        QProgressBar::paintEvent(e);
        if (minimum() == maximum())
            return;
        // The style's animation is a child of the bar it animates.
        for (QAbstractAnimation* busy : findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
            busy->stop();
            busy->deleteLater();
        }
    }
};

} // namespace platform
