// OCR auto-select over a word in a 24-megapixel scan: loading the engine, the whole job per
// word (band crop, recognition, new selections with colours and margins) on a white page and on
// a scan's grainy grey paper, in a shadow or not, and a 14-pixel word, the part of it that
// boxes the letters on their ink, and beside it the old road that handed the engine the whole
// converted scan with a rectangle. Once, over a generated set of lines (words, faces, sizes,
// zooms, scanned and light-on-dark; bold and italic faces; small sizes), the share of letters
// whose box lies on their own ink, of selections that pass Identify's colour test, and of those
// measured within 10 grey levels of the line's paper and ink (apart from the set, the same words
// in grey ink on a scan's grey paper, some in a shadow: the scanpaper_ figures):
//   bench_ocr --benchmark_filter=LettersOnTheirInk
// (GS_MISSES=1 lists on stderr each letter whose box misses its ink, with both rectangles;
// GS_READINGS=1 each line's reading, to compare two builds word by word.)
// The busy-machine case runs each word in a process of its own under OMP_THREAD_LIMIT=1, unset
// and 64 (the runtime reads it once, when it loads), and gives each beside the first:
//   bench_ocr --benchmark_filter=BusyMachine
#include "bench/BenchMain.h"
#include "canvas/SelectionRectangle.h"
#include "identify/AutoSelect.h"
#include "identify/IdentifyChecks.h"
#include "image/ColorDetection.h"
#include "ocr/InkGlyphs.h"
#include "ocr/OcrEngine.h"
#include "ocr/ScanPaper.h"
#include "tests/identify/OcrTestFaces.h"
#include "tests/support/RenderedWords.h"

#include <QGuiApplication>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kData = QStringLiteral(GS_BUNDLE_DIR "/tessdata");
constexpr int kScanWidth = 6000, kScanHeight = 4000;

struct Scene {
    QImage scan;
    QRect band; // canvas pixels at 100 %, picture at offset 0
};

// A short word in a 40-pixel font (or `px`) placed in the middle of a white 6000 x 4000 scan.
Scene wordScene(int px) {
    const auto word = testsupport::renderWord(QStringLiteral("Mango"), QStringLiteral("DejaVu Sans"), px,
                                              QSize(320, 120), QPoint(30, 80));
    QImage scan(kScanWidth, kScanHeight, QImage::Format_ARGB32);
    scan.fill(Qt::white);
    const QPoint at(2900, 1900);
    QPainter(&scan).drawImage(at, word.image);
    return Scene{scan, word.word.adjusted(-12, -10, 12, 10).translated(at)};
}

const Scene& scene() {
    static const Scene s = wordScene(40);
    return s;
}

// Grey ink on a scan's grey paper: grain and a slight blur round a 24-pixel word, with light that
// falls off across it or not, in the middle of a 6000 x 4000 scan of that paper.
Scene scannedScene(int lightDrop) {
    const auto word = testsupport::renderLine(
        QStringLiteral("Hamburg"), ocrtest::kLiberationSerif, 24, 1,
        testsupport::LineStyle{false, true, ocrtest::kScanPaper, ocrtest::kScanInk, lightDrop});
    QImage scan(kScanWidth, kScanHeight, QImage::Format_ARGB32);
    scan.fill(QColor(ocrtest::kScanPaper, ocrtest::kScanPaper, ocrtest::kScanPaper));
    const QPoint at(2900, 1900);
    QPainter(&scan).drawImage(at, word.image);
    return Scene{scan, word.word.adjusted(-12, -10, 12, 10).translated(at)};
}

// The scene of a kind of page: 0 the white page, 1 the scan, 2 the scan in a shadow, 3 a 14-pixel
// word on the white page (read scaled up).
const Scene& sceneOf(int kind) {
    static const Scene scanned = scannedScene(0), shadowed = scannedScene(70), small = wordScene(14);
    return kind == 1 ? scanned : kind == 2 ? shadowed : kind == 3 ? small : scene();
}

