// How a run ends: servers that keep back an answer that changes nothing.
#include "tests/engine/IdentifyRunFixture.h"

namespace {

using namespace enginetest;
using testsupport::ScriptedFtp;

// ---- answers that change nothing ----

// The server stores the file and takes the deletion, but never answers QUIT: the query goes out
// as soon as the file is there, and the run ends as soon as the deletion is taken.
TEST_F(IdentifyRun, AServerThatNeverSaysGoodbyeHoldsNeitherTheResultsNorTheTools) {
    ScriptedFtp ftp({"QUIT"});
    gm::gPREF_FTPaddress = ftp.folder();
    Recorder rec;
    w->IdentifyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return peer->count("/match") == 1; }, 10000));
    EXPECT_EQ(ftp.hungUp, 0) << "the query went out while the upload was still saying goodbye";
    ASSERT_TRUE(QTest::qWaitFor([] { return !MatchThread::isAlive(); }, 10000));
    EXPECT_TRUE(rec.alerts.empty());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 3);
    const QStringList stored = ftp.heard.filter("STOR ");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(ftp.heard.filter("DELE "), QStringList{"DELE " + stored[0].mid(5)});
    EXPECT_TRUE(ftp.files.isEmpty()) << "the upload was deleted";
    expectIdle();
    // Neither goodbye was answered; both connections end on their workers all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ftp.hungUp == 2; }, 10000));
}

} // namespace
