#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>

// For the start-up benchmark: prints "first-window" when any window is first on screen and
// "main-window" when the window `isMain` names is, then ends the process at once.
class StartupTrace : public QObject {
  public:
    explicit StartupTrace(std::function<bool(QWindow*)> isMain) : m_isMain(std::move(isMain)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed())
            return false;
        if (!m_firstSeen) {
            m_firstSeen = true;
            std::printf("first-window\n");
            std::fflush(stdout);
        }
        if (m_isMain(window)) {
            std::printf("main-window\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

  private:
    std::function<bool(QWindow*)> m_isMain;
    bool m_firstSeen = false;
};
