// The main window's picture model: loading, opening, resetting, closing, and the working
// picture derived by the sliders, on real files decoded by the real libraries.
#include "app/FileTypes.h"
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "dialogs/ScreenShotWindow.h"
#include "formats/PdfDocument.h"
#include "identify/OCRModule.h"
#include "image/ImageFilter.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/FileTypeRegistry.h"
#include "platform/Screenshot.h"
#include "platform/Slider.h"
#include "platform/WorkerWait.h"
#include "resources/Resources.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/Recorder.h"
#include "tests/support/WorkerJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <qcoro/qcorotimer.h>
#include <sys/stat.h>

namespace gm = GlobalModule;
using picturetest::fixture;
using platform::Picture;
using platform::PicturePtr;

namespace {

// Reference colours: white is what transparent areas become and the expected picture background,
// black the expected character colour after a picture opens.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Compares only red, green and blue, each within `tolerance`, and ignores alpha, so lossy formats
// can be checked. Example: (200, 10, 5) against red (255, 0, 0) with tolerance 60 differs by 55,
// 10 and 5, so it passes.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// All tests drive the one MainWindow returned by `instance()`, so whatever one test changes stays
// for the next unless SetUp or the test itself puts it back.
class PictureModel : public ::testing::Test {
  protected:
    // Runs once per suite. The type table is set up only when "psd" is not yet registered, so
    // suites that run later in the same process do not set it up again.
    static void SetUpTestSuite() {
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
        if (!platform::isFileTypeRegistered(QStringLiteral("psd")))
            FileTypes::_Initialize();
    }

    // Puts the shared window into a known state. Both fitting preferences are off, so pictures
    // open at 100 %, as the "both off" row of LoadPreferences shows. With no OCR engine,
    // auto-select is offered nowhere. The rotation and offsets are zeroed by hand because
    // `closeImage` keeps them, as ClosingDropsThePictureAndKeepsTheViewSettings shows.
    void SetUp() override {
        w = MainWindow::instance();
        gm::gPREF_doAutoAdjust = false;
        gm::gPREF_AutoResize = false;
        OCRModule::gOCR = nullptr;
        w->closeImage();
        w->lastRotate = 0;
        w->imageOffsetX = w->imageOffsetY = w->imageOffsetLastX = w->imageOffsetLastY = 0;
        // A fresh recorder for each test, so the counts of alerts and beeps start at zero.
        recorder = std::make_unique<testsupport::Recorder>();
        ASSERT_TRUE(tmp.isValid());
    }

    // The chooser and screenshot hooks are cleared because test lambdas capture locals by
    // reference, and a later call would reach variables that no longer exist. Any page chooser
    // still open is deleted, so `existing()` starts out null in the next test.
    void TearDown() override {
        platform::setOpenFileChooser({});
        platform::setScreenshotSource({});
        delete ChoosePDFpageWindow::existing();
        recorder.reset();
    }

    // A path inside this test's own temporary directory. QTemporaryDir removes the directory when
    // the fixture is destroyed.
    QString temp(const QString& name) const { return tmp.filePath(name); }

    // Opens a PDF through the page chooser, which `act` answers.
    void openPdf(const QString& path, std::function<void(ChoosePDFpageWindow*)> act) {
        // The returned object is kept in a local so that it lives for the whole wait, which is
        // when the chooser appears and `act` answers it.
        const auto answer = picturetest::whenChooserOpens(std::move(act));
        QCoro::waitFor(w->openImageFile(path));
    }

    // PushButton1 confirms the chosen page. PushButton2 cancels, as
    // CancellingChangesNothingNotEvenTheZoom uses it.
    static void pressOK(ChoosePDFpageWindow* chooser) { chooser->PushButton1()->click(); }

    // The state that `closeImage` leaves. A rotate slider at 180 means no turn, because the turn
    // is the slider value minus 180 (200 gives `lastRotate` 20). The tools show their disabled
    // art, the Identify button reads "Open Picture", and no undo is left.
    void expectNoPicture() const {
        EXPECT_FALSE(w->theCurrentImage);
        EXPECT_FALSE(w->theOriginalImage);
        EXPECT_FALSE(w->theResetImage);
        EXPECT_EQ(w->scaleSlider()->value(), 100);
        EXPECT_EQ(w->RotateSlider()->value(), 180);
        EXPECT_FALSE(w->scaleSlider()->isEnabled());
        EXPECT_FALSE(w->RotateSlider()->isEnabled());
        EXPECT_EQ(w->HandToolCanvas()->backdrop(), Resources::handdisabled());
        EXPECT_EQ(w->SelectToolCanvas()->backdrop(), Resources::selectdisabled());
        EXPECT_EQ(w->EraserToolCanvas()->backdrop(), Resources::eraserdisabled());
        EXPECT_EQ(w->drawMode, MainWindow::drawModeHand);
        EXPECT_FALSE(w->foregroundBevelButton()->isEnabled());
        EXPECT_FALSE(w->backgroundBevelButton()->isEnabled());
        EXPECT_FALSE(w->StaticText1()->isEnabled());
        EXPECT_FALSE(w->StaticText2()->isEnabled());
        EXPECT_FALSE(w->autoSelectBtn()->isEnabled());
        EXPECT_FALSE(w->Listbox1()->isEnabled());
        EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 0);
        EXPECT_EQ(w->IdentifyButton()->text(), "Open Picture");
        EXPECT_EQ(w->windowTitle(), "Glyphscout");
        EXPECT_FALSE(gm::gUndoMgr->undoAvailable);
    }

    // After a load, the working, base and reset pictures are three separate objects with the same
    // pixels. Edits to the working and base pictures therefore never touch the reset picture,
    // which is what ResetBringsBackTheLoadedPicture depends on.
    void expectPictureOpen(QSize size) const {
        ASSERT_TRUE(w->theCurrentImage);
        ASSERT_TRUE(w->theOriginalImage);
        ASSERT_TRUE(w->theResetImage);
        EXPECT_NE(w->theCurrentImage, w->theOriginalImage);
        EXPECT_NE(w->theOriginalImage, w->theResetImage);
        EXPECT_NE(w->theCurrentImage, w->theResetImage);
        EXPECT_EQ(w->theCurrentImage->image().size(), size);
        EXPECT_EQ(w->theOriginalImage->image().size(), size);
        EXPECT_EQ(w->theResetImage->image().size(), size);
        EXPECT_EQ(w->theCurrentImage->image().format(), QImage::Format_ARGB32);
        EXPECT_TRUE(picturetest::samePixels(w->theCurrentImage, w->theResetImage));
        EXPECT_TRUE(picturetest::samePixels(w->theOriginalImage, w->theResetImage));
        EXPECT_EQ(w->scaleSlider()->value(), 100);
        EXPECT_EQ(w->RotateSlider()->value(), 180);
        EXPECT_TRUE(w->scaleSlider()->isEnabled());
        EXPECT_TRUE(w->RotateSlider()->isEnabled());
        EXPECT_EQ(w->HandToolCanvas()->backdrop(), Resources::handnormal());
        EXPECT_EQ(w->SelectToolCanvas()->backdrop(), Resources::selectdown());
        EXPECT_EQ(w->EraserToolCanvas()->backdrop(), Resources::erasernormal());
        EXPECT_EQ(w->drawMode, MainWindow::drawModeSelect);
        EXPECT_FALSE(w->foregroundBevelButton()->isEnabled());
        EXPECT_FALSE(w->backgroundBevelButton()->isEnabled());
        EXPECT_EQ(w->theCharColor, kBlack);
        EXPECT_EQ(w->imageBackgroundColor, kWhite);
        EXPECT_TRUE(w->StaticText1()->isEnabled());
        EXPECT_TRUE(w->StaticText2()->isEnabled());
        EXPECT_TRUE(w->Listbox1()->isEnabled());
        EXPECT_EQ(w->IdentifyButton()->text(), "Identify Font");
        EXPECT_EQ(w->lastRotate, 0);
    }

    // The shared main window, set again in every SetUp.
    MainWindow* w = nullptr;
    // Catches the alerts and beeps the window produces during one test.
    std::unique_ptr<testsupport::Recorder> recorder;
    // Holds files that tests write or create: copies, pipes, folders and generated PDFs.
    QTemporaryDir tmp;
};

