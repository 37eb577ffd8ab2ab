#pragma once

#include "dialogs/SlidePanels.h"

class QCheckBox;
class QLabel;
class QPushButton;
namespace platform {
class UpDownArrows;
}

// Turns the open picture by an exact angle through the main window's rotation slider, with
// arrows that preview each step.
class RotateWindow : public SlidePanel, public platform::SingleInstance<RotateWindow> {
    friend class platform::SingleInstance<RotateWindow>;

  public:
    // The rotation slider's value when the panel opened.
    int startAngle = 180;
    // The angle the picture was turned by when the panel opened, fraction included.
    double startExact = 0;

    QLabel* StaticText1() const { return m_StaticText1; }
    QLineEdit* AngleField() const { return m_AngleField; }
    QPushButton* CancelButton() const { return m_CancelButton; }
    QPushButton* SetButton() const { return m_SetButton; }
    platform::UpDownArrows* UpDownArrows1() const { return m_UpDownArrows1; }
    QCheckBox* previewBtn() const { return m_previewBtn; }

    void AngleField_TextChange();
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void SetButton_Action();
    void CancelButton_Action();
    void previewAngle(int sliderValue);

  protected:
    void reject() override { CancelButton_Action(); }

  private:
    RotateWindow();
    void Event_Open();
    void afterArrow();
    // Every value this panel sets is recorded for undo as the angle from before it opened.
    void setSlider(int value);
    void recordFromOpening();
    static void recordFrom(double startExact, const KeptUndo& kept);

    QLabel* m_StaticText1;
    QLineEdit* m_AngleField;
    QPushButton* m_CancelButton;
    QPushButton* m_SetButton;
    platform::UpDownArrows* m_UpDownArrows1;
    QCheckBox* m_previewBtn;
};
