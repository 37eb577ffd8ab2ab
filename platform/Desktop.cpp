/*
 * Sends URLs and files to the desktop's default handlers and finds the desktop folder, the
 * preferences folder and the executable path, each through a file-scope override that tests set
 * and clear.
 */
#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <map>

namespace platform {

namespace {
std::function<void(const QUrl&)> g_opener;
std::map<SpecialFolder, QString> g_folderOverrides;
QString g_executableOverride;
} // namespace

void showURL(const QUrl& url) {
    if (g_opener)
        g_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void launchFile(const QString& path) {
    showURL(QUrl::fromLocalFile(path));
}

void setUrlOpener(std::function<void(const QUrl&)> opener) {
    g_opener = std::move(opener);
}

QString specialFolder(SpecialFolder which) {
    QString path;
    // Any folder other than Desktop falls back to the generic config location.
    if (auto it = g_folderOverrides.find(which); it != g_folderOverrides.end())
        path = it->second;
    else if (which == SpecialFolder::Desktop)
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Only the preferences folder is created when missing, whether its path comes from an override
    // or not.
    if (which == SpecialFolder::Preferences)
        QDir().mkpath(path);
    return path;
}

void setSpecialFolderForTesting(SpecialFolder which, const QString& path) {
    // An empty path erases the override, so the next lookup asks QStandardPaths again.
    if (path.isEmpty())
        g_folderOverrides.erase(which);
    else
        g_folderOverrides[which] = path;
}

QString executableFile() {
    return g_executableOverride.isEmpty() ? QCoreApplication::applicationFilePath() : g_executableOverride;
}

void setExecutableFileForTesting(const QString& path) {
    g_executableOverride = path;
}

} // namespace platform
