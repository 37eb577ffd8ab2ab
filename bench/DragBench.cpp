// A 200-step canvas drag over a 6000 x 4000 scan in a 1920 x 1080 canvas with 20 selections, at
// 100 % and turned by 7 degrees: a band drawn with the selection tool on free canvas, a move of
// the selected selections, and a pan with the hand tool. Each step is one mouse move and the
// repaint it asks for, through the shown window as a user's drag gets it; reported per move.
// "gesture" cases go through the canvas's press, drag and release handlers; "replayed" cases
// change the window's state the way those handlers do and repaint what changed (the union of
// the old and new areas for a band or a move, the whole canvas for a pan), or, for comparison,
// the whole canvas at every step. Gestures: 0 band, 1 move, 2 pan.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "canvas/CanvasPainting.h"
#include "canvas/SelectionRectangle.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <map>
#include <vector>

namespace {

constexpr int kCanvasWidth = 1920, kCanvasHeight = 1080;
constexpr int kSteps = 200;
constexpr int kSelections = 20;

enum Gesture { band, move, pan };

struct Path {
    QPoint from, to;
};
// Presses on free canvas (band), on a selected selection (move), anywhere (pan).
Path pathOf(Gesture g) {
    switch (g) {
    case band:
        return {{1700, 1000}, {260, 140}};
    case move:
        return {{130, 130}, {430, 280}};
    default:
        return {{960, 540}, {360, 140}};
    }
}
QPoint stepPoint(const Path& p, int i) {
    return p.from + (p.to - p.from) * i / kSteps;
}

MainWindow* window() {
    static MainWindow* w = [] {
        MainWindow* w = MainWindow::instance();
        w->resize(kCanvasWidth + 400, kCanvasHeight + 300);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return w;
}

// Everything a drag starts from: the scan centred, 20 selections of 120 x 90 with margins,
// characters and colours, every fourth one selected (the first included), aids off.
void setUp(int angle) {
    static const platform::PicturePtr base = std::make_shared<platform::Picture>(bench::makeScan());
    static std::map<int, platform::PicturePtr> working;
    if (!working.count(angle))
        working[angle] = PictureTransforms::scaleThenRotate(base, 100, angle);
    MainWindow* w = window();
    w->theCurrentImage = nullptr;
    w->scaleSlider()->setValue(100);
    w->RotateSlider()->setValue(180 + angle);
    w->MainCanvas()->resize(kCanvasWidth, kCanvasHeight);
    const platform::PicturePtr pic = working[angle];
    w->theCurrentImage = pic;
    w->theOriginalImage = base;
    w->imageOffsetX = (kCanvasWidth - pic->width()) / 2;
    w->imageOffsetY = (kCanvasHeight - pic->height()) / 2;
    w->selRects.clear();
    for (int i = 0; i < kSelections; ++i) {
        auto r = std::make_shared<selectionRectangle>();
        r->selRectX = 80 + (i % 5) * 360;
        r->selRectY = 80 + (i / 5) * 240;
        r->selRectWidth = 120;
        r->selRectHeight = 90;
        r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
        r->character = QString(QChar('a' + i));
        r->selected = i % 4 == 0;
        r->foregroundColor = QColor(0, 0, 0);
        r->backgroundColor = i % 7 == 0 ? QColor(20, 20, 20) : QColor(235, 235, 235);
        w->selRects.push_back(r);
    }
    w->theCurrentRect = 0;
    w->theRect = nullptr;
    w->isWorking = false;
    w->showRulers = w->showGrid = w->showGuides = false;
    w->snapGrid = false;
    GlobalModule::gPREF_showChips = true;
    w->MainCanvas()->update();
    QApplication::processEvents();
}

// Paints whatever the last step asked for, as the event loop does (with no frame timer: see main).
void repaint() {
    QApplication::processEvents();
    QApplication::processEvents();
}

// Repainted canvas pixels per step, to show how much of the canvas a step costs.
struct Exposed {
    qint64 pixels = 0;
    void watch(platform::Canvas* canvas) {
        static std::function<void(QPainter&)> paint;
        if (!paint)
            paint = canvas->onPaint;
        canvas->onPaint = [this, canvas](QPainter& p) {
            const QRect r = canvas->exposedRect();
            pixels += qint64(r.width()) * r.height();
            paint(p);
        };
    }
};

void report(benchmark::State& state, const Exposed& exposed) {
    const double moves = double(state.iterations()) * kSteps;
    state.counters["per_move"] =
        benchmark::Counter(moves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["painted_px_per_move"] = benchmark::Counter(double(exposed.pixels) / moves);
}

void BM_DragGesture(benchmark::State& state) {
    const auto gesture = Gesture(state.range(0));
    const int angle = int(state.range(1));
    setUp(angle);
    MainWindow* w = window();
    Exposed exposed;
    exposed.watch(w->MainCanvas());
    const Path path = pathOf(gesture);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 counted = exposed.pixels; // set-up paints do not count
        setUp(angle);
        exposed.pixels = counted;
        w->drawMode = gesture == pan ? MainWindow::drawModeHand : MainWindow::drawModeSelect;
        w->canvasModifiers = Qt::NoModifier;
        state.ResumeTiming();
        w->MainCanvas_MouseDown(path.from.x(), path.from.y());
        repaint();
        for (int i = 1; i <= kSteps; ++i) {
            const QPoint at = stepPoint(path, i);
            w->MainCanvas_MouseDrag(at.x(), at.y());
            repaint();
        }
        w->MainCanvas_MouseUp(path.to.x(), path.to.y());
        repaint();
    }
    report(state, exposed);
    state.SetLabel(angle ? "turned 7 degrees" : "unturned");
}

// What one drag step changes, as the drag handler changes it; returns the canvas areas to repaint
// (for each moved selection, where it was and where it is).
std::vector<QRect> replayStep(MainWindow* w, Gesture gesture, QPoint press, QPoint at, QPoint lastOffset) {
    switch (gesture) {
    case band: {
        selectionRectangle& b = *w->theRect;
        const QRect before = CanvasPainting::bandPaintRect(b);
        b.selRectX = std::min(at.x(), press.x());
        b.selRectWidth = std::abs(at.x() - press.x());
        b.selRectY = std::min(at.y(), press.y());
        b.selRectHeight = std::abs(at.y() - press.y());
        return {before | CanvasPainting::bandPaintRect(b)};
    }
    case move: {
        std::vector<QRect> dirty;
        for (const auto& r : w->selRects) {
            if (!r->selected)
                continue;
            const QRect before = w->selectionCanvasRect(*r);
            r->selRectX = at.x() - r->selRectOffsetX;
            r->selRectY = at.y() - r->selRectOffsetY;
            dirty.push_back(before | w->selectionCanvasRect(*r));
        }
        return dirty;
    }
    default:
        w->imageOffsetX = at.x() + lastOffset.x() - press.x();
        w->imageOffsetY = at.y() + lastOffset.y() - press.y();
        for (const auto& r : w->selRects) {
            r->selRectX = at.x() - r->selRectOffsetX;
            r->selRectY = at.y() - r->selRectOffsetY;
        }
        return {w->MainCanvas()->rect()};
    }
}

void BM_DragReplayed(benchmark::State& state) {
    const auto gesture = Gesture(state.range(0));
    const int angle = int(state.range(1));
    const bool whole = state.range(2) != 0;
    setUp(angle);
    MainWindow* w = window();
    Exposed exposed;
    exposed.watch(w->MainCanvas());
    const Path path = pathOf(gesture);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 counted = exposed.pixels; // set-up paints do not count
        setUp(angle);
        exposed.pixels = counted;
        // What the press leaves: the band's anchor, every selection's offset from the pointer.
        if (gesture == band) {
            w->theRect = std::make_shared<selectionRectangle>();
            w->theRect->selRectX = w->theRect->selRectStartX = path.from.x();
            w->theRect->selRectY = w->theRect->selRectStartY = path.from.y();
        }
        for (const auto& r : w->selRects) {
            r->selRectOffsetX = int(path.from.x() - r->selRectX);
            r->selRectOffsetY = int(path.from.y() - r->selRectY);
        }
        const QPoint lastOffset(w->imageOffsetX, w->imageOffsetY);
        state.ResumeTiming();
        for (int i = 1; i <= kSteps; ++i) {
            const QPoint at = stepPoint(path, i);
            for (const QRect& changed : replayStep(w, gesture, path.from, at, lastOffset))
                w->invalidateCanvasRect(whole ? w->MainCanvas()->rect() : changed);
            repaint();
        }
    }
    report(state, exposed);
    state.SetLabel(std::string(angle ? "turned 7 degrees" : "unturned") +
                   (whole ? ", whole canvas repainted" : ", changed area repainted"));
}

} // namespace

BENCHMARK(BM_DragReplayed)
    ->ArgNames({"gesture", "angle", "whole"})
    ->ArgsProduct({{band, move}, {0, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DragReplayed)
    ->ArgNames({"gesture", "angle", "whole"})
    ->ArgsProduct({{pan}, {0, 7}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DragGesture)
    ->ArgNames({"gesture", "angle"})
    ->ArgsProduct({{band, move, pan}, {0, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench::preferOffscreen();
    // A window's repaint waits for a 5 ms frame timer by default, which would merge the repaints of
    // several steps into one: every step is to be painted.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    return bench::runBenchmarks(argc, argv);
}
