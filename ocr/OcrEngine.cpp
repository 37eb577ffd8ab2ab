#include "ocr/OcrEngine.h"

#include "ocr/InkGlyphs.h"
#include "ocr/ScanPaper.h"
#include "pixels/WorkerPriority.h"
#include "platform/OpenMPThreads.h"
#include "platform/RegularFile.h"
#include "platform/WorkerWait.h"

#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <clocale>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace platform {

const QString OcrEngine::kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

namespace {
// One worker for every recognition: the engine serves one at a time, and a kept thread
// keeps Tesseract's per-thread state warm.
QThreadPool* ocrWorker() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}
} // namespace

OcrEngine::OcrEngine() = default;

namespace {
// Each pixel's owner as a symbol's inkOwners holds it.
QImage inkOwnersOf(const ink::InkLine& line, const std::vector<int16_t>& owner) {
    QImage out(line.size, QImage::Format_Grayscale16);
    if (out.isNull() || owner.size() != line.ink.size())
        return {};
    for (int y = 0; y < line.size.height(); ++y) {
        auto* row = reinterpret_cast<quint16*>(out.scanLine(y));
        for (int x = 0; x < line.size.width(); ++x) {
            const int j = owner[size_t(y) * size_t(line.size.width()) + size_t(x)];
            row[x] = j >= 0             ? quint16(OcrSymbol::kFirstLetter + j)
                     : line.isInk(x, y) ? OcrSymbol::kNobodysInk
                                        : OcrSymbol::kPaper;
        }
    }
    return out;
}

// Where the letters' own ink cannot be told apart, the recogniser's boxes, which can miss parts
// of a letter (a serif Q's tail and bowl) or take in blank space: each box becomes the ink in
// its own strip of columns, which reaches halfway to its neighbours' boxes; a strip without ink
// keeps the recogniser's box.
void snapToInk(std::vector<OcrSymbol>& symbols, const QImage& grey) {
    constexpr int kInk = 128;
    for (size_t i = 0; i < symbols.size(); ++i) {
        QRect& box = symbols[i].box;
        if (box.width() <= 0 || box.height() <= 0)
            continue;
        // Outer sides and rows reach half the box's size beyond it: enough for a tail or a
        // serif, not for a cut-off letter at the band's edge or another line.
        const int from =
            i > 0 ? (symbols[i - 1].box.right() + 1 + box.left()) / 2 : box.left() - box.width() / 2;
        const int to = i + 1 < symbols.size() ? (box.right() + 1 + symbols[i + 1].box.left()) / 2
                                              : box.right() + 1 + box.width() / 2;
        const int rowFrom = std::max(0, box.top() - box.height() / 2);
        const int rowTo = std::min(grey.height(), box.bottom() + 1 + box.height() / 2);
        int left = to, right = from - 1, top = grey.height(), bottom = -1;
        for (int y = rowFrom; y < rowTo; ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = std::max(0, from); x < std::min(to, grey.width()); ++x)
                if (line[x] < kInk) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        if (bottom >= 0)
            box = QRect(QPoint(left, top), QPoint(right, bottom));
    }
}

// Below an x-height of 10 pixels the recogniser misses letters or runs them together, and it
// takes the counters of grey-edged small letters for letters of their own. Read at two or three
// times their size, with the x-height at 16 pixels or more, small letters read about as well as
// larger ones. Larger text reads as it is: scaling costs time and gains nothing there.
constexpr int kSmallXHeight = 10, kReadXHeight = 16, kMostScale = 3;

int readingScale(const ink::InkLine& line) {
    if (line.xHeight <= 0 || line.xHeight >= kSmallXHeight)
        return 1;
    return std::clamp((kReadXHeight + line.xHeight - 1) / line.xHeight, 2, kMostScale);
}
} // namespace

