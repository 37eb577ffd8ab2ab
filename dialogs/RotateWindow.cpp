#include "dialogs/RotateWindow.h"

#include "app/GlobalModule.h"
#include "dialogs/PanelFields.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "platform/UpDownArrows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

using PanelFields::fieldValue;

RotateWindow::RotateWindow() : SlidePanel(QStringLiteral("Rotate Image"), QSize(319, 114)) {
    m_StaticText1 = new QLabel(QStringLiteral("Angle Degrees:"), this);
    m_StaticText1->setGeometry(130, 29, 104, 20);
    m_StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_AngleField = new QLineEdit(this);
    m_AngleField->setGeometry(239, 29, 46, 22);
    m_CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_CancelButton->setGeometry(134, 74, 80, 20);
    m_CancelButton->setAutoDefault(false);
    m_SetButton = new QPushButton(QStringLiteral("Set"), this);
    m_SetButton->setGeometry(220, 74, 79, 20);
    m_SetButton->setDefault(true);
    m_SetButton->setEnabled(false);
    m_UpDownArrows1 = new platform::UpDownArrows(this);
    m_UpDownArrows1->setGeometry(286, 29, 13, 23);
    m_UpDownArrows1->setFocusPolicy(Qt::NoFocus);
    m_previewBtn = new QCheckBox(QStringLiteral("Preview"), this);
    m_previewBtn->setGeometry(17, 74, 78, 20);
    m_previewBtn->setChecked(true);
    setTabOrder(m_AngleField, m_CancelButton);
    setTabOrder(m_CancelButton, m_SetButton);
    setTabOrder(m_SetButton, m_previewBtn);

    connect(m_AngleField, &QLineEdit::textChanged, this, [this] { AngleField_TextChange(); });
    filterKeysOf(m_AngleField);
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(m_SetButton, &QPushButton::clicked, this, [this] { SetButton_Action(); });
    m_UpDownArrows1->onUp = [this] { UpDownArrows1_Up(); };
    m_UpDownArrows1->onDown = [this] { UpDownArrows1_Down(); };
    Event_Open();
}

void RotateWindow::Event_Open() {
    keepUndoRecord();
    MainWindow* w = MainWindow::instance();
    startAngle = w->RotateSlider()->value();
    const double half = w->RotateSlider()->maximum() / 2.0;
    startExact = platform::intOf(w->lastRotate + half) == startAngle ? w->lastRotate : startAngle - half;
    m_AngleField->setText(QString::number(PanelFields::angleForSlider(startAngle)));
    m_AngleField->selectAll();
    m_AngleField->setFocus();
}

void RotateWindow::AngleField_TextChange() {
    m_SetButton->setEnabled(!m_AngleField->text().isEmpty());
}

void RotateWindow::UpDownArrows1_Up() {
    m_AngleField->setText(PanelFields::arrowUp(m_AngleField->text()));
    afterArrow();
}

void RotateWindow::UpDownArrows1_Down() {
    m_AngleField->setText(PanelFields::arrowDown(m_AngleField->text()));
    afterArrow();
}

void RotateWindow::afterArrow() {
    m_AngleField->selectAll();
    m_AngleField->repaint();
    if (m_previewBtn->isChecked())
        previewAngle(PanelFields::sliderForAngle(fieldValue(m_AngleField->text())));
}

void RotateWindow::previewAngle(int sliderValue) {
    if (fieldValue(m_AngleField->text()) > PanelFields::kMaxAngle) {
        GlobalModule::doAlert(
            0, QStringLiteral("Invalid angle degree"),
            QStringLiteral("The angle cannot exceed 360º. The closest acceptable value has been entered."));
        m_AngleField->setText(QStringLiteral("360"));
        m_AngleField->selectAll();
        return;
    }
    setSlider(sliderValue);
    MainWindow::instance()->MainCanvas()->update();
}

void RotateWindow::setSlider(int value) {
    MainWindow* w = MainWindow::instance();
    w->rotateSliderLastValue = startAngle;
    // The slider's handler records the whole degree the panel opened on; once the turned
    // picture is in, the record is the exact angle, and whatever the panel leaves when it
    // closes by its close box.
    w->moveSlider(w->RotateSlider(), value, [self = QPointer<RotateWindow>(this)](bool done) {
        if (self && done)
            self->recordFromOpening();
    });
}

void RotateWindow::recordFromOpening() {
    recordFrom(startExact, keptUndo());
}

void RotateWindow::recordFrom(double startExact, const KeptUndo& kept) {
    // Undo goes back to the exact angle of the opening; a picture back there leaves the store
    // as the panel found it, whatever the previews recorded.
    if (MainWindow::instance()->lastRotate != startExact) {
        if (GlobalModule::gUndoMgr)
            GlobalModule::gUndoMgr->setUndo(QStringLiteral("rotateImage"), startExact,
                                            MainWindow::instance()->picturePlace());
    } else {
        kept.restore();
    }
}

void RotateWindow::SetButton_Action() {
    if (m_AngleField->text().isEmpty())
        return;
    const double value = fieldValue(m_AngleField->text());
    const int slider = PanelFields::sliderForAngle(value);
    // The slider holds whole degrees; the picture turns by the exact angle typed, also a whole
    // one on the slider's own value when the picture showed a fraction of it. The panel closes
    // first, so that the turn's busy dialog can come; a cancelled turn records nothing.
    MainWindow* w = MainWindow::instance();
    const double exact = PanelFields::exactAngle(value);
    auto finish = [from = startExact, kept = keptUndo()](bool done) {
        if (done)
            recordFrom(from, kept);
    };
    close();
    w->rotateSliderLastValue = startAngle;
    if (slider != w->RotateSlider()->value()) {
        {
            const QSignalBlocker quiet(w->RotateSlider());
            w->RotateSlider()->setValue(slider);
        }
        w->rotateSliderLastValue = slider;
        w->rotatePic(exact, {}, finish);
    } else if (exact != w->lastRotate && w->theCurrentImage) {
        w->rotatePic(exact, {}, finish);
    } else {
        finish(true);
    }
}

void RotateWindow::CancelButton_Action() {
    MainWindow* w = MainWindow::instance();
    auto finish = [kept = keptUndo()](bool done) {
        if (!done)
            return;
        // Previews that came back to the opening angle recorded all the same.
        kept.restore();
        MainWindow::instance()->MainCanvas()->update();
    };
    close();
    if (w->RotateSlider()->value() != startAngle || w->lastRotate != startExact)
        w->turnToExactly(startExact, finish);
    else
        finish(true);
}