// ---- Each of the seven types opens, from the dialog's answer or a given file.

struct OpenCase {
    // Fixture file name. It is also the expected window-title suffix.
    const char* file;
    // Expected pixel size of all three pictures.
    QSize size;
    QPoint ink;    // a black pixel
    QPoint colour; // a red one
};

// Parameterised over the seven readable types, each with its own file.
class OpensEachType : public PictureModel, public ::testing::WithParamInterface<OpenCase> {};

// The open-file hook stands in for the dialog, records the title it was asked with and answers
// with the fixture path. `pressOK` gets the PDF row past its page chooser. Each of the three
// pictures is then checked for the black and the red square.
TEST_P(OpensEachType, IntoThreePicturesTitledAfterTheFile) {
    const OpenCase& c = GetParam();
    const QString path = fixture(c.file);
    QString askedTitle;
    platform::setOpenFileChooser([&](const QString& title, const QString&) {
        askedTitle = title;
        return path;
    });
    const auto answer = picturetest::whenChooserOpens(pressOK);
    QCoro::waitFor(w->openImageFile());
    EXPECT_EQ(askedTitle, "Select an Image File...");
    expectPictureOpen(c.size);
    EXPECT_EQ(w->windowTitle(), QString("Glyphscout: ") + c.file);
    EXPECT_EQ(w->windowFilePath(), path);
    EXPECT_TRUE(recorder->alerts.empty());
    // Tolerances of 40 and 60 let lossy formats such as JPEG, and PDF rendering, differ a little
    // from the exact colours.
    for (const PicturePtr& pic : {w->theCurrentImage, w->theOriginalImage, w->theResetImage}) {
        EXPECT_TRUE(near(pic->pixel(c.ink.x(), c.ink.y()), kBlack, 40)) << c.file;
        EXPECT_TRUE(near(pic->pixel(c.colour.x(), c.colour.y()), QColor(255, 0, 0), 60)) << c.file;
    }
}

// Six raster rows share one 64 x 48 layout. The PDF row renders at one pixel per point, so its
// page gives 200 x 100 pixels.
INSTANTIATE_TEST_SUITE_P(Table, OpensEachType,
                         ::testing::Values(OpenCase{"photo.jpg", {64, 48}, {12, 12}, {47, 31}},
                                           OpenCase{"rgb.png", {64, 48}, {12, 12}, {47, 31}},
                                           OpenCase{"picture.gif", {64, 48}, {12, 12}, {47, 31}},
                                           OpenCase{"picture.tif", {64, 48}, {12, 12}, {47, 31}},
                                           OpenCase{"picture.pict", {64, 48}, {12, 12}, {47, 31}},
                                           OpenCase{"picture.psd", {64, 48}, {12, 12}, {47, 31}},
                                           // Page 1 of 200 x 100 points; its squares are drawn in PDF space.
                                           OpenCase{"pages.pdf", {200, 100}, {30, 30}, {130, 80}}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "."
                             // and "-" become "_": "pages.pdf" becomes "pages_pdf".
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// An empty answer from the hook counts as cancelling the dialog. The filter must list all nine
// patterns, so the seven types are offered including the "jpeg" and "tiff" spellings, and the
// picture already shown stays.
TEST_F(PictureModel, TheDialogOffersTheSevenTypesAndItsCancelChangesNothing) {
    w->loadImage(picturetest::quarterBlock(64, 48));
    const PicturePtr shown = w->theCurrentImage;
    QString filter;
    platform::setOpenFileChooser([&](const QString&, const QString& f) {
        filter = f;
        return QString();
    });
    QCoro::waitFor(w->openImageFile());
    for (const char* pattern :
         {"*.jpg", "*.jpeg", "*.png", "*.gif", "*.pict", "*.pdf", "*.tif", "*.tiff", "*.psd"})
        EXPECT_TRUE(filter.contains(pattern)) << pattern << " in " << filter.toStdString();
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_TRUE(recorder->alerts.empty());
}

// In both files the rows around y = 40 are transparent. After flattening they are opaque white in
// all three pictures, and the black square at (12, 12) keeps its colour.
TEST_F(PictureModel, TransparentAreasAreWhiteInAllThreePictures) {
    for (const char* file : {"alpha.png", "alpha.psd"}) {
        QCoro::waitFor(w->openImageFile(fixture(file)));
        ASSERT_TRUE(w->theCurrentImage) << file;
        for (const PicturePtr& pic : {w->theCurrentImage, w->theOriginalImage, w->theResetImage}) {
            EXPECT_EQ(pic->pixel(30, 40), kWhite) << file << ": the transparent rows";
            EXPECT_EQ(pic->pixel(12, 12), kBlack) << file;
            EXPECT_EQ(qAlpha(pic->image().pixel(30, 40)), 255) << file;
        }
    }
}

// Writes the scan at run time instead of storing it as a fixture. There is one 10 x 10 black
// square at (4000, 3000) on white.
TEST_F(PictureModel, ALargeScanOpens) {
    // 8000 x 6000 is past Qt's default allocation limit for decoding.
    QImage scan(8000, 6000, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter(&scan).fillRect(4000, 3000, 10, 10, Qt::black);
    const QString path = temp("scan.png");
    ASSERT_TRUE(scan.save(path, "PNG", 0));
    // Frees the 192,000,000-byte buffer (8000 x 6000 x 4) before the open, so the test does not
    // hold it while the window decodes its own copy.
    scan = QImage();
    QCoro::waitFor(w->openImageFile(path));
    EXPECT_TRUE(recorder->alerts.empty());
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theOriginalImage->image().size(), QSize(8000, 6000));
    // (4005, 3005) lies inside the square, which covers 4000 to 4009. (3995, 2995) lies just
    // outside it.
    EXPECT_EQ(w->theOriginalImage->pixel(4005, 3005), kBlack);
    EXPECT_EQ(w->theOriginalImage->pixel(3995, 2995), kWhite);
}

// ---- Files that give no picture.

// A file refused for its size says so, whatever its kind, and one refused for its kind names
// it; any other refusal gives its code.
constexpr int kTooLarge = -1;
// Both markers are negative, so they cannot collide with the error codes in the table (0, 101,
// 102).
constexpr int kKindNotRead = -2;

// One file that must be refused, with the reason its alert must give.
struct RefusedCase {
    // Fixture name. It appears inside quotes in the expected explanation.
    const char* file;
    int code; // or kTooLarge, kKindNotRead
    // Read only when `code` is kKindNotRead. It names the kind in the alert.
    const char* kind = "";
};

// Parameterised over the table of refused files below.
class RefusedFiles : public PictureModel, public ::testing::WithParamInterface<RefusedCase> {};

// Opens rgb.png first, so that a refusal can be seen to leave the open picture and title in place.
// The expected explanation follows `code`. For example, no-such-file.jpg with 101 gives
// "...because an error occurred. (101)".
TEST_P(RefusedFiles, AreReportedAndChangeNothing) {
    const RefusedCase& c = GetParam();
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    const PicturePtr shown = w->theCurrentImage;
    const QString title = w->windowTitle();
    QCoro::waitFor(w->openImageFile(fixture(c.file)));
    // Each refusal raises exactly one alert.
    ASSERT_EQ(recorder->alerts.size(), 1u) << c.file;
    const platform::AlertSpec& alert = recorder->alerts.front();
    EXPECT_EQ(alert.message, "Image File Could Not Be Opened");
    const QString opening = QString("Sorry, the file \"%1\" could not be opened ").arg(c.file);
    EXPECT_EQ(alert.explanation, c.code == kTooLarge ? opening + "because it is too large."
                                 : c.code == kKindNotRead
                                     ? opening + "because Glyphscout does not read " + c.kind + "."
                                     : opening + QString("because an error occurred. (%1)").arg(c.code));
    // A stop icon with a single button: neither the alternate nor the cancel button shows.
    EXPECT_EQ(alert.icon, platform::AlertSpec::Stop);
    EXPECT_FALSE(alert.alternateVisible);
    EXPECT_FALSE(alert.cancelVisible);
    EXPECT_EQ(w->theCurrentImage, shown) << "the open picture stays";
    EXPECT_EQ(w->windowTitle(), title);
    // The PDF rows are refused before any page chooser is left open.
    EXPECT_FALSE(ChoosePDFpageWindow::existing());
}

// A missing file reports 101. Other decode failures report 0, and the rows marked too large report
// the size message.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFiles,
    ::testing::Values(RefusedCase{"over-limit.png", kTooLarge}, RefusedCase{"huge-header.png", kTooLarge},
                      RefusedCase{"huge-header.gif", kTooLarge}, RefusedCase{"huge-header.psd", kTooLarge},
                      RefusedCase{"truncated-photo.jpg", 0}, RefusedCase{"truncated-rgb.png", 0},
                      RefusedCase{"truncated-picture.gif", 0}, RefusedCase{"truncated-picture.tif", 0},
                      RefusedCase{"truncated-picture.pict", 0}, RefusedCase{"truncated-picture.psd", 0},
                      RefusedCase{"empty.png", 0}, RefusedCase{"text.pict", 0},
                      // Named as PDFs but not readable ones: no longer passed over in silence.
                      RefusedCase{"text.pdf", 0}, RefusedCase{"truncated-pages.pdf", 0},
                      RefusedCase{"locked.pdf", 0}, RefusedCase{"no-such-file.jpg", 101},
                      // Past a limit that the reader's first answer hid, or cut where a reader
                      // gives a blank picture without an error.
                      RefusedCase{"huge-screen.gif", kTooLarge}, RefusedCase{"many-scans.jpg", kTooLarge},
                      RefusedCase{"cut-before-pixels.pict", 0}, RefusedCase{"wide-frame.pict", kTooLarge},
                      RefusedCase{"tiny-frame-large-map.pict", 0}, RefusedCase{"no-such-file.pdf", 101},
                      // Cut right after the version opcode, or nothing between header and end.
                      RefusedCase{"cut-after-version.pict", 0}, RefusedCase{"header-only.pict", 0},
                      // A whole picture of a kind the program does not read.
                      RefusedCase{"signed-grey.tif", kKindNotRead,
                                  "TIFF pictures of 8-bit signed grey, 1 sample a pixel"}),
    [](const auto& info) {
        // Same naming rule as for OpensEachType: "huge-header.png" becomes "huge_header_png".
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A folder with a picture's name reports code 102. No picture was open before, so the window stays
// in its empty state.
TEST_F(PictureModel, AFolderNamedAsAPictureIsReported) {
    ASSERT_TRUE(QDir(tmp.path()).mkdir("Scan.png"));
    QCoro::waitFor(w->openImageFile(temp("Scan.png")));
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts[0].message, "Image File Could Not Be Opened");
    EXPECT_TRUE(recorder->alerts[0].explanation.endsWith("(102)"));
    expectNoPicture();
}

// Makes a named pipe with each of the two names. Both the picture road and the PDF road must
// report 102 and return instead of blocking. The recorded alerts are cleared each pass, so each
// name is checked alone.
TEST_F(PictureModel, APipeNamedAsAPictureIsReportedAsUnreadable) {
    // Opening a pipe for reading would wait for a writer for ever.
    for (const char* name : {"p.png", "p.pdf"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(temp(name)).constData(), 0600), 0);
    for (const char* name : {"p.png", "p.pdf"}) {
        recorder->alerts.clear();
        QCoro::waitFor(w->openImageFile(temp(name)));
        ASSERT_EQ(recorder->alerts.size(), 1u) << name;
        EXPECT_EQ(
            recorder->alerts[0].explanation,
            QString("Sorry, the file \"%1\" could not be opened because an error occurred. (102)").arg(name));
        expectNoPicture();
    }
}

// ---- Decoding runs on a worker while the window keeps handling its events.

class WorkerDecode : public PictureModel {
  protected:
    // A fixture's bytes on the clipboard as a PNG, as another program offers them, pasted.
    void pastePng(const char* name) {
        // Puts the raw PNG bytes under the "image/png" type, rather than an already decoded
        // QImage, so the paste has to decode them. The clipboard takes ownership of the QMimeData.
        QFile png(fixture(name));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        auto* data = new QMimeData;
        data->setData("image/png", png.readAll());
        QGuiApplication::clipboard()->setMimeData(data);
        w->_EditPaste_Action();
    }

    // Presses the busy dialog's Cancel once, as soon as it is on screen; `cancelled` says so.
    void cancelWhenBusy(QTimer& timer, bool& cancelled) {
        // Checks every 5 ms and clicks only once, guarded by `cancelled`. An ASSERT inside the
        // lambda ends only the lambda, not the test, which is why the test checks `cancelled`
        // again afterwards.
        QObject::connect(&timer, &QTimer::timeout, [this, &cancelled] {
            auto* busy = w->findChild<QDialog*>("workerBusyDialog");
            if (!busy || !busy->isVisible() || cancelled)
                return;
            auto* button = busy->findChild<QPushButton*>();
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), "Cancel");
            cancelled = true;
            button->click();
        });
        timer.start(5);
    }

    // Clears the gate first, so jobs that have not reached it yet pass straight through. It then
    // waits for the worker jobs before the base tear-down resets the window.
    void TearDown() override {
        platform::setWorkerGateForTesting({});
        testsupport::finishWorkerJobs();
        PictureModel::TearDown();
    }
};

