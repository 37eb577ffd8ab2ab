#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QNetworkReply>

class QNetworkAccessManager;

namespace platform {

// Asynchronous HTTP GET. Every reply, whatever its status, goes to pageReceived with the
// address that was requested; error is only for transport failures, with the codes
// 100 (other), 102 (lost, refused or timed out) and 103 (name not resolved).
// Redirects are not followed.
class HTTPSocket : public QObject {
    Q_OBJECT
  public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    enum ErrorCode { ErrorOther = 100, ErrorLost = 102, ErrorNameNotResolved = 103 };

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    void clearRequestHeaders();
    void setRequestHeader(const QByteArray& name, const QByteArray& value);
    // Sends the request; a request still outstanding on this socket is dropped.
    void get(const QString& url);
    // Drops the outstanding request, if any, without reporting it.
    void disconnect();
    bool isBusy() const { return m_reply != nullptr; }

    // Deadline for each whole request, after which it ends as error 102: a silent or
    // trickling server must not hang the program. 0 waits for ever.
    int timeoutMs = 30000;
    // Largest reply body accepted; a longer one (announced or received) is dropped and ends
    // as error 100, so a hostile server cannot fill the memory. 0 accepts any size.
    qint64 maxReplyBytes = 4 * 1024 * 1024;

    // The machine's network address (first IPv4 of an interface that is up, loopback
    // aside), empty when it has none.
    QString localAddress() const;
    static void setLocalAddressForTesting(std::optional<QString> address);

    std::function<void(HTTPSocket*, const QString& url, int status, const Headers& headers,
                       const QByteArray& content)>
        pageReceived;
    std::function<void(HTTPSocket*, int code)> error;

  Q_SIGNALS:
    void finished();

  private:
    void onFinished(QNetworkReply* reply, const QString& url);
    QNetworkAccessManager* m_nam;
    QPointer<QNetworkReply> m_reply;
    Headers m_headers;
};

} // namespace platform