AutoSelect::Input input(int kind = 0) {
    const Scene& s = sceneOf(kind);
    AutoSelect::Input in;
    in.picture = std::make_shared<platform::Picture>(s.scan);
    in.band = std::make_shared<selectionRectangle>();
    in.band->selRectX = s.band.x();
    in.band->selRectY = s.band.y();
    in.band->selRectWidth = s.band.width();
    in.band->selRectHeight = s.band.height();
    return in;
}

// What a run reads in the band.
std::vector<platform::OcrSymbol> readBand(const AutoSelect::Input& in) {
    return AutoSelect::readBand(ocrtest::engine(), in).result();
}

void BM_EngineLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::OcrEngine::create(kData, QStringLiteral("eng")));
}

// A word's auto-select on a white page, on a scan and on a scan in a shadow.
void BM_AutoSelectWord(benchmark::State& state) {
    const AutoSelect::Input in = input(int(state.range(0)));
    size_t letters = 0;
    for (auto _ : state) {
        const AutoSelect::Outcome out = AutoSelect::makeSelections(readBand(in), in);
        letters = out.added.size();
    }
    state.counters["letters"] = double(letters);
    const char* const kinds[] = {"white page", "scan", "scan in a shadow", "14 px word"};
    state.SetLabel(kinds[state.range(0)]);
}

// Every core kept busy by a child process that spins until it is stopped, or for two minutes
// at most should the benchmark itself die first.
class BusyCores {
  public:
    BusyCores() {
        for (long i = sysconf(_SC_NPROCESSORS_ONLN); i > 0; --i) {
            const pid_t pid = fork();
            if (pid == 0) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                for (volatile unsigned n = 0; std::chrono::steady_clock::now() < end;)
                    for (int k = 0; k < 100000; ++k)
                        n = n + 1;
                _exit(0);
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::vector<pid_t> m_children;
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One word's auto-select with every core busy, ten times: the wall time and the CPU time of
// the whole process per word (the engine's threads included; the busy children are processes
// of their own). Run in a child process, whose OpenMP runtime reads the limit given it.
constexpr const char* kBusyChild = "--busy-word-child";
constexpr int kBusyWords = 10;

int busyWordChild() {
    const AutoSelect::Input in = input();
    readBand(in); // warm, before the load
    const BusyCores busy;
    const double cpuBefore = processCpuMs();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < kBusyWords; ++i) {
        benchmark::DoNotOptimize(AutoSelect::makeSelections(readBand(in), in));
    }
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallBefore;
    std::printf("%f %f\n", wall.count() / kBusyWords, (processCpuMs() - cpuBefore) / kBusyWords);
    return 0;
}

// The limit the user may have set: 1, none (0), or a large one set for other programs.
void BM_AutoSelectWordBusyMachine(benchmark::State& state) {
    static double limitOneWall = 0, limitOneCpu = 0;
    const int limit = int(state.range(0));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    if (limit > 0)
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QString::number(limit));
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kBusyChild)});
        if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        wall = figures.value(0).toDouble();
        cpu = figures.value(1).toDouble();
        state.SetIterationTime(wall / 1000);
    }
    if (limit == 1) {
        limitOneWall = wall;
        limitOneCpu = cpu;
    }
    state.counters["process_cpu_ms"] = cpu;
    if (limitOneWall > 0) {
        state.counters["x_limit1_wall"] = wall / limitOneWall;
        state.counters["x_limit1_cpu"] = cpu / limitOneCpu;
    }
    state.SetLabel("OMP_THREAD_LIMIT=" + (limit > 0 ? std::to_string(limit) : std::string("unset")));
}

void BM_RecognizeBandOnly(benchmark::State& state) {
    const QImage band = AutoSelect::bandPixels(input());
    for (auto _ : state)
        benchmark::DoNotOptimize(ocrtest::engine()->recognizeAsync(band).result());
}

// The part of a word's cost that finds the letters' boxes in the ink, beside the word above.
void BM_InkBoxesOfWord(benchmark::State& state) {
    const AutoSelect::Input in = input();
    const QImage pixels = AutoSelect::bandPixels(in);
    std::vector<QRect> read;
    QString text;
    for (const platform::OcrSymbol& s : readBand(in)) {
        read.push_back(s.box);
        text += s.text;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ink::boxLetters(read, text, platform::ink::findGlyphs(pixels)));
}

