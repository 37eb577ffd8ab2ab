#include "dialogs/AboutWindow.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "mainwindow/MainWindow.h"
#include "platform/MenuItem.h"
#include "platform/ShapedWindow.h"
#include "platform/WindowPlacement.h"
#include "platform/WorkerWait.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSysInfo>

namespace {

QLabel* makeNoticeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Clicks belong to the window: any press closes it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AboutWindow::AboutWindow() : QWidget(MainWindow::instance(), Qt::Dialog | Qt::FramelessWindowHint) {
    // Owned by the main window only so that it stays above it; it is a window of its own.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

void AboutWindow::Layout() {
    setWindowTitle(QStringLiteral("About Glyphscout"));
    setFixedSize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        platform::centreOnScreen(this, screen->availableGeometry());
}

void AboutWindow::CreateControls() {
    m_StaticText1 = makeNoticeLabel(this, QStringLiteral("\u00A9 Kernhaus. All rights reserved."),
                                    QRect(240, 285, 201, 20));
    m_StaticText2 = makeNoticeLabel(this, QStringLiteral("version"), QRect(308, 42, 227, 20));
    StaticText2_Open();
    m_aboutWinTimer = new QTimer(this);
    m_aboutWinTimer->setInterval(3000);
    m_aboutWinTimer->setSingleShot(true);
    connect(m_aboutWinTimer, &QTimer::timeout, this, &AboutWindow::aboutWinTimer_Action);
    AddMenuHandlers();
}

void AboutWindow::StaticText2_Open() {
    // The build's processor family, as the original named its "(Intel)" build.
    m_StaticText2->setText(App::instance()->ShortVersion() + QStringLiteral(" (") +
                           QSysInfo::buildCpuArchitecture() + QStringLiteral(")"));
}

void AboutWindow::AddMenuHandlers() {
    platform::addMenuHandler(
        QStringLiteral("FileClose"), [this] { return _FileClose_Action(); }, this);
    // The menu bar lives in the main window; the item's shortcut must also work here.
    if (platform::MenuItem* item = MenuBar1::instance()->find(QStringLiteral("FileClose")))
        addAction(item->action());
}

void AboutWindow::Event_Open() {
    const platform::PicturePtr picture = Resources::splash();
    const platform::PicturePtr mask = Resources::splash_mask();
    // A missing picture leaves the window plain rather than ending the program.
    m_cgImage = platform::shapeWindow(*this, picture, mask);
}

void AboutWindow::paintEvent(QPaintEvent*) {
    // The countdown starts before the event loop has drawn anything; counted from the
    // first picture on screen, the splash is seen for its full time.
    if (!m_painted) {
        m_painted = true;
        if (m_aboutWinTimer->isActive())
            m_aboutWinTimer->start();
    }
    QPainter painter(this);
    platform::paintShapedPicture(painter, rect(), m_cgImage);
}

void AboutWindow::aboutWinTimer_Action() {
    // The timer, a click and a key may all arrive while the window fades: one close only.
    if (m_fading || m_closed)
        return;
    m_fading = true;
    m_aboutWinTimer->stop();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        setVisible(false);
        close();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool AboutWindow::_FileClose_Action() {
    if (m_fade)
        m_fade->stop();
    close();
    // Taken: nothing else should close on the same command.
    return true;
}

void AboutWindow::mousePressEvent(QMouseEvent* event) {
    event->ignore();
    aboutWinTimer_Action();
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // The key is not consumed.
    event->ignore();
    aboutWinTimer_Action();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    Event_Close();
}

namespace {
// Getting Started takes the keys when it comes, so it waits while a modal dialog holds them:
// an alert the user has not answered (one of start-up may outlast the splash by minutes), or
// the busy dialog of a picture still opening, after which the keys would go back to the main
// window and File > Close would close the picture.
QCoro::Task<> showStartWindowWhenNothingModal() {
    while (QApplication::activeModalWidget())
        co_await QCoro::sleepFor(std::chrono::milliseconds(platform::kModalPollMs));
    if (MainWindow* w = MainWindow::existing(); w && GlobalModule::gPREF_doQuickStart)
        w->showStartWindow();
}
} // namespace

void AboutWindow::Event_Close() {
    m_aboutWinTimer->stop();
    platform::removeMenuHandlers(this);
    if (GlobalModule::gPREF_doQuickStart)
        showStartWindowWhenNothingModal();
}
