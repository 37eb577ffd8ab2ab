#pragma once

#include <QCoreApplication>
#include <QTimer>

namespace testsupport {

// Runs the program's event loop as main() does, until the program ends it or limitMs have
// passed; true when the program ended it, with exit code 0. Whatever is to end the program
// must happen inside the loop: start it with a timer before calling this.
inline bool programEnds(int limitMs) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(limitMs);
    return QCoreApplication::exec() == 0;
}

} // namespace testsupport
