// Paints the main window's 3840 x 2160 canvas showing a 24-megapixel picture at 100 % and at
// 37 %, with 50 or 20 selections (a fifth of them veiled for a colour problem), rulers, grid,
// guides and a rubber band: the whole canvas through the paint handler, the whole canvas and a
// small exposed area through the widget, as a repaint gets them. One paint before timing, as a
// canvas on screen has painted before the next repaint comes.
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/BenchScan.h"
#include "canvas/SelectionRectangle.h"
#include "image/PictureTransforms.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/Slider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <vector>

namespace {

constexpr int kCanvasWidth = 3840, kCanvasHeight = 2160;
constexpr int kPictureWidth = bench::kScanWidth, kPictureHeight = bench::kScanHeight;

platform::PicturePtr makeScan() {
    return std::make_shared<platform::Picture>(bench::makeScan());
}

// The window set up as the user would leave it at `percent` zoom, the picture's centre in the
// canvas's centre; working pictures are made once per zoom.
void setUpWindow(int percent, int angle = 0, int selections = 50) {
    static const platform::PicturePtr base = makeScan();
    static std::map<std::pair<int, int>, platform::PicturePtr> working;
    const std::pair key(percent, angle);
    if (!working.count(key))
        working[key] = PictureTransforms::scaleThenRotate(base, percent, angle);
    MainWindow* w = MainWindow::instance();
    w->theCurrentImage = nullptr;
    w->scaleSlider()->setValue(percent);
    w->RotateSlider()->setValue(180 + angle);
    w->MainCanvas()->resize(kCanvasWidth, kCanvasHeight);
    const platform::PicturePtr pic = working[key];
    w->theCurrentImage = pic;
    const double s = percent / 100.0;
    w->imageOffsetX = int(((kCanvasWidth - pic->width()) / 2) / s);
    w->imageOffsetY = int(((kCanvasHeight - pic->height()) / 2) / s);

    w->selRects.clear();
    for (int i = 0; i < selections; ++i) {
        auto r = std::make_shared<selectionRectangle>();
        r->selRectX = (200 + (i % 10) * 340) / s;
        r->selRectY = (200 + (i / 10) * 380) / s;
        r->selRectWidth = int(260 / s);
        r->selRectHeight = int(300 / s);
        r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
        r->character = QString(QChar('a' + i % 26));
        r->selected = i % 3 == 0;
        r->foregroundColor = QColor(0, 0, 0);
        r->backgroundColor = i % 5 == 0 ? QColor(20, 20, 20) : QColor(235, 235, 235);
        w->selRects.push_back(r);
    }
    w->theCurrentRect = 0;
    w->theRect = std::make_shared<selectionRectangle>();
    w->theRect->selRectX = 300;
    w->theRect->selRectY = 250;
    w->theRect->selRectWidth = 1800;
    w->theRect->selRectHeight = 900;
    w->showRulers = w->showGrid = w->showGuides = true;
    w->guides.clear();
    w->guides.push_back(Guideline::horizontalAt(400));
    w->guides.push_back(Guideline::horizontalAt(1500));
    w->guides.push_back(Guideline::verticalAt(700));
    w->guides.push_back(Guideline::verticalAt(3000));
    GlobalModule::gPREF_showChips = true;
}

void warmUp(QImage& target) {
    QPainter p(&target);
    MainWindow::instance()->MainCanvas_Paint(p);
}

void BM_PaintHandler(benchmark::State& state) {
    setUpWindow(int(state.range(0)), 0, int(state.range(1)));
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    warmUp(target);
    for (auto _ : state) {
        QPainter p(&target);
        MainWindow::instance()->MainCanvas_Paint(p);
    }
    state.SetLabel("whole canvas, handler");
}

// A turned picture has clear corners in every row, so every visible pixel goes through its mask.
void BM_PaintHandlerTurned(benchmark::State& state) {
    setUpWindow(int(state.range(0)), 7, int(state.range(1)));
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    warmUp(target);
    for (auto _ : state) {
        QPainter p(&target);
        MainWindow::instance()->MainCanvas_Paint(p);
    }
    state.SetLabel("whole canvas, handler, picture turned 7 degrees");
}

// The first paint after the picture's pixels changed (an edit in place) looks the picture over again.
void BM_PaintHandlerAfterEdit(benchmark::State& state) {
    setUpWindow(int(state.range(0)));
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    warmUp(target);
    MainWindow* w = MainWindow::instance();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->theCurrentImage->setPixel(n++ % 100, 0, QColor(255, 255, 255));
        state.ResumeTiming();
        QPainter p(&target);
        w->MainCanvas_Paint(p);
    }
    state.SetLabel("whole canvas, handler, first paint after an edit");
}

