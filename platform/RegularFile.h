#pragma once

#include <QString>

class QFile;

namespace platform {

// True when `path` names a regular file (or a link to one). Only looks: nothing is opened,
// so a device is never touched.
bool isRegularFile(const QString& path);

// Opens a file that the user named, for reading, only when it is a regular file. A named
// pipe, socket or device is refused at once: opening a pipe would wait for a writer for ever.
bool openRegularFile(QFile& file, const QString& path);

} // namespace platform
