// The page chooser's preview of a heavy PDF (two 612 x 612 pt pages, each one 6000 x 6000
// progressive JPEG): the longest the window's event loop went without turning from a click
// on the thumbnail, a page turn or a resize until the preview's picture arrived, and how long
// the picture took to arrive.
//
// `bench_pdf_preview --write-heavy-pdf PATH` writes the document and exits (for trials by hand).
#include "app/GlobalModule.h"
#include "bench/BenchMain.h"
#include "bench/LoopHold.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "dialogs/PdfPreviewWindow.h"
#include "formats/PdfDocument.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// A 6000 x 6000 progressive JPEG with detail everywhere, so that decoding it is real work.
QByteArray heavyJpeg() {
    constexpr int side = 6000;
    QImage image(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            line[3 * x] = uchar((x * y) >> 9);
            line[3 * x + 1] = uchar(x ^ y);
            line[3 * x + 2] = uchar((x + 3 * y) >> 4);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        qFatal("jpeg: %s", qPrintable(writer.errorString()));
    return bytes;
}

// Two pages drawing the same image over the whole of a 612 x 612 pt page.
bool writeHeavyPdf(const QString& path) {
    const QByteArray jpeg = heavyJpeg();
    const QByteArray content = "q 612 0 0 612 0 0 cm /Im0 Do Q\n";
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 612] /Resources << /XObject "
                            "<< /Im0 4 0 R >> >> /Contents 5 0 R >>";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    object(page);
    object("<< /Type /XObject /Subtype /Image /Width 6000 /Height 6000 /ColorSpace /DeviceRGB "
           "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
           QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    object(page);
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        pdf += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

QString heavyPdf() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("heavy.pdf"));
        if (!writeHeavyPdf(p))
            qFatal("cannot write %s", qPrintable(p));
        return p;
    }();
    return path;
}

// The chooser of the heavy document, shown, with its first thumbnail drawn.
ChoosePDFpageWindow* chooser() {
    if (ChoosePDFpageWindow* w = ChoosePDFpageWindow::existing())
        return w;
    GlobalModule::theCurrentPDFdoc = platform::PdfDocument::open(heavyPdf());
    ChoosePDFpageWindow* w = ChoosePDFpageWindow::instance();
    w->theFile = heavyPdf();
    w->show();
    while (!w->PDFpreview()->backdrop() || platform::workerJobsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return w;
}

// Runs `act`, then the event loop until the preview shows a picture other than `before`; the
// longest gap between two turns of a 1 ms ticker, and the time until the picture came.
struct Stall {
    double longestMs = 0;
    double pictureMs = 0;
};

Stall measure(const std::function<void()>& act, const std::function<PdfPreviewWindow*()>& preview,
              platform::PicturePtr before) {
    QElapsedTimer clock;
    bench::LoopHold hold;
    hold.start();
    clock.start();
    act();
    hold.tick();
    QDeadlineTimer deadline(60000);
    auto arrived = [&] {
        PdfPreviewWindow* p = preview();
        return p && p->shownPage() && p->shownPage() != before && !platform::workerJobsRunning();
    };
    while (!arrived() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the ticker wakes it
    const double pictureMs = clock.nsecsElapsed() / 1e6;
    hold.stop();
    return {hold.longestMs(), pictureMs};
}

enum Step { Click, Page, Resize };

void BM_PreviewStall(benchmark::State& state) {
    const Step step = Step(state.range(0));
    ChoosePDFpageWindow* w = chooser();
    std::vector<double> stalls;
    double pictureMs = 0;
    for (auto _ : state) {
        if (step == Click || !w->QLpanel) {
            delete w->QLpanel.data();
            const Stall s = measure([w] { QTest::mouseClick(w->PDFpreview(), Qt::LeftButton); },
                                    [w] { return w->QLpanel.data(); }, nullptr);
            if (step == Click) {
                stalls.push_back(s.longestMs);
                pictureMs = std::max(pictureMs, s.pictureMs);
                continue;
            }
        }
        QPointer<PdfPreviewWindow> preview = w->QLpanel;
        if (!preview || !preview->shownPage()) {
            state.SkipWithError("the preview showed no picture");
            break;
        }
        const auto act =
            step == Page
                ? std::function<void()>([preview] {
                      QTest::keyClick(preview, preview->currentPage() == 0 ? Qt::Key_Right : Qt::Key_Left);
                  })
                : std::function<void()>([preview] {
                      preview->resize(preview->size() + QSize(preview->width() > 500 ? -60 : 60, 40));
                  });
        const Stall s = measure(
            act, [preview] { return preview.data(); }, preview->shownPage());
        stalls.push_back(s.longestMs);
        pictureMs = std::max(pictureMs, s.pictureMs);
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["longestStallMs"] = stalls.empty() ? 0 : stalls.back();
    state.counters["medianStallMs"] = stalls.empty() ? 0 : stalls[stalls.size() / 2];
    state.counters["pictureMs"] = pictureMs;
}
BENCHMARK(BM_PreviewStall)
    ->ArgName("click0_page1_resize2")
    ->Arg(Click)
    ->Arg(Page)
    ->Arg(Resize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    if (argc == 3 && std::strcmp(argv[1], "--write-heavy-pdf") == 0) {
        QGuiApplication app(argc, argv);
        return writeHeavyPdf(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QApplication app(argc, argv);
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    QTemporaryDir prefs;
    platform::setSpecialFolderForTesting(platform::SpecialFolder::Preferences, prefs.path());
    MainWindow::instance();
    return bench::runBenchmarks(argc, argv);
}
