#include "app/App.h"
#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "app/PreferencesFile.h"
#include "app/ResultsRowHeight.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/RegularFile.h"
#include "platform/System.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeWidget>

namespace GlobalModule {

namespace {

// Set when start-up was refused before the file was read: the globals are still empty, and
// saving them at quit would replace the user's settings.
bool g_refusedToStart = false;

QString preferencesFolder() {
    return platform::specialFolder(platform::SpecialFolder::Preferences);
}

// "com.Kernhaus.data" in the Preferences folder, made when missing; the Preferences
// folder itself when it cannot be made.
QString dataFolder() {
    const QString prefs = preferencesFolder();
    const QString data = QDir(prefs).filePath(QLatin1String(PreferencesFile::kDataFolderName));
    if (!QFileInfo(data).isDir())
        QDir().mkdir(data);
    return QFileInfo(data).isDir() ? data : prefs;
}

QString fileIn(const QString& folder) {
    return QDir(folder).filePath(QLatin1String(PreferencesFile::kFileName));
}

// The first place holding a file: the data folder, the Preferences folder, the folder of
// the executable. An empty file beside the executable is deleted and does not count; a pipe
// or device there is no file of ours and is left alone.
QString fileToRead(const QString& data) {
    const QString inData = fileIn(data);
    if (QFileInfo::exists(inData))
        return inData;
    const QString inPrefs = fileIn(preferencesFolder());
    if (QFileInfo::exists(inPrefs))
        return inPrefs;
    const QString besideProgram = fileIn(QFileInfo(platform::executableFile()).absolutePath());
    const QFileInfo info(besideProgram);
    if (info.exists()) {
        if (info.size() > 0 || !platform::isRegularFile(besideProgram))
            return besideProgram;
        QFile::remove(besideProgram);
    }
    return {};
}

// A hidden window lays out its content only when it is shown; bring the layout up to date
// so that the content area read or set here is the real one.
MainWindow* settledMainWindow() {
    MainWindow* w = MainWindow::instance();
    if (QLayout* layout = w->layout()) {
        layout->invalidate();
        layout->activate();
    }
    return w;
}

QList<QRect> screenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

void applyStored(const PreferencesFile::Fields& f) {
    gPREF_doListSamples = f.doListSamples;
    gPREF_showPercent = f.showPercent;
    gPREF_DontShowClassWindow = f.DontShowClassWindow;
    gPREF_searchDomain = f.searchDomain;
    gPREF_showChips = f.showChips;
    gPREF_doMouseControl = f.doMouseControl;
    gPREF_doAutoAdjust = f.doAutoAdjust;
    gPREF_AutoResize = f.AutoResize;
    gPREF_doQuickStart = f.doQuickStart;
    // No feature depends on it; it always reads back on.
    gPREF_showPercent = true;
    if (platform::MenuItem* item = ViewShowSelectionInfo())
        item->setChecked(gPREF_showChips);
    MainWindow* w = settledMainWindow();
    w->setContentBounds(PreferencesFile::storedBounds(w->contentBounds(), f, screenAreas()));
    settledMainWindow();
}

// The running version, the preference globals and the given window bounds.
PreferencesFile::Fields fieldsOfGlobals(const QRect& bounds) {
    PreferencesFile::Fields f;
    f.version = App::instance()->ShortVersion();
    f.doAutoUpdate = gPREF_doAutoUpdate;
    f.left = bounds.left();
    f.top = bounds.top();
    f.width = bounds.width();
    f.height = bounds.height();
    f.doListSamples = gPREF_doListSamples;
    f.showPercent = gPREF_showPercent;
    f.DontShowClassWindow = gPREF_DontShowClassWindow;
    f.searchDomain = gPREF_searchDomain;
    f.showChips = gPREF_showChips;
    f.doMouseControl = gPREF_doMouseControl;
    f.doAutoAdjust = gPREF_doAutoAdjust;
    f.AutoResize = gPREF_AutoResize;
    f.doQuickStart = gPREF_doQuickStart;
    return f;
}

} // namespace

void setDefaultPrefs() {
    gPREF_doAutoUpdate = true;
    gPREF_doListSamples = true;
    gPREF_showPercent = true;
    gPREF_DontShowClassWindow = false;
    gPREF_searchDomain = QStringLiteral("default");
    gPREF_showChips = true;
    gPREF_doAutoGuess = true;
    gPREF_doMouseControl = false;
    gPREF_doAutoAdjust = false;
    gPREF_AutoResize = false;
    gPREF_doQuickStart = true;
    if (platform::MenuItem* item = ViewShowSelectionInfo())
        item->setChecked(gPREF_showChips);
}

void openPrefs() {
    g_refusedToStart = false;
    int code = 0;
    if (platform::gestaltSystemVersion(code) && QString::number(code, 16).toInt() < 1000) {
        doAlert(alertStop, QStringLiteral("Mac OS X Version"),
                QStringLiteral("This copy of Glyphscout has been designed to run exclusively in Mac OS X."));
        g_refusedToStart = true;
        platform::quitApplication();
        return;
    }
    setDefaultPrefs();

    bool updateNoteDue = false;
    const QString path = fileToRead(dataFolder());
    QFile file;
    // Only a regular file is read: opening a pipe would hold the start for ever. Anything else
    // yields no stream, as a file that cannot be opened.
    if (!path.isEmpty() && platform::openRegularFile(file, path)) {
        const QByteArray bytes = file.read(PreferencesFile::kMaxFileSize);
        file.close();
        if (!PreferencesFile::hasVersion(bytes)) {
            // Empty or damaged: no release wrote it, so it names no update either. The
            // defaults stay and replace it, quietly.
            savePrefs();
        } else {
            // A file cut short keeps the defaults for what it lacks (bounds of 0 leave the
            // window's own).
            const PreferencesFile::Fields stored = PreferencesFile::decode(bytes, fieldsOfGlobals(QRect()));
            gPREF_doAutoUpdate = stored.doAutoUpdate;
            if (isOlderPrefsFileVersion(stored.version)) {
                // A file of an older release keeps only its update flag.
                savePrefs();
                updateNoteDue = true;
            } else {
                applyStored(stored);
            }
        }
    } else {
        savePrefs();
    }
    // The list follows the stored preference from the start, not only after a save.
    setDefaultRowHeight(MainWindow::instance()->Listbox1(), gPREF_doListSamples ? 64 : 22);

    QCheckBox* autoSelect = MainWindow::instance()->autoSelectBtn();
    if (OCRModule::isAvailable()) {
        autoSelect->setChecked(gPREF_doAutoGuess);
    } else {
        // The loader has already told the user that Auto Select is off.
        gPREF_doAutoGuess = false;
        const QSignalBlocker quiet(autoSelect);
        autoSelect->setChecked(false);
    }

    if (updateNoteDue)
        doAlert(alertNote, QStringLiteral("Software Update"),
                QStringLiteral("Glyphscout has been updated successfully. Click OK to continue..."));
}

void savePrefs() {
    if (g_refusedToStart)
        return;
    const QString folder = dataFolder();
    // A read-only volume stands for a locked boot volume: nothing is written or said.
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.isReadOnly())
        return;

    const QRect bounds = settledMainWindow()->contentBounds();
    const PreferencesFile::Fields f = fieldsOfGlobals(bounds);

    // Something other than a regular file in the file's place (a pipe, a link to a device) is no
    // preferences file: it goes, so that the save neither writes through it nor replaces what
    // it points to. A folder stays, and the save fails on it.
    const QString path = fileIn(folder);
    const QFileInfo existing(path);
    if ((existing.exists() || existing.isSymLink()) && !existing.isDir() && !platform::isRegularFile(path))
        QFile::remove(path);
    // The new content replaces the old file in one step, so a failed save leaves the old one.
    QSaveFile file(path);
    const QByteArray bytes = PreferencesFile::encode(f);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved)
        doAlert(alertNote, QStringLiteral("Disk Error"),
                QStringLiteral("Sorry, a disk error occured while trying to save the Preferences File. The "
                               "Preferences were set but not saved to disk. Click OK to continue."));
}

bool isOlderPrefsFileVersion(const QString& version) {
    return PreferencesFile::isOlderVersion(version, App::instance()->ShortVersion());
}

} // namespace GlobalModule
