#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct HTTPTransfer;

// Asynchronous HTTP GET. Every reply, whatever its status, goes to pageReceived with the
// address that was requested; error is only for transport failures, with the codes
// 100 (other), 102 (lost, refused or timed out) and 103 (name not resolved).
// Redirects are not followed.
// Each request runs on a worker of its own (libcurl), where it also ends: the thread that owns
// the socket never waits for a transfer, and a request dropped (by the next one, disconnect or
// the socket's end) stops on its worker.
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
    bool isBusy() const { return m_watcher != nullptr; }

    // Deadline for each whole request, after which it ends as error 102: a silent or
    // trickling server must not hang the program. 0 waits for ever.
    int timeoutMs = 30000;
    // Largest reply body accepted: every byte the transfer takes in counts as it comes, and a
    // longer body, announced or received, ends the transfer at once as error 100, so a hostile
    // server cannot fill the memory. 0 accepts any size.
    qint64 maxReplyBytes = 4 * 1024 * 1024;
    // The reply's status and header lines together are bounded the same way, whatever the body's cap.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;

    // The machine's network address (first IPv4 of an interface that is up, loopback
    // aside), empty when it has none.
    QString localAddress() const;
    static void setLocalAddressForTesting(std::optional<QString> address);

    std::function<void(HTTPSocket*, const QString& url, int status, const Headers& headers,
                       const QByteArray& content)>
        pageReceived;
    std::function<void(HTTPSocket*, int code)> error;

    // What a transfer gave: a page with its status, or an error code.
    struct Outcome {
        int status = 0;
        Headers headers;
        QByteArray content;
        int error = 0;
    };

  Q_SIGNALS:
    void finished();

  private:
    void onFinished(QFutureWatcher<Outcome>* watcher, const QString& url);

    std::shared_ptr<HTTPTransfer> m_transfer;
    QFutureWatcher<Outcome>* m_watcher = nullptr;
    Headers m_headers;
};

// Whether a request is still on its worker, perhaps only stopping (the program then ends
// without tearing libcurl down under it).
bool httpTransfersRunning();

} // namespace platform