std::shared_ptr<OcrEngine> OcrEngine::create(const QString& dataFolder, const QString& language) {
    oneOpenMPTeamOnThisThread();
    // The engine opens its data file by name: a pipe there would hold the load for ever, and
    // with it the first recognition and the quit, which wait for the load.
    if (!isRegularFile(QDir(dataFolder).filePath(language + QStringLiteral(".traineddata"))))
        return nullptr;
    // Tesseract refuses to start unless numbers are formatted the C way.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    std::shared_ptr<OcrEngine> engine(new OcrEngine);
    engine->m_api = std::make_unique<tesseract::TessBaseAPI>();
    int rc = engine->m_api->Init(dataFolder.toLocal8Bit().constData(), language.toLatin1().constData(),
                                 tesseract::OEM_LSTM_ONLY);
    if (rc == 0) {
        // A band holds one line of a word or a few: single-line mode reads it best.
        engine->m_api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        // Its statistics on empty pictures would otherwise land on standard error.
        engine->m_api->SetVariable("debug_file", "/dev/null");
        if (!engine->m_api->SetVariable("tessedit_char_whitelist", kLetters.toLatin1().constData()))
            rc = -1;
    }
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

std::vector<OcrSymbol> OcrEngine::recognize(const QImage& picture) {
    oneOpenMPTeamOnThisThread(); // a short word gains nothing from a team
    std::vector<OcrSymbol> out;
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return out;
    // Grey is all the engine reads; converting only the part handed over keeps this cheap.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return out;
    // A scan's grain and uneven light read best levelled; clean paper reads as it is.
    const QImage levelled = levelledScan(grey);
    const QImage& reading = levelled.isNull() ? grey : levelled;
    const ink::InkLine line = ink::findGlyphs(grey);
    const int scale = readingScale(line);
    out = readSymbols(reading, scale);
    // Faint or broken letters on a scan can leave the line's layout finding no text at all; read
    // as a raw line, the recogniser still finds them.
    if (out.empty() && !levelled.isNull())
        out = readSymbols(reading, scale, true);
    // The recogniser places its boxes by its network's time steps, not by outline, and can put
    // one a whole letter off: the boxes come from the ink, the names from the reading.
    std::vector<QRect> read;
    QString text;
    for (const OcrSymbol& s : out) {
        read.push_back(s.box);
        text += s.text.isEmpty() ? QChar(u' ') : s.text.front();
    }
    snapToInk(out, grey);
    std::vector<int16_t> owner;
    const std::vector<QRect> own = ink::boxLetters(read, text, line, &owner);
    for (size_t i = 0; i < out.size(); ++i)
        if (own[i].isValid())
            out[i].box = own[i];
    readLettersTooFew(out, own, line, reading, scale, owner);
    if (!owner.empty()) {
        const QImage owners = inkOwnersOf(line, owner);
        for (OcrSymbol& s : out)
            s.inkOwners = owners;
    }
    return out;
}

namespace {
// Pairs of letters that the line's reading can take for one: rn for m, cl for d, li for h.
struct Confusion {
    char16_t read, first, second;
};
constexpr Confusion kConfusions[] = {{u'm', u'r', u'n'}, {u'd', u'c', u'l'}, {u'h', u'l', u'i'}};
// How sure the reading of each of the two letters must be to stand for the one read before.
constexpr float kSureOfTwo = 80;

// The two glyphs side by side, clear of each other, that make up `box`; none unless exactly two.
std::vector<QRect> twoGlyphsIn(const QRect& box, const ink::InkLine& line) {
    std::vector<QRect> in;
    for (const QRect& g : line.glyphs)
        if (box.contains(g))
            in.push_back(g);
    if (in.size() != 2 || in[1].left() <= in[0].right() + 1 || box != (in[0] | in[1]))
        return {};
    // Each as tall as a small letter: not a piece of one, a serif or a speck.
    for (const QRect& g : in)
        if (g.height() * 2 < line.lineHeight || g.width() * 4 < line.lineHeight)
            return {};
    // Joined by a hairline too pale to count as ink, they are one letter (an m's arch leaving its
    // first stem), which drawn apart would read as two.
    if (ink::paleBridged(line, in[0], in[1]))
        return {};
    return in;
}
} // namespace

std::vector<OcrSymbol> OcrEngine::readSymbols(const QImage& grey, int scale, bool rawLine) {
    std::vector<OcrSymbol> out;
    const QImage read =
        scale > 1 ? grey.scaled(grey.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : grey;
    if (read.isNull())
        return out;
    if (rawLine)
        m_api->SetPageSegMode(tesseract::PSM_RAW_LINE);
    m_api->SetImage(read.constBits(), read.width(), read.height(), 1, int(read.bytesPerLine()));
    if (m_api->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
        if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &x1, &y1, &x2, &y2))
                    continue;
                // Back in the picture's pixels, each side outward.
                x1 /= scale;
                y1 /= scale;
                x2 = (x2 + scale - 1) / scale;
                y2 = (y2 + scale - 1) / scale;
                out.push_back({QString::fromUtf8(text.get()),
                               QRect(x1, y1, x2 - x1, y2 - y1),
                               it->Confidence(tesseract::RIL_SYMBOL),
                               {}});
            } while (it->Next(tesseract::RIL_SYMBOL));
        }
    }
    m_api->Clear(); // drop the engine's hold on the picture
    if (rawLine)
        m_api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    return out;
}

