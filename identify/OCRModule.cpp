#include "identify/OCRModule.h"

#include "app/GlobalModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

namespace OCRModule {

void loadOCR() {
    gOCR.reset();
    QDir base = QFileInfo(platform::executableFile()).absoluteDir(); // bin
    const bool found = base.cdUp() && base.cdUp();                   // Contents, then the bundle's top
    const QString data = base.filePath(QStringLiteral("tessdata"));
    if (found && QFileInfo::exists(data))
        gOCR = platform::OcrEngine::create(data, kLanguage);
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
