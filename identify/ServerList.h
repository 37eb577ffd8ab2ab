#pragma once

#include <QString>
#include <optional>

// The server list: where the matching server, the font web site and the upload folder are.
namespace ServerList {

struct ServiceAddresses {
    QString match;  // base of the match query
    QString site;   // font web-site page, base of a result's site search
    QString upload; // upload folder, the account filled in
};

// Every x (either case) of the template becomes the account name and every y the password,
// both percent-encoded so that they stay one user-info part of the address whatever they
// hold; inserted text is not searched again.
QString fillUploadTemplate(const QString& uploadTemplate, const QString& accountName,
                           const QString& password);

// Web addresses are http or https, the upload folder ftp, each with a host.
bool isWebAddress(const QString& address);
bool isUploadAddress(const QString& address);

// The first three comma-separated fields of a reply, blanks and line ends around them
// dropped; none when there are fewer than three or an address is of the wrong kind.
std::optional<ServiceAddresses> parse(const QString& reply, const QString& accountName,
                                      const QString& password);

} // namespace ServerList
