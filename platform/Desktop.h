#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

// Hands a web or mail address to the user's default application.
void showURL(const QUrl& url);
// Opens a file in its default application.
void launchFile(const QString& path);
// Test seam: receives every address and file (as a file: URL) instead of the desktop.
void setUrlOpener(std::function<void(const QUrl&)> opener);

enum class SpecialFolder { Desktop, Preferences };
// The folder's path (created when missing); XDG locations on Linux.
QString specialFolder(SpecialFolder which);
void setSpecialFolderForTesting(SpecialFolder which, const QString& path); // empty restores

// The running program's executable file; tests may pretend it lies elsewhere.
QString executableFile();
void setExecutableFileForTesting(const QString& path); // empty restores

} // namespace platform