// The gate runs in the decode job. It records whether it is on a thread other than the
// application's, then holds until a 1 ms timer on the interface thread has ticked three times. The
// open can only finish if the window kept handling events while the job was held.
TEST_F(WorkerDecode, TheWindowHandlesEventsWhileAFileDecodes) {
    // The worker holds the decode until the interface thread has handled timer events.
    std::atomic<int> ticks = 0;
    std::atomic<bool> offInterfaceThread = false;
    platform::setWorkerGateForTesting([&] {
        offInterfaceThread = QThread::currentThread() != qApp->thread();
        testsupport::sleepUntil([&] { return ticks >= 3; });
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    QCoro::waitFor(w->openImageFile(fixture("many-scans.jpg")));
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(offInterfaceThread);
    // many-scans.jpg is in the too-large rows of RefusedFiles, so the single alert here is
    // expected and shows the decode still ran to its usual end.
    ASSERT_EQ(recorder->alerts.size(), 1u) << "refused for its work, as before";
    EXPECT_EQ(recorder->alerts[0].message, "Image File Could Not Be Opened");
}

// The window's thread only takes the finished pictures: a picture with see-through parts is
// decoded and flattened on white by the worker. QImage numbers every new pixel buffer in turn,
// so a picture numbered after the job has ended was made on the window's thread.
enum class OpenRoad { File, Paste };

// Run once for an opened file and once for a paste of the same fixture.
class FlattenedOnTheWorker : public WorkerDecode, public ::testing::WithParamInterface<OpenRoad> {};

// The gate blocks the job on a semaphore until the open has been started. After the pool drains, a
// fresh 1 x 1 image takes the next buffer serial. Every picture made later, on the window's
// thread, would number at least that high. The upper 32 bits of `cacheKey` hold the serial; the
// lower bits change on detach and are shifted away.
TEST_P(FlattenedOnTheWorker, TheWindowOnlyTakesThePicture) {
    // Held until the window waits for it, so that the window's part surely comes after.
    QSemaphore start;
    platform::setWorkerGateForTesting([&] { start.acquire(); });
    // Only the file road returns a task. A paste has none, so the test polls below until the
    // picture appears.
    std::optional<QCoro::Task<>> opening;
    if (GetParam() == OpenRoad::File) {
        opening.emplace(w->openImageFile(fixture("alpha.png")));
    } else {
        pastePng("alpha.png");
    }
    start.release();
    platform::workerPool()->waitForDone(); // the job has ended; the window has not yet taken its picture
    const qint64 jobEnded = QImage(1, 1, QImage::Format_ARGB32).cacheKey() >> 32;
    if (opening)
        QCoro::waitFor(std::move(*opening));
    // Needed for the paste road, whose picture arrives through events after the job ends.
    ASSERT_TRUE(testsupport::settleUntil([&] { return w->theCurrentImage != nullptr; }));
    EXPECT_TRUE(recorder->alerts.empty());
    for (const PicturePtr& pic : {w->theCurrentImage, w->theOriginalImage, w->theResetImage}) {
        EXPECT_LT(pic->image().cacheKey() >> 32, jobEnded) << "made on the worker";
        EXPECT_EQ(pic->pixel(30, 40), kWhite) << "the transparent rows, flattened";
        EXPECT_EQ(qAlpha(pic->image().pixel(30, 40)), 255);
        EXPECT_EQ(pic->pixel(12, 12), kBlack);
    }
}

// Test names "File" and "Paste".
INSTANTIATE_TEST_SUITE_P(Roads, FlattenedOnTheWorker, ::testing::Values(OpenRoad::File, OpenRoad::Paste),
                         [](const auto& info) { return info.param == OpenRoad::File ? "File" : "Paste"; });

// A start-up alert and a decode meet in either order: the alert keeps its clicks (no busy
// dialog covers it), the picture opens whatever the user answers, and no busy dialog stays.
enum class Road { File, PdfPage, Paste };
enum class Order { DecodeEndsUnderTheAlert, AlertAnsweredFirst };
// One combination of rule text, road to a decode, and the order in which the alert and the decode
// end.
struct AlertCase {
    const char* rule;
    Road road;
    Order order;
};

// Raises a real start-up alert while a decode is held, then checks what the busy dialog does
// around the alert's own event loop.
class AlertDuringDecode : public WorkerDecode, public ::testing::WithParamInterface<AlertCase> {
  protected:
    // The work is held until `hold` drops, so that the alert surely comes while it is pending.
    void holdWork() {
        // `hold` is atomic because the worker reads it in the gate while the window's thread
        // clears it.
        platform::setWorkerGateForTesting([this] { testsupport::sleepUntil([&] { return !hold; }); });
    }

    // Starts one open by the given road. The PDF road writes a two-page white PDF and keeps the
    // chooser answer in the member `chooser`, so it outlives this function.
    QCoro::Task<> start(Road road) {
        switch (road) {
        case Road::File:
            return w->openImageFile(fixture("rgb.png"));
        case Road::PdfPage: {
            const QString pdf = temp("two.pdf");
            picturetest::makePdf(pdf, QSizeF(200, 100), {Qt::white, Qt::white});
            chooser = picturetest::whenChooserOpens(pressOK);
            return w->openImageFile(pdf);
        }
        case Road::Paste: {
            pastePng("rgb.png");
            return untilOpened();
        }
        }
        // Reached only for a value outside the three roads. The function still has to return a
        // task.
        return untilOpened();
    }

    // Polls every 5 ms until a working picture exists or the event bound runs out. It does not
    // fail on timeout: the test's own check of `theCurrentImage` reports that.
    QCoro::Task<> untilOpened() {
        QDeadlineTimer deadline(testsupport::kEventBoundMs);
        while (!w->theCurrentImage && !deadline.hasExpired())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }

    // The start-up road to the alert: the server list cannot be fetched.
    void raiseConnectionAlert() {
        // The request goes to port 1 on the loopback address. The test expects it to fail and
        // bring up the "Internet Connection Unavailable" alert checked below.
        w->HTTPSocket2()->get(QStringLiteral("http://127.0.0.1:1/gs/glyphscout-servers"));
    }

    // The first visible QMessageBox among the top-level windows, or null if none is up.
    static QMessageBox* alertUp() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                return box;
        return nullptr;
    }
    bool busyShown() const {
        auto* busy = w->findChild<QDialog*>("workerBusyDialog");
        return busy && busy->isVisible();
    }
    // Handles events for `ms` milliseconds, spending at most 5 ms in each pass.
    static void settleFor(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Starts true, so the decode waits from the moment it starts.
    std::atomic<bool> hold = true;
    // Keeps the PDF road's chooser answer alive until the test ends.
    std::unique_ptr<QTimer> chooser;
};

// An empty responder lets the real modal box appear. Its own loop runs `inAlert`, which waits 700
// ms with the alert up to see whether the busy dialog came over it. For DecodeEndsUnderTheAlert it
// then frees the job and drains the pool before looking again. Clicking Continue ends the alert's
// loop once the handler returns.
TEST_P(AlertDuringDecode, BothFinishAndNoBusyDialogStays) {
    const AlertCase& c = GetParam();
    platform::setAlertResponder({}); // the real alert, with its own loop
    holdWork();
    QCoro::Task<> opening = start(c.road);
    raiseConnectionAlert();
    bool alertSeen = false, busyOverAlert = false, busyAfterDone = false;
    // Runs inside the alert's own loop.
    QTimer inAlert;
    QObject::connect(&inAlert, &QTimer::timeout, [&] {
        QMessageBox* box = alertUp();
        if (!box || alertSeen)
            return;
        alertSeen = true;
        EXPECT_EQ(box->text(), "Internet Connection Unavailable");
        settleFor(700); // past the busy dialog's delay
        busyOverAlert = busyShown();
        if (c.order == Order::DecodeEndsUnderTheAlert) {
            hold = false;
            platform::workerPool()->waitForDone();
            settleFor(100);
            busyAfterDone = busyShown();
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Continue")
                button->click();
    });
    inAlert.start(5);
    // Handles events until the alert has been seen and answered, or until the bound runs out.
    QDeadlineTimer deadline(testsupport::kEventBoundMs);
    while (!alertSeen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    inAlert.stop();
    ASSERT_TRUE(alertSeen);
    EXPECT_FALSE(alertUp()) << "Continue answered the alert";
    // For AlertAnsweredFirst this is the moment the job is freed. For the other order the job has
    // already run.
    hold = false;
    QCoro::waitFor(std::move(opening));
    EXPECT_FALSE(busyOverAlert) << "the alert keeps its clicks";
    EXPECT_FALSE(busyAfterDone) << "no busy dialog for work already done";
    EXPECT_TRUE(w->theCurrentImage) << "the picture opened";
    EXPECT_FALSE(busyShown());
    EXPECT_TRUE(recorder->alerts.empty());
}

// `testName` turns each rule's text into the case name.
INSTANTIATE_TEST_SUITE_P(
    Roads, AlertDuringDecode,
    ::testing::Values(
        AlertCase{"file decode ends under the alert", Road::File, Order::DecodeEndsUnderTheAlert},
        AlertCase{"file alert answered first", Road::File, Order::AlertAnsweredFirst},
        AlertCase{"pdf page decode ends under the alert", Road::PdfPage, Order::DecodeEndsUnderTheAlert},
        AlertCase{"pdf page alert answered first", Road::PdfPage, Order::AlertAnsweredFirst},
        AlertCase{"paste decode ends under the alert", Road::Paste, Order::DecodeEndsUnderTheAlert},
        AlertCase{"paste alert answered first", Road::Paste, Order::AlertAnsweredFirst}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

// One picture opens at a time: a second file or a paste while one decodes is refused.
TEST_F(WorkerDecode, ASecondOpenWhileOneDecodesIsRefusedWithABeep) {
    // The first open is held at the gate. The second file and the paste are each refused at once
    // with a beep, so the count is 2. Only after that is the first job freed, and its file gives
    // the title.
    std::atomic<bool> hold = true;
    platform::setWorkerGateForTesting([&] { testsupport::sleepUntil([&] { return !hold; }); });
    QCoro::Task<> first = w->openImageFile(fixture("rgb.png"));
    QCoro::waitFor(w->openImageFile(fixture("picture.gif")));
    auto* data = new QMimeData;
    data->setImageData(QImage(8, 8, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(data);
    w->_EditPaste_Action();
    EXPECT_EQ(recorder->beeps, 2);
    hold = false;
    QCoro::waitFor(std::move(first));
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png") << "the first open goes on";
    EXPECT_TRUE(recorder->alerts.empty());
}

// Opens rgb.png first, then starts picture.gif with its job held on a semaphore, and clicks Cancel
// once the busy dialog shows. The open returns with the old picture, title and no dialog, while
// the held job is still counted as running.
TEST_F(WorkerDecode, CancelStopsWaitingAndDropsTheResult) {
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    const PicturePtr shown = w->theCurrentImage;
    QSemaphore release;
    platform::setWorkerGateForTesting([&] { release.acquire(); });
    QTimer cancel;
    bool cancelled = false;
    // Should the wait never end, the worker is let go so that the test fails rather than hangs.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [&] { release.release(); });
    failsafe.start(testsupport::kEventBoundMs);
    cancelWhenBusy(cancel, cancelled);
    QCoro::waitFor(w->openImageFile(fixture("picture.gif")));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png");
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_FALSE(w->findChild<QDialog*>("workerBusyDialog"));
    // The cancelled job, held at the gate here, still runs, and quitting would not wait for it:
    // the pool that Qt waits for at exit holds none of it.
    EXPECT_TRUE(platform::workerJobsRunning());
    // Zero means "do not wait". It succeeds because the held job is not in Qt's global pool.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    // A new open is not refused because of it.
    platform::setWorkerGateForTesting({});
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    // A new object shows the second rgb.png open was carried out, not refused.
    EXPECT_NE(w->theCurrentImage, shown);
    // The gif's job now finishes. The title stays "rgb.png", so its picture was dropped.
    release.release(); // the worker finishes; its picture goes nowhere
    cancel.stop();
    failsafe.stop();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png");
}

// Cancel stops the job itself, not only the wait: the job learns of it and its decode gives
// up at once, so no worker is left holding memory for a picture nobody will see.
TEST_F(WorkerDecode, CancelStopsTheDecodeAndLeavesNoWorkerBusy) {
    // The gate holds the job until `jobCancelled()` turns true inside it, so the job gets past the
    // gate only if the click reached it. The 48-million-pixel decode that follows must then stop
    // quickly enough for `workerJobsRunning()` to turn false within the settle bound.
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    const PicturePtr shown = w->theCurrentImage;
    // The job holds on its worker until it sees the cancel, then decodes a 48-megapixel scan.
    std::atomic<bool> jobSawCancel = false;
    platform::setWorkerGateForTesting([&] {
        testsupport::sleepUntil([&] { return platform::jobCancelled(); });
        jobSawCancel = platform::jobCancelled();
    });
    QTimer cancel;
    bool cancelled = false;
    cancelWhenBusy(cancel, cancelled);
    QCoro::waitFor(w->openImageFile(fixture("scan-8000x6000.png")));
    cancel.stop();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(testsupport::settleUntil([] { return !platform::workerJobsRunning(); }));
    EXPECT_TRUE(jobSawCancel) << "the job ran on, never told of the cancel";
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png");
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_FALSE(w->findChild<QDialog*>("workerBusyDialog"));
}

// A PNG copied to a ".pdf" name opens as a plain picture with no page chooser. The title keeps the
// name it was given.
TEST_F(PictureModel, APictureNamedAsAPdfOpensAsAPicture) {
    const QString path = temp("scan.pdf");
    ASSERT_TRUE(QFile::copy(fixture("rgb.png"), path));
    QCoro::waitFor(w->openImageFile(path));
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_FALSE(ChoosePDFpageWindow::existing());
    expectPictureOpen({64, 48});
    EXPECT_EQ(w->windowTitle(), "Glyphscout: scan.pdf");
}

// ---- Loading, and a picture given as none.

TEST_F(PictureModel, LoadingReplacesEverythingOfTheOldPicture) {
    // Rotate slider 200 gives a 20-degree turn and an undo entry. Selections, guides, list rows
    // and cells are added, so `loadImage` can be seen to clear every one of them.
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    w->RotateSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    ASSERT_EQ(w->lastRotate, 20);
    w->selRects.push_back(std::make_shared<selectionRectangle>());
    w->guides.push_back(std::make_shared<Guideline>());
    w->theCurrentRect = 0;
    w->theRect = std::make_shared<selectionRectangle>();
    // The item is parented to the list on construction, so the list owns it.
    new QTreeWidgetItem(w->Listbox1(), QStringList{"Font", "Foundry"});
    w->cellName.push_back("Font");
    w->cellPic.push_back(Picture::create(5, 5));
    ASSERT_TRUE(gm::gUndoMgr->undoAvailable);

    w->loadImage(picturetest::quarterBlock(64, 48));
    expectPictureOpen({64, 48});
    EXPECT_TRUE(w->selRects.empty());
    EXPECT_TRUE(w->guides.empty());
    EXPECT_FALSE(w->theRect);
    EXPECT_EQ(w->theCurrentRect, -1);
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->cellName.empty());
    EXPECT_TRUE(w->cellPic.empty());
    EXPECT_FALSE(gm::gUndoMgr->undoAvailable) << "loading records no undo";
    EXPECT_EQ(w->windowTitle(), "Glyphscout") << "a picture not from a file has no file title";
    EXPECT_EQ(w->lastRotate, 0) << "the new picture is not turned, so the rotate commands start from 0";
    // The 64 x 48 picture is centred on the 649 x 273 canvas: (649 − 64) / 2 = 292.5 gives 292,
    // and (273 − 48) / 2 = 112.5 gives 112.
    ASSERT_EQ(w->MainCanvas()->size(), QSize(649, 273));
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), QPoint(292, 112)) << "centred";
    EXPECT_EQ(QPoint(w->imageOffsetLastX, w->imageOffsetLastY), QPoint(292, 112));
}

// A null picture with nothing open leaves the window empty. With a file open, both a null pointer
// and a Picture wrapping an empty QImage are ignored, and the same three objects and the title
// stay.
TEST_F(PictureModel, APictureGivenAsNoneLeavesEverythingAsItWas) {
    w->loadImage(nullptr);
    expectNoPicture();

    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    const PicturePtr current = w->theCurrentImage, original = w->theOriginalImage, reset = w->theResetImage;
    for (const PicturePtr& none : {PicturePtr(), std::make_shared<Picture>(QImage())}) {
        w->loadImage(none);
        EXPECT_EQ(w->theCurrentImage, current);
        EXPECT_EQ(w->theOriginalImage, original);
        EXPECT_EQ(w->theResetImage, reset);
        expectPictureOpen({64, 48});
        EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png");
    }
}

// Two preference flags and the zoom expected after loading a 100 x 546 picture.
struct PrefCase {
    const char* rule;
    bool autoAdjust;
    bool autoResize;
    int zoom;
};

// One case for each combination of the two fitting preferences.
class LoadPreferences : public PictureModel, public ::testing::WithParamInterface<PrefCase> {};

// 546 pixels high is twice the canvas height of 273, so fitting gives 50 % and a working height of
// 546 × 50 / 100 = 273. The base picture keeps 546.
TEST_P(LoadPreferences, DecideWhetherThePictureIsFitted) {
    const PrefCase& c = GetParam();
    gm::gPREF_doAutoAdjust = c.autoAdjust;
    gm::gPREF_AutoResize = c.autoResize;
    w->loadImage(picturetest::quarterBlock(100, 546));
    EXPECT_EQ(w->scaleSlider()->value(), c.zoom) << c.rule;
    EXPECT_EQ(w->theCurrentImage->height(), 546 * c.zoom / 100) << c.rule;
    EXPECT_EQ(w->theOriginalImage->height(), 546) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Table, LoadPreferences,
                         ::testing::Values(PrefCase{"both off: natural size", false, false, 100},
                                           PrefCase{"auto resize fits", false, true, 50},
                                           PrefCase{"auto adjust fits even without auto resize", true, false,
                                                    50},
                                           PrefCase{"both on fits", true, true, 50}),
                         [](const auto& info) { return picturetest::testName(info.param.rule); });

// The button is checked with its signals blocked, so no handler runs. With no engine, loading
// disables and unchecks it and clears the auto-guess preference without an alert. With an engine
// built from the bundle's tessdata, it stays enabled and checked until `closeImage`.
TEST_F(PictureModel, AutoSelectIsOfferedOnlyWithAnOcrEngine) {
    {
        const QSignalBlocker quiet(w->autoSelectBtn());
        w->autoSelectBtn()->setChecked(true);
    }
    gm::gPREF_doAutoGuess = true;
    w->loadImage(picturetest::quarterBlock(64, 48));
    EXPECT_FALSE(w->autoSelectBtn()->isEnabled());
    EXPECT_FALSE(w->autoSelectBtn()->isChecked());
    EXPECT_FALSE(gm::gPREF_doAutoGuess);
    EXPECT_TRUE(recorder->alerts.empty()) << "switched off quietly";

    OCRModule::gOCR =
        platform::OcrEngine::create(QStringLiteral(GS_BUNDLE_DIR "/tessdata"), OCRModule::kLanguage);
    ASSERT_TRUE(OCRModule::gOCR);
    {
        const QSignalBlocker quiet(w->autoSelectBtn());
        w->autoSelectBtn()->setChecked(true);
    }
    w->loadImage(picturetest::quarterBlock(64, 48));
    EXPECT_TRUE(w->autoSelectBtn()->isEnabled());
    EXPECT_TRUE(w->autoSelectBtn()->isChecked());
    w->closeImage();
    EXPECT_FALSE(w->autoSelectBtn()->isEnabled());
    // Cleared so the engine does not carry into later tests. SetUp clears it as well.
    OCRModule::gOCR = nullptr;
}

// ---- Close and reset.

TEST_F(PictureModel, ClosingDropsThePictureAndKeepsTheViewSettings) {
    // Turns the picture, adds marks, changes view settings and sets a current PDF. Closing must
    // then drop the picture and marks, while the turn, offsets, eraser size, grid flags,
    // background colour and PDF stay.
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    w->RotateSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    w->selRects.push_back(std::make_shared<selectionRectangle>());
    w->guides.push_back(std::make_shared<Guideline>());
    new QTreeWidgetItem(w->Listbox1(), QStringList{"Font", "Foundry"});
    w->imageOffsetX = 17;
    w->imageOffsetY = -4;
    w->eraserSize = 22;
    w->showGrid = true;
    w->snapGrid = true;
    w->imageBackgroundColor = QColor(1, 2, 3);
    const auto doc = platform::PdfDocument::open(fixture("pages.pdf"));
    gm::theCurrentPDFdoc = doc;

    w->closeImage();
    expectNoPicture();
    EXPECT_TRUE(w->selRects.empty());
    EXPECT_TRUE(w->guides.empty());
    EXPECT_EQ(w->theCurrentRect, -1);
    EXPECT_TRUE(w->windowFilePath().isEmpty());
    EXPECT_EQ(w->lastRotate, 20);
    EXPECT_EQ(w->imageOffsetX, 17);
    EXPECT_EQ(w->imageOffsetY, -4);
    EXPECT_EQ(w->eraserSize, 22);
    EXPECT_TRUE(w->showGrid);
    EXPECT_TRUE(w->snapGrid);
    EXPECT_EQ(w->imageBackgroundColor, QColor(1, 2, 3));
    EXPECT_EQ(gm::theCurrentPDFdoc, doc);
    // Neither `closeImage` nor SetUp turns the grid flags off, so the test does it before it ends.
    w->showGrid = w->snapGrid = false;
}

TEST_F(PictureModel, ClosingWithoutAPictureStillResetsTheControls) {
    // Puts the controls into a state that looks like a picture is open, with an undo entry, but
    // with no picture loaded. `closeImage` must still return all of them to the empty state.
    w->IdentifyButton()->setText("Identify Font");
    w->setWindowTitle("Glyphscout: old.png");
    w->scaleSlider()->setEnabled(true);
    w->selectTool(2);
    gm::gUndoMgr->setUndo("moveImage", std::vector<int>{1, 2});
    w->closeImage();
    expectNoPicture();
}

TEST_F(PictureModel, ResetBringsBackTheLoadedPictureAndMeasuresTheSelectionsAgain) {
    // `loaded` is a copy taken before any edit. After scale 150, a 30-degree turn, a green pixel
    // in both the working and the base picture, a selection with an old background, and a blue
    // character colour, `resetImage` must rebuild both pictures from the reset picture. They come
    // back as new objects, and the reset object stays the same.
    w->loadImage(picturetest::quarterBlock(64, 48));
    const PicturePtr reset = w->theResetImage;
    const PicturePtr loaded = reset->copy();
    w->scaleSlider()->setValue(150);
    testsupport::finishWorkerJobs();
    w->RotateSlider()->setValue(210);
    testsupport::finishWorkerJobs();
    // Edits: what the eraser and the filters do to both pictures.
    w->theOriginalImage->setPixel(40, 40, Qt::green);
    w->theCurrentImage->setPixel(40, 40, Qt::green);
    // A selection on a white part of the picture, with colours from before.
    auto r = std::make_shared<selectionRectangle>();
    // The selection is placed at picture point (40, 30), kept in canvas coordinates by adding the
    // offsets. It covers 12 x 12 pixels.
    r->selRectX = w->imageOffsetX + 40;
    r->selRectY = w->imageOffsetY + 30;
    r->selRectWidth = r->selRectHeight = 12;
    r->backgroundColor = QColor(Qt::red);
    r->character = "a";
    w->selRects.push_back(r);
    w->theCurrentRect = 0;
    w->theCharColor = QColor(Qt::blue);

    w->resetImage();
    EXPECT_EQ(w->theResetImage, reset);
    EXPECT_TRUE(picturetest::samePixels(w->theCurrentImage, loaded));
    EXPECT_TRUE(picturetest::samePixels(w->theOriginalImage, loaded));
    EXPECT_NE(w->theCurrentImage, reset);
    EXPECT_NE(w->theOriginalImage, reset);
    EXPECT_NE(w->theCurrentImage, w->theOriginalImage);
    EXPECT_EQ(w->scaleSlider()->value(), 100);
    EXPECT_EQ(w->RotateSlider()->value(), 180);
    EXPECT_EQ(w->lastRotate, 0);
    EXPECT_EQ(w->theCharColor, kBlack);
    ASSERT_EQ(w->selRects.size(), 1u) << "the selections stay";
    // Reset reads the selection's background again from the restored pixels, which turns the red
    // into white.
    EXPECT_EQ(r->backgroundColor, kWhite) << "measured again on the restored picture";
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), QPoint(292, 112));
}

// ---- One buffer for the pictures that are the same: at 100 % and unturned, the working
// picture is the base picture's pixels, and an opaque file is not flattened into a copy.

struct SharingCase {
    // Label for the case name and failure messages.
    const char* rule;
    const char* file;
    // Pairs of (scale, rotate) slider values set in turn, each followed by waiting for the worker.
    // 180 on the rotate slider means no turn.
    std::vector<std::pair<int, int>> slides; // scale and rotate slider values, in turn
};

// Parameterised over the files and slider paths in the table below.
class SharedPixels : public PictureModel, public ::testing::WithParamInterface<SharingCase> {};

// After every slide the working picture must own its own pixels. Once the sliders return to 100
// and 180, the working picture is a separate object again but shares the base's buffer, and the
// base shares the reset's buffer, with the loaded pixels and no mask.
TEST_P(SharedPixels, WorkingBaseAndResetAreOneBuffer) {
    const SharingCase& c = GetParam();
    QCoro::waitFor(w->openImageFile(fixture(c.file)));
    ASSERT_TRUE(w->theCurrentImage) << c.rule;
    const QImage loaded = w->theResetImage->image().copy();
    for (const auto& [scale, rotate] : c.slides) {
        w->scaleSlider()->setValue(scale);
        testsupport::finishWorkerJobs();
        w->RotateSlider()->setValue(rotate);
        testsupport::finishWorkerJobs();
        EXPECT_FALSE(w->theCurrentImage->sharesPixelsWith(*w->theOriginalImage))
            << c.rule << ": the picture at " << scale << " % and " << rotate - 180 << " degrees";
    }
    w->scaleSlider()->setValue(100);
    testsupport::finishWorkerJobs();
    w->RotateSlider()->setValue(180);
    testsupport::finishWorkerJobs();
    EXPECT_NE(w->theCurrentImage, w->theOriginalImage) << c.rule;
    EXPECT_TRUE(w->theCurrentImage->sharesPixelsWith(*w->theOriginalImage)) << c.rule;
    EXPECT_TRUE(w->theOriginalImage->sharesPixelsWith(*w->theResetImage)) << c.rule;
    EXPECT_EQ(w->theCurrentImage->image(), loaded) << c.rule;
    EXPECT_FALSE(w->theCurrentImage->hasMask()) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedPixels,
    ::testing::Values(SharingCase{"an opened photo", "photo.jpg", {}},
                      SharingCase{"a flattened picture with transparent areas", "alpha.png", {}},
                      SharingCase{"back at 100 after 200", "rgb.png", {{200, 180}}},
                      SharingCase{"back unturned after a quarter turn", "picture.tif", {{100, 270}}},
                      SharingCase{
                          "back after a zoom and an odd turn", "picture.psd", {{50, 180}, {50, 187}}}),
    [](const auto& info) { return picturetest::testName(info.param.rule); });

// ---- The working picture follows the sliders.

TEST_F(PictureModel, TheSlidersDeriveTheWorkingPictureAndRecordUndo) {
    // Each slider move derives the working picture from the untouched base and records the
    // slider's previous value as undo. At 50 %, 400 x 300 becomes 200 x 150. A 90-degree turn
    // moved last is applied to the base first: 300 x 400, then halved to 150 x 200. At 200 % with
    // the zoom moved last, 800 x 600 is turned to 600 x 800.
    w->loadImage(picturetest::quarterBlock(400, 300));
    const PicturePtr base = w->theOriginalImage;

    w->scaleSlider()->setValue(50);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(200, 150));
    EXPECT_FALSE(w->theCurrentImage->hasMask()) << "an opaque picture zoomed needs no mask";
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 100);

    w->RotateSlider()->setValue(270); // 90 degrees, then zoomed to 50 %
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(150, 200));
    EXPECT_EQ(w->lastRotate, 90);
    EXPECT_EQ(gm::gUndoMgr->action(), "rotateImage");
    EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), 180);
    EXPECT_EQ(w->theCurrentImage->pixel(140, 10), kBlack) << "the black quarter turned to the top right";

    w->scaleSlider()->setValue(200); // zoomed, then turned by the slider's 90 degrees
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(600, 800));
    EXPECT_EQ(w->theOriginalImage, base) << "the base is never turned or zoomed";
    EXPECT_EQ(base->image().size(), QSize(400, 300));
}

