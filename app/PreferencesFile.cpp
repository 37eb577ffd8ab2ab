#include "app/PreferencesFile.h"

#include "platform/System.h"

#include <QStringList>
#include <QtEndian>

namespace PreferencesFile {

namespace {

class Writer {
  public:
    void text(const QString& s) {
        // The length byte caps a text at 255 bytes.
        const QByteArray b = s.toLatin1().left(255);
        m_out.append(char(b.size()));
        m_out.append(b);
    }
    void boolean(bool b) { m_out.append(char(b ? 1 : 0)); }
    void longInt(qint32 v) {
        char b[4];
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
    QString text() {
        const int length = byte();
        const QByteArray b = m_in.mid(m_pos, length);
        m_pos += length;
        return QString::fromLatin1(b);
    }
    bool boolean() { return byte() != 0; }
    qint32 longInt() {
        char b[4] = {0, 0, 0, 0};
        for (char& c : b)
            c = char(byte());
        return qFromBigEndian<qint32>(b);
    }

  private:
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

Fields decode(const QByteArray& bytes) {
    Reader r(bytes);
    Fields f;
    f.version = r.text();
    f.doAutoUpdate = r.boolean();
    f.left = r.longInt();
    f.top = r.longInt();
    f.width = r.longInt();
    f.height = r.longInt();
    f.doListSamples = r.boolean();
    f.showPercent = r.boolean();
    f.DontShowClassWindow = r.boolean();
    f.searchDomain = r.text();
    f.showChips = r.boolean();
    f.doMouseControl = r.boolean();
    f.doAutoAdjust = r.boolean();
    f.AutoResize = r.boolean();
    f.doQuickStart = r.boolean();
    return f;
}

namespace {
bool showsOnSomeScreen(const QRect& r, const QList<QRect>& screens) {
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
    for (const QRect& screen : screens)
        desktop = desktop.united(screen);
    QRect r = current;
    if (f.width > 0 && f.width <= desktop.width())
        r.setWidth(f.width);
    if (f.height > 0 && f.height <= desktop.height())
        r.setHeight(f.height);
    // A position past the desktop is off every screen; testing it first also keeps the
    // arithmetic of far-out garbage values from overflowing.
    if ((f.left > 0 && f.left > desktop.right()) || (f.top > 0 && f.top > desktop.bottom()))
        return r;
    QRect placed = r;
    if (f.left > 0)
        placed.moveLeft(f.left);
    if (f.top > 0)
        placed.moveTop(f.top);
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
