#pragma once

#include <QByteArrayList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace testsupport {

// An FTP server on 127.0.0.1 that answers its commands until it reaches one of `silentAt` and
// from there says nothing more on that connection ("": not even a greeting), holding it open
// until the client goes. An answered STOR takes the file on the data connection and confirms it
// once the client has sent all of it; a silenced one leaves the data port taking connections it
// never reads. It works on its thread's event loop: wait for it with QTest::qWaitFor.
class ScriptedFtp : public QObject {
  public:
    // Replies sent late: on the connections numbered from `fromConnection` on (the first is 1),
    // each reply to one of `at` ("" the greeting; empty: every reply) goes `ms` after its command.
    struct Lateness {
        int ms = 0;
        int fromConnection = 1;
        QByteArrayList at;
    };

    explicit ScriptedFtp(QByteArrayList silentAt);
    ScriptedFtp(QByteArrayList silentAt, Lateness late);

    // "ftp://x:y@127.0.0.1:<port>/upload/"
    QString folder() const;
    // Every connection ends: the waits on them fail at once.
    void hangUp();

    int connections = 0;
    int hungUp = 0;                  // control connections the client closed
    QStringList heard;               // every command line, in order
    QMap<QString, QByteArray> files; // stored and not deleted

  private:
    void answer(QTcpSocket* s);
    void reply(QTcpSocket* s, const QByteArray& verb, const QByteArray& line);
    void acceptData();
    void takeData();

    QByteArrayList m_silentAt;
    Lateness m_late;
    QTcpServer m_control, m_data;
    QPointer<QTcpSocket> m_storing; // the control connection whose STOR waits for its data
    QString m_storeName;
    QPointer<QTcpSocket> m_dataSocket;
    QByteArray m_received;
};

} // namespace testsupport
