/*
 * Runs the update check: checkForUpdate asks the user, marks the request as theirs and fetches the
 * version list through the main window's HTTP socket, and the socket's handlers report the reply.
 * A successful reply for the version list compares the listed release with the running one and
 * offers the download page when it is newer. userRequest decides whether an up-to-date answer or a
 * network error is shown; without it those outcomes stay silent.
 */
#include "app/UpdateCheck.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "app/VersionNumber.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "platform/Services.h"

#include <QStringList>
#include <QUrl>

namespace {
const QString kProduct = QStringLiteral("Glyphscout for Linux");

void networkErrorAlert(int number) {
    // Example: status 404 ends the message with "(404)".
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Glyphscout Update"),
        QStringLiteral("Sorry, a connection could not be established because a network error "
                       "occurred. (") +
            QString::number(number) + QStringLiteral(")"),
        false, {}, false, {}, true, QStringLiteral("OK"));
}
} // namespace

namespace GlobalModule {

void checkForUpdate() {
    doAlert(alertNote, QStringLiteral("Check for Software Update"),
            QStringLiteral("You are currently using ") + kProduct + QStringLiteral(" version ") +
                App::instance()->ShortVersion() +
                QStringLiteral(". Would you like to check for updates? (interent connection required)"),
            false, {}, true, {}, true, {});
    // gAlertOK carries the answer to the alert just shown; declining sends no request.
    if (!gAlertOK)
        return;
    MainWindow* main = MainWindow::instance();
    // Makes the reply handlers report every outcome, not only a newer release.
    main->userRequest = true;
    // A request still outstanding on the socket is dropped in favour of this one.
    main->HTTPSocket1()->clearRequestHeaders();
    main->HTTPSocket1()->get(UpdateCheck::versionListAddress());
}

} // namespace GlobalModule

void MainWindow::HTTPSocket1_PageReceived(platform::HTTPSocket*, const QString& url, int status,
                                          const platform::HTTPSocket::Headers&, const QByteArray& content) {
    using namespace GlobalModule;
    if (status >= 200 && status < 300) {
        // Replies for other addresses are ignored here apart from the window raise below.
        if (url.compare(UpdateCheck::versionListAddress(), Qt::CaseInsensitive) == 0) {
            const QString installed = App::instance()->ShortVersion();
            const std::optional<QString> listed = UpdateCheck::listedVersion(QString::fromUtf8(content));
            // A list without the gsmac key gives no version and is treated as up to date.
            if (listed && VersionNumber::isNewerRelease(installed, *listed)) {
                doAlert(alertNote, QStringLiteral("Glyphscout Update"),
                        QStringLiteral("A newer version of ") + kProduct +
                            QStringLiteral(" is available for download. (v.") + *listed +
                            QStringLiteral(") Would you like to download the update now?"),
                        false, {}, true, QStringLiteral("Later"), true, QStringLiteral("OK"));
                if (gAlertOK)
                    platform::showURL(QUrl(UpdateCheck::downloadPageAddress()));
            } else if (userRequest) {
                doAlert(alertNote, QStringLiteral("Glyphscout Update"),
                        QStringLiteral("You are using the latest release of ") + kProduct +
                            QStringLiteral(" (v.") + installed + QStringLiteral(")"),
                        false, {}, false, {}, true, QStringLiteral("OK"));
            }
        }
    } else if (userRequest) {
        networkErrorAlert(status);
    }
    // Runs after every reply, so the main window comes to the front even when no alert was shown.
    show();
    raise();
    activateWindow();
}

void MainWindow::HTTPSocket1_Error(platform::HTTPSocket*, int code) {
    // Errors are silent unless the user asked for the check.
    if (!userRequest || (code >= 200 && code <= 300))
        return;
    networkErrorAlert(code);
    HTTPSocket1()->disconnect();
}
