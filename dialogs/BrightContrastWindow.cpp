/*
 * A slide-in panel that previews brightness then contrast on the main window's working picture and
 * applies both on OK. Event_Open snapshots the working and base pictures. Slider moves go through
 * a zero-interval single-shot timer to previewNow, which hands the work to a worker pool;
 * previewMade shows the result and recycles the old picture as the next target buffer. m_answered,
 * shared by OK, Cancel and closeEvent, makes the opening pictures come back once and late results
 * get freed rather than shown.
 */
#include "dialogs/BrightContrastWindow.h"

#include "app/GlobalModule.h"
#include "image/ColorEffects.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/WorkerWait.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtConcurrent>

namespace {
QLabel* label(const QString& text, QWidget* parent, QRect frame) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(frame);
    return l;
}

QSlider* slider(QWidget* parent, QRect frame, int maximum, int value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setGeometry(frame);
    s->setRange(0, maximum);
    s->setValue(value);
    s->setSingleStep(1);
    s->setPageStep(20);
    s->setTracking(true);
    return s;
}
} // namespace

BrightContrastWindow::BrightContrastWindow()
    : SlidePanel(QStringLiteral("Brightness/Contrast"), QSize(368, 215)) {
    QLabel* advice =
        label(QStringLiteral("Use the Brightness and Contrast sliders to adjust the image so that "
                             "the font character is more strongly contrasted from the background "
                             "color."),
              this, QRect(17, 14, 331, 42));
    advice->setWordWrap(true);
    QFont small = advice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    advice->setFont(small);
    label(QStringLiteral("Brightness:"), this, QRect(17, 68, 74, 20));
    // Range 0 to 512 around 255, so brightness() spans -255 to 257.
    m_BrightnessSlider = slider(this, QRect(17, 92, 331, 22), 512, 255);
    label(QStringLiteral("Contrast:"), this, QRect(17, 120, 66, 20));
    // Range 0 to 200 around 100, so contrast() spans -100 to 100.
    m_ContrastSlider = slider(this, QRect(17, 144, 331, 22), 200, 100);
    m_PreviewCheckBox = new QCheckBox(QStringLiteral("Preview"), this);
    m_PreviewCheckBox->setGeometry(16, 176, 75, 20);
    m_PreviewCheckBox->setChecked(true);
    m_PreviewCheckBox->setFont(small);
    m_CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_CancelButton->setGeometry(174, 175, 81, 20);
    m_CancelButton->setAutoDefault(false);
    m_OKButton = new QPushButton(QStringLiteral("OK"), this);
    m_OKButton->setGeometry(261, 175, 87, 20);
    m_OKButton->setDefault(true);
    setTabOrder(m_OKButton, m_CancelButton);
    setTabOrder(m_CancelButton, m_PreviewCheckBox);
    setTabOrder(m_PreviewCheckBox, m_BrightnessSlider);
    setTabOrder(m_BrightnessSlider, m_ContrastSlider);

    m_pending.setSingleShot(true);
    // Interval zero lets several value changes from one event pass coalesce into one step.
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, [this] { previewNow(); });
    connect(&m_making, &QFutureWatcherBase::finished, this, [this] { previewMade(); });
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(m_OKButton, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(m_PreviewCheckBox, &QCheckBox::toggled, this, [this] { PreviewCheckBox_Action(); });
    connect(m_BrightnessSlider, &QSlider::valueChanged, this, [this] { BrightnessSlider_ValueChanged(); });
    connect(m_ContrastSlider, &QSlider::valueChanged, this, [this] { ContrastSlider_ValueChanged(); });
    Event_Open();
}

void BrightContrastWindow::Event_Open() {
    MainWindow* w = MainWindow::instance();
    // Both snapshots share one picture; previews assign new pictures to theCurrentImage and leave
    // these pointers as they were.
    previewImage = savedImage = w->theCurrentImage;
    savedBaseImage = w->theOriginalImage;
}

int BrightContrastWindow::brightness() const {
    return m_BrightnessSlider->value() - 255;
}

int BrightContrastWindow::contrast() const {
    return m_ContrastSlider->value() - 100;
}

