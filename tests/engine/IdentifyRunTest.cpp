#include "identify/MatchReply.h"
#include "identify/ResultsList.h"
#include "platform/WorkerWait.h"
#include "tests/engine/IdentifyRunFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/PeakMemory.h"

#include <QImageReader>
#include <QScopeGuard>
#include <atomic>

namespace {

using namespace enginetest;
using testsupport::kEventBoundMs;

TEST_F(IdentifyRun, UploadsTheCompositeAsksWithItsWordFetchesThePreviewsAndDeletesTheUpload) {
    Recorder rec;
    ASSERT_TRUE(identify());
    EXPECT_TRUE(rec.alerts.empty()) << rec.alerts[0].explanation.toStdString();

    // The FTP server saw the upload, then its deletion, under one time-stamped name.
    const QStringList stored = ftpVerbs("STOR");
    ASSERT_EQ(stored.size(), 1);
    const QString name = stored[0].mid(5);
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*\\.jpg$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(ftpVerbs("DELE"), QStringList{"DELE " + name});
    EXPECT_TRUE(peer->uploadedFiles().isEmpty()) << "nothing stays in the upload folder";

    // What went up is the composite of the three selections.
    const QImage sent = QImage::fromData(peer->keptCopy(name), "JPEG");
    const QImage expected = expectedComposite();
    ASSERT_EQ(sent.size(), QSize(60 + 20 + 110 + 20 + 60 + 20, 90));
    ASSERT_EQ(sent.size(), expected.size());
    qint64 difference = 0;
    for (int y = 0; y < sent.height(); ++y)
        for (int x = 0; x < sent.width(); ++x)
            difference += std::abs(qGray(sent.pixel(x, y)) - qGray(expected.pixel(x, y)));
    EXPECT_LT(double(difference) / (sent.width() * sent.height()), 6.0) << "JPEG of the same pixels";

    // The web host saw the query with the word and the name, then the previews in order.
    QStringList web;
    for (const auto& r : peer->requests())
        if (r.service == "web")
            web << r.path;
    EXPECT_EQ(web, (QStringList{"/match", "/preview/1.gif", "/preview/2.gif", "/preview/3.gif"}));
    const auto requests = peer->requests();
    const auto match =
        std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/match"; });
    const QUrlQuery query(match->query);
    EXPECT_EQ(query.queryItemValue("word", QUrl::FullyDecoded), "A.b.c.d");
    EXPECT_EQ(query.queryItemValue("fname", QUrl::FullyDecoded), name);
    // In time: stored before the query, deleted after the last preview.
    std::vector<QString> order;
    for (const auto& r : requests)
        if (r.command == "STOR" || r.command == "DELE" || r.path == "/match" || r.path == "/preview/3.gif")
            order.push_back(r.command.isEmpty() ? r.path : r.command);
    EXPECT_EQ(order, (std::vector<QString>{"STOR", "/match", "/preview/3.gif", "DELE"}));

    // Three rows with their previews, in reply order.
    ASSERT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    const QStringList names = {"Helvetica Neue", "Futura Book", "Garamond Premier"};
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* row = w->Listbox1()->topLevelItem(i);
        EXPECT_EQ(row->text(0), names[i]);
        EXPECT_EQ(row->text(2), "");
        EXPECT_EQ(w->cellName[size_t(i)], names[i]);
        ASSERT_TRUE(w->cellPic[size_t(i)]);
        EXPECT_EQ(w->cellPic[size_t(i)]->width(), 40 + 20 * i) << "preview " << i + 1;
    }
    EXPECT_EQ(w->Listbox1()->topLevelItem(1)->text(1), "Bauer");
    EXPECT_EQ(w->Listbox1()->topLevelItem(2)->data(0, Qt::UserRole).toString(), "ref-garamond-premier");
    expectIdle();
    EXPECT_EQ(rec.soundsPlayed.size(), 1);
    expectNoCredential(rec);
}

// ---- every failure ends in one alert and an idle window ----

struct FailureCase {
    const char* rule;
    std::function<void(PeerServer&)> setUp;
    QString alert; // message; empty: none
    QString code;  // what stands in the explanation's parentheses
    bool uploaded;
    bool deleted;
    int rows;
};

