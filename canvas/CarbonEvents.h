#pragma once

#include <QObject>

// Listens for the Option (Alt) key: pressing it toggles between the hand and select tools.
class CarbonEvents : public QObject {
  public:
    CarbonEvents();
    ~CarbonEvents() override;
    void Listen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool m_listening = false;
};
