#pragma once

#include <QApplication>
#include <functional>

class QMenu;

namespace platform {

// The running application: an exception that leaves an event handler goes to
// unhandledException instead of tearing the process down mid-event.
class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Called with the exception (null for one that is not a std::exception).
    std::function<void(const std::exception*)> unhandledException;
};

// Registers the bundle's help page with the desktop: a Help menu entry that opens it.
// 0 on success, else an error number (-43: the page is missing).
int registerHelpBook(QMenu* helpMenu, const QString& title, const QString& pagePath);

// Asks the application to quit, as its Quit command does: the windows are closed (each may
// refuse) and the event loop ends. Safe before the loop runs; the request waits for it.
void quitApplication();
// Test seam: receives the request instead of the application; an empty function restores.
void setQuitHandlerForTesting(std::function<void()> handler);

} // namespace platform
