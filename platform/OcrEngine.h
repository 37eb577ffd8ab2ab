#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace platform {

// One recognised character with its box in the picture's pixels.
struct OcrSymbol {
    QString text;
    QRect box;
    float confidence = 0;
};

// The OCR engine over Tesseract. Keep one and use it from one thread at a time.
class OcrEngine {
  public:
    // Null when the engine cannot start on that data folder and language.
    static std::shared_ptr<OcrEngine> create(const QString& dataFolder, const QString& language);
    ~OcrEngine();
    QString dataFolder() const { return m_dataFolder; }
    QString language() const { return m_language; }

    // Reads one line of text inside `region`, keeping only the characters of `whitelist`.
    std::vector<OcrSymbol> recognize(const QImage& picture, const QRect& region, const QString& whitelist);

  private:
    OcrEngine() = default;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    QString m_dataFolder;
    QString m_language;
};

} // namespace platform
