#pragma once

#include "platform/OcrEngine.h"

#include <QString>
#include <memory>

// The program's one OCR engine.
namespace OCRModule {

inline std::shared_ptr<platform::OcrEngine> gOCR;

// English data: it reads rendered Latin words far better than any other model Debian ships.
inline const QString kLanguage = QStringLiteral("eng");

// Opens the engine on "tessdata" three folders above the executable; when that fails the
// user is told and Auto Select is switched off.
void loadOCR();

} // namespace OCRModule
