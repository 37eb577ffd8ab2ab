#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>

namespace bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB; -1 when it cannot be read.
inline double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Lets the resident set's high-water mark start again from what is resident now.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace bench
