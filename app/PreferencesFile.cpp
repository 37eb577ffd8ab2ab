/*
 * Turns the preference fields into the file's byte layout and back, checks that a file starts with
 * a version text, fits stored window bounds to the screens and orders version strings. encode
 * drives a Writer that appends the fields in a fixed order, and decode drives a Reader through
 * that same order, so the two sequences must change together. The Reader never fails on short
 * input: reads past the end yield zeros and mark it not whole, and decode then keeps the fallback
 * value for that field and every later one.
 */
#include "app/PreferencesFile.h"

#include "platform/System.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <optional>

namespace PreferencesFile {

namespace {

// Appends fields to one growing buffer in the order of the calls; it writes no separators or tags,
// so the layout is nothing but the call sequence.
class Writer {
  public:
    void text(const QString& s) {
        // The length byte caps a text at 255 bytes.
        const QByteArray b = s.toLatin1().left(255);
        // Example: "2.0.1" becomes the byte 5 followed by its five bytes.
        m_out.append(char(b.size()));
        m_out.append(b);
    }
    void boolean(bool b) { m_out.append(char(b ? 1 : 0)); }
    void longInt(qint32 v) {
        char b[4];
        // Example: 640 is written as the bytes 00 00 02 80.
        qToBigEndian(v, b);
        m_out.append(b, 4);
    }
    QByteArray bytes() const { return m_out; }

  private:
    QByteArray m_out;
};

class Reader {
  public:
    explicit Reader(const QByteArray& bytes) : m_in(bytes) {}
    // Past the end, mid yields fewer bytes or none, but m_pos still advances by the full length,
    // so whole() reports the cut.
    QString text() {
        const int length = byte();
        const QByteArray b = m_in.mid(m_pos, length);
        m_pos += length;
        return QString::fromLatin1(b);
    }
    // A Boolean is written as 0 or 1; any other byte is none.
    std::optional<bool> boolean() {
        const int b = byte();
        return b <= 1 ? std::optional<bool>(b == 1) : std::nullopt;
    }
    // False once a read has run past the end: the field just read was cut off.
    bool whole() const { return m_pos <= m_in.size(); }
    qint32 longInt() {
        char b[4] = {0, 0, 0, 0};
        // Every byte goes through byte(), so a Long cut short reads zeros for its missing bytes
        // and leaves the reader not whole.
        for (char& c : b)
            c = char(byte());
        return qFromBigEndian<qint32>(b);
    }