class IdentifyFailure : public IdentifyRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IdentifyFailure, EndsWithItsAlertAnIdleWindowAndNoUploadLeft) {
    const FailureCase& c = GetParam();
    c.setUp(*peer);
    Recorder rec;
    ASSERT_TRUE(identify());
    if (c.alert.isEmpty()) {
        EXPECT_TRUE(rec.alerts.empty()) << rec.alerts[0].explanation.toStdString();
    } else {
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_EQ(rec.alerts[0].message, c.alert);
        if (!c.code.isNull()) {
            EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(" + c.code + ")"))
                << rec.alerts[0].explanation.toStdString();
        }
    }
    EXPECT_EQ(ftpVerbs("STOR").size(), c.uploaded ? 1 : 0);
    EXPECT_EQ(ftpVerbs("DELE").size(), c.deleted ? 1 : 0);
    EXPECT_TRUE(peer->uploadedFiles().isEmpty());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), c.rows);
    EXPECT_EQ(int(w->cellPic.size()), c.rows);
    expectIdle();
    expectNoCredential(rec);
}

const FailureCase kFailures[] = {
    {"no_match", [](PeerServer& p) { p.setMatchMode("nomatch"); }, "No Matches Found", {}, true, true, 0},
    {"empty_reply", [](PeerServer& p) { p.setMatchMode("empty"); }, "Image Processing Error", "1: ", true,
     true, 0},
    {"http_error_status_is_the_code_and_the_upload_still_goes", [](PeerServer& p) { p.setMatchMode("500"); },
     "Image Processing Error", "500: ", true, true, 0},
    {"reply_without_records_is_success_with_no_rows",
     [](PeerServer& p) { p.setMatchMode("norecords"); },
     {},
     {},
     true,
     true,
     0},
    {"reply_cut_off_is_a_lost_connection", [](PeerServer& p) { p.setMatchMode("cutoff"); },
     "Image Processing Error", "102: ", true, true, 0},
    {"missing_preview_keeps_the_rows_and_reports_its_status",
     [](PeerServer& p) { p.setMatchMode("previewmissing"); }, "Image Processing Error", "404: ", true, true,
     3},
    {"record_without_preview_address_fetches_nothing",
     [](PeerServer& p) { p.setMatchMode("nopreview"); },
     {},
     {},
     true,
     true,
     3},
    {"matching_server_down", [](PeerServer& p) { p.setMode("closed"); }, "Image Processing Error",
     "102: ", true, true, 0},
    {"upload_login_refused", [](PeerServer& p) { p.setFtpMode("wrongpassword"); }, "Image Processing Error",
     "67: ", false, false, 0},
    {"upload_folder_down", [](PeerServer& p) { p.setFtpMode("closed"); }, "Image Processing Error",
     "7: ", false, false, 0},
    {"upload_address_missing", [](PeerServer&) { gm::gPREF_FTPaddress.clear(); }, "Image Processing Error",
     "3: ", false, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, IdentifyFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.rule); });

TEST_F(IdentifyRun, NoCompositeMeansNoUploadAndResultOne) {
    for (auto& r : w->selRects)
        r->selRectHeight = 0; // nothing high enough to crop
    Recorder rec;
    ASSERT_TRUE(identify());
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(1: )"));
    EXPECT_TRUE(peer->requests().empty()) << "neither the FTP server nor the web host was asked";
    expectIdle();
}

TEST_F(IdentifyRun, AsksForMissingCharactersAndRefusesWhileARunIsAlive) {
    Recorder rec;
    for (auto& r : w->selRects)
        r->character.clear();
    w->IdentifyButton()->click();
    EXPECT_FALSE(MatchThread::isAlive());
    EXPECT_EQ(rec.characterDialogs, 1) << "the dialog closed unanswered stops the prompts";
    for (auto& r : w->selRects)
        r->character = "x";
    peer->setMatchMode("slow");
    ASSERT_TRUE(peer->holdAnswers());
    w->IdentifyButton()->click();
    EXPECT_TRUE(MatchThread::isAlive());
    EXPECT_EQ(w->IdentifyButton()->text(), "Cancel");
    EXPECT_FALSE(MatchThread::start(*w, MatchThread::matchModeAutoMargins)) << "one run at a time";
    EXPECT_EQ(rec.beeps, 1);
    gm::gKillThread = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
}

