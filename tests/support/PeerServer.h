#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace testsupport {

// The stand-in for the maker's services (tests/peer/peer.py) on 127.0.0.1, started for the
// life of this object. Every request it receives is readable through requests().
class PeerServer {
  public:
    struct Request {
        QString service; // "web"
        QString method;
        QString target; // path and query exactly as received
        QString path;
        QString query;
    };

    // Extra arguments go to peer.py ("--mode", "404", "--set", "delay=1").
    explicit PeerServer(const QStringList& arguments = {});
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Whether it started and named its ports; error() says why not.
    bool isRunning() const { return m_port > 0; }
    QString error() const { return m_error; }

    quint16 webPort() const { return m_port; }
    // "http://127.0.0.1:<port>", what GLYPHSCOUT_WEB_HOST takes.
    QString webHost() const;

    // Control of the running peer; false (with error()) when it did not agree.
    bool setMode(const QString& mode);
    bool set(const QString& key, const QJsonValue& value);
    // Back to normal mode and default values, with an empty log: one peer serves many tests.
    bool reset();
    QJsonObject command(const QJsonObject& command);

    // The requests logged so far, in arrival order.
    std::vector<Request> requests() const;
    QStringList targets() const;
    int count(const QString& path) const;

  private:
    QByteArray readLine(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace testsupport
