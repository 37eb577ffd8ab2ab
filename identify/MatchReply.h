#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

// The most characters a field of a reply keeps: no row shows more, and a longer text only
// holds the window that lays it out.
constexpr qsizetype kMaxReplyFieldChars = 256;
// A preview address longer than this names no preview.
constexpr qsizetype kMaxPreviewAddressChars = 2048;
// The most records a reply gives: each takes a row and asks for a preview.
constexpr size_t kMaxReplyRecords = 200;

// One candidate font of a match reply.
struct matchRecord {
    QString fontName, foundry, previewAddress, reference;
};

// A match reply read: result 0 ok (records may be empty), 1 empty reply, 2 no match.
struct MatchReply {
    int result = 0;
    std::vector<matchRecord> records;
};

// Two header lines, then records of four lines (name, foundry, a line with src="address",
// reference); blank lines between records are skipped. CR before LF is dropped, a record cut
// short takes empty lines, and a record whose third line names no address gets none. Fields are
// cut to kMaxReplyFieldChars, records past kMaxReplyRecords dropped. Up to the reply's 4 MB: run
// it on a worker.
MatchReply parseMatchReply(const QByteArray& content);

// Every character of every text followed by ".", an empty text giving a lone ".", the last
// "." dropped: {"A", "bc", "d"} gives "A.b.c.d".
QString queryWord(const QStringList& characters);

// The matching server's address with word and fname added as percent-encoded query values,
// so that every word and name reaches the server as the same bytes. Send it as
// toString(QUrl::FullyEncoded).
QUrl matchQueryURL(const QString& matchingServer, const QString& word, const QString& fileName);

// Previews come only from http and https addresses with a host.
bool isPreviewAddressAllowed(const QString& address);

// The current time in whole seconds and ".jpg"; a name already given out in this process
// moves on to the next unused second, so two runs in one second never share a file.
QString uploadFileName();
