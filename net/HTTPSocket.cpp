#include "net/HTTPSocket.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace platform {

namespace {
std::optional<QString> g_localAddressOverride;

// Failures below the HTTP layer: connection, name look-up, proxy, TLS. Content, protocol
// and server errors come with a status and go to pageReceived instead.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) ||
           e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure;
}

int transportCode(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::HostNotFoundError:
        return HTTPSocket::ErrorNameNotResolved;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HTTPSocket::ErrorLost;
    default:
        return HTTPSocket::ErrorOther;
    }
}
} // namespace

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent), m_nam(new QNetworkAccessManager(this)) {
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HTTPSocket::~HTTPSocket() {
    disconnect();
}

void HTTPSocket::clearRequestHeaders() {
    m_headers.clear();
}

void HTTPSocket::setRequestHeader(const QByteArray& name, const QByteArray& value) {
    m_headers.append({name, value});
}

void HTTPSocket::get(const QString& url) {
    disconnect();
    // Tolerant parsing keeps the address as given; the reply reports the string requested.
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    for (const auto& [name, value] : m_headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_nam->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { onFinished(reply, url); });
    if (maxReplyBytes > 0) {
        const qint64 cap = maxReplyBytes;
        const auto refuseIfTooLarge = [reply, cap] {
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if ((announced.isValid() && announced.toLongLong() > cap) || reply->bytesAvailable() > cap) {
                reply->setProperty("gsTooLarge", true);
                reply->abort();
            }
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, refuseIfTooLarge);
        connect(reply, &QNetworkReply::readyRead, reply, refuseIfTooLarge);
    }
    // One deadline for the whole request: a silent server and one that trickles bytes
    // forever both end as a lost connection.
    if (timeoutMs > 0) {
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            reply->setProperty("gsTimedOut", true);
            reply->abort();
        });
        deadline->start(timeoutMs);
    }
}

void HTTPSocket::disconnect() {
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HTTPSocket::onFinished(QNetworkReply* reply, const QString& url) {
    reply->deleteLater();
    if (m_reply != reply)
        return;
    m_reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool timedOut = reply->property("gsTimedOut").toBool();
    const bool tooLarge = reply->property("gsTooLarge").toBool() ||
                          (maxReplyBytes > 0 && reply->bytesAvailable() > maxReplyBytes);
    if (tooLarge) {
        if (error)
            error(this, ErrorOther);
    } else if (status.isValid() && !timedOut && !isTransportFailure(reply->error())) {
        Headers headers;
        for (const auto& pair : reply->rawHeaderPairs())
            headers.append(pair);
        const QByteArray content = reply->readAll();
        if (pageReceived)
            pageReceived(this, url, status.toInt(), headers, content);
    } else if (error) {
        error(this, timedOut ? int(ErrorLost) : transportCode(reply->error()));
    }
    Q_EMIT finished();
}

QString HTTPSocket::localAddress() const {
    if (g_localAddressOverride)
        return *g_localAddressOverride;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return {};
}

void HTTPSocket::setLocalAddressForTesting(std::optional<QString> address) {
    g_localAddressOverride = address;
}

} // namespace platform
