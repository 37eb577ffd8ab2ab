#pragma once

#include "ocr/OcrEngine.h"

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

// Opens the engine on "tessdata" three folders above the executable. When that folder is
// missing, or the engine will not start, the user is told and Auto Select is switched off.
// When startLoadingOCR is loading that folder already, this does not wait: the result is
// taken where it is first read (engine()) or as soon as the worker is done.
void loadOCR();

// Whether an engine is there or still loading: what the start-up may rely on.
bool isAvailable();

// The engine, waiting for a load still under way; null when there is none.
std::shared_ptr<platform::OcrEngine> engine();

} // namespace OCRModule
