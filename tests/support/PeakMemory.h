#pragma once

#include <QByteArray>
#include <QFile>
#include <cstring>
#include <functional>
#include <malloc.h>

namespace testsupport {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB; -1 when it cannot be read.
inline double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// How far `work` raises the resident set above what it is when called, in MB. Freed heap is
// handed back first, so that the work takes fresh memory as a first open does.
inline double peakGrowthMB(const std::function<void()>& work) {
    malloc_trim(0);
    const double before = statusMB("VmRSS:");
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5"); // the high-water mark starts again from what is resident now
    }
    work();
    return statusMB("VmHWM:") - before;
}

} // namespace testsupport
