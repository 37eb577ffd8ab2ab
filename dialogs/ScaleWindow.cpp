#include "dialogs/ScaleWindow.h"

#include "app/GlobalModule.h"
#include "dialogs/PanelFields.h"
#include "mainwindow/MainWindow.h"
#include "platform/Slider.h"
#include "platform/System.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

ScaleWindow::ScaleWindow() : SlidePanel(QStringLiteral("Scale Image"), QSize(319, 87)) {
    m_StaticText1 = new QLabel(QStringLiteral("Percent:"), this);
    m_StaticText1->setGeometry(17, 29, 52, 20);
    m_PercentField = new QLineEdit(this);
    m_PercentField->setGeometry(74, 29, 57, 22);
    m_CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_CancelButton->setGeometry(219, 49, 80, 20);
    m_CancelButton->setAutoDefault(false);
    m_SetButton = new QPushButton(QStringLiteral("Set"), this);
    m_SetButton->setGeometry(220, 20, 79, 20);
    m_SetButton->setDefault(true);
    m_SetButton->setEnabled(false);
    setTabOrder(m_PercentField, m_CancelButton);
    setTabOrder(m_CancelButton, m_SetButton);

    connect(m_PercentField, &QLineEdit::textChanged, this, [this] { PercentField_TextChange(); });
    filterKeysOf(m_PercentField);
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(m_SetButton, &QPushButton::clicked, this, [this] { SetButton_Action(); });
    SetButton_Open();
}

void ScaleWindow::SetButton_Open() {
    MainWindow* w = MainWindow::instance();
    m_startPercent = w->scaleSlider()->value();
    m_startExact = platform::intOf(w->shownScale()) == m_startPercent ? w->shownScale() : m_startPercent;
    m_PercentField->setText(QString::number(m_startPercent));
    m_PercentField->selectAll();
    m_PercentField->setFocus();
}

void ScaleWindow::PercentField_TextChange() {
    m_SetButton->setEnabled(!m_PercentField->text().isEmpty());
}

void ScaleWindow::SetButton_Action() {
    if (m_PercentField->text().isEmpty())
        return;
    double value = PanelFields::fieldValue(m_PercentField->text());
    if (value > PanelFields::kMaxPercent) {
        GlobalModule::doAlert(
            0, QStringLiteral("Value Out Of Range"),
            QStringLiteral(
                "The entered value cannot exceed 200%. The closest acceptable value has been entered."));
        m_PercentField->setText(QStringLiteral("200"));
        m_PercentField->selectAll();
        return;
    }
    MainWindow* w = MainWindow::instance();
    // A zoom of 0 makes no picture: it becomes the smallest the slider gives.
    value = std::max(value, double(w->scaleSlider()->minimum()));
    w->scaleSliderLastValue = m_startPercent;
    // The slider takes the whole value as its handler would (recording the opening value);
    // the picture is made at the exact one, and the panel closes once it is in.
    std::optional<MainWindow::ViewUndo> moved;
    if (platform::intOf(value) != w->scaleSlider()->value()) {
        {
            const QSignalBlocker quiet(w->scaleSlider());
            w->scaleSlider()->setValue(platform::intOf(value));
        }
        moved = MainWindow::ViewUndo{QStringLiteral("scaleImage"), m_startPercent};
        w->scaleSliderLastValue = w->scaleSlider()->value();
    }
    const double startExact = m_startExact;
    // Closed first, so that the zoom's busy dialog can come.
    close();
    w->scalePic(value, moved, [value, startExact](bool done) {
        if (!done)
            return;
        // A fraction on the same whole value changes the picture without moving the slider.
        MainWindow* w = MainWindow::instance();
        if (GlobalModule::gUndoMgr && value != startExact)
            GlobalModule::gUndoMgr->setUndo(QStringLiteral("scaleImage"), startExact, w->picturePlace());
        w->centerCurrentImage();
    });
}
