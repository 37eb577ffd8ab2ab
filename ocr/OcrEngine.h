#pragma once

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}
namespace platform::ink {
struct InkLine;
}

namespace platform {

// One recognised character with its box in the pixels of the picture handed over.
struct OcrSymbol {
    QString text;
    QRect box;
    float confidence = 0;
    // Whose ink each pixel of the picture read is, one Grayscale16 picture shared by the
    // symbols of a reading: kPaper, kNobodysInk, or kFirstLetter + the symbol's index. Null
    // where the ink gave no answer.
    QImage inkOwners;
    static constexpr quint16 kPaper = 0, kNobodysInk = 1, kFirstLetter = 2;
};

// The OCR engine over Tesseract: one line of letters at a time. Keep one and reuse it;
// loading the model costs far more than reading a word.
class OcrEngine : public std::enable_shared_from_this<OcrEngine> {
  public:
    // The letters a selection may hold; everything else would not be searchable.
    static const QString kLetters;

    // Null when the engine cannot start on that data folder and language.
    static std::shared_ptr<OcrEngine> create(const QString& dataFolder, const QString& language);
    ~OcrEngine();
    QString dataFolder() const { return m_dataFolder; }
    QString language() const { return m_language; }

    // Reads one line of letters in the whole of `picture` (hand over only the part to read, as
    // it is, before any clean-up: one that helps a reading can run neighbours together; the
    // engine copies what it gets). Boxes are in the picture's pixels, each on its letter's own
    // ink. Where the picture shows a scan's paper (grain, uneven light), the recogniser reads it
    // levelled. Call from one thread at a time.
    std::vector<OcrSymbol> recognize(const QImage& picture);
    // The same on the engine's own worker; the picture is the caller's copy. Recognitions
    // queue up, so the engine never serves two at once.
    QFuture<std::vector<OcrSymbol>> recognizeAsync(QImage picture);

  private:
    OcrEngine();
    // What the recogniser reads in a grey picture, with its own boxes in the picture's pixels:
    // the picture read `scale` times its size, as a line of text, or as a raw line that skips
    // the search for the line's layout.
    std::vector<OcrSymbol> readSymbols(const QImage& grey, int scale, bool rawLine = false);
    // Where the reading took two glyphs that the ink shows apart for one letter (rn for m), the
    // line read again (at `scale`) with the two drawn apart; the two letters replace the one
    // when sure. `owner` (each pixel's letter) follows.
    void readLettersTooFew(std::vector<OcrSymbol>& symbols, const std::vector<QRect>& own,
                           const ink::InkLine& line, const QImage& grey, int scale,
                           std::vector<int16_t>& owner);
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    QString m_dataFolder;
    QString m_language;
};

} // namespace platform
