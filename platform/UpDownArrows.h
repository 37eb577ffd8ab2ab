#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

namespace platform {

// A pair of small stacked arrow buttons; each press (and each repeat while held) runs a handler.
class UpDownArrows : public QWidget {
    Q_OBJECT
  public:
    explicit UpDownArrows(QWidget* parent = nullptr);

    std::function<void()> onUp;
    std::function<void()> onDown;

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace platform