TEST_F(IdentifyRun, WhileBusyTheControlsAreOffAndEscapeCancels) {
    peer->setMatchMode("slow");
    ASSERT_TRUE(peer->holdAnswers());
    w->drawMode = MainWindow::drawModeEraser;
    Recorder rec;
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/match") == 1; }, kEventBoundMs));
    EXPECT_TRUE(w->isWorking);
    EXPECT_TRUE(w->IdentifyButton()->isEnabled());
    EXPECT_TRUE(w->IdentifyButton()->property("cancel").toBool());
    for (QWidget* c : std::initializer_list<QWidget*>{
             w->Listbox1(), w->scaleSlider(), w->RotateSlider(), w->autoSelectBtn(), w->HandToolCanvas(),
             w->SelectToolCanvas(), w->EraserToolCanvas(), w->foregroundBevelButton(), w->StaticText1()})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w->MainCanvas()->isEnabled());
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    // The reply is held until the test ends: only the cancel can have ended the run.
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(1: )")) << rec.alerts[0].explanation.toStdString();
    EXPECT_EQ(w->drawMode, MainWindow::drawModeEraser) << "the tool survives the run";
    expectIdle();
}

// ---- Cancel at every wait ----

struct CancelCase {
    const char* rule;
    std::function<void(PeerServer&)> slowDown;
    std::function<bool(PeerServer&)> reached; // the wait is on
    QString alert;
    int rows;
    int previews;       // pictures loaded before the cancel
    QString neverAsked; // the web host's next step, which a cancelled run never takes
};

class IdentifyCancel : public IdentifyRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(IdentifyCancel, EndsTheRunAtOnceAndDeletesTheUpload) {
    const CancelCase& c = GetParam();
    // The answer awaited is held until the test ends, and the upload is read far slower than
    // any cancel takes: only the cancel can end the run. A step's own deadline would end it
    // with its code (28, 102) in the alert, and an answer with more rows or pictures.
    ASSERT_TRUE(peer->holdAnswers());
    c.slowDown(*peer);
    Recorder rec;
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.reached(*peer); }, kEventBoundMs));
    w->IdentifyButton()->click(); // reads "Cancel"
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::deletionsPending(); }, kEventBoundMs));
    ASSERT_EQ(ftpVerbs("STOR").size(), 1);
    EXPECT_EQ(ftpVerbs("DELE"), QStringList{"DELE " + ftpVerbs("STOR")[0].mid(5)});
    EXPECT_TRUE(QTest::qWaitFor([] { return peer->uploadedFiles().isEmpty(); }, kEventBoundMs));
    if (!c.neverAsked.isEmpty()) {
        EXPECT_EQ(peer->count(c.neverAsked), 0) << "asked after the cancel";
    }
    if (c.alert.isEmpty()) {
        EXPECT_TRUE(rec.alerts.empty());
    } else {
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_TRUE(rec.alerts[0].explanation.endsWith(c.alert));
    }
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), c.rows);
    EXPECT_EQ(std::count_if(w->cellPic.begin(), w->cellPic.end(), [](const auto& p) { return p != nullptr; }),
              c.previews);
    expectIdle();
}

bool stored(PeerServer& p) {
    for (const auto& r : p.requests())
        if (r.command == "STOR")
            return true;
    return false;
}
bool previewAsked(PeerServer& p, int n) {
    return p.count(QStringLiteral("/preview/%1.gif").arg(n)) == 1;
}

const CancelCase kCancels[] = {
    {"during_the_transfer",
     [](PeerServer& p) {
         p.set("ftpRate", 200);
         p.setFtpMode("slow");
     },
     stored, "(1: )", 0, 0, "/match"},
    {"while_the_reply_is_awaited", [](PeerServer& p) { p.setMatchMode("slow"); },
     [](PeerServer& p) { return p.count("/match") == 1; }, "(1: )", 0, 0, "/preview/1.gif"},
    {"at_the_first_preview",
     [](PeerServer& p) { p.set("slowPreviewFrom", 1); },
     [](PeerServer& p) { return previewAsked(p, 1); },
     {},
     3,
     0,
     "/preview/2.gif"},
    {"at_the_second_preview",
     [](PeerServer& p) { p.set("slowPreviewFrom", 2); },
     [](PeerServer& p) { return previewAsked(p, 2); },
     {},
     3,
     1,
     "/preview/3.gif"},
    {"at_the_third_preview",
     [](PeerServer& p) { p.set("slowPreviewFrom", 3); },
     [](PeerServer& p) { return previewAsked(p, 3); },
     {},
     3,
     2,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Rules, IdentifyCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.rule); });

