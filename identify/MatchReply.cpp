#include "identify/MatchReply.h"

#include <QDateTime>
#include <QUrlQuery>
#include <mutex>

namespace {

// The address between the quotes after src= (either quote kind); without quotes, up to the
// first blank or ">". Empty when the line names none, or one longer than any preview's.
QString previewAddressOf(QStringView line) {
    const qsizetype at = line.indexOf(QLatin1String("src="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + 4;
    if (start >= line.size())
        return {};
    QStringView address;
    const QChar quote = line.at(start);
    if (quote == '"' || quote == '\'') {
        const qsizetype end = line.indexOf(quote, start + 1);
        // An unclosed quote runs to the first blank, as an address has none.
        const qsizetype stop = end >= 0 ? end : line.indexOf(' ', start + 1);
        address = line.mid(start + 1, (stop >= 0 ? stop : line.size()) - start - 1).trimmed();
    } else {
        qsizetype stop = start;
        while (stop < line.size() && !line.at(stop).isSpace() && line.at(stop) != '>')
            ++stop;
        address = line.mid(start, stop - start);
    }
    return address.size() <= kMaxPreviewAddressChars ? address.toString() : QString();
}

// A field as far as a row shows it, never ending in half a character.
QString rowField(QStringView line) {
    if (line.size() <= kMaxReplyFieldChars)
        return line.toString();
    qsizetype length = kMaxReplyFieldChars;
    if (line.at(length - 1).isHighSurrogate())
        --length;
    return line.left(length).toString();
}

bool isBlank(QStringView line) {
    return line.trimmed().isEmpty();
}

} // namespace

MatchReply parseMatchReply(const QByteArray& content) {
    MatchReply reply;
    if (content.isEmpty()) {
        reply.result = 1;
        return reply;
    }
    const QString page = QString::fromUtf8(content);
    if (page.contains(QLatin1String("SoapFault exception:"), Qt::CaseInsensitive)) {
        reply.result = 2;
        return reply;
    }
    // Views of the page: a line of megabytes is never copied, only the part a row shows.
    QList<QStringView> lines = QStringView(page).split(u'\n');
    for (QStringView& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    auto lineAt = [&lines](qsizetype i) { return i < lines.size() ? lines[i] : QStringView(); };
    for (qsizetype i = 2; i < lines.size() && reply.records.size() < kMaxReplyRecords; ++i) {
        if (isBlank(lines[i]))
            continue;
        reply.records.push_back({rowField(lines[i]), rowField(lineAt(i + 1)), previewAddressOf(lineAt(i + 2)),
                                 rowField(lineAt(i + 3))});
        i += 3;
    }
    return reply;
}

QString queryWord(const QStringList& characters) {
    QString word;
    for (const QString& text : characters) {
        if (text.isEmpty())
            word += '.';
        // By code point, so a character outside the BMP stays whole.
        for (const char32_t c : text.toUcs4()) {
            word += QString::fromUcs4(&c, 1);
            word += '.';
        }
    }
    if (word.endsWith('.'))
        word.chop(1);
    return word;
}

QUrl matchQueryURL(const QString& matchingServer, const QString& word, const QString& fileName) {
    QUrl url(matchingServer);
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += '&';
    query += QLatin1String("word=") + QString::fromLatin1(QUrl::toPercentEncoding(word)) +
             QLatin1String("&fname=") + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

bool isPreviewAddressAllowed(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString uploadFileName() {
    static std::mutex lock;
    static qint64 lastGiven = 0;
    const std::lock_guard<std::mutex> hold(lock);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    lastGiven = now > lastGiven ? now : lastGiven + 1;
    return QString::number(lastGiven) + QLatin1String(".jpg");
}
