// A band drawn by mouse round a word with Auto Select on, then Identify, against the stand-in
// services: grey ink on grainy scan paper goes through as black on white does, with no "?" mark,
// no alert, and one letter per letter in the matching server's query.
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/IdentifyChecks.h"
#include "identify/MatchThread.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "tests/identify/OcrTestFaces.h"
#include "tests/paint/RuleName.h"
#include "tests/support/PeerServer.h"
#include "tests/support/Recorder.h"
#include "tests/support/RenderedWords.h"
#include "tests/support/WorkerJobs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace gm = GlobalModule;

namespace {

// One parametrised case: the word is rendered in the face, at px pixels, in the style; rule is
// only the printed name.
struct WordCase {
    const char* rule;
    const char* word;
    QString face;
    int px;
    testsupport::LineStyle style;
};

// Lets gtest print the case as its rule rather than as raw bytes.
void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.rule;
}

class HardTextIdentify : public ::testing::TestWithParam<WordCase> {
  protected:
    // Preferences go to a temporary folder for the suite. The resolver hands every host name back
    // unchanged. The OCR is loaded once for all cases.
    static void SetUpTestSuite() {
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        prefs = new QTemporaryDir;
        platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs->path());
        peer = new testsupport::PeerServer;
        platform::setResolverForTesting([](const QString& host) { return host; });
        OCRModule::loadOCR();
    }
    // Undoes SetUpTestSuite: the resolver is restored, and the peer and the temporary folder are
    // deleted.
    static void TearDownTestSuite() {
        platform::setResolverForTesting({});
        delete peer;
        delete prefs;
    }
    static inline testsupport::PeerServer* peer = nullptr;
    static inline QTemporaryDir* prefs = nullptr;
};

} // namespace

TEST_P(HardTextIdentify, EveryLetterReachesTheMatchingServer) {
    ASSERT_TRUE(peer->isRunning()) << peer->error().toStdString();
    ASSERT_TRUE(peer->reset());
    // Both addresses point at the peer, so the matching query is recorded there and can be checked
    // below.
    gm::gPREF_FTPaddress = peer->ftpFolderAddress();
    gm::gPREF_MATCHaddress = peer->matchAddress();
    gm::gKillThread = false;
    const WordCase& c = GetParam();
    const auto line = testsupport::renderLine(QString::fromLatin1(c.word), c.face, c.px, 1, c.style);
    ASSERT_TRUE(line.ok);

    MainWindow* w = MainWindow::instance();
    w->show();
    w->scaleSlider()->setValue(100);
    w->loadImage(std::make_shared<platform::Picture>(line.image));
    // Lets the jobs the load started finish before the selections are cleared, so none of them
    // runs after the clear.
    testsupport::finishWorkerJobs();
    w->selRects.clear();
    w->theCurrentRect = -1;
    testsupport::Recorder rec;

    // The band round the word, drawn with the mouse, Auto Select on.
    if (!w->autoSelectBtn()->isChecked())
        QTest::mouseClick(w->autoSelectBtn(), Qt::LeftButton);
    ASSERT_TRUE(w->autoSelectBtn()->isChecked());
    const double s = w->scaleSlider()->value() / 100.0;
    // Turns the offset in picture units into canvas pixels. At 100 % and offset (0, 0), the band
    // is the word grown by 10 px on each side, where the picture draws it.
    const QPoint origin(int(s * w->imageOffsetX), int(s * w->imageOffsetY));
    const QRect band = line.word.adjusted(-10, -10, 10, 10).translated(origin);
    platform::Canvas* canvas = w->MainCanvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, band.topLeft());
    QTest::mouseMove(canvas, band.center());
    QTest::mouseMove(canvas, band.bottomRight());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, band.bottomRight());
    // Waits until no MatchThread is alive before the selections are read.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    QString read;
    for (const auto& r : w->selRects)
        read += r->character;
    // The selections' characters, in selRects order, must spell the word exactly: no letter
    // missing, merged or split.
    ASSERT_EQ(read, QString::fromLatin1(c.word));

    // No letter gets the "?" mark: the overlay's colour-problem test passes each.
    for (const auto& r : w->selRects)
        EXPECT_FALSE(IdentifyChecks::colorsTooAlike(r->foregroundColor, r->backgroundColor))
            << "'" << r->character.toStdString() << "' marked";

    QTest::mouseClick(w->IdentifyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    // Any alert the recorder answered during the drag or Identify fails the case, with its
    // message.
    for (const auto& a : rec.alerts)
        ADD_FAILURE() << "alert: " << a.message.toStdString();
    const auto requests = peer->requests();
    // Only the first request to /match is checked.
    const auto match =
        std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/match"; });
    ASSERT_NE(match, requests.end()) << "no query reached the matching server";
    // The word goes letter by letter, joined by dots: splitting "Craft" on the empty string, empty
    // parts skipped, gives C, r, a, f, t, so the query must carry "C.r.a.f.t".
    EXPECT_EQ(QUrlQuery(match->query).queryItemValue("word", QUrl::FullyDecoded),
              QStringList(QString::fromLatin1(c.word).split(QString(), Qt::SkipEmptyParts)).join('.'));
}

// The first three cases use the scan-like style; the last three use the default style.
INSTANTIATE_TEST_SUITE_P(
    Words, HardTextIdentify,
    ::testing::Values(WordCase{"grey ink on scan paper, book face 24 px", "Craft", ocrtest::kLiberationSerif,
                               24, ocrtest::kScanLike},
                      WordCase{"grey ink on scan paper, ff 28 px", "Coffee", ocrtest::kFreeSerif, 28,
                               ocrtest::kScanLike},
                      WordCase{"grey ink on scan paper, thin serif 24 px", "Cliff", ocrtest::kOldStandard, 24,
                               ocrtest::kScanLike},
                      WordCase{"black on white 16 px", "Hamburg", ocrtest::kDejaVuSans, 16, {}},
                      WordCase{"black on white 20 px", "Quartz", ocrtest::kLiberationSerif, 20, {}},
                      WordCase{"black on white 28 px", "jinx", ocrtest::kCentury, 28, {}}),
    painttest::ruleName<WordCase>);
