// Auto-select on the hardest ordinary text: letters that only grey edges or a scan's blur join,
// grey ink on grainy scan paper, hooks and arms reaching over a neighbour. Words are drawn at
// test time in faces the other tests use (none of the bench's evaluation faces); each letter's
// own ink is found by drawing it alone, a quarter-covered pixel counting as ink.
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "identify/CropComposite.h"
#include "identify/IdentifyChecks.h"
#include "identify/OCRModule.h"
#include "image/ColorDetection.h"
#include "ocr/OcrEngine.h"
#include "tests/identify/FrontEndFixture.h"
#include "tests/identify/OcrTestFaces.h"
#include "tests/paint/RuleName.h"
#include "tests/support/RenderedWords.h"
#include "tests/support/WorkerJobs.h"

#include <gtest/gtest.h>

namespace {

using namespace ocrtest;

constexpr testsupport::LineStyle kPlain{}, kLightOnDark{true, false};

struct HardCase {
    const char* rule;
    const char* word;
    QString face;
    int px;
    testsupport::LineStyle style = kPlain;
};

void PrintTo(const HardCase& c, std::ostream* os) {
    *os << c.rule;
}

// A word drawn, a band round it as a user draws one, and what the auto-select makes of it.
struct Selected {
    testsupport::RenderedLine line;
    AutoSelect::Input in;
    AutoSelect::Outcome out;
    QString read;
};

Selected autoSelect(const HardCase& c, bool keepLetters = false) {
    Selected s;
    s.line =
        testsupport::renderLine(QString::fromLatin1(c.word), c.face, c.px, 1, c.style, kSeenInk, keepLetters);
    if (!s.line.ok)
        return s;
    s.in.picture = std::make_shared<platform::Picture>(s.line.image);
    const QRect band = s.line.word.adjusted(-12, -10, 12, 10);
    s.in.band = testsupport::makeSelection(band.x(), band.y(), band.width(), band.height());
    s.out = AutoSelect::makeSelections(AutoSelect::readBand(engine(), s.in).result(), s.in);
    for (const auto& r : s.out.added)
        s.read += r->character;
    return s;
}

QRect onPicture(const selectionRectangle& r) {
    return QRect(int(r.selRectX), int(r.selRectY), r.selRectWidth, r.selRectHeight);
}

// Each letter's selection within 3 pixels of its own ink on every side.
void expectOnOwnInk(const Selected& s) {
    for (size_t i = 0; i < s.out.added.size(); ++i) {
        const QRect box = onPicture(*s.out.added[i]), ink = s.line.letters[i];
        SCOPED_TRACE(testing::Message()
                     << "letter " << i << " '" << s.read[int(i)].toLatin1() << "' box " << box.left() << "-"
                     << box.right() << " x " << box.top() << "-" << box.bottom() << ", ink " << ink.left()
                     << "-" << ink.right() << " x " << ink.top() << "-" << ink.bottom());
        EXPECT_NEAR(box.left(), ink.left(), 3);
        EXPECT_NEAR(box.right(), ink.right(), 3);
        EXPECT_NEAR(box.top(), ink.top(), 3);
        EXPECT_NEAR(box.bottom(), ink.bottom(), 3);
    }
}

} // namespace

// Letters whose grey edges touch (small text, a scan's blur, light on dark): each gets its own
// selection, none is read into its neighbour, and no small letter takes a taller one's glyph.
class TouchingLetters : public ::testing::TestWithParam<HardCase> {};

