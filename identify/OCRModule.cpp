#include "identify/OCRModule.h"

#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>
#include <clocale>
#include <optional>

namespace OCRModule {

namespace {
using EnginePtr = std::shared_ptr<platform::OcrEngine>;

QString dataFolder() {
    QDir base = QFileInfo(platform::executableFile()).absoluteDir(); // bin
    const bool found = base.cdUp() && base.cdUp();                   // Contents, then the bundle's top
    return found ? base.filePath(QStringLiteral("tessdata")) : QString();
}

EnginePtr openEngine(const QString& folder) {
    return !folder.isEmpty() && QFileInfo::exists(folder) ? platform::OcrEngine::create(folder, kLanguage)
                                                          : nullptr;
}

struct PendingLoad {
    QString folder;
    QFuture<EnginePtr> engine;
};
std::optional<PendingLoad> g_pending;
QPointer<QFutureWatcher<EnginePtr>> g_watcher; // takes the result as soon as the worker is done

// A missing folder and an engine that will not start are the same to the user.
void reportUnavailable() {
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Could Not Load OCR Module"),
        QStringLiteral("An error occured while trying to load the OCR module. The Auto Select "
                       "function will be disabled."));
    GlobalModule::gPREF_doAutoGuess = false;
    MainWindow::instance()->autoSelectBtn()->setChecked(false);
    MainWindow::instance()->autoSelectBtn()->setEnabled(false);
}

// The started load's result becomes gOCR; a failure is reported now, when it is known.
void takePendingEngine() {
    if (!g_pending)
        return;
    const QFuture<EnginePtr> engine = g_pending->engine;
    g_pending.reset();
    if (g_watcher)
        g_watcher->deleteLater(); // perhaps the sender of the signal that called this
    g_watcher = nullptr;
    gOCR = engine.result(); // waits while the worker still loads
    if (!gOCR)
        reportUnavailable();
}
} // namespace

void startLoadingOCR() {
    // Tesseract wants C number formats. Set here, for the whole program and before the
    // worker starts, so that no thread switches the process's locale while others run.
    std::setlocale(LC_NUMERIC, "C");
    const QString folder = dataFolder();
    g_pending = PendingLoad{folder, QtConcurrent::run([folder] { return openEngine(folder); })};
}

void loadOCR() {
    gOCR.reset();
    if (g_watcher)
        g_watcher->deleteLater();
    g_watcher = nullptr;
    const QString folder = dataFolder();
    const bool started = g_pending && g_pending->folder == folder;
    if (!started)
        g_pending.reset();
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        // Known at once, so told here, at its place in the start-up.
        g_pending.reset();
        reportUnavailable();
        return;
    }
    if (!started) {
        gOCR = openEngine(folder);
        if (!gOCR)
            reportUnavailable();
        return;
    }
    // Still loading: the start-up goes on, and the engine is taken where it is first read
    // (engine()) or when the worker is done, whichever comes first.
    auto* watcher = new QFutureWatcher<EnginePtr>(qApp);
    g_watcher = watcher;
    QObject::connect(watcher, &QFutureWatcherBase::finished, qApp, [watcher] {
        if (g_watcher == watcher) // not a load that was taken or replaced meanwhile
            takePendingEngine();
    });
    watcher->setFuture(g_pending->engine);
}

bool isAvailable() {
    return gOCR || g_pending;
}

std::shared_ptr<platform::OcrEngine> engine() {
    takePendingEngine();
    return gOCR;
}

} // namespace OCRModule
