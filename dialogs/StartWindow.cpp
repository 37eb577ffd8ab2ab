/*
 * Builds and runs the Getting Started window: fixed-size labels and three icon buttons over a
 * drawn backdrop, opening the bundled guides or the help page. A "Don't show again" box writes the
 * quick-start preference. MainWindow::showStartWindow fades the window in through zoomIn and gives
 * it focus. While the window is open it takes File > Close through a menu handler. Event_Close
 * removes that handler once, guarded by m_closed, and writes the preference a last time.
 */
#include "dialogs/StartWindow.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/MenuItem.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>

namespace {

QFont systemFont(bool bold) {
    QFont font = QApplication::font();
    font.setBold(bold);
    return font;
}

// For example, an application font of 13 points gives 11.05.
QFont smallSystemFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, bool title) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Titles are bold on one line; other labels are small and wrap within their geometry.
    label->setFont(title ? systemFont(true) : smallSystemFont());
    label->setWordWrap(!title);
    // With no text interaction the labels take no clicks or selection; the text is forced black to
    // read against the white backdrop.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

QToolButton* makeBevelButton(QWidget* parent, const platform::PicturePtr& icon, const QRect& geometry) {
    auto* button = new QToolButton(parent);
    button->setGeometry(geometry);
    // With no focus, keys stay with the window and File > Close; a null icon leaves the button
    // blank.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (icon)
        button->setIcon(QIcon(QPixmap::fromImage(icon->composed())));
    // This leaves three pixels of margin on each side: an 85 by 85 button gets a 79 by 79 icon.
    button->setIconSize(geometry.size() - QSize(6, 6));
    // The backdrop draws a well behind each button; the button itself only answers the mouse.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 11px; background: transparent; }"
                       "QToolButton:hover { background: rgba(74, 138, 216, 40); }"
                       "QToolButton:pressed { background: rgba(74, 138, 216, 90); }"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// A tool window owned by the main window, with only a title and a close box.
StartWindow::StartWindow()
    : QWidget(MainWindow::instance(),
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    // Close closes this window while it is in front; the other commands reach the main window.
    platform::addMenuHandler(
        QStringLiteral("FileClose"),
        [this] {
            close();
            return true;
        },
        this);
}

void StartWindow::Layout() {
    setWindowTitle(QStringLiteral("Getting Started"));
    setFixedSize(kWidth, kHeight);
}

void StartWindow::CreateControls() {
    m_QuickStartBtn = new QCheckBox(QStringLiteral("Don't show again"), this);
    m_QuickStartBtn->setGeometry(20, 303, 122, 20);
    QuickStartBtn_Open();
    m_BevelButton1 = makeBevelButton(this, Resources::tipsguide(), QRect(20, 14, 85, 85));
    m_BevelButton2 = makeBevelButton(this, Resources::tipsguide(), QRect(20, 110, 85, 85));
    m_BevelButton3 = makeBevelButton(this, Resources::help_viewer(), QRect(20, 206, 85, 85));
    m_BevelButton1->setToolTip(QStringLiteral("Open the Quick Start Guide"));
    m_BevelButton2->setToolTip(QStringLiteral("Open the Best Practices Guide"));
    m_BevelButton3->setToolTip(QStringLiteral("Open Glyphscout Help"));
    m_Label1 = makeLabel(this, QStringLiteral("Quick Start Guide"), QRect(117, 23, 165, 18), true);
    m_Label2 = makeLabel(this, QStringLiteral("Use this guide to get right to work using Glyphscout"),
                         QRect(117, 45, 164, 30), false);
    m_Label3 = makeLabel(this, QStringLiteral("Best Practices Guide"), QRect(117, 124, 165, 18), true);
    m_Label4 = makeLabel(this, QStringLiteral("Use this guide to use Glyphscout more effectively"),
                         QRect(117, 146, 150, 41), false);
    m_Label5 = makeLabel(this, QStringLiteral("Built in Help accessible through the Help menu"),
                         QRect(117, 239, 150, 31), false);
    m_Label6 = makeLabel(this, QStringLiteral("Online Help"), QRect(117, 218, 165, 18), true);
    connect(m_BevelButton1, &QToolButton::clicked, this, &StartWindow::BevelButton1_Action);
    connect(m_BevelButton2, &QToolButton::clicked, this, &StartWindow::BevelButton2_Action);
    connect(m_BevelButton3, &QToolButton::clicked, this, &StartWindow::BevelButton3_Action);
    // Taken at once as well as at close: quitting with the window still open must not
    // lose the tick, since the preferences are saved before the window would close.
    connect(m_QuickStartBtn, &QCheckBox::toggled, this,
            [](bool ticked) { GlobalModule::gPREF_doQuickStart = !ticked; });
}

void StartWindow::QuickStartBtn_Open() {
    // The small control size; the box starts unticked, since the window only opens while
    // the preference is on.
    m_QuickStartBtn->setFont(smallSystemFont());
}

void StartWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The backdrop, when there is one, is drawn over the white fill from the top-left corner at
    // its composed size.
    if (const platform::PicturePtr backdrop = Resources::startPic())
        painter.drawImage(0, 0, backdrop->composed());
}