TEST_P(TouchingLetters, EachLetterOnItsOwnInk) {
    ASSERT_TRUE(engine());
    const Selected s = autoSelect(GetParam());
    ASSERT_TRUE(s.line.ok);
    ASSERT_EQ(s.read, QString::fromLatin1(GetParam().word));
    expectOnOwnInk(s);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, TouchingLetters,
    ::testing::Values(HardCase{"il lm 12 px", "filmic", kLato, 12},
                      HardCase{"il lm in a narrow sans at 12 px", "filmic", kLiberationSans, 12},
                      HardCase{"il lm 13 px", "filmic", kCabin, 13},
                      HardCase{"il lt 12 px", "tilt", kLato, 12},
                      HardCase{"ai il li in on scan paper 14 px", "mailing", kOpenSans, 14, kScanLike},
                      HardCase{"ai il li in on scan paper in a grotesque 14 px", "mailing", kNimbusSans, 14,
                               kScanLike},
                      HardCase{"ai il li in on scan paper 16 px", "mailing", kLiberationSans, 16, kScanLike},
                      HardCase{"ij ji in on scan paper 16 px", "hijinks", kLiberationSans, 16, kScanLike},
                      HardCase{"in le on scan paper 16 px", "inlet", kCarlito, 16, kScanLike},
                      HardCase{"ft te on scan paper 16 px", "after", kLiberationSerif, 16, kScanLike},
                      HardCase{"l not taken for the s on scan paper in an italic 14 px", "slim",
                               kLibertineItalic, 14, kScanLike},
                      HardCase{"l not taken for the s on scan paper in a third italic 15 px", "slim",
                               kCaladeaItalic, 15, kScanLike},
                      HardCase{"Il light on dark 28 px", "Illusion", kDejaVuSerif, 28, kLightOnDark}),
    painttest::ruleName<HardCase>);

// At 14 px the reading itself ran letters together (vv as w, rn as m, Il as M) or lost some
// beside grey-edged ones on scan paper.
INSTANTIATE_TEST_SUITE_P(
    SmallReading, TouchingLetters,
    ::testing::Values(HardCase{"vv not read as w 14 px", "savvy", kDejaVuSans, 14},
                      HardCase{"vv not read as w in a narrow sans 14 px", "savvy", kLiberationSans, 14},
                      HardCase{"rn not read as m 14 px", "modern", kLiberationSerif, 14},
                      HardCase{"Il light on dark 14 px", "Illusion", kLiberationSerif, 14, kLightOnDark},
                      HardCase{"T and ks kept on scan paper 14 px", "Thanks", kLiberationSerif, 14,
                               kScanLike},
                      HardCase{"W kept on scan paper 14 px", "Wizard", kLiberationSans, 14, kScanLike},
                      HardCase{"Ha kept on scan paper 14 px", "Hamburg", kLato, 14, kScanLike},
                      HardCase{"rint kept on scan paper 14 px", "print", kOpenSans, 14, kScanLike}),
    painttest::ruleName<HardCase>);

// A hairline too pale to count as ink splits a letter into two glyphs side by side: an m's arch
// leaves its first stem (read with the two drawn apart, the m would become rn), an r's arm its
// stem. Both glyphs are the one letter's.
INSTANTIATE_TEST_SUITE_P(PaleHairline, TouchingLetters,
                         ::testing::Values(HardCase{"m in a book face 16 px", "Kingdom", kFreeSerif, 16},
                                           HardCase{"m in a book face 20 px", "Example", kFreeSerif, 20},
                                           HardCase{"m in a schoolbook 20 px", "mimic", kCentury, 20},
                                           HardCase{"m in a book face 18 px", "Example", kLibertine, 18},
                                           HardCase{"m in an italic 22 px", "Kingdom", kFreeSerifItalic, 22},
                                           HardCase{"m in a thin serif 16 px", "mimic", kOldStandard, 16},
                                           HardCase{"r in a schoolbook 24 px", "Turnover", kCentury, 24}),
                         painttest::ruleName<HardCase>);

// Where the reading took two letters for one (rn for m) and a second reading, with the two drawn
// apart, finds both, each gets its own selection on its own ink, and each is measured on that
// ink: the letter put in on the second glyph's, and the letters after it on theirs.
class LetterPutIn : public ::testing::TestWithParam<HardCase> {};

