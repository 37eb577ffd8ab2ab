#pragma once

#include "pixels/Picture.h"
#include "platform/SingleInstance.h"

#include <QWidget>

// A full-screen window over a still of the screen: the user drags a dotted band and the
// region under it opens as the picture. Escape closes it without grabbing.
class ScreenShotWindow : public QWidget, public platform::SingleInstance<ScreenShotWindow> {
    friend class platform::SingleInstance<ScreenShotWindow>;

  public:
    // The band in window coordinates; the anchor is the press point.
    int selRectStartX = 0;
    int selRectStartY = 0;
    int selRectWidth = 0;
    int selRectHeight = 0;
    int selRectX = 0;
    int selRectY = 0;
    // The still, set by the opener; drawn at the window's origin at its own pixel ratio, so a
    // window point (x, y) shows the still's pixel (x, y) times that ratio.
    platform::PicturePtr pic;

    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    void Event_MouseUp(int x, int y);
    bool Event_KeyDown(const QString& key);

    // The region under a band, cut out of the still at the screen's own pixels (a band on a
    // screen of pixel ratio 2 gives twice its size); null for an empty band or no still.
    static QImage cutOut(const QImage& still, QRect band);
    // The dots of a band's outline: every second pixel from its top-left corner.
    static std::vector<QPoint> bandDots(QRect band);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ScreenShotWindow();
    bool m_pressed = false;
};