void StartWindow::BevelButton1_Action() {
    getGuide(kQuickStartGuide);
}

void StartWindow::BevelButton2_Action() {
    getGuide(kBestPracticesGuide);
}

void StartWindow::BevelButton3_Action() {
    // Below that system version the help goes straight to App::doHelp, without looking for the
    // page.
    if (GlobalModule::Val(GlobalModule::gSysVersion) < 10.6) {
        App::instance()->doHelp();
        return;
    }
    // The registered help book's page, as its Help menu entry opens it; a missing page
    // gets the help alert instead of silence.
    const QString page = App::helpPagePath();
    if (!page.isEmpty() && QFileInfo(page).isFile())
        platform::launchFile(page);
    else
        App::instance()->doHelp();
}

QString StartWindow::applicationFolder() {
    // An executable at /A/B/C/exe gives /A; at the root a failing cdUp gives an empty string,
    // which getGuide treats as no folder.
    QDir dir = QFileInfo(platform::executableFile()).absoluteDir(); // bin
    if (!dir.cdUp() || !dir.cdUp())                                 // Contents, then the bundle's top
        return {};
    return dir.absolutePath();
}

QUrl StartWindow::guideDownloadURL(const QString& fileName) {
    // For example, "My Guide.pdf" becomes the host followed by "/MyGuide.pdf".
    QString path = fileName;
    path.remove(QLatin1Char(' '));
    return QUrl(platform::makerWebHost() + QLatin1Char('/') + path);
}

void StartWindow::getGuide(const QString& fileName) {
    // With no application folder, or no file of that name in it, the alert offers the download
    // instead.
    const QString folder = applicationFolder();
    if (!folder.isEmpty()) {
        const QString guide = QDir(folder).filePath(fileName);
        if (QFileInfo(guide).isFile()) {
            platform::launchFile(guide);
            return;
        }
    }
    using namespace GlobalModule;
    // "\r\r" puts a blank line between the two messages. The answer is read from gAlertOK once the
    // alert returns, and only then is the browser sent to the download address.
    doAlert(alertStop, QStringLiteral("File Not Found"),
            QStringLiteral("The file \"") + fileName +
                QStringLiteral("\" could not be found in the Glyphscout folder and could not be opened.") +
                QStringLiteral("\r\r") +
                QStringLiteral("Do you want to download it now from the Kernhaus website?"),
            false, {}, true, QStringLiteral("Cancel"), true, QStringLiteral("Download"));
    if (gAlertOK)
        platform::showURL(guideDownloadURL(fileName));
}

void StartWindow::zoomIn() {
    // An already open window is only brought to the front, with no new placement or fade.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Over the window in front when it opens, else in the middle of the screen.
    QWidget* front = QApplication::activeWindow();
    // The active window counts only if it is another visible window. With nothing active and the
    // main window hidden, the primary screen's free area is used; with no screen, a rectangle of
    // the window's own size at the origin.
    if (!front || front == this || !front->isVisible())
        front = MainWindow::instance()->isVisible() ? MainWindow::instance() : nullptr;
    const QRect over = front ? front->frameGeometry()
                       : QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, kWidth, kHeight);
    platform::centreOnScreen(this, over);
    // Opacity 0 is set before the animation, so the first frame shown is clear. The animation runs
    // 180 ms from clear to opaque and deletes itself when it stops.
    setWindowOpacity(0.0);
    auto* zoom = new QPropertyAnimation(this, "windowOpacity", this);
    zoom->setDuration(180);
    zoom->setStartValue(0.0);
    zoom->setEndValue(1.0);
    zoom->start(QAbstractAnimation::DeleteWhenStopped);
}

void StartWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Close events can come more than once; m_closed lets Event_Close run only for the first.
    if (m_closed)
        return;
    m_closed = true;
    Event_Close();
}

void StartWindow::Event_Close() {
    // Removing the handlers keeps File > Close from reaching this window once it is gone.
    platform::removeMenuHandlers(this);
    // Repeats what the toggled handler wrote, so the preference matches the box at close.
    GlobalModule::gPREF_doQuickStart = !m_QuickStartBtn->isChecked();
}

void MainWindow::showStartWindow() {
    StartWindow* window = StartWindow::instance();
    // zoomIn runs before show, so the window is still hidden when it is placed and made
    // transparent.
    window->zoomIn();
    window->show();
    // A window manager gives a utility window no focus of its own: it takes the keys, so that
    // File > Close closes it and not the user's picture.
    window->raise();
    window->activateWindow();
}
