#include "identify/MatchReply.h"

#include <QDateTime>
#include <QUrlQuery>
#include <mutex>

namespace {

// The address between the quotes after src= (either quote kind); without quotes, up to the
// first blank or ">". Empty when the line names none.
QString previewAddressOf(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String("src="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + 4;
    if (start >= line.size())
        return {};
    const QChar quote = line.at(start);
    if (quote == '"' || quote == '\'') {
        const qsizetype end = line.indexOf(quote, start + 1);
        // An unclosed quote runs to the first blank, as an address has none.
        const qsizetype stop = end >= 0 ? end : line.indexOf(' ', start + 1);
        return line.mid(start + 1, (stop >= 0 ? stop : line.size()) - start - 1).trimmed();
    }
    qsizetype stop = start;
    while (stop < line.size() && !line.at(stop).isSpace() && line.at(stop) != '>')
        ++stop;
    return line.mid(start, stop - start);
}

bool isBlank(const QString& line) {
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
    QStringList lines = page.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    auto lineAt = [&lines](qsizetype i) { return i < lines.size() ? lines[i] : QString(); };
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (isBlank(lines[i]))
            continue;
        reply.records.push_back({lines[i], lineAt(i + 1), previewAddressOf(lineAt(i + 2)), lineAt(i + 3)});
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
