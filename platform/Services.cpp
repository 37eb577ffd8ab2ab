#include "platform/Services.h"

#include <QSettings>

namespace platform {

QString makerWebHost() {
    QString host = qEnvironmentVariable("GLYPHSCOUT_WEB_HOST");
    if (host.isEmpty())
        host =
            QSettings().value("services/webHost", QStringLiteral("http://www.glyphscout.invalid")).toString();
    while (host.endsWith('/'))
        host.chop(1);
    return host;
}

QString reachabilityReferenceHost() {
    return QSettings().value("services/referenceHost", QStringLiteral("example.com")).toString();
}

QString supportEmailAddress() {
    return QSettings()
        .value("services/supportEmail", QStringLiteral("support@glyphscout.invalid"))
        .toString();
}

// Settings rather than constants so a self-hosted upload folder can use its own account.
QString uploadAccountName() {
    return QSettings().value("services/uploadAccount", QStringLiteral("letterhound-glyphscout")).toString();
}

QString uploadPassword() {
    return QSettings().value("services/uploadPassword", QStringLiteral("qmtvwrskpz")).toString();
}

} // namespace platform
