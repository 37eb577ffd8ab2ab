#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The program's registry of named document types. Dialogs and drop targets name types
// by their names alone.
struct FileType {
    QString name;
    QString extensions; // ".jpg;.jpeg", each with its dot, separated by ";"
    QString macType = QStringLiteral("****");
    QString macCreator = QStringLiteral("****");
};

void registerFileType(const FileType& type);
bool isFileTypeRegistered(const QString& name);
// The registered type of that name (compared without regard to case), or an empty one.
FileType registeredFileType(const QString& name);
// The extensions of a type, lower-case, without blanks: ".pdf; .ps" gives ".pdf" and ".ps".
QStringList fileTypeExtensions(const QString& name);
// Whether the file's name ends in one of the extensions of the named types ("jpeg;png").
bool fileMatchesTypes(const QString& path, const QString& typeNames);
// A file dialog filter for the named types: "Pictures (*.jpg *.png ...)".
QString fileDialogFilter(const QString& typeNames, const QString& title);
void clearFileTypeRegistry();

} // namespace platform
