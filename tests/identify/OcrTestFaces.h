#pragma once
// What the auto-select suites share: the engine from the bundle's data, the faces their words
// are drawn in, and a band drawn round a word as a user would.
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "identify/OCRModule.h"
#include "ocr/OcrEngine.h"
#include "tests/support/RenderedWords.h"

#include <memory>

namespace ocrtest {

inline std::shared_ptr<platform::OcrEngine> engine() {
    static auto e =
        platform::OcrEngine::create(QStringLiteral(GS_BUNDLE_DIR "/tessdata"), OCRModule::kLanguage);
    return e;
}

inline const QString kFonts = QStringLiteral("/usr/share/fonts/");
inline const QString kDejaVuSans = kFonts + "truetype/dejavu/DejaVuSans.ttf";
inline const QString kDejaVuSerif = kFonts + "truetype/dejavu/DejaVuSerif.ttf";
inline const QString kLiberationSans = kFonts + "truetype/liberation/LiberationSans-Regular.ttf";
inline const QString kLiberationSerif = kFonts + "truetype/liberation/LiberationSerif-Regular.ttf";
inline const QString kFreeSerif = kFonts + "truetype/freefont/FreeSerif.ttf";
inline const QString kFreeSerifItalic = kFonts + "truetype/freefont/FreeSerifItalic.ttf";
inline const QString kFreeSansBold = kFonts + "truetype/freefont/FreeSansBold.ttf";
inline const QString kCentury = kFonts + "opentype/urw-base35/C059-Roman.otf";
inline const QString kPalatino = kFonts + "opentype/urw-base35/P052-Roman.otf";
inline const QString kBookman = kFonts + "opentype/urw-base35/URWBookman-Light.otf";
inline const QString kNimbusSans = kFonts + "opentype/urw-base35/NimbusSans-Regular.otf";
inline const QString kGaramondBold = kFonts + "opentype/ebgaramond/EBGaramond12-Bold.otf";
inline const QString kGaramondItalic = kFonts + "opentype/ebgaramond/EBGaramond12-Italic.otf";
inline const QString kCaladea = kFonts + "truetype/crosextra/Caladea-Regular.ttf";
inline const QString kCaladeaBold = kFonts + "truetype/crosextra/Caladea-Bold.ttf";
inline const QString kCaladeaItalic = kFonts + "truetype/crosextra/Caladea-Italic.ttf";
inline const QString kLibertine = kFonts + "opentype/linux-libertine/LinLibertine_R.otf";
inline const QString kLibertineItalic = kFonts + "opentype/linux-libertine/LinLibertine_RI.otf";
inline const QString kCabin = kFonts + "opentype/cabin/Cabin-Regular.otf";
inline const QString kOldStandard = kFonts + "truetype/fonts-oldstandard/OldStandard-Regular.ttf";
inline const QString kLato = kFonts + "truetype/lato/Lato-Regular.ttf";
inline const QString kOpenSans = kFonts + "truetype/open-sans/OpenSans-Regular.ttf";
inline const QString kCarlito = kFonts + "truetype/crosextra/Carlito-Regular.ttf";

// Grey ink on a scan's grey paper: grain of 6 grey levels, a blur of about 0.7 px.
inline constexpr int kScanPaper = 235, kScanInk = 95;
inline constexpr testsupport::LineStyle kScanLike{false, true, kScanPaper, kScanInk};
// A quarter-covered pixel is ink: the thin strokes of small letters are grey all through.
inline constexpr int kSeenInk = 192;

// A band drawn round the line as a user would, a little paper all round; the picture at `zoom`.
inline AutoSelect::Input bandRound(const testsupport::RenderedLine& line, int zoom = 1) {
    AutoSelect::Input in;
    in.picture = std::make_shared<platform::Picture>(line.image);
    in.zoom = zoom;
    const QRect band = line.word.adjusted(-12 * zoom, -10 * zoom, 12 * zoom, 10 * zoom);
    in.band = std::make_shared<selectionRectangle>();
    in.band->selRectX = band.x();
    in.band->selRectY = band.y();
    in.band->selRectWidth = band.width();
    in.band->selRectHeight = band.height();
    in.band->selRectStartX = band.x();
    in.band->selRectStartY = band.y();
    return in;
}

} // namespace ocrtest
