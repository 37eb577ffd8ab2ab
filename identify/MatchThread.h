#pragma once

#include "pixels/Picture.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class MainWindow;

// Whether a zoom can be divided by: crops, margins and OCR turn canvas pixels into picture
// pixels through it, so a run at a zoom of 0 ends at once with the problem code 1.
bool zoomUsable(double zoom);
struct selectionRectangle;
struct matchRecord;
namespace QCoro {
template <typename T> class Task;
}

// One identification, automatic-margins or OCR auto-select run: a coroutine on the GUI
// thread whose every wait is an await, so the window stays live; blocking transfers and
// long pixel work run on workers over copies. At most one run is alive at a time; what it
// works on is taken when it starts, so presses and releases that come while it works cannot
// pull its input away.
class MatchThread : public std::enable_shared_from_this<MatchThread> {
  public:
    enum { matchModeIdentify = 0, matchModeAutoMargins = 1, matchModeAutoSelect = 2 };
    enum { resultOK = 0, resultEmpty = 1, resultNoMatches = 2, resultNoConnection = 6 };

    int mode = matchModeIdentify;
    // 0 success, 1 empty reply or nothing recognised, 2 no match, else a transfer's or a
    // socket's code, or an HTTP error status.
    int resultCode = 0;
    // The name the composite went up under; empty until an upload is attempted.
    QString tempFileName;

    // The selection a margins run measures (shared: a deletion meanwhile leaves it alive).
    std::shared_ptr<selectionRectangle> target;
    // A copy of the band an OCR run reads, in canvas pixels, taken at its start.
    std::shared_ptr<selectionRectangle> band;
    // The band object the canvas showed at the start: the run drops it at its end only while it
    // is still the one shown, never a band the user has begun since.
    std::shared_ptr<selectionRectangle> shownBand;
    // The zoom at the start of the run.
    double zoom = 1.0;
    // Set when the window closes during the run: it ends without its alert and sound.
    bool quietEnd = false;

    // How long the match query waits for its reply before it ends as (102): a busy matching
    // service may take minutes, a dead one must not hold the run for ever. Cancel ends the
    // wait at once whatever it is.
    static inline int matchQueryDeadlineMs = 180000;

    // Whether a run is alive now.
    static bool isAlive();
    // The run alive now, or null.
    static std::shared_ptr<MatchThread> current();
    // Starts a run of this mode over the window's present state. While another run is alive
    // or the picture is being remade it beeps and starts nothing; returns whether it started.
    static bool start(MainWindow& w, int mode);
    // Whether an upload is still being deleted (a cancelled run leaves its deletion running).
    static bool deletionsPending();
    // Called once when the alive run has ended and no upload is still being deleted (at once
    // when there is neither).
    static void whenIdle(std::function<void()> done);

    // The short text shown in the alert of a failed identification.
    static QString getErrorMessage(int code);
    // Whether a failed transfer may have left part of the file in the upload folder.
    static bool uploadMayHaveLanded(int code);

    // Called by the run at its very end.
    void finished();

  private:
    QCoro::Task<void> Event_Run(MainWindow& w);
    QCoro::Task<int> findMatchOnServer(MainWindow& w);
    QCoro::Task<int> FTPupload(MainWindow& w);
    QCoro::Task<void> FTPdelete();
    QCoro::Task<int> parseResults(MainWindow& w, const std::vector<matchRecord>& records);
    QCoro::Task<void> autoSetMargins(MainWindow& w);
    QCoro::Task<void> guessCharacter(MainWindow& w);
    void endMatchThread(MainWindow& w);
    void reportResult();
    static void callIdleWaiters();

    // Whether the upload was tried far enough that a file may stand in the folder.
    bool m_uploadLanded = false;
};
