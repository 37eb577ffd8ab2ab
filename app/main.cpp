#include "app/App.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "net/FTPTransfer.h"
#include "net/HTTPSocket.h"
#include "platform/Application.h"
#include "platform/StartupTrace.h"
#include "platform/WorkerWait.h"
#include "resources/Resources.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// One after the other, each awaited: an alert of start-up may come up meanwhile and be
// answered in any order.
QCoro::Task<> openDocuments(QStringList documents) {
    for (const QString& path : documents) {
        auto opening = App::instance()->Event_OpenDocument(path);
        co_await opening;
    }
}
} // namespace

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    platform::Application::setOrganizationName(QStringLiteral("Kernhaus"));
    platform::Application::setApplicationName(QStringLiteral("Glyphscout"));
    platform::Application::setApplicationVersion(QStringLiteral(GS_VERSION));
    platform::Application::setDesktopFileName(QStringLiteral("glyphscout"));
    OCRModule::startLoadingOCR();
    Resources::startDecoding();

    auto reportAndEnd = [](const std::exception* error) {
        App::instance()->Event_UnhandledException(error);
        std::fprintf(stderr, "Glyphscout: unhandled error: %s\n", error ? error->what() : "unknown");
        platform::Application::exit(1);
    };
    application.unhandledException = reportAndEnd;

    // The start-up benchmark's probe (bench/startup.py).
    std::unique_ptr<StartupTrace> trace;
    if (qEnvironmentVariableIsSet("GLYPHSCOUT_TRACE_STARTUP"))
        trace = std::make_unique<StartupTrace>(
            [](QWindow* window) { return window == MainWindow::instance()->windowHandle(); });

    try {
        startupRoutine();
        App::instance()->Event_Open();
    } catch (const std::exception& e) {
        reportAndEnd(&e);
        return 1;
    }
    // Pictures named on the command line arrive the way the desktop hands documents over.
    const QStringList documents = application.arguments().mid(1);
    QTimer::singleShot(0, &application, [documents] { openDocuments(documents); });
    const int rc = application.exec();
    OCRModule::gOCR.reset(); // before Tesseract's own caches go
    // A decode the user cancelled may still be running, a transfer still saying goodbye to its
    // server, or a dropped request still stopping; nothing waits for them, and tearing the
    // libraries down under them is worse than leaving at once.
    if (platform::workerJobsRunning() || platform::ftpTransfersRunning() ||
        platform::httpTransfersRunning()) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
