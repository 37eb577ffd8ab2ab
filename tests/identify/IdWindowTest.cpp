/*
 * Tests the character identification dialog: its key filter alone, then typed, pasted and palette
 * text on the live field, the Set, Escape and close-box paths, its fixed shape, and Auto Select
 * handing the selection to an OCR run. Each fixture test adds selections through the FrontEnd
 * fixture, opens the shared dialog without its modal loop for one of them, drives it with QTest,
 * and then reads the recorded alerts and the selection list. Tests that close the dialog delete
 * it, and they expect the next instance() call to give one with an empty field.
 */
#include "identify/CharacterPalette.h"
#include "platform/Canvas.h"
#include "resources/Resources.h"
#include "tests/identify/FrontEndFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkerJobs.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using testsupport::FrontEnd;

namespace {

// The refusal explanation is "The \"" followed by the refused character and then this tail, as the
// alert checks below build it.
const char* kRefusedTail =
    "\" character is not allowed because it is not searchable in the font database. Please "
    "type an uppercase or lowercase character that is within the alphabet.";

class IdWindow : public FrontEnd {
  protected:
    // The dialog shown without its modal loop, so keys can be sent from the test.
    idWindow* openFor(const std::shared_ptr<selectionRectangle>& r) {
        // Points the main window's current selection at r by its index in selRects; an r not in
        // the list would give selRects.size().
        w->theCurrentRect = int(std::find(w->selRects.begin(), w->selRects.end(), r) - w->selRects.begin());
        idWindow* d = idWindow::instance();
        d->show();
        // Focus on the field, as the user would have it when typing.
        d->TextField1()->setFocus();
        return d;
    }
};

} // namespace

// The key filter, by the code of the key's first character.
TEST(IdWindowKeys, VerdictByCode) {
    using V = idWindow::KeyVerdict;
    // The rule string only labels the row in a failure trace.
    struct Row {
        const char* rule;
        QString key;
        V verdict;
    } rows[] = {
        {"Return presses Set", QString(QChar(13)), V::PressSet},
        {"Page Up presses Set", QString(QChar(11)), V::PressSet},
        {"Backspace edits", QString(QChar(8)), V::Pass},
        {"A and Z are letters", "AZ", V::Pass},
        {"a and z are letters", "z", V::Pass},
        {"Escape closes", QString(QChar(27)), V::Close},
        {"keypad Enter is refused", QString(QChar(3)), V::Refuse},
        {"the codes between the ranges are refused", "[", V::Refuse},
        {"a grave accent is refused", "`", V::Refuse},
        {"a digit is refused", "7", V::Refuse},
        {"a blank is refused", " ", V::Refuse},
        {"an arrow is refused", QString(QChar(28)), V::Refuse},
        {"forward delete is refused", QString(QChar(127)), V::Refuse},
        {"a letter beyond ASCII is refused", QStringLiteral("\u00e9"), V::Refuse},
    };
    // The verdict goes by the code of the key's first character, so code 13 (Return) and 11 (Page
    // Up) press Set, 8 (Backspace) edits, and 3 (keypad Enter), 28 (an arrow) and 127 (forward
    // delete) are refused.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(idWindow::keyVerdict(row.key), row.verdict);
    }
}

