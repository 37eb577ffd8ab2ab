#pragma once

#include "platform/SingleInstance.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// The splash and About window: the splash picture seen through its mask, with the version.
// At start-up it closes itself after three seconds; as the About box it stays until a
// click, a key or File > Close. Whenever it closes the Getting Started window may follow.
class AboutWindow : public QWidget, public platform::SingleInstance<AboutWindow> {
    Q_OBJECT
    friend class platform::SingleInstance<AboutWindow>;

  public:
    static constexpr int kWidth = 555;
    static constexpr int kHeight = 357;
    // How long the fading close lasts, in milliseconds.
    static constexpr int kFadeMs = 220;

    QLabel* StaticText1() const { return m_StaticText1; }
    QLabel* StaticText2() const { return m_StaticText2; }
    // Off when the window is built; only the start-up splash switches it on.
    QTimer* aboutWinTimer() const { return m_aboutWinTimer; }

    // The fading close shared by the timer, a click and a key; later calls while the
    // window fades or after it closed do nothing.
    void aboutWinTimer_Action();
    // File > Close: closes at once, without the fade.
    bool _FileClose_Action();

    // The splash picture combined with its mask; null when the picture could not be loaded
    // and the window shows plain.
    const QImage& cgImage() const { return m_cgImage; }
    bool isClosing() const { return m_fading || m_closed; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A press is enough: the release that follows needs no handler of its own.
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    AboutWindow();
    void buildWindow() { Event_Open(); }
    void Layout();
    void CreateControls();
    void StaticText2_Open();
    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();

    QLabel* m_StaticText1 = nullptr;
    QLabel* m_StaticText2 = nullptr;
    QTimer* m_aboutWinTimer = nullptr;
    QImage m_cgImage;
    QPointer<QPropertyAnimation> m_fade;
    bool m_painted = false;
    bool m_fading = false;
    bool m_closed = false;
};
