#include "identify/AutoSelect.h"
#include "canvas/SelectionRectangle.h"
#include "identify/IdentifyChecks.h"
#include "identify/LetterPaper.h"
#include "identify/OCRModule.h"
#include "image/ColorDetection.h"
#include "ocr/InkGlyphs.h"
#include "ocr/OcrEngine.h"
#include "tests/identify/OcrTestFaces.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/RenderedWords.h"

#include <QDir>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using platform::OcrSymbol;

namespace {

using namespace ocrtest;

// A white page with a band at (100, 40) in canvas pixels, zoom s, picture at offset 0.
AutoSelect::Input whitePage(double s, int existing = 0) {
    AutoSelect::Input in;
    in.band = std::make_shared<selectionRectangle>();
    in.band->selRectX = 100;
    in.band->selRectY = 40;
    in.band->selRectWidth = 200;
    in.band->selRectHeight = 80;
    in.picture = platform::Picture::create(600, 400);
    in.zoom = s;
    in.existing = existing;
    return in;
}

OcrSymbol symbol(const QString& text, int left = 10, int top = 5, int width = 20, int height = 30) {
    return {text, QRect(left, top, width, height), 90, {}};
}

} // namespace

// The engine is loaded at start, and the first recognition waits for it: a pipe in place of its
// data file is no data, at once.
TEST(OcrEngineData, APipeInPlaceOfTheDataFileIsRefusedAtOnce) {
    QTemporaryDir folder;
    testsupport::PipeWatchdog pipe(QDir(folder.path()).filePath(OCRModule::kLanguage + ".traineddata"));
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(platform::OcrEngine::create(folder.path(), OCRModule::kLanguage), nullptr);
    EXPECT_FALSE(pipe.hadToFree()) << "the load waited on the pipe";
}

// Where a symbol lands: band edge plus the offset in the crop, over the zoom, never rounded.
TEST(AutoSelectGeometry, SymbolPlacedInUnscaledCanvasUnits) {
    struct Row {
        const char* rule;
        double s;
        double x, y, w, h;
    } rows[] = {
        {"half zoom doubles offsets and sizes", 0.5, 220.0, 90.0, 40, 60},
        {"full zoom adds the offset", 1.0, 110.0, 45.0, 20, 30},
        {"double zoom halves, fractions kept for the edges", 2.0, 55.0, 22.5, 10, 15},
    };
    const AutoSelect::Input in = whitePage(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const selectionRectangle r = AutoSelect::placeSymbol(symbol("A"), *in.band, row.s);
        EXPECT_DOUBLE_EQ(r.selRectX, row.x);
        EXPECT_DOUBLE_EQ(r.selRectY, row.y);
        EXPECT_EQ(r.selRectWidth, row.w);
        EXPECT_EQ(r.selRectHeight, row.h);
        EXPECT_TRUE(r.selected);
        EXPECT_TRUE(r.isAutoSelect);
        EXPECT_FALSE(r.colorProblem);
    }
}