// Keys as the user types them, on the real field.
TEST_F(IdWindow, TypedAndKeypadKeysFilteredWithAlerts) {
    idWindow* d = openFor(add(10, 10, 40, 40));
    QTest::keyClicks(d->TextField1(), "Ab");
    EXPECT_EQ(d->TextField1()->text(), "Ab");
    EXPECT_TRUE(rec->alerts.empty());

    // Three refused keys: a digit, a keypad digit and keypad Enter. Each one raises its own alert
    // and leaves the text as it was.
    QTest::keyClick(d->TextField1(), Qt::Key_1);
    QTest::keyClick(d->TextField1(), Qt::Key_7, Qt::KeypadModifier);
    QTest::keyClick(d->TextField1(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(d->TextField1()->text(), "Ab");
    ASSERT_EQ(rec->alerts.size(), 3u);
    EXPECT_EQ(rec->alerts[0].message, "Character Not Allowed");
    EXPECT_EQ(rec->alerts[0].icon, platform::AlertSpec::Stop);
    EXPECT_EQ(rec->alerts[0].explanation, QStringLiteral("The \"1") + kRefusedTail);
    EXPECT_EQ(rec->alerts[1].explanation, QStringLiteral("The \"7") + kRefusedTail);
    // The refusal alert has no Cancel button, and the dialog stays open behind it.
    EXPECT_FALSE(rec->alerts[0].cancelVisible);
    EXPECT_TRUE(d->isVisible());

    // Backspace passes the filter, so editing still works after refusals.
    QTest::keyClick(d->TextField1(), Qt::Key_Backspace);
    EXPECT_EQ(d->TextField1()->text(), "A");
}

TEST_F(IdWindow, ReturnPressesSetOnceAndEscapeClosesWithoutStoring) {
    auto r = add(10, 10, 40, 40, "");
    idWindow* d = openFor(r);
    // Return on an empty field gives exactly one Missing alert, so a single press runs Set only
    // once.
    QTest::keyClick(d->TextField1(), Qt::Key_Return);
    ASSERT_EQ(rec->alerts.size(), 1u); // one press, one Set
    EXPECT_EQ(rec->alerts[0].message, "Missing Character or Word");
    EXPECT_EQ(rec->alerts[0].explanation, "Please type the selected character or word in the field.");
    EXPECT_TRUE(d->isVisible());

    QTest::keyClicks(d->TextField1(), "Q");
    // Escape closes the dialog, and the typed "Q" is never stored in the selection.
    QTest::keyClick(d->TextField1(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(r->character, "");
    delete d;

    d = openFor(r);
    EXPECT_EQ(d->TextField1()->text(), ""); // a closed dialog is gone
    QTest::keyClicks(d->TextField1(), "Word");
    QTest::keyClick(d->TextField1(), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(r->character, "Word");
    // The count is still one, so a successful Set raises no alert of its own.
    EXPECT_EQ(rec->alerts.size(), 1u);
}

// The canvas is painted again over the selection once Set stores its character, so its chip
// (and a colour-problem veil) shows at once.
TEST_F(IdWindow, SetRepaintsTheSelectionOnTheCanvas) {
    auto r = add(60, 60, 40, 40, "");
    idWindow* d = openFor(r);
    // Flushes the paints from opening first, so the watch only sees paints that come after Set.
    QApplication::processEvents();
    // Collects every painted region on the canvas. It returns false so the paint still reaches the
    // canvas.
    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                painted |= static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } watch;
    w->MainCanvas()->installEventFilter(&watch);
    QTest::keyClicks(d->TextField1(), "H");
    d->OKbtn()->click();
    EXPECT_EQ(r->character, "H");
    // Waits up to kEventBoundMs for a paint that covers part of the selection at 60,60 sized 40 by
    // 40.
    const bool painted = QTest::qWaitFor([&] { return watch.painted.intersects(QRect(60, 60, 40, 40)); },
                                         testsupport::kEventBoundMs);
    w->MainCanvas()->removeEventFilter(&watch);
    EXPECT_TRUE(painted);
    delete d;
}

// Text that never met the key filter is checked when Set is pressed.
TEST_F(IdWindow, PastedAndPaletteTextCheckedOnSet) {
    auto r = add(10, 10, 40, 40);
    idWindow* d = openFor(r);
    QApplication::clipboard()->setText("G4");
    // Pasting with Ctrl+V goes around the key filter, so the "4" arrives and no alert is raised
    // yet.
    QTest::keyClick(d->TextField1(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d->TextField1()->text(), "G4");
    EXPECT_TRUE(rec->alerts.empty());
    d->OKbtn()->click();
    ASSERT_EQ(rec->alerts.size(), 1u);
    // Set names the first refused character, "4"; the "G" before it is allowed. Nothing is stored
    // and the dialog stays open.
    EXPECT_EQ(rec->alerts[0].explanation, QStringLiteral("The \"4") + kRefusedTail);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(r->character, "");

    // Our own grid stands in when the desktop has no character picker.
    d->TextField1()->clear();
    // A finder that returns an empty string makes the palette fall back to its own grid of key
    // buttons.
    CharacterPalette::setPickerFinder([] { return QString(); });
    d->CharPaletteBtn()->click();
    auto* grid = d->findChild<QDialog*>();
    ASSERT_NE(grid, nullptr);
    // Grid buttons are named "key_" followed by their character, and each click appends that
    // character to the field.
    grid->findChild<QPushButton*>("key_x")->click();
    grid->findChild<QPushButton*>("key_Y")->click();
    // An empty function restores the default picker lookup for later tests.
    CharacterPalette::setPickerFinder({});
    EXPECT_EQ(d->TextField1()->text(), "xY");
    d->OKbtn()->click();
    EXPECT_EQ(r->character, "xY");
    EXPECT_FALSE(d->isVisible());
}

TEST_F(IdWindow, CloseBoxLightsUnderTheMouseAndClosesWithoutStoring) {
    auto r = add(10, 10, 40, 40, "Q");
    idWindow* d = openFor(r);
    // The close box shows the cancel picture, switches to cancelover while the mouse is over it,
    // and switches back when the mouse leaves.
    EXPECT_EQ(d->Canvas1()->backdrop(), Resources::cancel());
    d->Canvas1_MouseEnter();
    EXPECT_EQ(d->Canvas1()->backdrop(), Resources::cancelover());
    d->Canvas1_MouseExit();
    EXPECT_EQ(d->Canvas1()->backdrop(), Resources::cancel());
    d->TextField1()->setText("R");
    // A click inside the close box closes the dialog; the field's "R" is dropped and the stored
    // "Q" stays.
    QTest::mouseClick(d->Canvas1(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(r->character, "Q");
}

TEST_F(IdWindow, ShapedFromTheBundlePictures) {
    idWindow* d = openFor(add(10, 10, 40, 40));
    EXPECT_EQ(d->size(), QSize(349, 144));
    EXPECT_EQ(d->windowTitle(), "Please identify the character");
    EXPECT_FALSE(d->cgImage().isNull());
    EXPECT_FALSE(d->mask().isEmpty());
    // The opacity is kept in 8 bits, so 0.9 comes back only to within about 1/255.
    EXPECT_NEAR(d->windowOpacity(), 0.9, 0.01); // kept in 8 bits
    EXPECT_EQ(d->OKbtn()->geometry(), QRect(266, 110, 69, 16));
    EXPECT_EQ(d->AutoSelectBtn()->geometry(), QRect(144, 110, 91, 16));
    EXPECT_EQ(d->CharPaletteBtn()->geometry(), QRect(22, 110, 112, 16));
    EXPECT_EQ(d->TextField1()->geometry(), QRect(37, 59, 292, 22));
}

// Auto Select hands the selection to a real OCR run over the word under it; the dialog's
// controls wait disabled, and the letters come back as selections on the word.
struct ZoomCase {
    const char* rule;
    int percent;
};

// Runs the Auto Select case once for each zoom in ZoomCase.
class IdWindowAutoSelect : public IdWindow, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(IdWindowAutoSelect, LettersOfTheWordReplaceTheSelection) {
    const int pc = GetParam().percent;
    const double s = pc / 100.0;
    // The last argument uses integer division, so it is 1 at 100 % and 2 at 200 %.
    const auto word =
        testsupport::renderWord("Bold", "DejaVu Serif", 40, QSize(600, 300), QPoint(100, 120), pc / 100);
    openPicture(word.image);
    zoomTo(pc);
    auto before = add(5, 5, 20, 20, "k");
    // The selection pads the word's box by 10 pixels on each side and 8 above and below.
    const QRect around = word.word.adjusted(-10, -8, 10, 8);
    // The neighbours before and after check that the letters take the place of r alone.
    auto r = add(around.x(), around.y(), around.width(), around.height(), "", Qt::black, Qt::white);
    auto after = add(300, 200, 20, 20, "z");
    idWindow* d = openFor(r);

    bool disabledWhileWaiting = false;
    selectionRectangle band;
    QTimer probe;
    // Every millisecond the probe samples the running MatchThread. While it has a band and the
    // dialog waits, it copies the band and records whether all four controls are disabled.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto run = MatchThread::current(); run && run->band && d->isWaiting()) {
            band = *run->band;
            disabledWhileWaiting = !d->OKbtn()->isEnabled() && !d->TextField1()->isEnabled() &&
                                   !d->AutoSelectBtn()->isEnabled() && !d->CharPaletteBtn()->isEnabled();
        }
    });
    probe.start(1);
    d->AutoSelectBtn()->click();
    EXPECT_TRUE(testsupport::settleUntil([d] { return !d->isWaiting(); }));
    probe.stop();

    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(disabledWhileWaiting);
    EXPECT_TRUE(GlobalModule::gPREF_doAutoGuess);
    EXPECT_TRUE(w->autoSelectBtn()->isChecked());
    // The band is the selection in canvas pixels.
    EXPECT_DOUBLE_EQ(band.selRectX, s * around.x());
    EXPECT_EQ(band.selRectWidth, int(s * around.width()));
    EXPECT_TRUE(rec->alerts.empty());
    // Six selections: the two neighbours, then the four letters of "Bold" in reading order; r
    // itself is gone.
    ASSERT_EQ(w->selRects.size(), 6u);
    EXPECT_EQ(w->selRects[0], before);
    EXPECT_EQ(w->selRects[1], after);
    QString read;
    for (size_t i = 2; i < w->selRects.size(); ++i) {
        const selectionRectangle& n = *w->selRects[i];
        read += n.character;
        EXPECT_TRUE(n.selected && n.isAutoSelect);
        const QRect ink = word.letters[i - 2];
        EXPECT_NEAR(n.selRectX, ink.left(), 3);
        EXPECT_NEAR(n.selRectY, ink.top(), 3);
        // QRect right() and bottom() are inclusive, so the ink's far edges are right()+1 and
        // bottom()+1. Each edge may be off by up to 3 pixels.
        EXPECT_NEAR(n.selRectX + n.selRectWidth, ink.right() + 1, 3);
        EXPECT_NEAR(n.selRectY + n.selRectHeight, ink.bottom() + 1, 3);
    }
    EXPECT_EQ(read, "Bold");
    // The current selection ends on the last letter, index 5.
    EXPECT_EQ(w->theCurrentRect, 5);
    EXPECT_EQ(w->theRect, nullptr);
    EXPECT_TRUE(w->foregroundBevelButton()->isEnabled());
}

// Test names become zoom100 and zoom200.
INSTANTIATE_TEST_SUITE_P(Zoom, IdWindowAutoSelect,
                         ::testing::Values(ZoomCase{"at 100 %", 100}, ZoomCase{"at 200 %", 200}),
                         [](const auto& info) { return "zoom" + std::to_string(info.param.percent); });

// A run that adds nothing gives the selection back where it was, as it was.
TEST_F(IdWindow, EarlyEndPutsTheSelectionBack) {
    struct Row {
        const char* rule;
        bool engine;
        QString alert;
    } rows[] = {
        {"nothing recognised on white paper", true, "Auto Select Problem"},
        {"no OCR engine", false, "Could Not Load OCR Module"},
    };
    // Keeps the engine so each row can put it back.
    const auto engine = OCRModule::gOCR;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // Each row starts from no alerts and an empty selection list.
        rec->alerts.clear();
        w->selRects.clear();
        auto first = add(5, 5, 20, 20, "k");
        // Distinct colours and a left margin let the test check that r comes back unchanged.
        auto r = add(100, 100, 80, 40, "", QColor(20, 30, 40), QColor(250, 240, 230));
        r->leftMargin = 3;
        auto last = add(300, 200, 20, 20, "z");
        if (!row.engine) {
            OCRModule::gOCR = nullptr;
            // With no engine and an executable path that does not exist, the OCR module cannot be
            // loaded.
            platform::setExecutableFileForTesting(QStringLiteral("/nonexistent/bin/glyphscout"));
        }
        idWindow* d = openFor(r);
        d->AutoSelectBtn()->click();
        EXPECT_TRUE(testsupport::settleUntil([d] { return !d->isWaiting(); }));
        // Restored before the assertions, so a failing ASSERT does not leave later tests without
        // the engine or the path. The main Auto Select button is also re-enabled for the next row.
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        OCRModule::gOCR = engine;
        w->autoSelectBtn()->setEnabled(true);

        ASSERT_EQ(w->selRects.size(), 3u);
        // r is back at index 1, between its neighbours, and is the current selection again.
        EXPECT_EQ(w->selRects[1], r);
        EXPECT_EQ(r->selRectX, 100);
        EXPECT_EQ(r->selRectWidth, 80);
        EXPECT_EQ(r->character, "");
        EXPECT_EQ(r->foregroundColor, QColor(20, 30, 40));
        EXPECT_EQ(r->backgroundColor, QColor(250, 240, 230));
        EXPECT_EQ(r->leftMargin, 3);
        EXPECT_EQ(w->theCurrentRect, 1);
        EXPECT_EQ(w->theRect, nullptr);
        ASSERT_FALSE(rec->alerts.empty());
        EXPECT_EQ(rec->alerts.back().message, row.alert);
        EXPECT_FALSE(d->isVisible());
        delete d;
    }
}