// The part of a word's cost that judges the band's paper and, on a scan, levels it.
void BM_PaperOfBand(benchmark::State& state) {
    const QImage grey =
        AutoSelect::bandPixels(input(int(state.range(0)))).convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::levelledScan(grey));
}

// What recognition cost before: the whole scan converted and handed over, a rectangle set.
void BM_OldRoadWholeScan(benchmark::State& state) {
    std::setlocale(LC_NUMERIC, "C");
    tesseract::TessBaseAPI api;
    api.Init(kData.toLocal8Bit().constData(), "eng", tesseract::OEM_LSTM_ONLY);
    api.SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    const QRect r = scene().band;
    for (auto _ : state) {
        const QImage img = scene().scan.convertToFormat(QImage::Format_RGB888);
        api.SetImage(img.constBits(), img.width(), img.height(), 3, int(img.bytesPerLine()));
        api.SetRectangle(r.x(), r.y(), r.width(), r.height());
        api.Recognize(nullptr);
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
    api.End();
}

// The faces of the generated set, from Debian's font packages.
const char* const kFaceFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
    "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
    "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf",
    "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
};
// Bold and italic faces, 24-44 px.
const char* const kHardFaceFiles[] = {
    "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Bold.otf",
    "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf",
    "/usr/share/fonts/truetype/crosextra/Caladea-Bold.ttf",
    "/usr/share/fonts/truetype/crosextra/Caladea-Italic.ttf",
    "/usr/share/fonts/opentype/linux-libertine/LinLibertine_RB.otf",
    "/usr/share/fonts/opentype/linux-libertine/LinLibertine_RI.otf",
    "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
    "/usr/share/fonts/truetype/lato/Lato-Italic.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerifItalic.ttf",
};
// Regular faces at 12-14 px.
const char* const kSmallFaceFiles[] = {
    "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf",
    "/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
};
const char* const kSetWords[] = {"Quartz",   "Balloon", "Wizard", "modern", "Hamburg", "Jumping",
                                 "Turnover", "Wavy",    "jinx",   "gypsy",  "HAMBURG", "Letter"};
const char* const kHardWords[] = {"Rhythm", "Tiffany", "Affix",   "Kerning", "modern", "Hamburg",
                                  "Quartz", "Wizard",  "Balloon", "Jumping", "flight", "Letter"};

// Each letter's box on its own ink when no side lies more than 3 pixels from it.
bool onInk(const QRect& box, const QRect& ink) {
    return std::abs(box.left() - ink.left()) <= 3 && std::abs(box.top() - ink.top()) <= 3 &&
           std::abs(box.right() - ink.right()) <= 3 && std::abs(box.bottom() - ink.bottom()) <= 3;
}

// The figures of one kind of line.
struct Tally {
    int letters = 0, lettersRead = 0, boxed = 0, words = 0, readRight = 0, wordsAllBoxed = 0;
    int readNothing = 0, countRight = 0; // words read as nothing; read with as many letters as they have
    int selections = 0, onPaper = 0, colourOk = 0;

    void report(benchmark::State& state, const std::string& kind) const {
        state.counters[kind + "letters_read"] = lettersRead;
        state.counters[kind + "on_ink_pc"] = lettersRead ? 100.0 * boxed / lettersRead : 0;
        state.counters[kind + "words"] = words;
        state.counters[kind + "read_right"] = readRight;
        state.counters[kind + "read_nothing"] = readNothing;
        state.counters[kind + "letter_count_right"] = countRight;
        state.counters[kind + "words_all_boxed"] = wordsAllBoxed;
        state.counters[kind + "on_paper_pc"] = selections ? 100.0 * onPaper / selections : 0;
        state.counters[kind + "colour_ok_pc"] = selections ? 100.0 * colourOk / selections : 0;
    }
};