void BrightContrastWindow::schedulePreview() {
    // A pending timer absorbs new values, because previewNow reads the sliders only when it runs.
    if (m_PreviewCheckBox->isChecked() && !m_pending.isActive())
        m_pending.start();
}

void BrightContrastWindow::previewNow() {
    m_pending.stop();
    if (!m_PreviewCheckBox->isChecked() || !previewImage || m_answered)
        return;
    // While a worker runs only a flag is set; previewMade then starts one more step with the
    // newest values.
    if (m_making.isRunning()) {
        m_again = true;
        return;
    }
    ++m_steps;
    // Only the working picture: the base picture stays as it was until OK.
    m_making.setFuture(platform::runOnWorkerPool(
        [source = previewImage, b = brightness(), c = contrast(), into = std::move(m_spareBuffer)] {
            // The values and the spare buffer are captured when the step starts; the buffer is
            // moved into the job, so m_spareBuffer stays empty until a result refills it.
            return platform::BrightnessThenContrastInto(source, b, c, into);
        }));
}

void BrightContrastWindow::previewMade() {
    platform::PicturePtr made = m_making.result();
    // A result arriving after OK or Cancel is not shown but freed on a worker.
    if (m_answered) {
        MainWindow::freeOnWorker({}, {std::move(made)});
        return;
    }
    // With Preview off the result is kept only as the next target buffer.
    if (!m_PreviewCheckBox->isChecked()) {
        m_spareBuffer = std::move(made);
        return;
    }
    // A null result leaves the last preview on screen.
    if (made) {
        // The picture shown until now is the one the next step is made in.
        m_spareBuffer = std::exchange(m_previewBuffer, made);
        MainWindow* w = MainWindow::instance();
        w->theCurrentImage = made;
        w->setSelectionColors();
        w->MainCanvas()->update();
    }
    // Clearing the flag before calling previewNow lets a request during that new step set it
    // again.
    if (std::exchange(m_again, false))
        previewNow();
}

void BrightContrastWindow::dropPreviewPictures() {
    m_again = false;
    MainWindow::freeOnWorker(
        {}, {std::exchange(m_previewBuffer, nullptr), std::exchange(m_spareBuffer, nullptr)});
}

// Either way the opening picture is shown; a checked box shows a preview again only after the next
// slider move, since nothing schedules one here.
void BrightContrastWindow::PreviewCheckBox_Action() {
    m_pending.stop();
    m_again = false;
    MainWindow* w = MainWindow::instance();
    w->theCurrentImage = savedImage;
    w->MainCanvas()->update();
}

// The panel closes, the window shows the opening pictures again, and the adjusted ones are
// made from them on a worker (the panel's busy dialog can come only once it is gone); a
// cancelled adjustment leaves the opening pictures.
void BrightContrastWindow::OKButton_Action() {
    m_answered = true;
    m_pending.stop();
    MainWindow* w = MainWindow::instance();
    // The opening pictures: previews never touched the base picture. The preview's buffers go
    // before the adjusted pictures are made, not after, and are freed off this thread.
    w->theCurrentImage = savedImage;
    w->theOriginalImage = savedBaseImage;
    dropPreviewPictures();
    w->MainCanvas()->update();
    // Source and values are read before close(), whose closeEvent finds m_answered already set and
    // restores nothing.
    const platform::PicturePtr from = previewImage;
    const int c = contrast(), b = brightness();
    close();
    w->setBrightnessAndContrast(from, c, b);
}

void BrightContrastWindow::CancelButton_Action() {
    m_answered = true;
    restoreOpeningPictures();
    close();
}

void BrightContrastWindow::restoreOpeningPictures() {
    m_pending.stop();
    MainWindow* w = MainWindow::instance();
    w->theCurrentImage = savedImage;
    w->theOriginalImage = savedBaseImage;
    dropPreviewPictures();
    w->setSelectionColors();
    w->MainCanvas()->update();
}

void BrightContrastWindow::closeEvent(QCloseEvent* event) {
    // Closing any other way counts as Cancel.
    if (!m_answered) {
        m_answered = true;
        restoreOpeningPictures();
    }
    SlidePanel::closeEvent(event);
}