// The first paint after an eraser step, a square of 20 pixels rubbed out in the middle of the
// view: only that square is composed again.
void BM_PaintHandlerAfterEraserStep(benchmark::State& state) {
    setUpWindow(int(state.range(0)));
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    warmUp(target);
    MainWindow* w = MainWindow::instance();
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 20;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->MainCanvas_MouseDrag(kCanvasWidth / 2 + n % 200, kCanvasHeight / 2);
        n += 7;
        state.ResumeTiming();
        QPainter p(&target);
        w->MainCanvas_Paint(p);
    }
    w->drawMode = MainWindow::drawModeSelect;
    state.SetLabel("whole canvas, handler, first paint after an eraser step");
}

// The floor of a paint: Qt drawing the visible part of the working picture, nothing else.
void BM_DrawImageFloor(benchmark::State& state) {
    setUpWindow(int(state.range(0)));
    MainWindow* w = MainWindow::instance();
    const double s = state.range(0) / 100.0;
    const QPoint at(int(s * w->imageOffsetX), int(s * w->imageOffsetY));
    const QRect source = QRect(-at, QSize(kCanvasWidth, kCanvasHeight)) & w->theCurrentImage->image().rect();
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(at + source.topLeft(), w->theCurrentImage->image(), source);
    }
    state.SetLabel("QPainter::drawImage of the visible picture");
}

void BM_PaintWidget(benchmark::State& state) {
    setUpWindow(int(state.range(0)));
    const int side = int(state.range(1));
    const QRect exposed = side ? QRect(1200, 700, side, side) : QRect(0, 0, kCanvasWidth, kCanvasHeight);
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    platform::Canvas* canvas = MainWindow::instance()->MainCanvas();
    canvas->render(&target, exposed.topLeft(), QRegion(exposed));
    for (auto _ : state)
        canvas->render(&target, exposed.topLeft(), QRegion(exposed));
    state.SetLabel(side ? "exposed square, widget" : "whole canvas, widget");
}

// An eraser step as the user's canvas repaints it: the square the step dirtied, through the
// widget. Reported over the same square repainted without a step before it (x_repaint) and over
// Qt drawing that square of the picture alone (x_drawImage), both timed in the same run.
void BM_PaintWidgetAfterEraserStep(benchmark::State& state) {
    setUpWindow(int(state.range(0)));
    MainWindow* w = MainWindow::instance();
    platform::Canvas* canvas = w->MainCanvas();
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    canvas->render(&target);
    const double s = state.range(0) / 100.0;
    const QPoint at(int(s * w->imageOffsetX), int(s * w->imageOffsetY));
    const auto square = [](int n) {
        const QPoint centre(kCanvasWidth / 2 + n % 200, kCanvasHeight / 2);
        return QRect(centre - QPoint(12, 12), QSize(24, 24));
    };
    const auto medianNs = [](std::vector<double> ns) {
        std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
        return ns[ns.size() / 2];
    };
    std::vector<double> drawNs, repaintNs, stepNs;
    for (int i = 0; i < 300; ++i) {
        const QRect area = square(i * 7);
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&target);
            p.drawImage(area.topLeft(), w->theCurrentImage->image(), area.translated(-at));
        }
        drawNs.push_back(double(t.nsecsElapsed()));
        t.start();
        canvas->render(&target, area.topLeft(), QRegion(area));
        repaintNs.push_back(double(t.nsecsElapsed()));
    }
    w->drawMode = MainWindow::drawModeEraser;
    w->eraserSize = 20;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QRect area = square(n);
        w->MainCanvas_MouseDrag(area.center().x(), area.center().y());
        n += 7;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        canvas->render(&target, area.topLeft(), QRegion(area));
        stepNs.push_back(double(t.nsecsElapsed()));
    }
    w->drawMode = MainWindow::drawModeSelect;
    state.counters["x_repaint"] = medianNs(stepNs) / medianNs(repaintNs);
    state.counters["x_drawImage"] = medianNs(stepNs) / medianNs(drawNs);
    state.SetLabel("eraser step, its square repainted through the widget");
}

} // namespace

BENCHMARK(BM_PaintHandler)
    ->ArgNames({"zoom", "selections"})
    ->ArgsProduct({{100, 37}, {50, 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintHandlerTurned)
    ->ArgNames({"zoom", "selections"})
    ->ArgsProduct({{100, 37}, {50, 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintHandlerAfterEdit)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(37)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintHandlerAfterEraserStep)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(37)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DrawImageFloor)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(37)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintWidgetAfterEraserStep)
    ->ArgName("zoom")
    ->Arg(100)
    ->Arg(37)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PaintWidget)
    ->ArgNames({"zoom", "exposed"})
    ->Args({100, 0})
    ->Args({37, 0})
    ->Args({100, 512})
    ->Args({37, 512})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    return bench::runBenchmarks(argc, argv);
}
