#pragma once

#include "platform/FileTypeRegistry.h"

#include <QString>

// The seven kinds of picture document the program opens.
namespace FileTypes {

inline platform::FileType pjpeg, ppng, pgif, ppict, ptiff, ppdf, ppsd;

// Registers the seven types, in order; called once at start-up.
void _Initialize();

// The open dialog's filter: the seven names, PDF before TIFF.
inline const QString acceptedFileTypes = QStringLiteral("jpeg;png;gif;pict;pdf;tiff;psd");

} // namespace FileTypes