// A bound of 300,000 pixels refuses 200 % of 400 x 300, which is 480,000 pixels: the slider goes
// back to 50 and the picture stays. At 50 % a 45-degree turn is about 247 x 247 and fits. 150 %
// moved last makes 600 x 450 before the turn, about 742 square, so it is refused. Each refusal
// beeps, for a total of 2.
TEST_F(PictureModel, AZoomOrTurnTooLargeToMakeLeavesSliderAndPictureInStep) {
    w->loadImage(picturetest::quarterBlock(400, 300));
    w->scaleSlider()->setValue(50);
    testsupport::finishWorkerJobs();
    const PicturePtr shown = w->theCurrentImage;
    platform::setMaxEffectPixelsForTesting(300'000); // 200 % of this picture is too large

    w->scaleSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 50) << "the slider shows the zoom the picture has";
    EXPECT_EQ(w->theCurrentImage, shown);

    w->RotateSlider()->setValue(180 + 45); // the turned picture fits
    testsupport::finishWorkerJobs();
    EXPECT_NE(w->theCurrentImage, shown);
    EXPECT_EQ(w->lastRotate, 45);
    const PicturePtr turned = w->theCurrentImage;
    w->scaleSlider()->setValue(150); // 150 % turned by 45 degrees is larger than the bound
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 50);
    EXPECT_EQ(w->theCurrentImage, turned);
    EXPECT_EQ(recorder->beeps, 2);
    // Set back to 0 so that this bound does not carry into later tests.
    platform::setMaxEffectPixelsForTesting(0);
}

