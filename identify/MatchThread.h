#pragma once

#include <QString>
#include <memory>

class MainWindow;

// Whether a zoom can be divided by: crops, margins and OCR turn canvas pixels into picture
// pixels through it, so a run at a zoom of 0 ends at once with the problem code 1.
bool zoomUsable(double zoom);
struct selectionRectangle;

// One identification, automatic-margins or OCR auto-select run. At most one is alive at a
// time; what it works on is taken when it starts, so presses and releases that come while it
// works cannot pull its input away.
class MatchThread : public std::enable_shared_from_this<MatchThread> {
  public:
    enum { matchModeIdentify = 0, matchModeAutoMargins = 1, matchModeAutoSelect = 2 };

    int mode = matchModeIdentify;
    // 0 success, 1 empty reply or nothing recognised, 2 no match, else a network code.
    int result = 0;
    QString uploadFileName;

    // The selection a margins run measures (shared: a deletion meanwhile leaves it alive).
    std::shared_ptr<selectionRectangle> target;
    // A copy of the band an OCR run reads, in canvas pixels, taken at its start.
    std::shared_ptr<selectionRectangle> band;
    // The zoom at the start of the run.
    double zoom = 1.0;

    // Whether a run is alive now.
    static bool isAlive();
    // The run alive now, or null.
    static std::shared_ptr<MatchThread> current();
    // Starts a run of this mode over the window's present state. While another run is alive
    // it beeps and starts nothing; returns whether the run started.
    static bool start(MainWindow& w, int mode);

    // Called by the run at its very end.
    void finished();

  private:
    void Event_Run(MainWindow& w);
};