// One word's line read as a band round it: its letters' boxes against their own ink, and the
// selections made of them measured against the line's paper and ink (Identify's colour test
// passed, both within 10 grey levels).
void tallyLine(Tally& t, const char* word, const char* face, int px, int scale,
               testsupport::LineStyle style) {
    const auto line =
        testsupport::renderLine(QString::fromLatin1(word), QString::fromLatin1(face), px, scale, style);
    if (!line.ok)
        return;
    const AutoSelect::Input in = ocrtest::bandRound(line, scale);
    const QPoint band(in.band->selRectX, in.band->selRectY);
    const std::vector<platform::OcrSymbol> symbols = readBand(in);
    QString read;
    for (const auto& s : symbols)
        read += s.text;
    if (std::getenv("GS_READINGS"))
        std::fprintf(stderr, "READ %s %s %d x%d %d/%d/%d/%d: %s\n", word, face, px, scale, style.lightOnDark,
                     style.scanned, style.inkGrey, style.lightDrop, read.toLatin1().constData());
    ++t.words;
    t.letters += int(line.letters.size());
    t.readNothing += read.isEmpty();
    t.countRight += read.size() == qsizetype(line.letters.size());
    if (read != QLatin1String(word))
        return;
    ++t.readRight;
    t.lettersRead += int(symbols.size());
    int here = 0;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const bool ok = onInk(symbols[i].box.translated(band), line.letters[i]);
        here += ok;
        if (!ok && std::getenv("GS_MISSES")) {
            const QRect b = symbols[i].box.translated(band), k = line.letters[i];
            std::fprintf(stderr, "MISS %s %s %d x%d '%c' box %d-%d x %d-%d ink %d-%d x %d-%d\n", word, face,
                         px, scale, word[i], b.left(), b.right(), b.top(), b.bottom(), k.left(), k.right(),
                         k.top(), k.bottom());
        }
    }
    t.boxed += here;
    t.wordsAllBoxed += here == int(symbols.size());
    const int paper = ColorDetection::greyOf(style.paper()), ink = ColorDetection::greyOf(style.ink());
    for (const auto& r : AutoSelect::makeSelections(symbols, in).added) {
        ++t.selections;
        t.colourOk += !IdentifyChecks::colorsTooAlike(r->foregroundColor, r->backgroundColor);
        t.onPaper += !IdentifyChecks::colorsTooAlike(r->foregroundColor, r->backgroundColor) &&
                     std::abs(ColorDetection::greyOf(r->backgroundColor) - paper) <= 10 &&
                     std::abs(ColorDetection::greyOf(r->foregroundColor) - ink) <= 10;
    }
}

// One pass over the set: every word in every face, size, zoom and style by turns; then bold and
// italic faces at 24-44 px and regular faces at 12-14 px. The share counts the letters of the
// words read right (the boxes of a misread word name other letters).
void BM_LettersOnTheirInk(benchmark::State& state) {
    const int sizes[] = {16, 24, 32, 48, 64, 96};
    const int hardSizes[] = {24, 28, 32, 36, 40, 44};
    const int smallSizes[] = {12, 13, 14};
    const int scanSizes[] = {16, 20, 24, 32, 40, 48};
    const int drops[] = {0, 60, 90};
    Tally regular, hard, small, scanPaper;
    for (auto _ : state) {
        int turn = 0;
        for (const char* face : kFaceFiles)
            for (const char* word : kSetWords)
                for (int pass = 0; pass < 2; ++pass, ++turn)
                    tallyLine(regular, word, face, sizes[turn % 6], 1 + (turn / 3) % 2,
                              testsupport::LineStyle{turn % 5 == 4, turn % 4 == 3});
        turn = 0;
        for (const char* face : kHardFaceFiles)
            for (const char* word : kHardWords)
                tallyLine(hard, word, face, hardSizes[turn++ % 6], 1, testsupport::LineStyle{});
        turn = 0;
        for (const char* face : kSmallFaceFiles)
            for (const char* word : kHardWords)
                tallyLine(small, word, face, smallSizes[turn++ % 3], 1, testsupport::LineStyle{});
        // Each word at every size and in every light over the faces.
        for (size_t f = 0; f < std::size(kFaceFiles); ++f)
            for (size_t w = 0; w < std::size(kSetWords); ++w)
                tallyLine(scanPaper, kSetWords[w], kFaceFiles[f], scanSizes[(w + f) % 6], 1,
                          testsupport::LineStyle{false, true, ocrtest::kScanPaper, ocrtest::kScanInk,
                                                 drops[(w + 2 * f) % 3]});
    }
    Tally all = regular;
    for (const Tally* t : {&hard, &small}) {
        all.letters += t->letters;
        all.lettersRead += t->lettersRead;
        all.boxed += t->boxed;
        all.words += t->words;
        all.readRight += t->readRight;
        all.readNothing += t->readNothing;
        all.countRight += t->countRight;
        all.wordsAllBoxed += t->wordsAllBoxed;
        all.selections += t->selections;
        all.onPaper += t->onPaper;
        all.colourOk += t->colourOk;
    }
    all.report(state, "");
    regular.report(state, "regular_");
    hard.report(state, "boldit_");
    small.report(state, "small_");
    scanPaper.report(state, "scanpaper_");
}

