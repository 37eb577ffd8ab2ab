#include "identify/OCRModule.h"

#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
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
    const QString folder = dataFolder();
    if (g_pending && g_pending->folder == folder)
        gOCR = g_pending->engine.result();
    else
        gOCR = openEngine(folder);
    g_pending.reset();
    if (gOCR)
        return;
    // A missing folder and an engine that will not start are the same to the user.
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Could Not Load OCR Module"),
        QStringLiteral("An error occured while trying to load the OCR module. The Auto Select "
                       "function will be disabled."));
    GlobalModule::gPREF_doAutoGuess = false;
    MainWindow::instance()->autoSelectBtn()->setChecked(false);
    MainWindow::instance()->autoSelectBtn()->setEnabled(false);
}

} // namespace OCRModule
