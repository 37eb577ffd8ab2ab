#include "app/App.h"
#include "identify/OCRModule.h"
#include "platform/Application.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    platform::Application::setOrganizationName(QStringLiteral("Kernhaus"));
    platform::Application::setApplicationName(QStringLiteral("Glyphscout"));
    platform::Application::setApplicationVersion(QStringLiteral(GS_VERSION));
    platform::Application::setDesktopFileName(QStringLiteral("glyphscout"));

    auto reportAndEnd = [](const std::exception* error) {
        App::instance()->Event_UnhandledException(error);
        std::fprintf(stderr, "Glyphscout: unhandled error: %s\n", error ? error->what() : "unknown");
        platform::Application::exit(1);
    };
    application.unhandledException = reportAndEnd;

    try {
        startupRoutine();
        App::instance()->Event_Open();
    } catch (const std::exception& e) {
        reportAndEnd(&e);
        return 1;
    }
    // Pictures named on the command line arrive the way the desktop hands documents over.
    const QStringList documents = application.arguments().mid(1);
    QTimer::singleShot(0, &application, [documents] {
        for (const QString& path : documents)
            App::instance()->Event_OpenDocument(path);
    });
    const int rc = application.exec();
    OCRModule::gOCR.reset(); // before Tesseract's own caches go
    return rc;
}
