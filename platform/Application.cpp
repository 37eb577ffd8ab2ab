/*
 * Sets up the Qt application object, hands exceptions that escape event delivery to a handler,
 * adds a single Help menu entry, and posts quit requests that a test handler can take instead.
 */
#include "platform/Application.h"

#include "platform/Desktop.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Scans of 8000 x 6000 and more must open, wherever a picture comes from.
    QImageReader::setAllocationLimit(1024);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (unhandledException)
            unhandledException(&e);
    } catch (...) {
        if (unhandledException)
            unhandledException(nullptr);
    }
    // Reached only after an exception: the event counts as not handled, and the event loop goes on
    // to later events.
    return false;
}

int registerHelpBook(QMenu* helpMenu, const QString& title, const QString& pagePath) {
    if (!helpMenu)
        return -1;
    if (!QFileInfo(pagePath).isFile())
        return -43;
    // Found by object name among the menu's children, so a second call adds no duplicate entry and
    // still reports success.
    if (helpMenu->findChild<QAction*>(QStringLiteral("HelpBook")))
        return 0; // registered already
    QAction* action = helpMenu->addAction(title);
    action->setObjectName(QStringLiteral("HelpBook"));
    action->setShortcut(QKeySequence::HelpContents);
    // The action is the connection's context, so the lambda and its copy of the path go away with
    // the action.
    QObject::connect(action, &QAction::triggered, action, [pagePath] { launchFile(pagePath); });
    return 0;
}

namespace {
std::function<void()> g_quitHandler;
} // namespace

void quitApplication() {
    // A test handler takes the request in place of closing the windows and ending the loop.
    if (g_quitHandler) {
        g_quitHandler();
        return;
    }
    // Closing the windows first lets the main window save the preferences as at any quit.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void setQuitHandlerForTesting(std::function<void()> handler) {
    g_quitHandler = std::move(handler);
}

} // namespace platform
