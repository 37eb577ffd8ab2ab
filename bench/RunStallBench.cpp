// A whole identification of 20 selections on a 24-megapixel scan against the stand-in FTP
// server and web host on 127.0.0.1, with the main window shown: the longest the GUI event
// loop went without turning while the run worked, beside the run's own time.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "bench/LoopHold.h"
#include "bench/QuietProgram.h"
#include "canvas/SelectionRectangle.h"
#include "identify/MatchThread.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"
#include "platform/Sound.h"
#include "tests/support/PeerServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

// Set in main before the benchmarks run, and reset after each run so every identification starts
// against fresh server state.
testsupport::PeerServer* gPeer = nullptr;

// Sizing, showing and loading the scan happen only on the first call. Every call then resets the
// scale to 100 and replaces the selections with the same 20.
void setUpWindow() {
    static bool done = false;
    MainWindow* w = MainWindow::instance();
    if (!done) {
        w->resize(1200, 900);
        w->show();
        w->loadImage(std::make_shared<platform::Picture>(bench::makeScan()));
        done = true;
    }
    w->scaleSlider()->setValue(100);
    w->selRects.clear();
    for (int i = 0; i < 20; ++i) {
        auto r = std::make_shared<selectionRectangle>();
        // The selections form a grid of 5 columns and 4 rows: i = 7 gives column 2 and row 1, so x
        // = 190 + 2200 + imageOffsetX and y = 190 + 900 + imageOffsetY.
        r->selRectX = 190 + (i % 5) * 1100 + w->imageOffsetX;
        r->selRectY = 190 + (i / 5) * 900 + w->imageOffsetY;
        r->selRectWidth = 90;
        r->selRectHeight = 130;
        // The characters run from 'a' to 't'.
        r->character = QString(QChar('a' + i));
        r->backgroundColor = Qt::white;
        w->selRects.push_back(r);
    }
    w->theCurrentRect = 0;
}

void BM_IdentifyRunStall(benchmark::State& state) {
    MainWindow* w = MainWindow::instance();
    double worstStall = 0, runMs = 0;
    std::vector<double> stalls;
    for (auto _ : state) {
        setUpWindow();
        QElapsedTimer clock;
        // The gap is in nanoseconds, so only holds over 6 ms are traced.
        bench::LoopHold hold([&](qint64 gap) {
            if (qEnvironmentVariableIsSet("GS_STALL_TRACE") && gap > 6000000)
                fprintf(stderr, "stall %.1f ms at %.1f ms, progress '%s', working %d, rows %d\n", gap / 1e6,
                        clock.nsecsElapsed() / 1e6, qPrintable(w->ProgressText()->text()), int(w->isWorking),
                        w->Listbox1()->topLevelItemCount());
        });
        hold.start();
        clock.start();
        QElapsedTimer press;
        press.start();
        w->IdentifyButton()->click();
        if (qEnvironmentVariableIsSet("GS_STALL_TRACE"))
            fprintf(stderr, "press took %.1f ms\n", press.nsecsElapsed() / 1e6);
        // Waits up to 5 ms for events on each pass, so the loop keeps turning and LoopHold sees
        // how long each turn was blocked.
        while (MatchThread::isAlive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        runMs = clock.nsecsElapsed() / 1e6;
        hold.stop();
        worstStall = std::max(worstStall, hold.longestMs());
        stalls.push_back(hold.longestMs());
        // The run is marked as failed, but its stall is already counted above.
        if (w->Listbox1()->topLevelItemCount() != 3)
            state.SkipWithError("the run did not end with three rows");
        gPeer->reset();
    }
    // Sorted so that the median can be read. With 20 runs, index 10 is the upper of the two middle
    // values.
    std::sort(stalls.begin(), stalls.end());
    // The worst over all runs, and the typical run's worst (less subject to a busy machine).
    state.counters["longestStallMs"] = worstStall;
    state.counters["medianRunLongestStallMs"] = stalls.empty() ? 0 : stalls[stalls.size() / 2];
    state.counters["runMs"] = runMs;
}
// Real time with a fixed 20 runs gives enough runs for the median.
BENCHMARK(BM_IdentifyRunStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is built, since the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs;
    bench::quietProgram(prefs.path());
    testsupport::PeerServer peer;
    if (!peer.isRunning()) {
        fprintf(stderr, "stand-in services: %s\n", qPrintable(peer.error()));
        return 1;
    }
    gPeer = &peer;
    GlobalModule::gPREF_FTPaddress = peer.ftpFolderAddress();
    GlobalModule::gPREF_MATCHaddress = peer.matchAddress();
    GlobalModule::gPREF_doListSamples = true;
    return bench::runBenchmarks(argc, argv);
}
