#pragma once

#include <QSlider>
#include <functional>

namespace platform {

// A horizontal slider whose wheel turns and presses go to its window's handlers; it
// never scrolls by itself on the wheel.
class Slider : public QSlider {
    Q_OBJECT
  public:
    explicit Slider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
    // Returns true when the handler took the press: the knob is not dragged.
    std::function<bool()> onMouseDown;
    // Returns true when the handler took the turn; steps are in notches.
    std::function<bool(int steps)> onMouseWheel;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    int m_wheelRemainder = 0;
};

} // namespace platform