// Which symbols become selections, and when the run reports a problem.
TEST(AutoSelectLetters, OnlyLettersAddedProblemsFlagged) {
    struct Row {
        const char* rule;
        std::vector<OcrSymbol> symbols;
        int existing;
        QString added;
        bool problem;
    } rows[] = {
        {"letters kept, a digit skipped without a problem",
         {symbol("A"), symbol("b"), symbol("1")},
         0,
         "Ab",
         false},
        {"the ends of both ranges are letters",
         {symbol("A"), symbol("Z"), symbol("a"), symbol("z")},
         0,
         "AZaz",
         false},
        {"codes next to the ranges are skipped",
         {symbol("@"), symbol("["), symbol("`"), symbol("{"), symbol("\u00e9")},
         0,
         "",
         true},
        {"nothing read is a problem", {}, 0, "", true},
        {"a symbol without width still lets letters in, with a problem",
         {symbol("A"), symbol("B", 10, 5, 0, 30), symbol("c")},
         0,
         "Ac",
         true},
        {"a symbol without text is a problem", {symbol(""), symbol("d")}, 0, "d", true},
        {"the 101st selection is the last one added",
         {symbol("A"), symbol("B"), symbol("C")},
         100,
         "A",
         true},
        {"a full list takes none", {symbol("A")}, 101, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const AutoSelect::Outcome out = AutoSelect::makeSelections(row.symbols, whitePage(1, row.existing));
        QString added;
        for (const auto& r : out.added)
            added += r->character;
        EXPECT_EQ(added, row.added);
        EXPECT_EQ(out.problem, row.problem);
    }
}

TEST(AutoSelectLetters, ZoomZeroAddsNothingAndIsAProblem) {
    const AutoSelect::Outcome out = AutoSelect::makeSelections({symbol("A")}, whitePage(0));
    EXPECT_TRUE(out.added.empty());
    EXPECT_TRUE(out.problem);
}

// How much paper a letter's box may take beside its ink: up to 2 pixels, half way to other
// ink at most, inside the band.
TEST(AutoSelectPaper, RoomBesideTheInk) {
    const QRect letter(20, 10, 4, 20); // a thin stem
    auto lineWith = [](const std::vector<QRect>& inks) {
        platform::ink::InkLine line;
        line.size = QSize(60, 40);
        line.ink.assign(60 * 40, 0);
        for (const QRect& r : inks)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    line.ink[size_t(y * 60 + x)] = 1;
        return line;
    };
    const QRect band(0, 0, 60, 40);
    struct Row {
        const char* rule;
        std::vector<QRect> others;
        QRect area;
        QMargins room;
    } rows[] = {
        {"paper all round: two pixels each side", {}, band, QMargins(2, 2, 2, 2)},
        {"a neighbour three columns off: half the gap", {QRect(13, 10, 4, 20)}, band, QMargins(1, 2, 2, 2)},
        {"a neighbour four columns off: the whole pad", {QRect(28, 10, 4, 20)}, band, QMargins(2, 2, 2, 2)},
        {"a touching neighbour: none on that side", {QRect(24, 12, 6, 18)}, band, QMargins(2, 2, 0, 2)},
        {"ink below the letter: half way to it", {QRect(22, 33, 6, 4)}, band, QMargins(2, 2, 2, 1)},
        {"the band's edge bounds the pad", {}, QRect(19, 8, 41, 32), QMargins(1, 2, 2, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        std::vector<QRect> inks = row.others;
        inks.push_back(letter);
        EXPECT_EQ(LetterPaper::roomAround(letter, lineWith(inks), row.area), row.room);
    }
    // Without any clear ink in the band only the band bounds it.
    EXPECT_EQ(LetterPaper::roomAround(letter, platform::ink::InkLine{}, QRect(19, 0, 41, 40)),
              QMargins(1, 2, 2, 2));
}

TEST(AutoSelectPaper, UsualPadTriedFirst) {
    const std::vector<QMargins> pads = LetterPaper::padsToTry(QMargins(2, 1, 0, 2), QMargins(1, 0, 0, 0));
    ASSERT_EQ(pads.size(), size_t(4 * 2 * 1 * 3));
    EXPECT_EQ(pads.front(), QMargins(2, 1, 0, 2));
    EXPECT_EQ(pads.back(), QMargins(-1, 0, 0, 0)); // inside the ink's soft edge, last
}

// Real recognition: words drawn in three fonts, read at 100 % and 200 %, land on their
// letters in unscaled canvas units.
struct WordCase {
    const char* rule;
    const char* family;
    const char* word;
    int scale;
};

class AutoSelectOnRenderedWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(AutoSelectOnRenderedWords, EachLetterSelectedWhereItIsDrawn) {
    ASSERT_TRUE(engine());
    const WordCase& c = GetParam();
    const auto rendered =
        testsupport::renderWord(c.word, c.family, 40, QSize(500, 160), QPoint(60, 90), c.scale);
    ASSERT_EQ(rendered.letters.size(), size_t(qstrlen(c.word)));

    AutoSelect::Input in;
    in.picture = std::make_shared<platform::Picture>(rendered.image);
    in.zoom = c.scale;
    // The band the user drew round the word, in canvas pixels.
    const QRect band = rendered.word.adjusted(-12, -10, 12, 10);
    in.band = std::make_shared<selectionRectangle>();
    in.band->selRectX = band.x() * c.scale;
    in.band->selRectY = band.y() * c.scale;
    in.band->selRectWidth = band.width() * c.scale;
    in.band->selRectHeight = band.height() * c.scale;
    in.band->selRectStartX = int(in.band->selRectX);
    in.band->selRectStartY = int(in.band->selRectY);

    ASSERT_EQ(AutoSelect::bandPixels(in).size(), band.size() * c.scale); // the engine sees the band only
    const std::vector<OcrSymbol> symbols = AutoSelect::readBand(engine(), in).result();
    const AutoSelect::Outcome out = AutoSelect::makeSelections(symbols, in);

    QString read;
    for (const auto& r : out.added)
        read += r->character;
    ASSERT_EQ(read, QString::fromLatin1(c.word));
    EXPECT_FALSE(out.problem);
    for (size_t i = 0; i < out.added.size(); ++i) {
        SCOPED_TRACE(i);
        const selectionRectangle& r = *out.added[i];
        // The Parts' geometry from the engine's box with a little paper round it.
        const double left = r.selRectX * in.zoom - in.band->selRectX,
                     top = r.selRectY * in.zoom - in.band->selRectY;
        EXPECT_DOUBLE_EQ(left, std::round(left));
        EXPECT_DOUBLE_EQ(top, std::round(top));
        EXPECT_EQ(r.selRectStartX, int((in.band->selRectStartX + left) / in.zoom));
        EXPECT_EQ(r.selRectStartY, int((in.band->selRectStartY + top) / in.zoom));
        const QRect engine = symbols[i].box;
        EXPECT_NEAR(left, engine.left(), LetterPaper::kMostPad);
        EXPECT_NEAR(top, engine.top(), LetterPaper::kMostPad);
        EXPECT_NEAR(left + r.selRectWidth * in.zoom, engine.right() + 1, LetterPaper::kMostPad + in.zoom);
        EXPECT_NEAR(top + r.selRectHeight * in.zoom, engine.bottom() + 1, LetterPaper::kMostPad + in.zoom);
        // ...which lies on the letter's ink, a pixel or two either way.
        const QRectF box(r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
        const QRect ink = rendered.letters[i];
        EXPECT_NEAR(box.left(), ink.left(), 3);
        EXPECT_NEAR(box.top(), ink.top(), 3);
        EXPECT_NEAR(box.left() + box.width(), ink.right() + 1, 3);
        EXPECT_NEAR(box.top() + box.height(), ink.bottom() + 1, 3);
        // Colours measured on the picture, margins on the letter's own crop.
        EXPECT_EQ(r.backgroundColor, QColor(255, 255, 255));
        EXPECT_LT(qGray(r.foregroundColor.rgb()), 100);
        const int cropW = int(r.selRectWidth * in.zoom), cropH = int(r.selRectHeight * in.zoom);
        EXPECT_GE(r.leftMargin, 0);
        EXPECT_GE(r.topMargin, 0);
        EXPECT_LT(r.leftMargin, cropW - r.rightMargin + 1);
        EXPECT_LT(r.topMargin, cropH - r.bottomMargin + 1);
        EXPECT_LE(r.leftMargin, 2 * c.scale);
        EXPECT_LE(r.topMargin, 2 * c.scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, AutoSelectOnRenderedWords,
                         ::testing::Values(WordCase{"sans at 100 %", "DejaVu Sans", "Mango", 1},
                                           WordCase{"sans at 200 %", "DejaVu Sans", "Mango", 2},
                                           WordCase{"serif at 100 %", "DejaVu Serif", "Quiet", 1},
                                           WordCase{"serif at 200 %", "DejaVu Serif", "Quiet", 2},
                                           WordCase{"mono at 100 %", "DejaVu Sans Mono", "Brown", 1},
                                           WordCase{"mono at 200 %", "DejaVu Sans Mono", "Brown", 2},
                                           WordCase{"a lone serif Q keeps its tail", "DejaVu Serif", "Q", 1}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.rule);
                             name.replace(QLatin1String(" %"), QLatin1String("pc"));
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

// Words drawn at their fonts' own spacing, so letters touch where the face makes them touch, in
// faces no other test uses; each letter's own ink is found by drawing it alone. Every box the
// engine answers lies within 3 pixels of its letter's ink on every side, and the selections
// made from the answer are where the engine put them.
namespace {

constexpr testsupport::LineStyle kPlain{}, kScanned{false, true}, kLightOnDark{true, false};

struct InkCase {
    const char* rule;
    const char* word;
    QString face;
    int px;
    int zoom;
    testsupport::LineStyle style = kPlain;
};

void PrintTo(const InkCase& c, std::ostream* os) {
    *os << c.rule;
}

class LettersOnTheirOwnInk : public ::testing::TestWithParam<InkCase> {};

// A row's rule as the test's name.
std::string ruleName(const ::testing::TestParamInfo<InkCase>& info) {
    QString name = QString::fromLatin1(info.param.rule);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name.toStdString();
}

QRect bandOf(const AutoSelect::Input& in) {
    return QRect(int(in.band->selRectX), int(in.band->selRectY), in.band->selRectWidth,
                 in.band->selRectHeight);
}

// A selection in the picture's pixels.
QRect onPicture(const selectionRectangle& r, double zoom) {
    return QRect(int(r.selRectX * zoom), int(r.selRectY * zoom), int(r.selRectWidth * zoom),
                 int(r.selRectHeight * zoom));
}

} // namespace

TEST_P(LettersOnTheirOwnInk, EachBoxWithinThreePixelsOfItsLetter) {
    ASSERT_TRUE(engine());
    const InkCase& c = GetParam();
    const auto line = testsupport::renderLine(QString::fromLatin1(c.word), c.face, c.px, c.zoom, c.style);
    ASSERT_TRUE(line.ok) << "the face did not load: " << c.face.toStdString();

    const AutoSelect::Input in = bandRound(line, c.zoom);
    const QRect band = bandOf(in);

    const std::vector<OcrSymbol> symbols = AutoSelect::readBand(engine(), in).result();
    const AutoSelect::Outcome out = AutoSelect::makeSelections(symbols, in);
    QString read;
    for (const auto& r : out.added)
        read += r->character;
    ASSERT_EQ(read, QString::fromLatin1(c.word));
    for (size_t i = 0; i < symbols.size(); ++i) {
        const QRect box = symbols[i].box.translated(band.topLeft());
        const QRect ink = line.letters[i];
        SCOPED_TRACE(testing::Message()
                     << "letter " << i << " '" << c.word[i] << "' box " << box.left() << "-" << box.right()
                     << " x " << box.top() << "-" << box.bottom() << ", ink " << ink.left() << "-"
                     << ink.right() << " x " << ink.top() << "-" << ink.bottom());
        EXPECT_NEAR(box.left(), ink.left(), 3);
        EXPECT_NEAR(box.right(), ink.right(), 3);
        EXPECT_NEAR(box.top(), ink.top(), 3);
        EXPECT_NEAR(box.bottom(), ink.bottom(), 3);
        // The selection made of it keeps a little paper round the ink, no more.
        const QRect made = onPicture(*out.added[i], in.zoom);
        EXPECT_NEAR(made.left(), ink.left(), 3);
        EXPECT_NEAR(made.right(), ink.right(), 3);
        EXPECT_NEAR(made.top(), ink.top(), 3);
        EXPECT_NEAR(made.bottom(), ink.bottom(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, LettersOnTheirOwnInk,
    ::testing::Values(
        // Round and narrow letters side by side.
        InkCase{"Quartz sans 24", "Quartz", kDejaVuSans, 24, 1},
        InkCase{"Quartz serif 40", "Quartz", kLiberationSerif, 40, 1},
        InkCase{"Balloon sans 40", "Balloon", kDejaVuSans, 40, 1},
        InkCase{"Balloon schoolbook 32 at 200", "Balloon", kCentury, 32, 2},
        InkCase{"Wizard sans 28", "Wizard", kLiberationSans, 28, 1},
        InkCase{"Wizard palatino 64", "Wizard", kPalatino, 64, 1},
        InkCase{"modern serif 48", "modern", kFreeSerif, 48, 1},
        InkCase{"modern sans 20 at 200", "modern", kNimbusSans, 20, 2},
        InkCase{"Hamburg serif 16", "Hamburg", kLiberationSerif, 16, 1},
        InkCase{"Hamburg sans 72", "Hamburg", kDejaVuSans, 72, 1},
        InkCase{"Jumping bookman 36", "Jumping", kBookman, 36, 1},
        InkCase{"Jumping sans 96", "Jumping", kLiberationSans, 96, 1},
        // Touching and kerned pairs, dots, descenders, capitals.
        InkCase{"Turnover serif 24", "Turnover", kLiberationSerif, 24, 1},
        InkCase{"burnt schoolbook 40", "burnt", kCentury, 40, 1},
        InkCase{"Wavy palatino 48", "Wavy", kPalatino, 48, 1},
        InkCase{"Letter bold sans 32", "Letter", kFreeSansBold, 32, 1},
        InkCase{"jinx serif 28 at 200", "jinx", kFreeSerif, 28, 2},
        InkCase{"mini serif 16 at 200", "mini", kLiberationSerif, 16, 2},
        InkCase{"gypsy sans 40", "gypsy", kLiberationSans, 40, 1},
        InkCase{"HAMBURG sans 32", "HAMBURG", kNimbusSans, 32, 1},
        InkCase{"QUARTZ schoolbook 24 at 200", "QUARTZ", kCentury, 24, 2},
        // Scanned: grain and a slight blur.
        InkCase{"Quartz scanned sans 40", "Quartz", kLiberationSans, 40, 1, kScanned},
        InkCase{"Hamburg scanned schoolbook 28 at 200", "Hamburg", kCentury, 28, 2, kScanned},
        InkCase{"Jumping scanned sans 48", "Jumping", kDejaVuSans, 48, 1, kScanned},
        // Light text on a dark ground.
        InkCase{"Wizard light serif 40", "Wizard", kLiberationSerif, 40, 1, kLightOnDark},
        InkCase{"Balloon light sans 32 at 200", "Balloon", kNimbusSans, 32, 2, kLightOnDark},
        InkCase{"modern light palatino 24", "modern", kPalatino, 24, 1, kLightOnDark},
        // Bold and italic.
        InkCase{"Rhythm garamond bold 24", "Rhythm", kGaramondBold, 24, 1},
        InkCase{"Kerning garamond bold 36", "Kerning", kGaramondBold, 36, 1},
        InkCase{"Jumping caladea bold 36", "Jumping", kCaladeaBold, 36, 1},
        InkCase{"Hamburg caladea bold 44", "Hamburg", kCaladeaBold, 44, 1},
        InkCase{"ff of garamond bold 28", "Tiffany", kGaramondBold, 28, 1},
        InkCase{"ff of caladea bold 28", "Tiffany", kCaladeaBold, 28, 1},
        InkCase{"Wizard garamond italic 28", "Wizard", kGaramondItalic, 28, 1},
        InkCase{"Letter garamond italic 44", "Letter", kGaramondItalic, 44, 1},
        InkCase{"Affix caladea italic 32", "Affix", kCaladeaItalic, 32, 1},
        InkCase{"Hamburg caladea italic 44", "Hamburg", kCaladeaItalic, 44, 1},
        // Letters of slanted and bold faces that overlap or join: an italic ff run into its
        // neighbours, a tail or a hook over the next letters, a dot joined to an f's hook.
        InkCase{"Tiffany garamond italic 28", "Tiffany", kGaramondItalic, 28, 1},
        InkCase{"Tiffany caladea italic 28", "Tiffany", kCaladeaItalic, 28, 1},
        InkCase{"Tiffany libertine italic 28", "Tiffany", kLibertineItalic, 28, 1},
        InkCase{"Tiffany free serif italic 28", "Tiffany", kFreeSerifItalic, 28, 1},
        InkCase{"Quartz garamond italic 24", "Quartz", kGaramondItalic, 24, 1},
        InkCase{"flight garamond italic 40", "flight", kGaramondItalic, 40, 1},
        InkCase{"Affix garamond bold 32", "Affix", kGaramondBold, 32, 1},
        InkCase{"Affix caladea bold 32", "Affix", kCaladeaBold, 32, 1},
        // Small text.
        InkCase{"Rhythm cabin 12", "Rhythm", kCabin, 12, 1},
        InkCase{"Hamburg cabin 14", "Hamburg", kCabin, 14, 1},
        InkCase{"Kerning old standard 12", "Kerning", kOldStandard, 12, 1},
        InkCase{"Balloon old standard 14", "Balloon", kOldStandard, 14, 1},
        // rn that a first reading takes for m, in a tight serif and small.
        InkCase{"modern bookman 28", "modern", kBookman, 28, 1},
        InkCase{"modern cabin 13", "modern", kCabin, 13, 1}),
    ruleName);

// Thin letters side by side and beside round ones, in faces no other test uses, black on white
// and dark grey on light grey: every letter the auto-select makes is measured on its paper and
// its ink, so that Identify's colour test passes it. A faint letter is still reported.
namespace {

constexpr testsupport::LineStyle kGreyOnGrey{false, false, 212, 58}, kFaint{false, false, 215, 196};

class ThinLettersOnPaper : public ::testing::TestWithParam<InkCase> {};

// The darkest grey down the middle column of a letter's ink, where the ink measure looks.
int darkestAtMiddle(const QImage& picture, const QRect& letter) {
    const int middle = letter.left() + letter.width() / 2;
    int darkest = 255;
    for (int y = letter.top(); y <= letter.bottom(); ++y)
        darkest = std::min(darkest, ColorDetection::greyOf(picture.pixelColor(middle, y)));
    return darkest;
}

} // namespace

TEST_P(ThinLettersOnPaper, EachLetterMeasuredOnItsPaperAndInk) {
    ASSERT_TRUE(engine());
    const InkCase& c = GetParam();
    const auto line = testsupport::renderLine(QString::fromLatin1(c.word), c.face, c.px, c.zoom, c.style);
    ASSERT_TRUE(line.ok) << "the face did not load: " << c.face.toStdString();
    const AutoSelect::Input in = bandRound(line, c.zoom);
    const AutoSelect::Outcome out =
        AutoSelect::makeSelections(AutoSelect::readBand(engine(), in).result(), in);
    QString read;
    for (const auto& r : out.added)
        read += r->character;
    ASSERT_EQ(read, QString::fromLatin1(c.word));
    const int paper = ColorDetection::greyOf(c.style.paper()), ink = ColorDetection::greyOf(c.style.ink());
    const bool faint = std::abs(paper - ink) < 30;
    for (size_t i = 0; i < out.added.size(); ++i) {
        const selectionRectangle& r = *out.added[i];
        const QRect box = onPicture(r, in.zoom), letter = line.letters[i];
        SCOPED_TRACE(testing::Message()
                     << "letter " << i << " '" << c.word[i] << "' box " << box.left() << "-" << box.right()
                     << " x " << box.top() << "-" << box.bottom() << ", ink " << letter.left() << "-"
                     << letter.right() << " x " << letter.top() << "-" << letter.bottom() << ", paper "
                     << ColorDetection::greyOf(r.backgroundColor) << ", ink "
                     << ColorDetection::greyOf(r.foregroundColor) << " of "
                     << darkestAtMiddle(line.image, letter));
        EXPECT_NEAR(box.left(), letter.left(), 3);
        EXPECT_NEAR(box.right(), letter.right(), 3);
        EXPECT_NEAR(box.top(), letter.top(), 3);
        EXPECT_NEAR(box.bottom(), letter.bottom(), 3);
        EXPECT_EQ(IdentifyChecks::colorsTooAlike(r.foregroundColor, r.backgroundColor), faint);
        EXPECT_NEAR(ColorDetection::greyOf(r.backgroundColor), paper, 10);
        // The ink measure looks down the box's centre: what the letter shows down its middle, which
        // is the ink itself unless a hairline or a stem thinner than a pixel is all there is.
        if (!faint) {
            EXPECT_LE(std::abs(ColorDetection::greyOf(r.foregroundColor) - ink),
                      std::abs(darkestAtMiddle(line.image, letter) - ink) + 10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ThinLettersOnPaper,
    ::testing::Values(InkCase{"jolt lato 16", "jolt", kLato, 16, 1},
                      InkCase{"Julia lato 20 grey", "Julia", kLato, 20, 1, kGreyOnGrey},
                      InkCase{"Balloon lato 24", "Balloon", kLato, 24, 1},
                      InkCase{"trivial lato 32 grey", "trivial", kLato, 32, 1, kGreyOnGrey},
                      InkCase{"frilly open sans 16 grey", "frilly", kOpenSans, 16, 1, kGreyOnGrey},
                      InkCase{"Tilting open sans 20", "Tilting", kOpenSans, 20, 1},
                      InkCase{"jollity open sans 28", "jollity", kOpenSans, 28, 1},
                      InkCase{"Julia carlito 18", "Julia", kCarlito, 18, 1},
                      InkCase{"illegal carlito 24 grey", "illegal", kCarlito, 24, 1, kGreyOnGrey},
                      InkCase{"Tirol carlito 30", "Tirol", kCarlito, 30, 1},
                      InkCase{"Ritual libertine 20", "Ritual", kLibertine, 20, 1},
                      InkCase{"Illicit libertine 26 grey", "Illicit", kLibertine, 26, 1, kGreyOnGrey},
                      InkCase{"Italic libertine 32", "Italic", kLibertine, 32, 1},
                      InkCase{"trivial lato 16 at 200", "trivial", kLato, 16, 2},
                      InkCase{"jolt carlito 20 grey at 200", "jolt", kCarlito, 20, 2, kGreyOnGrey},
                      InkCase{"a faint word keeps its colour problem", "lilt", kLato, 28, 1, kFaint}),
    ruleName);

// An empty or blank picture gives no symbol and no failure.
TEST(AutoSelectEngine, BlankOrEmptyPictureReadsNothing) {
    ASSERT_TRUE(engine());
    QImage blank(120, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(engine()->recognize(blank).empty());
    EXPECT_TRUE(engine()->recognize(QImage()).empty());
    EXPECT_TRUE(AutoSelect::makeSelections(engine()->recognize(blank), whitePage(1)).added.empty());
}
