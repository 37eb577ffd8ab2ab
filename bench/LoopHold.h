#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace bench {

// How long the window's event loop was held: the longest gap between two turns of a 1 ms
// ticker. `onGap`, when given, hears every gap in nanoseconds (for traces).
class LoopHold {
  public:
    explicit LoopHold(std::function<void(qint64)> onGap = {}) : m_onGap(std::move(onGap)) {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    // Events already pending are handled first, so that they do not count.
    void start() {
        m_ticker.start();
        QCoreApplication::processEvents();
        m_sinceTick.start();
    }
    // Counts the gap up to now, as a tick would: a command that held the loop until it returned.
    void tick() {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        m_longest = std::max(m_longest, gap);
        if (m_onGap)
            m_onGap(gap);
        m_sinceTick.restart();
    }
    void stop() { m_ticker.stop(); }
    double longestMs() const { return m_longest / 1e6; }

  private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    std::function<void(qint64)> m_onGap;
};

} // namespace bench
