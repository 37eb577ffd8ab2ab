#pragma once

#include <QToolBar>

class QAction;

// The Preferences window's toolbar: General and Search, one shown pushed at a time.
class PreferencesToolbar : public QToolBar {
    Q_OBJECT
  public:
    explicit PreferencesToolbar(QWidget* parent = nullptr);

    QAction* GeneralItem = nullptr;
    QAction* SearchItem = nullptr;

  private:
    QAction* addToolButton(const QString& name, const QString& caption, bool pushed);
};
