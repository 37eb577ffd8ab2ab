#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class Canvas;
}

// The character dialog: which character or word the current selection shows. Modal, shaped
// by its picture's mask and slightly see-through; Set writes the text straight into the
// current selection, Auto Select hands the selection to an OCR run instead.
class idWindow : public QDialog, public platform::SingleInstance<idWindow> {
    Q_OBJECT
    friend class platform::SingleInstance<idWindow>;

  public:
    static constexpr int kWidth = 349;
    static constexpr int kHeight = 144;

    // What the key filter does with one key, by the code of its first character.
    enum class KeyVerdict { PressSet, Pass, Close, Refuse };
    static KeyVerdict keyVerdict(const QString& key);
    // Letters A-Z and a-z only: what the font database can search for. The first character
    // that is not one, or a null QChar when all are.
    static QChar firstRefused(const QString& text);

    QLabel* StaticText1() const { return m_StaticText1; }
    QLineEdit* TextField1() const { return m_TextField1; }
    QLabel* StaticText2() const { return m_StaticText2; }
    QPushButton* OKbtn() const { return m_OKbtn; }
    QPushButton* AutoSelectBtn() const { return m_AutoSelectBtn; }
    QPushButton* CharPaletteBtn() const { return m_CharPaletteBtn; }
    platform::Canvas* Canvas1() const { return m_Canvas1; }

    // Handlers.
    bool TextField1_KeyDown(const QString& key);
    void OKbtn_Action();
    void AutoSelectBtn_Action();
    void CharPaletteBtn_Action();
    void Canvas1_MouseEnter();
    void Canvas1_MouseExit();
    bool Canvas1_MouseDown(int x, int y);

    // Shows the dialog modally and returns once it has closed.
    void ShowModal();
    // Test seam: answers in place of the user, called with the dialog shown instead of its
    // modal loop; an empty function restores the loop.
    static void setModalResponder(std::function<void(idWindow&)> responder);

    // The dialog picture cut by its mask; null when the picture is missing (plain look).
    const QImage& cgImage() const { return m_cgImage; }
    // True while Auto Select waits for its run.
    bool isWaiting() const { return m_waiting; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    idWindow();
    void buildWindow() { Event_Open(); }
    void Layout();
    void CreateControls();
    void Event_Open();
    QCoro::Task<> useAutoSelect();
    void refuse(const QString& text);
    void setControlsEnabled(bool enabled);

    QLabel* m_StaticText1 = nullptr;
    QLineEdit* m_TextField1 = nullptr;
    QLabel* m_StaticText2 = nullptr;
    QPushButton* m_OKbtn = nullptr;
    QPushButton* m_AutoSelectBtn = nullptr;
    QPushButton* m_CharPaletteBtn = nullptr;
    platform::Canvas* m_Canvas1 = nullptr;
    QImage m_cgImage;
    bool m_waiting = false;
};