// The evaluation set of hard ordinary text, in faces that no test uses: book faces whose serifs
// touch, screen faces and handwriting-like faces; regular, bold and italic; 12-44 px; grey ink
// on a scan's grainy paper; light on dark; words full of letters a reading confuses. Measured
// on the selections as the canvas shows them: a letter counts when its selection lies on its
// own ink (every side within 3 px of the letter's ink box, or overlapping it by IoU 0.6); a word
// with a selection too few or too many counts none of its letters.
//   bench_ocr --benchmark_filter=HardText   (GS_MISSES=1 lists the letters missed)
const char* const kEvalRegular[] = {
    "truetype/gentium/Gentium-R.ttf",
    "truetype/vollkorn/Vollkorn-Regular.ttf",
    "truetype/cardo/Cardo104s.ttf",
    "opentype/sortsmill/GoudyBookletter1911.otf",
    "truetype/adf/BaskervaldADFStd.otf",
    "truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "opentype/cantarell/Cantarell-Regular.otf",
    "truetype/karla/Karla-Regular.otf",
    "truetype/oxygen/Oxygen-Sans.ttf",
    "truetype/hack/Hack-Regular.ttf",
    "opentype/comic-neue/ComicNeue-Regular.otf",
    "truetype/humor-sans/Humor-Sans.ttf",
};
const char* const kEvalBoldItalic[] = {
    "truetype/vollkorn/Vollkorn-Bold.ttf",
    "truetype/vollkorn/Vollkorn-Italic.ttf",
    "truetype/cardo/Cardob101.ttf",
    "truetype/cardo/Cardoi99.ttf",
    "truetype/gentium/Gentium-I.ttf",
    "truetype/adf/BaskervaldADFStd-Bold.otf",
    "truetype/adf/BaskervaldADFStd-Italic.otf",
    "truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf",
    "truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf",
    "opentype/cantarell/Cantarell-Bold.otf",
    "truetype/karla/Karla-Bold.otf",
    "truetype/karla/Karla-Italic.otf",
    "truetype/oxygen/Oxygen-Sans-Bold.ttf",
    "truetype/hack/Hack-Bold.ttf",
    "truetype/hack/Hack-Italic.ttf",
    "opentype/comic-neue/ComicNeue-Bold.otf",
    "opentype/comic-neue/ComicNeue-Italic.otf",
};
const char* const kEvalWords[] = {"element", "Rotate",  "Quartz", "Hamburg", "Jumping",  "Gravity", "Balloon",
                                  "Wizard",  "Kestrel", "poetry", "Sextant", "Illusion", "yellow",  "Thanks"};
// Pairs a reading or the ink runs together: rn cl vv li ri ff fi il lt ji lm in.
const char* const kEvalPairs[] = {"modern", "clerk", "savvy", "print",  "offer",   "fifth",
                                  "built",  "Fiji",  "calm",  "filmic", "ruffian", "hijinks"};

