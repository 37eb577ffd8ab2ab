/*
 * Gives the update check its web addresses and pulls the release version out of the
 * comma-separated version list.
 */
#include "app/UpdateCheck.h"

#include "platform/Services.h"

#include <QStringList>

namespace UpdateCheck {

QString versionListAddress() {
    return platform::makerWebHost() + QStringLiteral("/versions.htm");
}

QString downloadPageAddress() {
    return platform::makerWebHost() + QStringLiteral("/Glyphscoutmacupdate");
}

std::optional<QString> listedVersion(const QString& versionList) {
    const QStringList fields = versionList.split(',');
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].trimmed().compare(QLatin1String("gsmac"), Qt::CaseInsensitive) == 0)
            return i + 1 < fields.size() ? fields[i + 1].trimmed() : QString();
    return std::nullopt;
}

} // namespace UpdateCheck