// The same 50 % and 7-degree turn give sizes one pixel apart, depending on which slider moved
// last. The expected heights, 173 and 174, show which order ran.
TEST_F(PictureModel, TheOrderOfTheTwoTransformsFollowsTheLastSliderMoved) {
    w->loadImage(picturetest::quarterBlock(400, 300));
    w->scaleSlider()->setValue(50);
    testsupport::finishWorkerJobs();
    w->RotateSlider()->setValue(187); // turned last: rotate, then zoom
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(217, 173));

    w->loadImage(picturetest::quarterBlock(400, 300));
    w->RotateSlider()->setValue(187);
    testsupport::finishWorkerJobs();
    w->scaleSlider()->setValue(50); // zoomed last: zoom, then rotate
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(217, 174));
}

// A 45-degree turn of 200 x 100 leaves the bottom-right corner outside the turned picture. There
// the working picture is grey 200, and `composed()`, which is read with its alpha here, gives that
// corner alpha 55, while the centre is fully opaque.
TEST_F(PictureModel, TurnedCornersAreGreyAndSeeThrough) {
    w->loadImage(picturetest::quarterBlock(200, 100));
    w->RotateSlider()->setValue(225);
    testsupport::finishWorkerJobs();
    const QImage shown = w->theCurrentImage->composed();
    const QPoint corner(w->theCurrentImage->width() - 1, w->theCurrentImage->height() - 1);
    EXPECT_EQ(w->theCurrentImage->pixel(corner.x(), corner.y()), QColor(200, 200, 200));
    EXPECT_EQ(qAlpha(shown.pixel(corner)), 55);
    EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

// A zoom of 0 would make no picture: the slider stops at the smallest zoom, whose picture is
// made, and nothing divides by 0.
TEST_F(PictureModel, AZoomOfZeroNeverDividesByZero) {
    // Moves to 40 first, so that the later slide to 0 is a real change of value.
    w->loadImage(picturetest::quarterBlock(400, 300));
    w->scaleSlider()->setValue(40);
    testsupport::finishWorkerJobs();
    const PicturePtr base = w->theOriginalImage;

    // A slider value of 0 is raised to 1: 1 % of 400 x 300 is 4 x 3, and the base stays the same.
    w->scaleSlider()->setValue(0);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 1) << "the smallest zoom that makes a picture";
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(4, 3));
    EXPECT_EQ(w->theOriginalImage, base);
    w->centerCurrentImage();
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY),
              *PictureTransforms::centredOffset(w->MainCanvas()->size(), QSize(4, 3), 1));
    // A 20-degree turn at 1 %. Its size comes from the same helper, `rotateThenScaleSize`, that
    // the window uses.
    w->RotateSlider()->setValue(200);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->lastRotate, 20);
    const PicturePtr shown = w->theCurrentImage;
    EXPECT_EQ(shown->image().size(), PictureTransforms::rotateThenScaleSize({400, 300}, 20, 1));
    w->scalePic(0);
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->theCurrentImage, shown) << "asked for directly, a zoom of 0 changes nothing";

    // Fitting measures the base's unturned height: 273 / 300 gives 91 %.
    w->fitCurrentImage(); // back to a zoom that shows the picture
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 91);
    EXPECT_NE(w->theCurrentImage, shown);
}

