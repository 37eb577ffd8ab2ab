/*
 * Runs a scripted FTP server on two localhost listeners, one for control connections and one for
 * passive data connections. Each control connection is numbered and, unless "" is in `m_silentAt`,
 * greeted; `answer` reads whole command lines, records them in `heard` and replies through
 * `reply`, which may hold a reply back by `m_late`. A STOR uses the data socket taken by
 * `acceptData`, gathers its bytes in `m_received` and, once that socket disconnects, `takeData`
 * files them under the STOR's name and sends 226. The pending store's state (`m_storing`,
 * `m_dataSocket`, `m_received`) is one set shared by all control connections.
 */
#include "tests/support/ScriptedFtp.h"
#include "tests/support/Patience.h"

#include <QTcpSocket>
#include <QTimer>
#include <map>

namespace testsupport {

// With a default `Lateness`, whose `ms` is 0, every reply goes out at once.
ScriptedFtp::ScriptedFtp(QByteArrayList silentAt) : ScriptedFtp(std::move(silentAt), Lateness{}) {}

ScriptedFtp::ScriptedFtp(QByteArrayList silentAt, Lateness late)
    : m_silentAt(std::move(silentAt)), m_late(std::move(late)) {
    m_control.listen(QHostAddress::LocalHost);
    m_data.listen(QHostAddress::LocalHost);
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_control.nextPendingConnection()) {
            ++connections;
            // `reply` compares this number with `Lateness::fromConnection`; the count is raised
            // first, so the first connection is 1.
            s->setProperty("number", connections);
            // A hushed connection still has its lines recorded in `heard`, but it gets no greeting
            // and no reply to anything.
            if (m_silentAt.contains(""))
                s->setProperty("hushed", true);
            else
                reply(s, "", "220 ready");
            connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
            connect(s, &QTcpSocket::disconnected, this, [this] { ++hungUp; });
        }
    });
    connect(&m_data, &QTcpServer::newConnection, this, [this] { acceptData(); });
}

// A newer data connection replaces the one held and discards what was received so far; the older
// socket is not read again.
void ScriptedFtp::acceptData() {
    while (QTcpSocket* d = m_data.nextPendingConnection()) {
        m_dataSocket = d;
        m_received.clear();
    }
}

QString ScriptedFtp::folder() const {
    return QStringLiteral("ftp://x:y@127.0.0.1:%1/upload/").arg(m_control.serverPort());
}

void ScriptedFtp::hangUp() {
    for (QTcpSocket* s : m_control.findChildren<QTcpSocket*>())
        s->abort();
}

void ScriptedFtp::reply(QTcpSocket* s, const QByteArray& verb, const QByteArray& line) {
    // Example: with `ms` 300, `fromConnection` 2 and `at` {"PASS"}, only the PASS reply on
    // connections 2 and later waits 300 ms.
    const bool late = m_late.ms > 0 && s->property("number").toInt() >= m_late.fromConnection &&
                      (m_late.at.isEmpty() || m_late.at.contains(verb));
    // The client waits for each reply before its next command: late replies keep their order.
    if (late)
        QTimer::singleShot(m_late.ms, s, [s, line] { s->write(line + "\r\n"); });
    else
        s->write(line + "\r\n");
}

void ScriptedFtp::answer(QTcpSocket* s) {
    while (s->canReadLine()) {
        const QByteArray line = s->readLine().trimmed();
        heard << QString::fromLatin1(line);
        // For "STOR a.png" the verb is "STOR" and the argument "a.png"; for a bare "PWD" the
        // argument is empty.
        const QByteArray verb = line.split(' ').constFirst().toUpper();
        const QString argument = QString::fromLatin1(line.mid(verb.size() + 1));
        // Once a connection reaches a silent verb it stays hushed, so no later command on it is
        // answered.
        if (s->property("hushed").toBool() || m_silentAt.contains(verb)) {
            s->setProperty("hushed", true);
            continue;
        }
        static const std::map<QByteArray, QByteArray> kReplies{{"USER", "331 password"}, {"PASS", "230 in"},
                                                               {"PWD", "257 \"/\""},     {"CWD", "250 there"},
                                                               {"TYPE", "200 type"},     {"QUIT", "221 bye"}};
        const auto known = kReplies.find(verb);
        if (verb == "EPSV") {
            reply(s, verb, "229 passive (|||" + QByteArray::number(m_data.serverPort()) + "|)");
        } else if (verb == "STOR") {
            // The client connects for the data before it names the file; it may not be taken yet.
            if (!m_dataSocket && m_data.waitForNewConnection(kEventBoundMs))
                acceptData();
            if (!m_dataSocket) {
                reply(s, verb, "425 no data connection");
                continue;
            }
            reply(s, verb, "150 send it");
            m_storing = s;
            m_storeName = argument;
            QTcpSocket* d = m_dataSocket;
            connect(d, &QTcpSocket::readyRead, this, [this, d] { m_received += d->readAll(); });
            connect(d, &QTcpSocket::disconnected, this, [this] { takeData(); });
            // Bytes the client sent before the STOR are already waiting. If the client has already
            // closed, no disconnected signal will come, so the store is finished here.
            m_received += d->readAll();
            if (d->state() != QAbstractSocket::ConnectedState)
                takeData();
        } else if (verb == "DELE") {
            // `remove` gives the number of entries removed, so a name never stored gets 550.
            reply(s, verb, files.remove(argument) ? "250 gone" : "550 no such file");
        } else {
            reply(s, verb, known != kReplies.end() ? known->second : QByteArray("502 no"));
        }
    }
}

// The client closed the data connection: the file is whole.
void ScriptedFtp::takeData() {
    // `m_storing` is a `QPointer`, so a data disconnect with no pending STOR, or after its control
    // socket is gone, does nothing.
    if (!m_storing)
        return;
    if (m_dataSocket)
        m_received += m_dataSocket->readAll();
    // Storing a name again replaces its bytes.
    files[m_storeName] = m_received;
    reply(m_storing, "STOR", "226 stored");
    m_storing = nullptr;
    m_dataSocket = nullptr;
}

} // namespace testsupport