void OcrEngine::readLettersTooFew(std::vector<OcrSymbol>& symbols, const std::vector<QRect>& own,
                                  const ink::InkLine& line, const QImage& grey, int scale,
                                  std::vector<int16_t>& owner) {
    // From the end, so that a letter put in leaves the ones still to look at where they were.
    for (size_t i = symbols.size(); i-- > 0;) {
        if (!own[i].isValid() || symbols[i].text.size() != 1)
            continue;
        const char16_t c = symbols[i].text.front().unicode();
        const auto* pair = std::find_if(std::begin(kConfusions), std::end(kConfusions),
                                        [c](const Confusion& k) { return k.read == c; });
        if (pair == std::end(kConfusions))
            continue;
        const std::vector<QRect> glyphs = twoGlyphsIn(own[i], line);
        if (glyphs.empty())
            continue;
        // The line read again with the two glyphs drawn further apart: the letters around them
        // keep the reading its sizes.
        const int gapAt = glyphs[1].left(), spread = std::max(3, line.lineHeight / 2);
        QImage apart(grey.width() + spread, grey.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* from = grey.constScanLine(y);
            uchar* to = apart.scanLine(y);
            std::copy_n(from, gapAt, to);
            std::fill_n(to + gapAt, spread, from[glyphs[0].right() + 1]);
            std::copy_n(from + gapAt, grey.width() - gapAt, to + gapAt + spread);
        }
        const std::vector<OcrSymbol> again = readSymbols(apart, scale);
        if (again.size() != symbols.size() + 1)
            continue;
        bool same = true;
        for (size_t j = 0; j < symbols.size() && same; ++j)
            if (j != i)
                same = again[j < i ? j : j + 1].text == symbols[j].text;
        const OcrSymbol &first = again[i], &second = again[i + 1];
        if (!same || first.text != QChar(pair->first) || second.text != QChar(pair->second) ||
            std::min(first.confidence, second.confidence) < kSureOfTwo)
            continue;
        symbols[i] = {first.text, glyphs[0], first.confidence, {}};
        symbols.insert(symbols.begin() + long(i) + 1,
                       OcrSymbol{second.text, glyphs[1], second.confidence, {}});
        // The second glyph's ink goes to the letter put in; the letters after move up one.
        const int w = line.size.width();
        for (size_t p = 0; p < owner.size(); ++p) {
            const int x = int(p % size_t(w)), y = int(p / size_t(w));
            if (owner[p] > int(i))
                ++owner[p];
            else if (owner[p] == int(i) && glyphs[1].contains(x, y))
                owner[p] = int16_t(i + 1);
        }
    }
}

QFuture<std::vector<OcrSymbol>> OcrEngine::recognizeAsync(QImage picture) {
    // The worker keeps the engine alive until it has answered.
    return QtConcurrent::run(ocrWorker(), [self = shared_from_this(), picture = std::move(picture)] {
        workerPriorityOnThisThread();
        passWorkerGate();
        return self->recognize(picture);
    });
}

} // namespace platform