  private:
    // A read past the end still advances m_pos, which is what makes whole() false; m_pos only
    // grows, so once false it stays false for all later fields.
    int byte() {
        if (m_pos >= m_in.size()) {
            ++m_pos;
            return 0;
        }
        return quint8(m_in.at(m_pos++));
    }
    QByteArray m_in;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray encode(const Fields& f) {
    Writer w;
    w.text(f.version);
    w.boolean(f.doAutoUpdate);
    w.longInt(f.left);
    w.longInt(f.top);
    w.longInt(f.width);
    w.longInt(f.height);
    w.boolean(f.doListSamples);
    w.boolean(f.showPercent);
    w.boolean(f.DontShowClassWindow);
    w.text(f.searchDomain);
    w.boolean(f.showChips);
    w.boolean(f.doMouseControl);
    w.boolean(f.doAutoAdjust);
    w.boolean(f.AutoResize);
    w.boolean(f.doQuickStart);
    return w.bytes();
}

Fields decode(const QByteArray& bytes, const Fields& missing) {
    Reader r(bytes);
    // Starting from a copy of missing means any field not taken from the bytes already holds its
    // fallback.
    Fields f = missing;
    // A field is kept only when the bytes hold it whole; the value is read first.
    const auto keep = [&r](auto& field, auto value) {
        if (r.whole())
            field = value;
    };
    // A byte other than 0 or 1 is still consumed, so the fields after it stay aligned.
    const auto keepBoolean = [&r](bool& field, std::optional<bool> value) {
        if (r.whole() && value)
            field = *value;
    };
    // The match is exact and case-sensitive against kSearchDomains; "Google" would fall back to
    // missing.
    const auto keepSearch = [&r](QString& field, const QString& value) {
        if (r.whole() && std::any_of(std::begin(kSearchDomains), std::end(kSearchDomains),
                                     [&value](const char* key) { return value == QLatin1String(key); }))
            field = value;
    };
    // Must follow encode's order field by field.
    keep(f.version, r.text());
    keepBoolean(f.doAutoUpdate, r.boolean());
    keep(f.left, r.longInt());
    keep(f.top, r.longInt());
    keep(f.width, r.longInt());
    keep(f.height, r.longInt());
    keepBoolean(f.doListSamples, r.boolean());
    keepBoolean(f.showPercent, r.boolean());
    keepBoolean(f.DontShowClassWindow, r.boolean());
    keepSearch(f.searchDomain, r.text());
    keepBoolean(f.showChips, r.boolean());
    keepBoolean(f.doMouseControl, r.boolean());
    keepBoolean(f.doAutoAdjust, r.boolean());
    keepBoolean(f.AutoResize, r.boolean());
    keepBoolean(f.doQuickStart, r.boolean());
    return f;
}

bool hasVersion(const QByteArray& bytes) {
    // Releases are numbered from 1, and every one has had at least two numbers.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[1-9][0-9]*[A-Za-z]*[0-9]*(\\.[0-9]+[A-Za-z]*[0-9]*)+")));
    // Empty bytes read a zero-length text past the end, so whole() fails and the result is false.
    // "2.0.1" and "1.9b2" match; "2" lacks a dotted part and "0.9" starts at 0.
    Reader r(bytes);
    const QString version = r.text();
    return r.whole() && form.match(version).hasMatch();
}

namespace {
bool showsOnSomeScreen(const QRect& r, const QList<QRect>& screens) {
    // A window narrower or lower than 40 needs only its own width or height on screen.
    const int needW = qMin(40, r.width());
    const int needH = qMin(40, r.height());
    for (const QRect& screen : screens) {
        const QRect seen = r.intersected(screen);
        if (seen.width() >= needW && seen.height() >= needH && !seen.isEmpty())
            return true;
    }
    return false;
}
} // namespace

QRect storedBounds(const QRect& current, const Fields& f, const QList<QRect>& screens) {
    QRect desktop;
    // With no screens the desktop stays empty, 0 wide and 0 high, so no stored size is applied.
    for (const QRect& screen : screens)
        desktop = desktop.united(screen);
    QRect r = current;
    // Example: with one 1920 x 1080 screen a stored width of 2000 keeps the current width.
    if (f.width > 0 && f.width <= desktop.width())
        r.setWidth(f.width);
    if (f.height > 0 && f.height <= desktop.height())
        r.setHeight(f.height);
    // A position past the desktop is off every screen; testing it first also keeps the
    // arithmetic of far-out garbage values from overflowing.
    if ((f.left > 0 && f.left > desktop.right()) || (f.top > 0 && f.top > desktop.bottom()))
        return r;
    QRect placed = r;
    // A left or top of 0 or below keeps the current one.
    if (f.left > 0)
        placed.moveLeft(f.left);
    if (f.top > 0)
        placed.moveTop(f.top);
    // Example: a 300-wide window moved to left 1900 on a 1920-wide screen shows 20 pixels, under
    // 40, so the move is dropped but the stored size is kept.
    return showsOnSomeScreen(placed, screens) ? placed : r;
}

namespace {
int versionPart(const QStringList& parts, int i) {
    return i < parts.size() ? platform::intOf(platform::valOf(parts.at(i))) : 0;
}
} // namespace

bool isOlderVersion(const QString& stored, const QString& running) {
    const QStringList s = stored.split('.');
    const QStringList a = running.split('.');
    for (int i = 0; i < 3; ++i) {
        const int si = versionPart(s, i);
        const int ai = versionPart(a, i);
        if (si != ai)
            return si < ai;
    }
    return false;
}

} // namespace PreferencesFile