TEST_P(LetterPutIn, EachLetterSelectedAndMeasuredOnItsOwnInk) {
    ASSERT_TRUE(engine());
    const Selected s = autoSelect(GetParam(), true);
    ASSERT_TRUE(s.line.ok);
    ASSERT_EQ(s.read, QString::fromLatin1(GetParam().word));
    expectOnOwnInk(s);
    for (size_t i = 0; i < s.out.added.size(); ++i) {
        const selectionRectangle& r = *s.out.added[i];
        SCOPED_TRACE(testing::Message() << "letter " << i << " '" << s.read[int(i)].toLatin1() << "'");
        ASSERT_TRUE(r.letterInk) << "not measured on its own ink";
        const QRect crop = CropComposite::selectionCrop(r, 1, 0, 0, 0).source;
        const QImage kinds = r.letterInk->mapFor(crop, 1);
        ASSERT_EQ(kinds.size(), crop.size());
        const QRect inner = crop & s.line.image.rect();
        // Of the letter's own ink in its selection, how much the map gives it; and whether it
        // gives it any of a neighbour's.
        int ink = 0, given = 0, neighbours = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const bool mine = qGray(s.line.alone[i].pixel(x, y)) < 128;
                bool theirs = false;
                for (size_t j = 0; j < s.line.alone.size(); ++j)
                    theirs = theirs || (j != i && qGray(s.line.alone[j].pixel(x, y)) < 128);
                const bool own = kinds.constScanLine(y - crop.top())[x - crop.left()] == LetterInk::Own;
                ink += mine;
                given += mine && own;
                neighbours += theirs && !mine && own;
            }
        EXPECT_GT(ink, 0) << "none of its ink in its selection";
        EXPECT_GE(given * 10, ink * 9) << given << " of its " << ink << " ink pixels";
        EXPECT_EQ(neighbours, 0) << "pixels of a neighbour's ink taken for its own";
    }
}

// At these sizes the reading took rn for m.
INSTANTIATE_TEST_SUITE_P(ReadAgain, LetterPutIn,
                         ::testing::Values(HardCase{"rn in corner 14 px", "corner", kDejaVuSans, 14},
                                           HardCase{"rn in corner 11 px", "corner", kDejaVuSans, 11},
                                           HardCase{"rn in corner light on dark 14 px", "corner", kDejaVuSans,
                                                    14, kLightOnDark},
                                           HardCase{"rn at the end 12 px", "modern", kLiberationSans, 12}),
                         painttest::ruleName<HardCase>);

// Grey ink on grainy paper, letters a person reads plainly whose middle column crosses only a
// thin blurred stroke (a C's curve, an f's or t's bar): each is measured on its own ink and its
// paper, and Identify's colour test passes it.
class GreyInkOnScanPaper : public ::testing::TestWithParam<HardCase> {};

