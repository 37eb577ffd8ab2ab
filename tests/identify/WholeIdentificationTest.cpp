// One whole identification with synthesised input only, against the stand-in services:
// open a scan, draw a band with Auto Select on, draw one letter by hand and say what it is in
// the character dialog, press Identify, double-click a result.
#include "identify/IdentifyChecks.h"
#include "identify/ResultsList.h"
#include "identify/idWindow.h"
#include "platform/Canvas.h"
#include "platform/FileDialog.h"
#include "platform/System.h"
#include "tests/identify/FrontEndFixture.h"
#include "tests/support/PeerServer.h"
#include "tests/support/WorkerJobs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>

namespace gm = GlobalModule;

namespace {

TEST(WholeIdentification, ByMouseAndKeyboardAgainstTheStandIns) {
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs;
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs.path());
    testsupport::PeerServer peer;
    ASSERT_TRUE(peer.isRunning()) << peer.error().toStdString();
    gm::gPREF_FTPaddress = peer.ftpFolderAddress();
    gm::gPREF_MATCHaddress = peer.matchAddress();
    gm::gPREF_GSaddress = peer.webHost() + "/fonts/show";
    gm::gPREF_searchDomain = "default";
    gm::gPREF_doListSamples = true;
    gm::gPREF_AutoResize = false;
    gm::gPREF_doAutoAdjust = false;
    platform::setResolverForTesting([](const QString& host) { return host; });
    testsupport::Recorder rec;

    // The scan: a word, and one letter apart from it.
    QImage scan(700, 320, QImage::Format_RGB32);
    scan.fill(Qt::white);
    const auto word = testsupport::renderWord("Mango", "DejaVu Sans", 44, QSize(700, 320), QPoint(60, 110));
    const auto letter = testsupport::renderWord("Q", "DejaVu Serif", 60, QSize(700, 320), QPoint(480, 250));
    {
        QPainter p(&scan);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.drawImage(0, 0, word.image);
        p.drawImage(0, 0, letter.image);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("scan.png");
    ASSERT_TRUE(scan.save(path));

    MainWindow* w = MainWindow::instance();
    OCRModule::loadOCR(); // as at start-up
    w->show();
    w->closeImage();
    w->scaleSlider()->setValue(100);
    ASSERT_EQ(w->IdentifyButton()->text(), "Open Picture");
    platform::setOpenFileChooser([&](const QString&, const QString&) { return path; });
    QTest::mouseClick(w->IdentifyButton(), Qt::LeftButton);
    platform::setOpenFileChooser({});
    testsupport::finishWorkerJobs();
    ASSERT_TRUE(w->theCurrentImage);
    ASSERT_EQ(w->IdentifyButton()->text(), "Identify Font");
    const QPoint origin(w->imageOffsetX, w->imageOffsetY); // the picture's corner on the canvas at 100 %
    platform::Canvas* canvas = w->MainCanvas();
    auto drawBand = [&](QRect r) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, origin + r.topLeft());
        QTest::mouseMove(canvas, origin + r.center());
        QTest::mouseMove(canvas, origin + r.bottomRight());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, origin + r.bottomRight());
    };

    // A band round the word with Auto Select on: OCR makes one selection per letter.
    if (!w->autoSelectBtn()->isChecked())
        QTest::mouseClick(w->autoSelectBtn(), Qt::LeftButton);
    ASSERT_TRUE(w->autoSelectBtn()->isChecked());
    drawBand(word.word.adjusted(-10, -10, 10, 10));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    QString read;
    for (const auto& r : w->selRects)
        read += r->character;
    ASSERT_EQ(read, "Mango");

    // Auto Select off, the Q drawn by hand: the character dialog asks, the user types.
    QTest::mouseClick(w->autoSelectBtn(), Qt::LeftButton);
    ASSERT_FALSE(w->autoSelectBtn()->isChecked());
    QPoint dialogAt;
    rec.characterDialog = [&](idWindow& d) {
        dialogAt = d.pos() - w->geometry().topLeft();
        QTest::keyClicks(d.TextField1(), "Q");
        QTest::keyClick(d.TextField1(), Qt::Key_Return);
    };
    drawBand(letter.word.adjusted(-6, -6, 6, 6));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    EXPECT_EQ(rec.characterDialogs, 1);
    ASSERT_EQ(w->selRects.size(), 6u);
    EXPECT_EQ(w->selRects[5]->character, "Q");
    EXPECT_EQ(dialogAt, IdentifyChecks::idWindowPosition(QPoint(0, 0), 1.0, *w->selRects[5]))
        << "the dialog stands at the selection";

    // Identify: the upload, the query with the word, the previews, the rows.
    QTest::mouseClick(w->IdentifyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, testsupport::kEventBoundMs));
    EXPECT_TRUE(std::none_of(rec.alerts.begin(), rec.alerts.end(), [](const auto& a) {
        return a.message.contains("Problem") || a.message.contains("Error");
    }));
    const auto requests = peer.requests();
    const auto match =
        std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/match"; });
    ASSERT_NE(match, requests.end());
    EXPECT_EQ(QUrlQuery(match->query).queryItemValue("word", QUrl::FullyDecoded), "M.a.n.g.o.Q");
    EXPECT_EQ(peer.ftpCommands().filter("STOR ").size(), 1);
    EXPECT_EQ(peer.ftpCommands().filter("DELE ").size(), 1);
    EXPECT_TRUE(peer.uploadedFiles().isEmpty());

    QTreeWidget* list = w->Listbox1();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ResultsList::preview(list->topLevelItem(i)).isNull()) << "row " << i;

    // A double-click on a result opens the font site's page about it.
    QTreeWidgetItem* row = list->topLevelItem(1);
    list->scrollToItem(row);
    QApplication::processEvents();
    const QPoint at = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(rec.opened.size(), 1u);
    const QUrl opened = rec.opened[0];
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), peer.webHost() + "/fonts/show");
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("name", QUrl::FullyDecoded), row->text(0));
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("ref", QUrl::FullyDecoded), ResultsList::reference(row));

    platform::setResolverForTesting({});
}

} // namespace
