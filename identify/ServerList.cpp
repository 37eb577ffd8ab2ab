/*
 * Reads the server list's reply into the three service addresses and checks each one by its scheme
 * and host. The upload template is filled with the account before its check, so the check sees the
 * address as it will be used.
 */
#include "identify/ServerList.h"

#include <QStringList>
#include <QUrl>

namespace ServerList {

namespace {
// StrictMode refuses a malformed address, and an empty host fails too, so "http:foo" is refused.
bool hasScheme(const QString& address, std::initializer_list<const char*> schemes) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    for (const char* scheme : schemes)
        if (url.scheme() == QLatin1String(scheme))
            return true;
    return false;
}
} // namespace

QString fillUploadTemplate(const QString& uploadTemplate, const QString& accountName,
                           const QString& password) {
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(accountName));
    const QString secret = QString::fromLatin1(QUrl::toPercentEncoding(password));
    QString filled;
    filled.reserve(uploadTemplate.size() + name.size() + secret.size());
    for (const QChar c : uploadTemplate) {
        if (c == 'x' || c == 'X')
            filled += name;
        else if (c == 'y' || c == 'Y')
            filled += secret;
        else
            filled += c;
    }
    return filled;
}

bool isWebAddress(const QString& address) {
    return hasScheme(address, {"http", "https"});
}

bool isUploadAddress(const QString& address) {
    return hasScheme(address, {"ftp"});
}

std::optional<ServiceAddresses> parse(const QString& reply, const QString& accountName,
                                      const QString& password) {
    // Fields past the third are ignored.
    const QStringList fields = reply.split(',');
    if (fields.size() < 3)
        return std::nullopt;
    ServiceAddresses addresses{fields[0].trimmed(), fields[1].trimmed(),
                               fillUploadTemplate(fields[2].trimmed(), accountName, password)};
    if (!isWebAddress(addresses.match) || !isWebAddress(addresses.site) || !isUploadAddress(addresses.upload))
        return std::nullopt;
    return addresses;
}

} // namespace ServerList
