#pragma once

#include "platform/OcrEngine.h"

#include <QString>
#include <memory>

// The program's one OCR engine.
namespace OCRModule {

inline std::shared_ptr<platform::OcrEngine> gOCR;

// English data: it reads rendered Latin words far better than any other model Debian ships.
inline const QString kLanguage = QStringLiteral("eng");

// Starts opening the engine on a worker, at the very start, so that Tesseract's 100 ms of
// loading overlap the rest of start-up.
void startLoadingOCR();

// Opens the engine on "tessdata" three folders above the executable, taking the result of
// startLoadingOCR when it opened the same folder (waiting for it if need be); when that
// fails the user is told and Auto Select is switched off.
void loadOCR();

} // namespace OCRModule
