#pragma once

#include <QByteArray>
#include <QIODevice>
#include <algorithm>

namespace platform {

// The bytes of a device by position, read through a small window: the checks of a picture
// file walk it this way without holding it. -1 past the end or when a read fails.
class ByteWindow {
  public:
    explicit ByteWindow(QIODevice& device) : m_device(device), m_size(device.size()) {}
    qint64 size() const { return m_size; }
    int at(qint64 i) {
        if (i < m_start || i >= m_start + m_buffer.size()) {
            if (i < 0 || i >= m_size || !load(i))
                return -1;
        }
        return uchar(m_buffer[i - m_start]);
    }
    // The big-endian word or long at `i`; -1 when any of its bytes is missing.
    qint64 word(qint64 i) { return join(i, 2); }
    qint64 longWord(qint64 i) { return join(i, 4); }
    // The first position at or after `from` that holds `byte`; -1 when none does.
    qint64 find(uchar byte, qint64 from) {
        while (from < m_size && at(from) >= 0) {
            const qsizetype in = m_buffer.indexOf(char(byte), from - m_start);
            if (in >= 0)
                return m_start + in;
            from = m_start + m_buffer.size();
        }
        return -1;
    }

    // The bytes loaded from `i` on, read in place: their count, 0 when `i` is past the data.
    // They stay valid until the next call.
    qint64 span(qint64 i, const uchar*& data) {
        if (at(i) < 0)
            return 0;
        data = reinterpret_cast<const uchar*>(m_buffer.constData()) + (i - m_start);
        return m_start + m_buffer.size() - i;
    }

  private:
    static constexpr qint64 kWindow = 64 * 1024;
    qint64 join(qint64 i, int count) {
        qint64 value = 0;
        for (int k = 0; k < count; ++k) {
            const int b = at(i + k);
            if (b < 0)
                return -1;
            value = value << 8 | b;
        }
        return value;
    }
    bool load(qint64 from) {
        m_buffer.resize(qsizetype(std::min(kWindow, m_size - from)));
        const bool ok =
            m_device.seek(from) && m_device.read(m_buffer.data(), m_buffer.size()) == m_buffer.size();
        m_start = from;
        if (!ok)
            m_buffer.clear();
        return ok;
    }
    QIODevice& m_device;
    const qint64 m_size;
    QByteArray m_buffer;
    qint64 m_start = 0;
};

} // namespace platform