// Offsets are stored in base-picture units: half the free canvas divided by the zoom. At 50 % the
// working picture is 300 x 200, (649 − 300) / 2 = 174.5 and 174.5 / 0.5 = 349. Likewise (273 −
// 200) / 2 = 36.5 and 36.5 / 0.5 = 73.
TEST_F(PictureModel, CentringUsesTheCanvasAndMovesTheSelectionsWithThePicture) {
    ASSERT_EQ(w->MainCanvas()->size(), QSize(649, 273));
    w->loadImage(picturetest::quarterBlock(600, 400));
    w->scaleSlider()->setValue(50); // working picture 300 x 200
    testsupport::finishWorkerJobs();
    w->imageOffsetLastX = 5;
    w->imageOffsetLastY = 7;
    auto r = std::make_shared<selectionRectangle>();
    r->selRectX = 10;
    r->selRectY = 20;
    w->selRects.push_back(r);

    w->centerCurrentImage();
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), QPoint(349, 73));
    EXPECT_EQ(QPoint(w->imageOffsetLastX, w->imageOffsetLastY), QPoint(349, 73));
    // Selections move by the change from the last offset: 349 − 5 across and 73 − 7 down.
    EXPECT_EQ(r->selRectX, 10 + 349 - 5);
    EXPECT_EQ(r->selRectY, 20 + 73 - 7);

    // The last offset now equals the new one, so a second centring moves nothing.
    w->centerCurrentImage();
    EXPECT_EQ(r->selRectX, 10 + 349 - 5) << "centring again moves nothing";
    EXPECT_EQ(r->selRectY, 20 + 73 - 7);
}

