#include "formats/JudgedBytes.h"

#include "platform/JobCancel.h"

#include <algorithm>

namespace platform {

JudgedBytes::JudgedBytes(QIODevice& source, qint64 size) : m_source(source), m_size(size) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool JudgedBytes::seek(qint64 pos) {
    if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
        return false;
    m_at = pos;
    return true;
}

// A cancel or a failed read ends the bytes there: 0, never -1, which libtiff (4.5) takes for a
// length and clears the byte before its buffer with. Every reader refuses bytes that end early.
qint64 JudgedBytes::readData(char* data, qint64 maxSize) {
    if (jobCancelled()) {
        setErrorString(QStringLiteral("Cancelled"));
        return 0;
    }
    const qint64 wanted = std::min(maxSize, m_size - m_at);
    if (wanted <= 0)
        return 0;
    if (m_source.pos() != m_at && !m_source.seek(m_at))
        return 0;
    const qint64 got = m_source.read(data, wanted);
    if (got <= 0)
        return 0;
    m_at += got;
    return got;
}

} // namespace platform