// A busy matching service has minutes to answer; a dead one still ends the wait as (102),
// and the upload goes all the same.
TEST_F(IdentifyRun, TheMatchQueryWaitsMinutesButNotForEver) {
    EXPECT_GE(MatchThread::matchQueryDeadlineMs, 120000);
    const int minutes = MatchThread::matchQueryDeadlineMs;
    MatchThread::matchQueryDeadlineMs = 400; // the silent server, made quick
    peer->setMatchMode("slow");
    ASSERT_TRUE(peer->holdAnswers()); // only the deadline ends the wait
    Recorder rec;
    const bool ended = identify();
    MatchThread::matchQueryDeadlineMs = minutes;
    ASSERT_TRUE(ended);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(102: )")) << rec.alerts[0].explanation.toStdString();
    EXPECT_EQ(ftpVerbs("DELE").size(), 1);
    expectIdle();
}

struct SilentCase {
    const char* name;
    QByteArrayList silentAt;
    bool deleted; // the server was asked to store the file: it is asked to delete it
};

void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentifySilentServer : public IdentifyRun, public ::testing::WithParamInterface<SilentCase> {};

// An upload folder that stops answering: Cancel brings the window back, without waiting out the
// transfers' deadlines. Once STOR was sent part of the file may be there, so the deletion goes out
// and goes on after the run; before, nothing was stored and nothing is left to delete.
TEST_P(IdentifySilentServer, CancelIsIdleAtOnceAndOnlyAStoredUploadIsDeleted) {
    testsupport::ScriptedFtp ftp(GetParam().silentAt);
    gm::gPREF_FTPaddress = ftp.folder();
    Recorder rec;
    w->IdentifyButton()->click();
    // The cancel comes once the server has gone silent: the transfer waits on it.
    const QString silentAt = QString::fromLatin1(GetParam().silentAt.constFirst());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ftp.connections == 1 &&
                   (silentAt.isEmpty() ||
                    std::any_of(ftp.heard.begin(), ftp.heard.end(),
                                [&](const QString& l) { return l.startsWith(silentAt + ' '); }));
        },
        kEventBoundMs))
        << ftp.heard.join(QLatin1String(" | ")).toStdString();
    w->IdentifyButton()->click(); // reads "Cancel"
    const auto idle = [this] {
        return !w->isWorking && w->autoSelectBtn()->isEnabled() && w->SelectToolCanvas()->isEnabled();
    };
    ASSERT_TRUE(QTest::qWaitFor(idle, kEventBoundMs)) << "still busy, waiting on the silent server";
    EXPECT_FALSE(MatchThread::isAlive()) << "a new run may start";
    expectIdle();
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(1: )")) << rec.alerts[0].explanation.toStdString();
    EXPECT_EQ(rec.soundsPlayed.size(), 1);

    if (GetParam().deleted) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ftp.heard.filter(QStringLiteral("DELE ")).isEmpty(); },
                                    kEventBoundMs))
            << "the deletion was sent";
        EXPECT_TRUE(MatchThread::deletionsPending()) << "it goes on after the run";
        ftp.hangUp(); // the deletion fails now
    } else {
        EXPECT_FALSE(MatchThread::deletionsPending()) << "nothing was stored";
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !MatchThread::deletionsPending(); }, kEventBoundMs));
    QTest::qWait(200); // no later connection
    EXPECT_EQ(ftp.connections, GetParam().deleted ? 2 : 1);
    EXPECT_EQ(ftp.heard.filter(QStringLiteral("DELE ")).size(), GetParam().deleted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, IdentifySilentServer,
                         ::testing::Values(SilentCase{"from_its_greeting", {""}, false},
                                           SilentCase{"after_the_login", {"CWD"}, false},
                                           SilentCase{"once_the_file_is_named", {"STOR", "DELE"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a hostile matching server sends ----

struct HostileCase {
    const char* rule;
    std::function<bool(PeerServer&)> setUp; // false when the server did not take it
    QString code;                           // what stands in the alert's parentheses; empty: no alert
    std::vector<bool> previews;             // which of the three rows have their pictures
};

class IdentifyHostileReply : public IdentifyRun, public ::testing::WithParamInterface<HostileCase> {};

// Whatever the server sends, the run ends with its rows, each field no longer than a row shows,
// and the program's memory grows by a few rows' pictures, not by what the server claims.
TEST_P(IdentifyHostileReply, EndsWithItsRowsAndBoundedMemory) {
    const HostileCase& c = GetParam();
    ASSERT_TRUE(c.setUp(*peer));
    // Qt's readers take what the program lets them take (platform::Application), not their default.
    const int qtLimitMB = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1024);
    const auto restore = qScopeGuard([qtLimitMB] { QImageReader::setAllocationLimit(qtLimitMB); });
    Recorder rec;
    bool ended = false;
    const double growth = testsupport::peakGrowthMB([&] { ended = identify(); });
    ASSERT_TRUE(ended);
    if (c.code.isEmpty()) {
        EXPECT_TRUE(rec.alerts.empty()) << rec.alerts[0].explanation.toStdString();
    } else {
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_TRUE(rec.alerts[0].explanation.endsWith("(" + c.code + ")"))
            << rec.alerts[0].explanation.toStdString();
    }
    EXPECT_EQ(ftpVerbs("DELE").size(), 1);
    ASSERT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    ASSERT_EQ(w->cellPic.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QTreeWidgetItem* row = w->Listbox1()->topLevelItem(i);
        EXPECT_EQ(w->cellPic[size_t(i)] != nullptr, c.previews[size_t(i)]);
        EXPECT_EQ(!ResultsList::preview(row).isNull(), c.previews[size_t(i)]);
        EXPECT_LE(row->text(0).size(), kMaxReplyFieldChars);
        EXPECT_LE(w->cellName[size_t(i)].size(), kMaxReplyFieldChars);
    }
    EXPECT_LT(growth, 150.0);
    expectIdle();
}

const HostileCase kHostile[] = {
    {"previews_of_62_megapixels_in_a_few_bytes_are_dropped_like_undecodable_ones",
     [](PeerServer& p) { return p.set("hostileFrom", 2) && p.set("hostileKind", "bomb"); },
     {},
     {true, false, false}},
    {"previews_with_a_header_line_of_8_MB_are_refused_like_oversized_ones",
     [](PeerServer& p) { return p.set("hostileFrom", 2) && p.set("hostileKind", "header"); },
     "100: ",
     {true, false, false}},
    {"endless_chunked_previews_are_refused_at_their_cap",
     [](PeerServer& p) { return p.set("hostileFrom", 2) && p.set("hostileKind", "endless"); },
     "100: ",
     {true, false, false}},
    {"a_font_name_of_3_MB_is_cut_to_a_row",
     [](PeerServer& p) { return p.set("nameChars", 3'000'000); },
     {},
     {true, true, true}},
};

INSTANTIATE_TEST_SUITE_P(Rules, IdentifyHostileReply, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.rule); });

TEST_F(IdentifyRun, TheNameOfMegabytesReachesTheRowAndTheProgressCut) {
    ASSERT_TRUE(peer->set("nameChars", 3'000'000));
    ASSERT_TRUE(peer->set("slowPreviewFrom", 1));
    ASSERT_TRUE(peer->holdAnswers());
    Recorder rec;
    w->IdentifyButton()->click();
    // The first preview is awaited with the first name as the progress text.
    ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/preview/1.gif") == 1; }, kEventBoundMs));
    const QString progress = w->ProgressText()->text();
    EXPECT_TRUE(progress.startsWith("Helvetica Neue x")) << progress.left(40).toStdString();
    EXPECT_EQ(progress.size(), kMaxReplyFieldChars);
    ASSERT_TRUE(peer->release());
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs));
    EXPECT_EQ(w->Listbox1()->topLevelItem(0)->text(0), progress);
    EXPECT_TRUE(rec.alerts.empty());
}