// The turned picture is 546 wide, but fitting uses the base's 546-pixel height, giving 273 / 546 =
// 50 %. The working picture is 50 x 273 turned to 273 x 50, and the fit is recorded as a scale
// undo.
TEST_F(PictureModel, FittingUsesTheUnturnedHeightOfTheBase) {
    w->loadImage(picturetest::quarterBlock(100, 546));
    w->RotateSlider()->setValue(270);
    testsupport::finishWorkerJobs();
    w->fitCurrentImage();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 50);
    EXPECT_EQ(gm::gUndoMgr->action(), "scaleImage");
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(273, 50)) << "zoomed, then turned";

    // 273 / 100 would allow 273 %, yet the slider ends at 200. The offsets then follow the rule
    // above: (649 − 200) / 2 / 2 ≈ 112 and (273 − 200) / 2 / 2 ≈ 18.
    w->loadImage(picturetest::quarterBlock(100, 100));
    w->fitCurrentImage();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 200);
    EXPECT_EQ(QPoint(w->imageOffsetX, w->imageOffsetY), QPoint(112, 18)) << "centred at the new zoom";

    // With nothing open, fitting leaves the slider at the 100 that `closeImage` set.
    w->closeImage();
    w->fitCurrentImage();
    testsupport::finishWorkerJobs();
    EXPECT_EQ(w->scaleSlider()->value(), 100) << "nothing to fit";
}