// Within 3 px on every side, or overlapping by IoU 0.6.
bool onOwnInk(const QRect& box, const QRect& ink) {
    if (onInk(box, ink))
        return true;
    const QRect common = box & ink;
    const double both = double(common.width()) * common.height();
    const double either = double(box.width()) * box.height() + double(ink.width()) * ink.height() - both;
    return either > 0 && both / either >= 0.6;
}

struct EvalTally {
    int letters = 0, boxed = 0, words = 0, readRight = 0, countRight = 0, selections = 0, colourOk = 0;

    void add(const EvalTally& t) {
        letters += t.letters;
        boxed += t.boxed;
        words += t.words;
        readRight += t.readRight;
        countRight += t.countRight;
        selections += t.selections;
        colourOk += t.colourOk;
    }
    void report(benchmark::State& state, const std::string& kind) const {
        state.counters[kind + "_letters"] = letters;
        state.counters[kind + "_on_ink_pc"] = letters ? 100.0 * boxed / letters : 0;
        state.counters[kind + "_words"] = words;
        state.counters[kind + "_read_right"] = readRight;
        state.counters[kind + "_colour_ok_pc"] = selections ? 100.0 * colourOk / selections : 0;
        std::fprintf(stderr,
                     "%-8s letters %4d  on own ink %6.2f %%  words %3d  count right %3d  read right %3d  "
                     "colour ok %6.2f %%\n",
                     kind.c_str(), letters, letters ? 100.0 * boxed / letters : 0, words, countRight,
                     readRight, selections ? 100.0 * colourOk / selections : 0);
    }
};

void evalLine(EvalTally& t, const char* word, const char* face, int px, testsupport::LineStyle style) {
    const auto line = testsupport::renderLine(
        QString::fromLatin1(word), ocrtest::kFonts + QLatin1String(face), px, 1, style, ocrtest::kSeenInk);
    if (!line.ok) {
        std::fprintf(stderr, "FACE DID NOT LOAD %s\n", face);
        return;
    }
    const AutoSelect::Input in = ocrtest::bandRound(line);
    const AutoSelect::Outcome out = AutoSelect::makeSelections(readBand(in), in);
    QString read;
    for (const auto& r : out.added)
        read += r->character;
    const int n = int(line.letters.size());
    ++t.words;
    t.letters += n;
    t.readRight += read == QLatin1String(word);
    for (const auto& r : out.added) {
        ++t.selections;
        t.colourOk += !IdentifyChecks::colorsTooAlike(r->foregroundColor, r->backgroundColor);
    }
    const bool misses = std::getenv("GS_MISSES") != nullptr;
    if (int(out.added.size()) != n) {
        if (misses)
            std::fprintf(stderr, "COUNT %s %s %d %s: read \"%s\"\n", word, face, px,
                         style.scanned       ? "scan"
                         : style.lightOnDark ? "light"
                                             : "plain",
                         qPrintable(read));
        return;
    }
    ++t.countRight;
    for (int i = 0; i < n; ++i) {
        const selectionRectangle& r = *out.added[size_t(i)];
        const QRect box(int(r.selRectX), int(r.selRectY), r.selRectWidth, r.selRectHeight);
        const QRect ink = line.letters[size_t(i)];
        const bool ok = onOwnInk(box, ink);
        t.boxed += ok;
        if (!ok && misses)
            std::fprintf(stderr, "MISS %s %s %d %s '%c' box %d-%d x %d-%d ink %d-%d x %d-%d\n", word, face,
                         px,
                         style.scanned       ? "scan"
                         : style.lightOnDark ? "light"
                                             : "plain",
                         word[i], box.left(), box.right(), box.top(), box.bottom(), ink.left(), ink.right(),
                         ink.top(), ink.bottom());
    }
}

// One evaluation set: its faces (regular, and bold and italic) and its words (ordinary words, and
// words full of pairs a reading or the ink runs together).
struct EvalSet {
    std::vector<const char*> regular, boldItalic, words, pairs;
};

