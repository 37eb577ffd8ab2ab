#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>

class PreferencesToolbar;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The Preferences window: shows the preferences when it opens and stores them only on Save.
class PrefsDialog : public QDialog, public platform::SingleInstance<PrefsDialog> {
    Q_OBJECT
    friend class platform::SingleInstance<PrefsDialog>;

  public:
    // The area below the toolbar: 473 x 196 with the General page, 473 x 120 with Search.
    static constexpr int kWidth = 473;
    static constexpr int kGeneralHeight = 196;
    static constexpr int kSearchHeight = 120;
    static constexpr int kToolbarHeight = 62;

    // Shows the window modally and returns once it is closed or hidden.
    void ShowModal();

    QStackedWidget* PagePanel1() const { return m_PagePanel1; }
    QCheckBox* ShowSamplesCheckBox() const { return m_ShowSamplesCheckBox; }
    QComboBox* searchPop() const { return m_searchPop; }
    QLabel* StaticText1() const { return m_StaticText1; }
    QCheckBox* updatesBtn() const { return m_updatesBtn; }
    QCheckBox* mouseControlBtn() const { return m_mouseControlBtn; }
    QCheckBox* ApplyAutoAdjustBtn() const { return m_ApplyAutoAdjustBtn; }
    QCheckBox* AutoResizeBtn() const { return m_AutoResizeBtn; }
    PreferencesToolbar* PreferencesToolbar1() const { return m_PreferencesToolbar1; }
    QPushButton* restoreBtn() const { return m_restoreBtn; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* saveBtn() const { return m_saveBtn; }

    void PagePanel1_Change();
    void PreferencesToolbar1_Action(QAction* item);
    void restoreBtn_Action();
    void cancelBtn_Action();
    void saveBtn_Action();
    void Event_Open();

  private:
    PrefsDialog();
    void buildWindow();
    void CreateControls();
    QCheckBox* addCheckBox(QWidget* page, const char* name, const QString& caption, int left, int top,
                           int width);

    QWidget* m_content = nullptr;
    QStackedWidget* m_PagePanel1 = nullptr;
    QCheckBox* m_ShowSamplesCheckBox = nullptr;
    QComboBox* m_searchPop = nullptr;
    QLabel* m_StaticText1 = nullptr;
    QCheckBox* m_updatesBtn = nullptr;
    QCheckBox* m_mouseControlBtn = nullptr;
    QCheckBox* m_ApplyAutoAdjustBtn = nullptr;
    QCheckBox* m_AutoResizeBtn = nullptr;
    PreferencesToolbar* m_PreferencesToolbar1 = nullptr;
    QPushButton* m_restoreBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
    // Restore Defaults also resets two preferences that have no control here; they wait
    // for Save like everything else.
    bool m_defaultsRestored = false;
};