// The board is as large as the canvas, with 8-pixel squares alternating grey 215 and white. The
// corner square is grey, the next one across is white, and diagonal squares match.
TEST_F(PictureModel, TheCheckerboardCoversTheCanvas) {
    const PicturePtr board = w->createPhotoshopBackground();
    ASSERT_EQ(board->image().size(), w->MainCanvas()->size());
    EXPECT_EQ(board->pixel(0, 0), QColor(215, 215, 215));
    EXPECT_EQ(board->pixel(8, 0), kWhite);
    EXPECT_EQ(board->pixel(8, 8), QColor(215, 215, 215));
    EXPECT_EQ(board->pixel(16, 0), QColor(215, 215, 215));
}

// Neither an empty screenshot nor an 800 x 600 one makes `takePicture` return true, and neither
// replaces the working picture. Any screenshot overlay it opened is closed, so none is left for
// later tests.
TEST_F(PictureModel, TakingAPictureReturnsFalseAndLoadsNothingByItself) {
    w->loadImage(picturetest::quarterBlock(64, 48));
    const PicturePtr shown = w->theCurrentImage;
    platform::setScreenshotSource([] { return PicturePtr(); });
    EXPECT_FALSE(w->takePicture());
    platform::setScreenshotSource([] { return Picture::create(800, 600); });
    EXPECT_FALSE(w->takePicture());
    EXPECT_EQ(w->theCurrentImage, shown);
    if (ScreenShotWindow* overlay = ScreenShotWindow::existing())
        overlay->close();
}

// ---- PDF documents through the page chooser.

class PdfOpening : public PictureModel {
  protected:
    // Writes a 12-page letter-size PDF, 612 x 792 points. Every page is pale blue except the third
    // (index 2), which is green.
    void SetUp() override {
        PictureModel::SetUp();
        letter = temp("letter.pdf");
        std::vector<QColor> colours(12, QColor(200, 220, 255));
        colours[2] = QColor(0, 160, 0);
        picturetest::makePdf(letter, QSizeF(612, 792), colours);
    }
    QString letter;
};

// Both resolutions are tried in one test, each open replacing the last. RadioButton1 picks High.
// The black square's edge, at 20 pixels at Normal and 60 at High, is checked two pixels inside and
// two pixels outside.
TEST_F(PdfOpening, ANormalPageIsItsMediaBoxInPixelsAndAHighOneThreeTimesThat) {
    struct {
        const char* button;
        QSize size;
        int square;
    } cases[] = {{"Normal", {612, 792}, 20}, {"High", {1836, 2376}, 60}};
    for (const auto& c : cases) {
        QString label;
        openPdf(letter, [&](ChoosePDFpageWindow* chooser) {
            label = chooser->InfoText()->text();
            if (QString(c.button) == "High")
                chooser->RadioButton1()->click();
            pressOK(chooser);
        });
        EXPECT_EQ(label, "Number of Pages: 12");
        expectPictureOpen(c.size);
        EXPECT_EQ(w->scaleSlider()->value(), 100) << "shown at 100 % either way";
        EXPECT_EQ(w->windowTitle(), "Glyphscout: letter.pdf");
        EXPECT_EQ(w->theCurrentImage->pixel(c.square - 2, c.square - 2), kBlack) << c.button;
        EXPECT_TRUE(near(w->theCurrentImage->pixel(c.square + 2, c.square + 2), QColor(200, 220, 255), 3))
            << c.button;
        EXPECT_EQ(gm::theCurrentPDFdoc->path(), letter);
        EXPECT_EQ(gm::theCurrentPDFdoc->pageCount(), 12);
        EXPECT_FALSE(ChoosePDFpageWindow::existing()) << "closed after the choice";
    }
}

// Two steps up from page 1 reach page 3, the green one. Worker jobs are finished after each step,
// before the next one and before OK.
TEST_F(PdfOpening, TheChosenPageIsTheOneLoaded) {
    openPdf(letter, [](ChoosePDFpageWindow* chooser) {
        chooser->UpDownArrows1_Up();
        testsupport::finishWorkerJobs();
        chooser->UpDownArrows1_Up();
        testsupport::finishWorkerJobs();
        pressOK(chooser);
    });
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_TRUE(near(w->theCurrentImage->pixel(300, 300), QColor(0, 160, 0), 3)) << "page 3 is the green one";
}

// Sets the zoom to 80 beforehand, so that a cancelled PDF open that reset the zoom, touched the
// undo or changed the title would show. Each way of leaving the chooser is checked against the
// same picture.
TEST_F(PdfOpening, CancellingChangesNothingNotEvenTheZoom) {
    using Act = std::function<void(ChoosePDFpageWindow*)>;
    const std::pair<const char*, Act> ways[] = {
        {"Cancel at Normal", [](ChoosePDFpageWindow* c) { c->PushButton2()->click(); }},
        {"Cancel at High",
         [](ChoosePDFpageWindow* c) {
             c->RadioButton1()->click();
             c->PushButton2()->click();
         }},
        {"the close box", [](ChoosePDFpageWindow* c) { c->close(); }},
    };
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    w->scaleSlider()->setValue(80);
    testsupport::finishWorkerJobs();
    for (const auto& [way, act] : ways) {
        const PicturePtr shown = w->theCurrentImage;
        const QString undoAction = gm::gUndoMgr->action();
        const int undoValue = std::get<int>(gm::gUndoMgr->state());
        openPdf(letter, act);
        EXPECT_EQ(w->theCurrentImage, shown) << way;
        EXPECT_EQ(w->scaleSlider()->value(), 80) << way;
        EXPECT_EQ(gm::gUndoMgr->action(), undoAction) << way;
        EXPECT_EQ(std::get<int>(gm::gUndoMgr->state()), undoValue) << way;
        EXPECT_EQ(w->windowTitle(), "Glyphscout: rgb.png") << way;
        EXPECT_TRUE(recorder->alerts.empty()) << way;
        EXPECT_FALSE(ChoosePDFpageWindow::existing()) << way;
    }
}

TEST_F(PdfOpening, APageTooLargeToRenderIsRefused) {
    // 14400 points square: 207 million pixels at Normal resolution.
    const QString poster = temp("poster.pdf");
    // A one-page white PDF of that size, written at run time.
    picturetest::makePdf(poster, QSizeF(14400, 14400), {Qt::white});
    QCoro::waitFor(w->openImageFile(fixture("rgb.png")));
    const PicturePtr shown = w->theCurrentImage;
    openPdf(poster, pressOK);
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts.front().message, "Image File Could Not Be Opened");
    EXPECT_EQ(recorder->alerts.front().explanation,
              "Sorry, the file \"poster.pdf\" could not be opened because it is too large.");
    EXPECT_EQ(w->theCurrentImage, shown);
}

// The suffix check ignores case: "LETTER.PDF" still brings up the page chooser and opens the page
// at 612 x 792.
TEST_F(PdfOpening, ANameEndingInCapitalPdfTakesThePdfRoad) {
    const QString shouting = temp("LETTER.PDF");
    ASSERT_TRUE(QFile::copy(letter, shouting));
    bool asked = false;
    openPdf(shouting, [&](ChoosePDFpageWindow* chooser) {
        asked = true;
        pressOK(chooser);
    });
    EXPECT_TRUE(asked);
    expectPictureOpen({612, 792});
}

} // namespace