void evaluate(benchmark::State& state, const EvalSet& set) {
    constexpr testsupport::LineStyle kPlain{}, kLight{true, false};
    const int large[] = {20, 24, 28, 32, 36, 40, 44};
    const int middle[] = {16, 20, 24, 28, 32, 36};
    const auto& words = set.words;
    const auto& pairs = set.pairs;
    EvalTally regular, boldit, pairTally, scan, light, px16, px14, px12;
    for (auto _ : state) {
        int turn = 0;
        for (const char* face : set.regular)
            for (int k = 0; k < 6; ++k, ++turn)
                evalLine(regular, words[size_t(turn) % words.size()], face, large[turn % 7], kPlain);
        turn = 0;
        for (const char* face : set.boldItalic)
            for (int k = 0; k < 5; ++k, ++turn)
                evalLine(boldit,
                         k == 4 ? pairs[size_t(turn) % pairs.size()] : words[size_t(turn) % words.size()],
                         face, large[turn % 7], kPlain);
        turn = 0;
        for (const char* face : set.regular)
            for (int k = 0; k < 5; ++k, ++turn)
                evalLine(pairTally, pairs[size_t(turn) % pairs.size()], face, large[turn % 7], kPlain);
        turn = 0;
        for (const char* face : set.regular)
            for (int k = 0; k < 4; ++k, ++turn)
                evalLine(scan,
                         k % 2 ? pairs[size_t(turn) % pairs.size()] : words[size_t(turn) % words.size()],
                         face, middle[turn % 6], ocrtest::kScanLike);
        turn = 0;
        for (const char* face : set.regular)
            for (int k = 0; k < 4; ++k, ++turn)
                evalLine(light,
                         k % 2 ? pairs[size_t(turn) % pairs.size()] : words[size_t(turn) % words.size()],
                         face, middle[turn % 6], kLight);
        for (auto [tally, px] : {std::pair{&px16, 16}, {&px14, 14}, {&px12, 12}}) {
            turn = 0;
            for (const char* face : set.regular)
                for (int k = 0; k < 4; ++k, ++turn)
                    evalLine(*tally,
                             k % 2 ? pairs[size_t(turn) % pairs.size()] : words[size_t(turn) % words.size()],
                             face, px,
                             k == 3          ? ocrtest::kScanLike
                             : turn % 7 == 5 ? kLight
                                             : kPlain);
        }
    }
    EvalTally from14;
    for (const EvalTally* t : {&regular, &boldit, &pairTally, &scan, &light, &px16, &px14})
        from14.add(*t);
    from14.report(state, "from14px");
    regular.report(state, "regular");
    boldit.report(state, "boldit");
    pairTally.report(state, "pairs");
    scan.report(state, "scan");
    light.report(state, "light");
    px16.report(state, "px16");
    px14.report(state, "px14");
    px12.report(state, "px12");
}

void BM_HardTextOnTheirInk(benchmark::State& state) {
    evaluate(state, {{std::begin(kEvalRegular), std::end(kEvalRegular)},
                     {std::begin(kEvalBoldItalic), std::end(kEvalBoldItalic)},
                     {std::begin(kEvalWords), std::end(kEvalWords)},
                     {std::begin(kEvalPairs), std::end(kEvalPairs)}});
}

