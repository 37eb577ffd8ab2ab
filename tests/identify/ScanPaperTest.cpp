#include "ocr/ScanPaper.h"
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "identify/OCRModule.h"
#include "ocr/OcrEngine.h"
#include "tests/identify/OcrTestFaces.h"
#include "tests/paint/RuleName.h"
#include "tests/support/RenderedWords.h"

#include <QBuffer>
#include <gtest/gtest.h>

using testsupport::LineStyle;

namespace {

using namespace ocrtest;

// Grey ink on grey paper as a scanner gives it: grain of 6 grey levels and a blur of 0.7 px; and
// light letters on dark paper.
constexpr int kDarkScanPaper = 40, kDarkScanInk = 200;

LineStyle scanned(int lightDrop, unsigned grain) {
    return LineStyle{false, true, kScanPaper, kScanInk, lightDrop, grain};
}

QImage greyBand(const testsupport::RenderedLine& line) {
    return AutoSelect::bandPixels(bandRound(line)).convertToFormat(QImage::Format_Grayscale8);
}

QString readBand(const AutoSelect::Input& in) {
    QString read;
    for (const platform::OcrSymbol& s : AutoSelect::readBand(engine(), in).result())
        read += s.text;
    return read;
}

struct ScanCase {
    const char* rule;
    const char* word;
    QString face;
    int px;
    int lightDrop; // grey levels lost across the page, about two thirds of it across the band
    bool lightOnDark = false;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.rule;
}

class ScanLikeWords : public ::testing::TestWithParam<ScanCase> {};

} // namespace

// Paper as drawn or as a screen shows it is left as it is, whatever the ink and the paper: the
// recogniser reads such a band exactly as it did before scans were levelled.
TEST(ScanPaper, CleanPaperKeptAsItIs) {
    struct Row {
        const char* rule;
        const char* word;
        QString face;
        int px;
        LineStyle style;
        bool jpeg = false;
    } rows[] = {
        {"black on white", "Hamburg", kLiberationSans, 24, {}},
        {"dark grey on light grey", "Illicit", kDejaVuSerif, 28, {false, false, 212, 58}},
        {"grey ink on the scans' paper, unscanned",
         "Quartz",
         kCentury,
         24,
         {false, false, kScanPaper, kScanInk}},
        {"light on dark", "Wizard", kDejaVuSans, 32, {true, false}},
        {"small soft-edged letters", "minimum", kLiberationSerif, 12, {}},
        {"a JPEG of a clean word", "Jumping", kNimbusSans, 20, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const auto line =
            testsupport::renderLine(QString::fromLatin1(row.word), row.face, row.px, 1, row.style);
        ASSERT_TRUE(line.ok);
        QImage band = greyBand(line);
        if (row.jpeg) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(band.save(&buffer, "JPEG", 75));
            band = QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_Grayscale8);
        }
        const platform::PaperLooks looks = platform::paperLooksOf(band);
        EXPECT_TRUE(looks.clean()) << "grain " << looks.grain << ", uneven light " << looks.unevenLight;
        EXPECT_EQ(looks.darkPaper, row.style.lightOnDark);
        EXPECT_TRUE(platform::levelledScan(band).isNull());
    }
    // Paper with no ink on it has nothing to read, grainy or not.
    QImage paper = QImage(200, 60, QImage::Format_RGB32);
    paper.fill(QColor(kScanPaper, kScanPaper, kScanPaper));
    testsupport::scanLike(paper, 7);
    EXPECT_TRUE(platform::levelledScan(paper.convertToFormat(QImage::Format_Grayscale8)).isNull());
}

