/*
 * Runs peer.py under python3 as a child process and talks to it by one JSON line per message on
 * its standard input and output. The constructor reads a first line naming the web and FTP ports.
 * After that, each control call writes a compact command and blocks until one answer line comes
 * back. Requests are not taken from that channel: every query re-reads the whole log file the
 * script writes into the temporary directory. The destructor closes the script's input so that it
 * ends.
 */
#include "tests/support/PeerServer.h"

#include "platform/Services.h"
#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace testsupport {

namespace {
constexpr int kAnswerMs = testsupport::kEventBoundMs; // the peer answers in moments
QString logPath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("requests.log"));
}
} // namespace

PeerServer::PeerServer(const QStringList& arguments) {
    // Forwarding the script's error output keeps the output channel for JSON lines alone, which
    // readLine relies on.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: it has pyftpdlib.
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(GS_PEER_DIR "/peer.py"),
                                                                    QStringLiteral("--log"), logPath(m_dir)} +
                                                            arguments);
    // When the script does not start, m_port stays 0, so isRunning() is false.
    if (!m_process.waitForStarted(kAnswerMs)) {
        m_error = m_process.errorString();
        return;
    }
    // A timed-out read gives empty bytes, which parse to an empty object whose ports read 0; the
    // "did not answer" error from readLine is kept.
    const QJsonObject ports = QJsonDocument::fromJson(readLine(kAnswerMs)).object();
    m_port = quint16(ports.value(QStringLiteral("web")).toInt());
    m_ftpPort = quint16(ports.value(QStringLiteral("ftp")).toInt());
    if ((!m_port || !m_ftpPort) && m_error.isEmpty()) {
        m_error = QStringLiteral("the peer named no port");
        // Only the web port is zeroed, but isRunning() checks it alone, so a missing FTP port also
        // counts as not running.
        m_port = 0;
        return;
    }
    // The program's own upload account is set, so uploads the program makes can log in.
    setFtpAccount(platform::uploadAccountName(), platform::uploadPassword());
}

PeerServer::~PeerServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() comes only when the script has not exited within the bound after its input closed.
    m_process.closeWriteChannel(); // the peer ends when its input closes
    if (!m_process.waitForFinished(kAnswerMs)) {
        m_process.kill();
        m_process.waitForFinished(kAnswerMs);
    }
}

QString PeerServer::webHost() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString PeerServer::matchAddress() const {
    return webHost() + QStringLiteral("/match");
}

QString PeerServer::ftpFolderAddress() const {
    // Joined, not arg()ed: the encoded password holds "%" markers of its own.
    return QStringLiteral("ftp://") + QString::fromLatin1(QUrl::toPercentEncoding(m_ftpAccount)) + ':' +
           QString::fromLatin1(QUrl::toPercentEncoding(m_ftpPassword)) + QStringLiteral("@127.0.0.1:") +
           QString::number(m_ftpPort) + QStringLiteral("/upload/");
}

// The account is stored before the peer is asked, so ftpFolderAddress() names it even when the
// peer refuses.
bool PeerServer::setFtpAccount(const QString& account, const QString& password) {
    m_ftpAccount = account;
    m_ftpPassword = password;
    return command({{QStringLiteral("set"), QJsonObject{{QStringLiteral("ftpUser"), account},
                                                        {QStringLiteral("ftpPassword"), password}}}})
        .value(QStringLiteral("ok"))
        .toBool();
}

// It loops until a whole line is buffered. When the process has ended, the deadline has passed or
// waitForReadyRead fails, it checks once more for a line that came in meanwhile before giving up
// with an empty result.
QByteArray PeerServer::readLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            if (m_process.canReadLine())
                break;
            m_error = QStringLiteral("the peer did not answer");
            return {};
        }
    }
    return m_process.readLine().trimmed();
}

