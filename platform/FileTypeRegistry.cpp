/*
 * Keeps one process-wide list of named file types, matched by name without regard to case.
 * Registering a name already present replaces that entry, so each name appears once. Unknown names
 * yield an empty type and no extensions, so they match nothing and add nothing to a filter.
 */
#include "platform/FileTypeRegistry.h"

#include <QFileInfo>
#include <vector>

namespace platform {

namespace {
std::vector<FileType>& registry() {
    // A function-local static is created on first use, so registrations made during static
    // initialisation still find the list.
    static std::vector<FileType> types;
    return types;
}
} // namespace

void registerFileType(const FileType& type) {
    auto& types = registry();
    for (auto& t : types) {
        if (t.name.compare(type.name, Qt::CaseInsensitive) == 0) {
            t = type;
            return;
        }
    }
    types.push_back(type);
}

bool isFileTypeRegistered(const QString& name) {
    return !registeredFileType(name).name.isEmpty();
}

FileType registeredFileType(const QString& name) {
    for (const auto& t : registry())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

QStringList fileTypeExtensions(const QString& name) {
    QStringList out;
    for (const QString& ext : registeredFileType(name).extensions.split(';', Qt::SkipEmptyParts)) {
        const QString e = ext.trimmed().toLower();
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

bool fileMatchesTypes(const QString& path, const QString& typeNames) {
    // Only the lowercased file name is compared, so "Photo.JPG" matches a type with ".jpg".
    const QString lower = QFileInfo(path).fileName().toLower();
    for (const QString& name : typeNames.split(';', Qt::SkipEmptyParts))
        for (const QString& ext : fileTypeExtensions(name))
            if (lower.endsWith(ext))
                return true;
    return false;
}

QString fileDialogFilter(const QString& typeNames, const QString& title) {
    QStringList patterns;
    // Each extension is listed in lower and upper case, so ".jpg" yields "*.jpg *.JPG".
    for (const QString& name : typeNames.split(';', Qt::SkipEmptyParts))
        for (const QString& ext : fileTypeExtensions(name))
            patterns << "*" + ext << "*" + ext.toUpper();
    return QStringLiteral("%1 (%2)").arg(title, patterns.join(' '));
}

void clearFileTypeRegistry() {
    registry().clear();
}

} // namespace platform
