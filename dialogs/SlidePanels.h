#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>

// The three panels that slide open under the picture area. Each is a single implicit
// instance of its designed size, modal while open and movable; closing it deletes it.
class SlidePanel : public QDialog {

  public:
    SlidePanel(const QString& title, QSize designed);
    // The height it was designed with, whatever it shows while sliding open.
    int designedHeight() const { return m_designed.height(); }

  private:
    QSize m_designed;
};

class RotateWindow : public SlidePanel, public platform::SingleInstance<RotateWindow> {

    friend class platform::SingleInstance<RotateWindow>;
    RotateWindow() : SlidePanel(QStringLiteral("Rotate"), QSize(319, 114)) {}
};

class ScaleWindow : public SlidePanel, public platform::SingleInstance<ScaleWindow> {

    friend class platform::SingleInstance<ScaleWindow>;
    ScaleWindow() : SlidePanel(QStringLiteral("Scale"), QSize(319, 87)) {}
};

class BrightContrastWindow : public SlidePanel, public platform::SingleInstance<BrightContrastWindow> {

    friend class platform::SingleInstance<BrightContrastWindow>;
    BrightContrastWindow() : SlidePanel(QStringLiteral("Brightness/Contrast"), QSize(368, 215)) {}
};
