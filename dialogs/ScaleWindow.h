#pragma once

#include "dialogs/SlidePanels.h"

class QLabel;
class QPushButton;

// Sets the zoom of the open picture to an exact percentage, at most 200; nothing changes
// before Set.
class ScaleWindow : public SlidePanel, public platform::SingleInstance<ScaleWindow> {
    friend class platform::SingleInstance<ScaleWindow>;

  public:
    QLabel* StaticText1() const { return m_StaticText1; }
    QLineEdit* PercentField() const { return m_PercentField; }
    QPushButton* CancelButton() const { return m_CancelButton; }
    QPushButton* SetButton() const { return m_SetButton; }

    void PercentField_TextChange();
    void SetButton_Action();
    void CancelButton_Action() { close(); }

  protected:
    void reject() override { CancelButton_Action(); }

  private:
    ScaleWindow();
    void SetButton_Open();

    // The zoom slider's value when the panel opened.
    int m_startPercent = 100;
    // The zoom the picture was made at when the panel opened, fraction included: what undo
    // returns to.
    double m_startExact = 100;
    QLabel* m_StaticText1;
    QLineEdit* m_PercentField;
    QPushButton* m_CancelButton;
    QPushButton* m_SetButton;
};