// A scan's paper, grainy or in a shadow or both, light or dark, is levelled: the same size, dark
// ink on paper of one grey from one end of the band to the other.
TEST(ScanPaper, ScannedPaperLevelled) {
    struct Row {
        const char* rule;
        LineStyle style;
        bool grainy;
        bool shadowed;
    } rows[] = {
        {"grain", scanned(0, 1), true, false},
        {"a shadow across unscanned paper", {false, false, kScanPaper, kScanInk, 70}, false, true},
        {"grain and a shadow", scanned(70, 2), true, true},
        {"a scan of light letters on dark paper",
         {true, true, kDarkScanPaper, kDarkScanInk, 0, 3},
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const auto line = testsupport::renderLine(QStringLiteral("Hillside"), kCentury, 28, 1, row.style);
        ASSERT_TRUE(line.ok);
        const QImage band = greyBand(line);
        const platform::PaperLooks looks = platform::paperLooksOf(band);
        EXPECT_FALSE(looks.clean());
        EXPECT_EQ(looks.darkPaper, row.style.lightOnDark);
        EXPECT_EQ(looks.grain >= 2, row.grainy) << "grain " << looks.grain;
        EXPECT_EQ(looks.unevenLight >= 12, row.shadowed) << "uneven light " << looks.unevenLight;
        const QImage levelled = platform::levelledScan(band);
        ASSERT_EQ(levelled.size(), band.size());
        const platform::PaperLooks after = platform::paperLooksOf(levelled);
        EXPECT_GE(after.split, 0) << "the ink is lost";
        EXPECT_FALSE(after.darkPaper);
        EXPECT_LT(after.unevenLight, 12) << "the shadow is still there";
    }
}

// A scanned word reads as it is written whatever its grain: the band's paper is levelled before
// the recogniser reads it, so neither the grain nor a shadow across the band leaves it reading
// nothing, a part of the word, or one letter for three thin ones.
TEST_P(ScanLikeWords, ReadRightWithEveryGrain) {
    ASSERT_TRUE(engine());
    const ScanCase& c = GetParam();
    for (unsigned grain = 1; grain <= 3; ++grain) {
        const LineStyle style = c.lightOnDark ? LineStyle{true, true, kDarkScanPaper, kDarkScanInk, 0, grain}
                                              : scanned(c.lightDrop, grain);
        const auto line = testsupport::renderLine(QString::fromLatin1(c.word), c.face, c.px, 1, style);
        ASSERT_TRUE(line.ok) << "the face did not load: " << c.face.toStdString();
        EXPECT_EQ(readBand(bandRound(line)).toStdString(), c.word) << "grain " << grain;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, ScanLikeWords,
    ::testing::Values(ScanCase{"Kilt nimbus 18", "Kilt", kNimbusSans, 18, 0},
                      ScanCase{"Jumping nimbus 18", "Jumping", kNimbusSans, 18, 0},
                      ScanCase{"Hamburg liberation sans 18", "Hamburg", kLiberationSans, 18, 0},
                      ScanCase{"Wizard liberation serif 24", "Wizard", kLiberationSerif, 24, 0},
                      ScanCase{"modern liberation serif 24", "modern", kLiberationSerif, 24, 0},
                      ScanCase{"Illicit schoolbook 24", "Illicit", kCentury, 24, 0},
                      ScanCase{"Illicit liberation sans 32", "Illicit", kLiberationSans, 32, 0},
                      ScanCase{"Quartz dejavu sans 18 shadowed", "Quartz", kDejaVuSans, 18, 60},
                      ScanCase{"Milk palatino 24 shadowed", "Milk", kPalatino, 24, 80},
                      ScanCase{"Hillside schoolbook 28 shadowed", "Hillside", kCentury, 28, 70},
                      ScanCase{"Illicit dejavu serif 32 shadowed", "Illicit", kDejaVuSerif, 32, 80},
                      ScanCase{"Jumping liberation serif 20 shadowed", "Jumping", kLiberationSerif, 20, 50},
                      ScanCase{"Hamburg dejavu sans 24 light on dark", "Hamburg", kDejaVuSans, 24, 0, true},
                      ScanCase{"Wizard nimbus 18 light on dark", "Wizard", kNimbusSans, 18, 0, true},
                      ScanCase{"Illicit schoolbook 28 light on dark", "Illicit", kCentury, 28, 0, true},
                      ScanCase{"Quartz liberation serif 32 light on dark", "Quartz", kLiberationSerif, 32, 0,
                               true}),
    painttest::ruleName<ScanCase>);
