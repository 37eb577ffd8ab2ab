#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <vector>

class QWidget;

namespace platform {

// Keeps controls at their distance from the edges they are locked to while their
// container is resized: locked left and right stretches, locked right only moves.
class EdgeLocks : public QObject {
  public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    // Controls are placed for `designSize`; the first resize moves them from there.
    EdgeLocks(QWidget* container, QSize designSize);
    void lock(QWidget* control, int edges);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        QPointer<QWidget> control;
        int edges;
    };
    QWidget* m_container;
    QSize m_lastSize;
    std::vector<Entry> m_entries;
};

} // namespace platform
