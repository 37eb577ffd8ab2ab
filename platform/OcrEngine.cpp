/*
 * Wraps one Tesseract instance that reads a single line of text at a time and returns its
 * characters with their boxes and confidences. create starts the engine and gives null when Init
 * fails. recognize then sets the whitelist, the page mode, the image and the rectangle, runs
 * recognition and walks the result symbol by symbol.
 */
#include "platform/OcrEngine.h"

#include <clocale>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace platform {

std::shared_ptr<OcrEngine> OcrEngine::create(const QString& dataFolder, const QString& language) {
    // Tesseract refuses to start unless numbers are formatted the C way.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    std::shared_ptr<OcrEngine> engine(new OcrEngine);
    engine->m_api = std::make_unique<tesseract::TessBaseAPI>();
    const int rc = engine->m_api->Init(dataFolder.toLocal8Bit().constData(), language.toLatin1().constData(),
                                       tesseract::OEM_LSTM_ONLY);
    // The locale is restored before rc is checked, so a failed start restores it too.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (rc != 0)
        return nullptr;
    engine->m_dataFolder = dataFolder;
    engine->m_language = language;
    return engine;
}

OcrEngine::~OcrEngine() {
    if (m_api)
        m_api->End();
}

std::vector<OcrSymbol> OcrEngine::recognize(const QImage& picture, const QRect& region,
                                            const QString& whitelist) {
    std::vector<OcrSymbol> out;
    const QRect r = region.intersected(picture.rect());
    if (r.isEmpty())
        return out;
    // Three bytes a pixel matches SetImage's bytes-per-pixel argument. bytesPerLine covers row
    // padding: a width of 5 gives 15 bytes, padded to 16.
    const QImage img = picture.convertToFormat(QImage::Format_RGB888);
    m_api->SetVariable("tessedit_char_whitelist", whitelist.toLatin1().constData());
    m_api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    m_api->SetImage(img.constBits(), img.width(), img.height(), 3, int(img.bytesPerLine()));
    m_api->SetRectangle(r.x(), r.y(), r.width(), r.height());
    if (m_api->Recognize(nullptr) != 0)
        return out;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (!it)
        return out;
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        // In a do-while, continue goes on to Next, so a symbol without text or a box is only
        // skipped.
        if (!text)
            continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!it->BoundingBox(tesseract::RIL_SYMBOL, &x1, &y1, &x2, &y2))
            continue;
        // Tesseract's right and bottom edges are exclusive, while QRect corners are inclusive:
        // x1=10 and x2=20 give a width of 10.
        out.push_back({QString::fromUtf8(text.get()), QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)),
                       it->Confidence(tesseract::RIL_SYMBOL)});
    } while (it->Next(tesseract::RIL_SYMBOL));
    return out;
}

} // namespace platform
