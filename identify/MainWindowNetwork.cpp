/*
 * Handles the replies of the second HTTP socket. A successful page from the server-list address
 * sets the matching, site and upload addresses together, and any failure raises a stop alert. A
 * socket error outside 200 to 300 offers Quit or Continue, drops the connection, and quits the
 * application when gAlertOK is false afterwards.
 */
#include "app/GlobalModule.h"
#include "identify/ServerList.h"
#include "mainwindow/MainWindow.h"
#include "platform/Application.h"
#include "platform/Services.h"

namespace {
void serverErrorAlert(const QString& reason) {
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Glyphscout Server Error"),
        QStringLiteral("Sorry, a connection could not be established because a network error "
                       "occurred. (") +
            reason + QStringLiteral(")"),
        false, {}, false, {}, true, QStringLiteral("OK"));
}
} // namespace

// The server list's reply fills the service addresses: all three or none.
void MainWindow::HTTPSocket2_PageReceived(platform::HTTPSocket*, const QString& url, int status,
                                          const platform::HTTPSocket::Headers&, const QByteArray& content) {
    using namespace GlobalModule;
    // Stays empty unless a 2xx reply came from gPREF_URLserver, compared without case, so a 2xx
    // page from any other address also ends in the "server not found" alert.
    std::optional<ServerList::ServiceAddresses> addresses;
    if (status >= 200 && status < 300) {
        if (url.compare(gPREF_URLserver, Qt::CaseInsensitive) == 0)
            addresses = ServerList::parse(QString::fromUtf8(content), platform::uploadAccountName(),
                                          platform::uploadPassword());
    } else {
        // A non-2xx status alerts with its number, then falls through to the "server not found"
        // alert below, because addresses is still empty.
        serverErrorAlert(QString::number(status));
    }
    if (!addresses) {
        serverErrorAlert(QStringLiteral("server not found"));
        return;
    }
    gPREF_MATCHaddress = addresses->match;
    gPREF_GSaddress = addresses->site;
    gPREF_FTPaddress = addresses->upload;
}

void MainWindow::HTTPSocket2_Error(platform::HTTPSocket*, int code) {
    using namespace GlobalModule;
    // Codes from 200 through 300, both ends included, pass silently.
    if (code >= 200 && code <= 300)
        return;
    doAlert(
        alertStop, QStringLiteral("Internet Connection Unavailable"),
        QStringLiteral("An internet connection could not be established and is required to use the features "
                       "included in this software. (") +
            QString::number(code) + QStringLiteral(")"),
        false, {}, true, QStringLiteral("Quit"), true, QStringLiteral("Continue"));
    HTTPSocket2()->disconnect();
    // gAlertOK is read as the outcome of the alert just shown: false quits the application, true
    // carries on with the socket disconnected.
    if (!gAlertOK)
        platform::quitApplication();
}