TEST_P(GreyInkOnScanPaper, EveryLetterPassesTheColourTest) {
    ASSERT_TRUE(engine());
    const Selected s = autoSelect(GetParam());
    ASSERT_TRUE(s.line.ok);
    ASSERT_EQ(s.read, QString::fromLatin1(GetParam().word));
    for (size_t i = 0; i < s.out.added.size(); ++i) {
        const selectionRectangle& r = *s.out.added[i];
        SCOPED_TRACE(testing::Message() << "letter " << i << " '" << s.read[int(i)].toLatin1() << "' paper "
                                        << ColorDetection::greyOf(r.backgroundColor) << ", ink "
                                        << ColorDetection::greyOf(r.foregroundColor));
        EXPECT_FALSE(IdentifyChecks::colorsTooAlike(r.foregroundColor, r.backgroundColor));
        EXPECT_NEAR(ColorDetection::greyOf(r.backgroundColor), kScanPaper, 10);
        EXPECT_LT(ColorDetection::greyOf(r.foregroundColor), 180) << "the ink, not its paler edge";
        EXPECT_TRUE(r.letterInk) << "measured on its own ink";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, GreyInkOnScanPaper,
    ::testing::Values(HardCase{"C r in a book face 24 px", "Craft", kLiberationSerif, 24, kScanLike},
                      HardCase{"C f t in a schoolbook 28 px", "Craft", kCentury, 28, kScanLike},
                      HardCase{"C o f 20 px", "Coffee", kLiberationSerif, 20, kScanLike},
                      HardCase{"f f 24 px", "Coffee", kPalatino, 24, kScanLike},
                      HardCase{"f f 28 px", "Coffee", kFreeSerif, 28, kScanLike},
                      HardCase{"u t at 20 px", "tuft", kCaladea, 20, kScanLike},
                      HardCase{"C f in a thin serif 24 px", "Cliff", kOldStandard, 24, kScanLike},
                      HardCase{"t in an italic 36 px", "Rotten", kGaramondItalic, 36, kScanLike}),
    painttest::ruleName<HardCase>);

// The margins of a letter found on grey paper, measured on its cleaned crop, hold its ink as
// they do on white: the clean-up turns the paper white, not the measured grey.
class MarginsOnGreyPaper : public ::testing::TestWithParam<HardCase> {};

TEST_P(MarginsOnGreyPaper, HoldEachLettersInk) {
    ASSERT_TRUE(engine());
    const Selected s = autoSelect(GetParam());
    ASSERT_TRUE(s.line.ok);
    ASSERT_EQ(s.read, QString::fromLatin1(GetParam().word));
    ASSERT_EQ(s.out.added.size(), s.line.letters.size());
    for (size_t i = 0; i < s.out.added.size(); ++i) {
        const selectionRectangle& r = *s.out.added[i];
        const QRect box = onPicture(r), ink = s.line.letters[i].translated(-box.topLeft());
        SCOPED_TRACE(testing::Message()
                     << "letter " << i << " '" << s.read[int(i)].toLatin1() << "' margins " << r.leftMargin
                     << " " << r.topMargin << " " << r.rightMargin << " " << r.bottomMargin << ", ink "
                     << ink.left() << "-" << ink.right() << " x " << ink.top() << "-" << ink.bottom()
                     << " of " << box.width() << " x " << box.height());
        EXPECT_NEAR(r.leftMargin, ink.left(), 1);
        EXPECT_NEAR(r.topMargin, ink.top(), 1);
        EXPECT_NEAR(box.width() - r.rightMargin, ink.right(), 1);
        EXPECT_NEAR(box.height() - r.bottomMargin, ink.bottom(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Papers, MarginsOnGreyPaper,
                         ::testing::Values(HardCase{"grey ink on scan paper", "Harvest", kLiberationSerif, 32,
                                                    kScanLike},
                                           HardCase{"faint ink on paper 200", "Hound", kLiberationSerif, 32,
                                                    testsupport::LineStyle{false, true, 200, 110}},
                                           HardCase{"black ink on paper 150", "Harvest", kCentury, 32,
                                                    testsupport::LineStyle{false, false, 150, 20}}),
                         painttest::ruleName<HardCase>);

// A word whose ink really is too near its paper keeps the mark that asks for the colours.
TEST(GreyInkOnScanPaperFaint, AFaintWordIsStillMarked) {
    ASSERT_TRUE(engine());
    const Selected s =
        autoSelect({"faint", "lilt", kLato, 28, testsupport::LineStyle{false, false, 215, 196}});
    ASSERT_EQ(s.read, QStringLiteral("lilt"));
    for (const auto& r : s.out.added)
        EXPECT_TRUE(IdentifyChecks::colorsTooAlike(r->foregroundColor, r->backgroundColor));
}

// A hook, an arm or a tail over a neighbour belongs to its own letter: the letter's box holds
// all of it, and each letter's crop for the composite shows none of the neighbour's ink.
class HooksAndArms : public ::testing::TestWithParam<HardCase> {};

TEST_P(HooksAndArms, EachLetterWholeAndAloneInItsCrop) {
    ASSERT_TRUE(engine());
    const Selected s = autoSelect(GetParam(), true);
    ASSERT_TRUE(s.line.ok);
    ASSERT_EQ(s.read, QString::fromLatin1(GetParam().word));
    expectOnOwnInk(s);
    for (size_t i = 0; i < s.out.added.size(); ++i) {
        const CropComposite::CropRequest request = CropComposite::selectionCrop(*s.out.added[i], 1, 0, 0, 0);
        const QImage crop = CropComposite::cropImage({s.line.image, {}}, request);
        // Where only a neighbour's ink lies, the cleaned crop shows paper (white).
        int shown = 0;
        for (int y = 0; y < crop.height(); ++y)
            for (int x = 0; x < crop.width(); ++x) {
                const QPoint at = request.source.topLeft() + QPoint(x, y);
                if (qGray(s.line.alone[i].pixel(at)) < 250)
                    continue;
                bool neighbour = false;
                for (size_t j = 0; j < s.line.alone.size(); ++j)
                    neighbour = neighbour || (j != i && qGray(s.line.alone[j].pixel(at)) < 128);
                shown += neighbour && qGray(crop.pixel(x, y)) < 128;
            }
        EXPECT_EQ(shown, 0) << "letter " << i << " '" << s.read[int(i)].toLatin1()
                            << "': pixels of a neighbour's ink in its crop";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, HooksAndArms,
    ::testing::Values(HardCase{"j's hook under the e 40 px", "eject", kDejaVuSerif, 40},
                      HardCase{"j's hook in a schoolbook 32 px", "eject", kCentury, 32},
                      HardCase{"j under the F 36 px", "Fjord", kCentury, 36},
                      HardCase{"j under the F in italic 28 px", "Fjord", kGaramondItalic, 28},
                      HardCase{"ff over the e 36 px", "offer", kCaladea, 36},
                      HardCase{"ff over the e 20 px", "offer", kBookman, 20},
                      HardCase{"f over the t 36 px", "often", kCentury, 36},
                      HardCase{"f over the t in bold 24 px", "often", kGaramondBold, 24},
                      HardCase{"ff after li 40 px", "cliff", kBookman, 40},
                      HardCase{"italic ri 36 px", "rigid", kGaramondItalic, 36},
                      HardCase{"italic ri 36 px in another italic", "Paris", kFreeSerifItalic, 36},
                      HardCase{"italic H over the a 36 px", "Harris", kLibertineItalic, 36},
                      HardCase{"italic ll 40 px", "tell", kGaramondItalic, 40}),
    painttest::ruleName<HardCase>);

// An auto-selected letter goes by its own ink while the selection lies where the letter was
// found: measured again, at another zoom, through a filter. Moved, resized or with the picture
// turned it is measured as any selection, and a selection drawn by hand is measured as always.
namespace {

class OwnInkInTheWindow : public testsupport::FrontEnd {
  protected:
    // The grey word on scan paper in the window, auto-selected; the selection of its `letter`.
    std::shared_ptr<selectionRectangle> selectLetter(int letter) {
        line = testsupport::renderLine(QStringLiteral("Craft"), kLiberationSerif, 28, 1, kScanLike, kSeenInk);
        openPicture(line.image);
        const QRect band = line.word.adjusted(-12, -10, 12, 10);
        w->theRect = testsupport::makeSelection(band.x(), band.y(), band.width(), band.height());
        const AutoSelect::Input in = AutoSelect::inputOf(*w);
        w->theRect = nullptr;
        const AutoSelect::Outcome out =
            AutoSelect::makeSelections(AutoSelect::readBand(engine(), in).result(), in);
        if (out.added.size() != 5)
            return nullptr;
        for (const auto& r : out.added)
            w->selRects.push_back(r);
        w->theCurrentRect = letter;
        return out.added[size_t(letter)];
    }

    // The colours the ordinary measures give the selection on the window's picture now.
    std::pair<QColor, QColor> ordinary(const selectionRectangle& r) const {
        const ColorDetection::View view{w->scaleSlider()->value() / 100.0, w->imageOffsetX, w->imageOffsetY};
        const ColorDetection::Background bg = ColorDetection::backgroundColor(
            *w->theCurrentImage, view, r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
        return {ColorDetection::characterColor(*w->theCurrentImage, view, int(r.selRectX), int(r.selRectY),
                                               r.selRectWidth, r.selRectHeight, bg.colour, bg.isDark),
                bg.colour};
    }

    testsupport::RenderedLine line;
};

} // namespace

TEST_F(OwnInkInTheWindow, WhileTheLetterLiesWhereItWasFound) {
    ASSERT_TRUE(engine());
    struct Row {
        const char* rule;
        std::function<void(MainWindow&)> change;
    } rows[] = {
        {"measured again in place", [](MainWindow& w) { w.setSelectionColors(); }},
        {"zoomed to 200 %",
         [](MainWindow& w) {
             w.scaleSlider()->setValue(200);
             testsupport::finishWorkerJobs();
         }},
        {"inverted",
         [](MainWindow& w) {
             w.invertImage();
             testsupport::finishWorkerJobs();
         }},
        {"zoomed to 5 % and back",
         [](MainWindow& w) {
             w.scaleSlider()->setValue(5);
             testsupport::finishWorkerJobs();
             w.scaleSlider()->setValue(100);
             testsupport::finishWorkerJobs();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        w->selRects.clear();
        w->scaleSlider()->setValue(100);
        testsupport::finishWorkerJobs();
        // The C, whose middle column crosses only its thin blurred curves.
        const auto c = selectLetter(0);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->letterInk);
        row.change(*w);
        EXPECT_TRUE(c->letterInk);
        EXPECT_FALSE(IdentifyChecks::colorsTooAlike(c->foregroundColor, c->backgroundColor))
            << "ink " << ColorDetection::greyOf(c->foregroundColor) << ", paper "
            << ColorDetection::greyOf(c->backgroundColor);
    }
}

TEST_F(OwnInkInTheWindow, AwayFromItTheOrdinaryMeasures) {
    ASSERT_TRUE(engine());
    struct Row {
        const char* rule;
        std::function<void(MainWindow&, selectionRectangle&)> change;
    } rows[] = {
        {"moved a unit",
         [](MainWindow& w, selectionRectangle& r) {
             r.selRectX += 1;
             w.measureSelectionColors(w.theCurrentRect);
         }},
        {"made a unit wider",
         [](MainWindow& w, selectionRectangle& r) {
             r.selRectWidth += 1;
             w.measureSelectionColors(w.theCurrentRect);
         }},
        {"picture turned",
         [](MainWindow& w, selectionRectangle&) {
             w.rotatePic(90);
             testsupport::finishWorkerJobs();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        w->selRects.clear();
        w->lastRotate = 0;
        const auto c = selectLetter(0);
        ASSERT_TRUE(c);
        row.change(*w, *c);
        EXPECT_FALSE(c->letterInk);
        const auto [ink, paper] = ordinary(*c);
        EXPECT_EQ(c->foregroundColor, ink);
        EXPECT_EQ(c->backgroundColor, paper);
    }
    // A selection drawn by hand round the same letter: the ordinary measures, as always.
    w->selRects.clear();
    w->lastRotate = 0;
    const auto c = selectLetter(0);
    ASSERT_TRUE(c);
    const auto drawn = add(c->selRectX, c->selRectY, c->selRectWidth, c->selRectHeight, QStringLiteral("C"));
    w->theCurrentRect = int(w->selRects.size()) - 1;
    w->measureSelectionColors(w->theCurrentRect);
    const auto [ink, paper] = ordinary(*drawn);
    EXPECT_EQ(drawn->foregroundColor, ink);
    EXPECT_EQ(drawn->backgroundColor, paper);
}
