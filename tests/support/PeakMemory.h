#pragma once

#include "bench/ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// How far `work` raises the resident set above what it is when called, in MB. Freed heap is
// handed back first, so that the work takes fresh memory as a first open does.
inline double peakGrowthMB(const std::function<void()>& work) {
    malloc_trim(0);
    const double before = bench::statusMB("VmRSS:");
    bench::resetPeak();
    work();
    return bench::statusMB("VmHWM:") - before;
}

// The processes this one started that are still there.
inline std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self)
            children.push_back(pid.toInt());
    }
    return children;
}

} // namespace testsupport
