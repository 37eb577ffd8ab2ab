#include "platform/Services.h"

#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

// Whether every settings file that QSettings would open for this program, the user's and
// the system's, for the program and for its maker, is a regular file or missing. Opening
// a pipe there would hold the start for ever.
bool settingsFilesReadable() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders << QLibraryInfo::path(QLibraryInfo::SettingsPath);
    const QString maker = QCoreApplication::organizationName();
    const QString names[] = {maker + '/' + QCoreApplication::applicationName() + QStringLiteral(".conf"),
                             maker + QStringLiteral(".conf")};
    for (const QString& folder : folders)
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            if (QFileInfo::exists(path) && !isRegularFile(path))
                return false;
        }
    return true;
}

// The setting, or `fallback` when it is not set or the settings cannot be read safely.
QString setting(const QString& key, const QString& fallback) {
    if (!settingsFilesReadable())
        return fallback;
    return QSettings().value(key, fallback).toString();
}

} // namespace

QString makerWebHost() {
    QString host = qEnvironmentVariable("GLYPHSCOUT_WEB_HOST");
    if (host.isEmpty())
        host = setting(QStringLiteral("services/webHost"), QStringLiteral("http://www.glyphscout.invalid"));
    while (host.endsWith('/'))
        host.chop(1);
    return host;
}

QString reachabilityReferenceHost() {
    return setting(QStringLiteral("services/referenceHost"), QStringLiteral("example.com"));
}

QString supportEmailAddress() {
    return setting(QStringLiteral("services/supportEmail"), QStringLiteral("support@glyphscout.invalid"));
}

// Settings rather than constants so a self-hosted upload folder can use its own account.
QString uploadAccountName() {
    return setting(QStringLiteral("services/uploadAccount"), QStringLiteral("letterhound-glyphscout"));
}

QString uploadPassword() {
    return setting(QStringLiteral("services/uploadPassword"), QStringLiteral("qmtvwrskpz"));
}

} // namespace platform