QJsonObject PeerServer::command(const QJsonObject& command) {
    // Compact JSON has no newlines inside it, so the trailing '\n' ends the message.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    const QJsonObject answer = QJsonDocument::fromJson(readLine(kAnswerMs)).object();
    // An answer without "ok" true, including the empty object after a timeout, records the
    // script's "error" text only when no earlier error is held.
    if (!answer.value(QStringLiteral("ok")).toBool() && m_error.isEmpty())
        m_error = answer.value(QStringLiteral("error")).toString();
    return answer;
}

bool PeerServer::setMode(const QString& mode) {
    return command({{QStringLiteral("mode"), mode}}).value(QStringLiteral("ok")).toBool();
}

bool PeerServer::setMatchMode(const QString& mode) {
    return command({{QStringLiteral("matchMode"), mode}}).value(QStringLiteral("ok")).toBool();
}

bool PeerServer::setFtpMode(const QString& mode) {
    return command({{QStringLiteral("ftpMode"), mode}}).value(QStringLiteral("ok")).toBool();
}

bool PeerServer::set(const QString& key, const QJsonValue& value) {
    return command({{QStringLiteral("set"), QJsonObject{{key, value}}}}).value(QStringLiteral("ok")).toBool();
}

bool PeerServer::release() {
    return command({{QStringLiteral("release"), true}}).value(QStringLiteral("ok")).toBool();
}

bool PeerServer::reset() {
    return command({{QStringLiteral("reset"), true}}).value(QStringLiteral("ok")).toBool();
}

std::vector<PeerServer::Request> PeerServer::requests() const {
    std::vector<Request> found;
    QFile log(logPath(m_dir));
    if (!log.open(QIODevice::ReadOnly))
        return found;
    while (!log.atEnd()) {
        // A line that is not a JSON object, or is blank, parses to an empty object and is skipped.
        const QJsonObject entry = QJsonDocument::fromJson(log.readLine()).object();
        if (entry.isEmpty())
            continue;
        auto text = [&entry](const char* key) { return entry.value(QLatin1String(key)).toString(); };
        // Keys missing from an entry read as empty strings, 0 and false.
        found.push_back({text("service"), text("method"), text("target"), text("path"), text("query"),
                         text("command"), text("arg"), text("event"), text("file"),
                         qint64(entry.value(QLatin1String("size")).toDouble()),
                         entry.value(QLatin1String("fileThere")).toBool(),
                         entry.value(QLatin1String("hungUp")).toBool()});
    }
    return found;
}

QStringList PeerServer::targets() const {
    QStringList list;
    for (const Request& r : requests())
        if (r.service == QLatin1String("web"))
            list << r.target;
    return list;
}

QStringList PeerServer::ftpCommands() const {
    QStringList list;
    for (const Request& r : requests())
        if (!r.command.isEmpty())
            list << (r.command == QLatin1String("PASS") ? r.command : r.command + ' ' + r.arg).trimmed();
    return list;
}

// Only the first "streamEnded" entry is returned.
std::optional<PeerServer::Request> PeerServer::streamEnd() const {
    for (const Request& r : requests())
        if (r.event == QLatin1String("streamEnded"))
            return r;
    return std::nullopt;
}

QByteArray PeerServer::logText() const {
    QFile log(logPath(m_dir));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QStringList PeerServer::uploadedFiles() const {
    // These folders lie under the temporary directory; a folder that does not exist gives an empty
    // list.
    return QDir(m_dir.filePath(QStringLiteral("ftp/upload"))).entryList(QDir::Files, QDir::Name);
}

QStringList PeerServer::keptFiles() const {
    return QDir(m_dir.filePath(QStringLiteral("kept"))).entryList(QDir::Files, QDir::Name);
}

QByteArray PeerServer::keptCopy(const QString& fileName) const {
    QFile copy(m_dir.filePath(QStringLiteral("kept/") + fileName));
    return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
}

// Matches the path exactly; the query is held apart, so it plays no part here.
int PeerServer::count(const QString& path) const {
    int n = 0;
    for (const Request& r : requests())
        n += r.path == path;
    return n;
}

} // namespace testsupport