// The reply and its previews are read on workers: while that work is held, the window goes
// on, and the rows come once it is let go.
TEST_F(IdentifyRun, TheWindowRunsWhileTheReplyAndItsPreviewsAreRead) {
    std::atomic<int> jobs{0};
    std::atomic<bool> hold{true}, gaveUp{false};
    platform::setWorkerGateForTesting([&] {
        ++jobs;
        if (!testsupport::sleepUntil([&] { return !hold.load(); }))
            gaveUp = true; // the window's thread never came back to let it go
    });
    Recorder rec;
    w->IdentifyButton()->click();
    const bool reached = QTest::qWaitFor([&] { return jobs > 0; }, kEventBoundMs);
    // The window's thread is here, its events running, while the work waits.
    EXPECT_TRUE(MatchThread::isAlive());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 0);
    hold = false;
    const bool ended = QTest::qWaitFor([] { return !MatchThread::isAlive(); }, kEventBoundMs);
    platform::setWorkerGateForTesting({});
    ASSERT_TRUE(reached) << "the reply was read on the window's thread";
    ASSERT_TRUE(ended);
    EXPECT_FALSE(gaveUp) << "the window waited for the work it held";
    EXPECT_EQ(jobs, 4) << "the reply and its three previews";
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    EXPECT_TRUE(rec.alerts.empty());
}

} // namespace