// A second set, held out: families that neither the tests nor the set above use, with words of
// their own, to tell a change that helps on any face from one that fits the faces above. Go,
// Quicksand, DKG Handwriting, URW Gothic and Nimbus Roman were long kept out of all tuning too.
const EvalSet kHeldOut{
    {"truetype/charis/CharisSIL-Regular.ttf", "opentype/junicode/JunicodeTwoBeta-Regular.otf",
     "truetype/adf/AccanthisADFStd-Regular.otf", "truetype/paratype/PTF55F.ttf",
     "opentype/roboto/slab/RobotoSlab-Regular.otf", "truetype/andika/Andika-Regular.ttf",
     "truetype/paratype/PTS55F.ttf", "opentype/inter/Inter-Regular.otf", "truetype/tuffy/Tuffy.ttf",
     "truetype/firacode/FiraCode-Regular.ttf",
     "opentype/fantasque-sans/Normal/OTF/FantasqueSansMono-Regular.otf", "truetype/breip/Breip.ttf",
     "fonts-go/Go-Regular.ttf", "truetype/quicksand/Quicksand-Regular.ttf", "truetype/fifthhorseman/dkg.ttf",
     "opentype/urw-base35/URWGothic-Book.otf", "opentype/urw-base35/NimbusRoman-Regular.otf"},
    {"truetype/charis/CharisSIL-Bold.ttf",
     "truetype/charis/CharisSIL-Italic.ttf",
     "opentype/junicode/JunicodeTwoBeta-Bold.otf",
     "opentype/junicode/JunicodeTwoBeta-Italic.otf",
     "truetype/adf/AccanthisADFStd-Bold.otf",
     "truetype/adf/AccanthisADFStd-Italic.otf",
     "truetype/paratype/PTF75F.ttf",
     "truetype/paratype/PTF56F.ttf",
     "opentype/roboto/slab/RobotoSlab-Bold.otf",
     "truetype/andika/Andika-Bold.ttf",
     "truetype/andika/Andika-Italic.ttf",
     "truetype/paratype/PTS75F.ttf",
     "truetype/paratype/PTS56F.ttf",
     "opentype/inter/Inter-Bold.otf",
     "opentype/inter/Inter-Italic.otf",
     "truetype/tuffy/Tuffy_Bold.ttf",
     "truetype/tuffy/Tuffy_Italic.ttf",
     "truetype/firacode/FiraCode-Bold.ttf",
     "opentype/fantasque-sans/Normal/OTF/FantasqueSansMono-Italic.otf",
     "fonts-go/Go-Bold.ttf",
     "fonts-go/Go-Italic.ttf",
     "truetype/quicksand/Quicksand-Bold.ttf",
     "truetype/fifthhorseman/dkgBd.ttf",
     "truetype/fifthhorseman/dkgIt.ttf",
     "opentype/urw-base35/URWGothic-Demi.otf",
     "opentype/urw-base35/URWGothic-BookOblique.otf",
     "opentype/urw-base35/NimbusRoman-Bold.otf",
     "opentype/urw-base35/NimbusRoman-Italic.otf"},
    {"harvest", "Painter", "Quickly", "Brighton", "journey", "Dolphin", "Marble", "Zealous", "Kingdom",
     "Example", "Whisper", "Oxford", "Velvet", "Mystery"},
    // rn cl vv li ri ff fi il lt ji lm in
    {"cornet", "climb", "divvy", "slim", "brief", "stuffing", "fifty", "quilt", "hijack", "helmet", "tinsel",
     "affirm"}};

void BM_HeldOutOnTheirInk(benchmark::State& state) {
    evaluate(state, kHeldOut);
}

// Three more faces, a book face, a screen face and a handwriting-like face, that no change was
// ever measured on while it was made: run to judge a change, never to make one.
void BM_UntouchedOnTheirInk(benchmark::State& state) {
    evaluate(state, {{"truetype/adf/BerenisADFPro-Regular.otf", "opentype/b612/B612-Regular.otf",
                      "truetype/femkeklaver/femkeklaver.ttf"},
                     {"truetype/adf/BerenisADFPro-Bold.otf", "truetype/adf/BerenisADFPro-Italic.otf",
                      "opentype/b612/B612-Bold.otf", "opentype/b612/B612-Italic.otf"},
                     kHeldOut.words,
                     kHeldOut.pairs});
}

} // namespace

BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AutoSelectWord)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_AutoSelectWordBusyMachine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Arg(1)
    ->Arg(0)
    ->Arg(64);
BENCHMARK(BM_RecognizeBandOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkBoxesOfWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperOfBand)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_OldRoadWholeScan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LettersOnTheirInk)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HardTextOnTheirInk)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HeldOutOnTheirInk)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_UntouchedOnTheirInk)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kBusyChild) == 0)
        return busyWordChild();
    return bench::runBenchmarks(argc, argv);
}
