#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace testsupport {

// The stand-in for the maker's services (tests/peer/peer.py) on 127.0.0.1, started for the
// life of this object: the web host (version list, server list, match page, GIF previews) and
// the upload folder (a real FTP server that takes the account of the program's settings).
// Every request it receives is readable through requests().
class PeerServer {
  public:
    struct Request {
        QString service; // "web" or "ftp"
        QString method;
        QString target; // path and query exactly as received
        QString path;
        QString query;
        // FTP: a command ("USER", "PASS" without its argument, "STOR", "DELE", ...) with its
        // argument, or an event ("received", "incomplete", "deleted") with the file's name.
        QString command, arg, event, file;
        qint64 size = 0;        // of a file received; the bytes an endless stream sent
        bool fileThere = false; // a match query: its fname was in the upload folder then
        bool hungUp = false;    // "streamEnded": the client hung up before the stream's end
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
    // The match page the server list names: webHost() + "/match".
    QString matchAddress() const;

    quint16 ftpPort() const { return m_ftpPort; }
    // The upload folder with the account filled in, as the server list code makes it:
    // "ftp://<account>:<password>@127.0.0.1:<port>/upload/", both percent-encoded.
    QString ftpFolderAddress() const;
    // The account the FTP service takes; the constructor sets the program's settings
    // (services/uploadAccount, services/uploadPassword). A reset keeps it.
    bool setFtpAccount(const QString& account, const QString& password);

    // Control of the running peer; false (with error()) when it did not agree.
    bool setMode(const QString& mode);      // the web host, see peer.py
    bool setMatchMode(const QString& mode); // normal crlf nomatch norecords empty 500
                                            // slow cutoff nopreview previewmissing
    bool setFtpMode(const QString& mode);   // normal wrongpassword closed refusedelete slow
    bool set(const QString& key, const QJsonValue& value);
    // The slow modes hold their answers until release() (or the end of the test), however long
    // that takes: what a test does meanwhile surely comes before them.
    bool holdAnswers() { return set(QStringLiteral("delay"), QJsonValue::Null); }
    bool release();
    // Back to normal modes and default values, with an empty log and empty FTP folders: one
    // peer serves many tests.
    bool reset();
    QJsonObject command(const QJsonObject& command);

    // The requests logged so far, in arrival order.
    std::vector<Request> requests() const;
    QStringList targets() const; // of the web host
    int count(const QString& path) const;
    // The FTP commands in order, "STOR 1765000000.jpg", "PASS" (its argument is never logged).
    QStringList ftpCommands() const;
    // The end of an endless stream (the modes huge and chunked, an endless preview), once it is
    // logged: the bytes it sent and whether the client hung up first.
    std::optional<Request> streamEnd() const;
    // The whole log as written, to prove that something never reached it.
    QByteArray logText() const;

    // The files now in the upload folder, sorted.
    QStringList uploadedFiles() const;
    // The copy kept of a file the FTP service received in full, empty when none was
    // (a second file of the same name is kept as "<name>.2", then ".3"...).
    QByteArray keptCopy(const QString& fileName) const;
    QStringList keptFiles() const;

  private:
    QByteArray readLine(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_ftpPort = 0;
    QString m_ftpAccount, m_ftpPassword;
    QString m_error;
};

} // namespace testsupport
