#include "app/FileTypes.h"
#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/ChoosePDFpageWindow.h"
#include "dialogs/ScreenShotWindow.h"
#include "formats/PictureIO.h"
#include "identify/OCRModule.h"
#include "image/ImageFilter.h"
#include "image/PictureCommands.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PictureJobHold.h"
#include "pixels/PixelBuffers.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/FileDialog.h"
#include "platform/FileTypeRegistry.h"
#include "platform/JobCancel.h"
#include "platform/Screenshot.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "platform/WorkerWait.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <utility>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// The file system's reason, in the framework's folder-item codes, why a file gave no picture;
// 0 when the file was read and its content is what failed.
int fileErrorCode(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return 101; // file not found
    // A folder, pipe, socket or device is never read as a picture.
    if (!info.isReadable() || !info.isFile())
        return 102; // access denied
    return 0;
}

// A picture of a kind the program does not read is refused for that, and says which.
QString kindNotRead(const QString& kind) {
    return QStringLiteral("because Glyphscout does not read ") + kind + QStringLiteral(".");
}

void reportUnopenable(const QString& path, platform::DecodeFailure failure, const QString& kind) {
    const QString why = failure == platform::DecodeFailure::TooLarge
                            ? QStringLiteral("because it is too large.")
                        : failure == platform::DecodeFailure::KindNotRead
                            ? kindNotRead(kind)
                            : QStringLiteral("because an error occurred. (") +
                                  QString::number(fileErrorCode(path)) + QStringLiteral(")");
    GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("Image File Could Not Be Opened"),
                          QStringLiteral("Sorry, the file \"") + QFileInfo(path).fileName() +
                              QStringLiteral("\" could not be opened ") + why);
}

const QString kDecodingText = QStringLiteral("Opening the picture...");

// What a decode hands the window: the picture flattened on white, with what Auto Resize and
// Auto Adjust made of it, or why there is none.
struct DecodedPicture {
    PictureCommands::Opening opening;
    platform::DecodeFailure failure = platform::DecodeFailure::NotAPicture;
    QString kind; // of a picture whose kind is not read
    explicit operator bool() const { return bool(opening.flat); }
};

// What an opening does beside the decode, read on the window's thread when the job starts.
struct OpeningSettings {
    int canvasHeight = 0;
    bool autoResize = false;
    bool autoAdjust = false;
};

OpeningSettings openingSettings() {
    MainWindow* w = MainWindow::existing();
    return {w ? w->MainCanvas()->height() : 0, GlobalModule::gPREF_AutoResize,
            GlobalModule::gPREF_doAutoAdjust};
}

// All the full-size work of an opening, for the worker: the decode (or render), the flattening
// with its opaque test, and the fit and adjustment the preferences ask for: one job.
DecodedPicture decodeAndFlatten(const std::function<platform::PicturePtr()>& decode,
                                OpeningSettings settings) {
    platform::Decoded decoded = platform::decodeJudged(decode);
    DecodedPicture out;
    const bool hadPicture = decoded.picture != nullptr;
    out.opening.flat = PictureTransforms::FlatPicture::taken(std::move(decoded.picture));
    out.failure = decoded.failure;
    out.kind = decoded.kind;
    if (hadPicture && !out.opening.flat) // no room for the flattened picture
        out.failure = platform::DecodeFailure::NotAPicture;
    if (!out || platform::jobCancelled()) {
        // A refused or cancelled open keeps nothing: the buffer it decoded into goes back to the
        // system now, not to the pool's idle buffers for a next command on a picture not shown.
        out.opening = {};
        platform::releaseIdleBuffers();
        return out;
    }
    out.opening = PictureCommands::opened(std::move(out.opening.flat), settings.canvasHeight,
                                          settings.autoResize, settings.autoAdjust);
    return out;
}

// Decoding and rendering run on a worker over the path alone, never touching a widget.
// (Every task below is made in a statement of its own and then awaited: GCC 12 destroys
// temporaries of a co_await's full expression twice.)
QCoro::Task<std::optional<DecodedPicture>> decodeOnWorker(QWidget* parent,
                                                          std::function<platform::PicturePtr()> job) {
    auto decoding = platform::runOnWorker<DecodedPicture>(
        parent, kDecodingText,
        [job = std::move(job), settings = openingSettings()] { return decodeAndFlatten(job, settings); });
    co_return co_await decoding;
}

QCoro::Task<std::optional<DecodedPicture>> decodePath(QWidget* parent, const QString& path) {
    return decodeOnWorker(parent, [path] { return platform::openPicture(path); });
}

// Midpoints of the sliders: no zoom and no turn.
int midpoint(const QSlider* slider) {
    return platform::intOf(slider->maximum() / 2.0);
}

struct PdfChoice {
    int page = 0;
    int resolution = 0;
};

// The page chooser, awaited rather than run in a loop of its own; it waits for an alert that
// is up to be answered first. nullopt when the user cancelled.
QCoro::Task<std::optional<PdfChoice>> choosePdfPage(platform::PdfDocumentPtr doc, QString path) {
    co_await platform::untilNoModalDialog();
    GlobalModule::theCurrentPDFdoc = doc;
    QPointer<ChoosePDFpageWindow> chooser = ChoosePDFpageWindow::instance();
    chooser->theFile = path;
    chooser->InfoText()->setText(QStringLiteral("Number of Pages: ") + QString::number(doc->pageCount()));
    // The opener reads the answer before the dialog goes.
    const bool deleteOnClose = chooser->testAttribute(Qt::WA_DeleteOnClose);
    chooser->setAttribute(Qt::WA_DeleteOnClose, false);
    chooser->open();
    auto answered = platform::untilHidden(chooser.data());
    co_await answered;
    if (!chooser)
        co_return std::nullopt;
    const PdfChoice choice{chooser->selectedPage, chooser->resolution};
    chooser->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    chooser->close();
    // Built afresh at the next reference even before the event loop turns again.
    delete chooser.data();
    // A cancelled choice changes nothing at all, the zoom of an open picture included.
    if (choice.page == ChoosePDFpageWindow::pdfPageCancelled)
        co_return std::nullopt;
    co_return choice;
}

// The picture a file gives: decoded, or its chosen PDF page rendered. None, with the reason,
// when it gives none; nullopt when the user cancelled the wait or the page choice.
QCoro::Task<std::optional<DecodedPicture>> decodeFile(QWidget* parent, QString path) {
    if (!QFileInfo(path).fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        auto decoding = decodePath(parent, path);
        co_return co_await decoding;
    }
    auto opening = platform::runOnWorker<platform::PdfDocumentPtr>(
        parent, kDecodingText, [path] { return platform::PdfDocument::open(path); });
    const std::optional<platform::PdfDocumentPtr> opened = co_await opening;
    if (!opened)
        co_return std::nullopt;
    const platform::PdfDocumentPtr doc = *opened;
    // Named as a PDF but not a readable one: perhaps a picture under the wrong name.
    if (!doc) {
        auto decoding = decodePath(parent, path);
        co_return co_await decoding;
    }
    auto choosing = choosePdfPage(doc, path);
    const std::optional<PdfChoice> choice = co_await choosing;
    if (!choice)
        co_return std::nullopt;
    // Refused when the page is missing or its picture would be too large.
    auto rendering = decodeOnWorker(
        parent, [doc, page = choice->page, res = choice->resolution] { return doc->render(page - 1, res); });
    co_return co_await rendering;
}

// Runs the decode that `start` begins unless another is pending (then a beep). nullopt when
// refused, cancelled, or the window went away meanwhile.
template <class T, class Start>
QCoro::Task<std::optional<T>> decodeAlone(QPointer<QWidget> window, Start start) {
    if (MainWindow::pictureJobRunning()) {
        platform::beep();
        co_return std::nullopt;
    }
    std::optional<T> decoded;
    {
        const PictureJobHold only;
        auto decoding = start();
        decoded = co_await decoding;
    }
    if (!window)
        co_return std::nullopt;
    co_return decoded;
}

void reportUnpastable(platform::DecodeFailure failure, const QString& kind) {
    const QString why =
        failure == platform::DecodeFailure::TooLarge ? QStringLiteral("because it is too large.")
        : failure == platform::DecodeFailure::Unread
            ? QStringLiteral("because the program that offered it did not hand it over.")
        : failure == platform::DecodeFailure::KindNotRead ? kindNotRead(kind)
                                                          : QStringLiteral("because an error occurred. (0)");
    GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("Image File Could Not Be Opened"),
                          QStringLiteral("Sorry, the picture could not be opened ") + why);
}

} // namespace

void MainWindow::loadImage(platform::PicturePtr pic) {
    // A caller that has no picture (an undecodable paste or drop) leaves the open picture
    // and its controls alone rather than half-disabling them.
    if (!pic)
        return;
    if (const PictureTransforms::FlatPicture flat = PictureTransforms::FlatPicture::of(pic))
        loadImage(flat);
}

void MainWindow::loadImage(const PictureTransforms::FlatPicture& flat) {
    // Here only for pictures the window makes itself (a screen grab's): small ones.
    loadImage(PictureCommands::opened(flat, MainCanvas()->height(), GlobalModule::gPREF_AutoResize,
                                      GlobalModule::gPREF_doAutoAdjust));
}

void MainWindow::loadImage(const PictureCommands::Opening& opening) {
    const PictureTransforms::FlatPicture& flat = opening.flat;
    if (!flat)
        return;
    if (theCurrentImage)
        closeImage();

    // Three pictures over one buffer until an edit changes one of them.
    theCurrentImage = flat.picture();
    theOriginalImage = theCurrentImage->copy();
    theResetImage = theCurrentImage->copy();
    imageBackgroundColor = kWhite;

    scaleSlider()->setValue(midpoint(scaleSlider()));
    scaleSlider()->setEnabled(true);
    RotateSlider()->setValue(midpoint(RotateSlider()));
    RotateSlider()->setEnabled(true);
    // The new picture comes in unturned and unzoomed, whether or not the sliders had to move:
    // a zoom refused on the last picture must not put the slider back to that picture's zoom.
    lastRotate = 0;
    m_shownScale = scaleSlider()->value();

    selectTool(2);
    drawMode = drawModeSelect;

    foregroundBevelButton()->setEnabled(false);
    backgroundBevelButton()->setEnabled(false);
    theCharColor = kBlack;

    StaticText1()->setEnabled(true);
    StaticText2()->setEnabled(true);
    if (OCRModule::engine()) {
        autoSelectBtn()->setEnabled(true);
    } else {
        // Without an OCR engine Auto Select cannot work: it stays off, quietly.
        if (autoSelectBtn()->isChecked()) {
            const QSignalBlocker quiet(autoSelectBtn());
            autoSelectBtn()->setChecked(false);
        }
        GlobalModule::gPREF_doAutoGuess = false;
        autoSelectBtn()->setEnabled(false);
    }
    Listbox1()->setEnabled(true);
    IdentifyButton()->setText(QStringLiteral("Identify Font"));

    centerCurrentImage();
    // The fit and the adjustment were made with the decode; they are taken in as the slider's
    // handler and the Auto Adjust command would take them, with the same undo records.
    if (opening.fitZoom) {
        {
            const QSignalBlocker quiet(scaleSlider());
            scaleSlider()->setValue(opening.fitZoom);
        }
        if (GlobalModule::gUndoMgr)
            GlobalModule::gUndoMgr->setUndo(QStringLiteral("scaleImage"), scaleSliderLastValue,
                                            picturePlace());
        scaleSliderLastValue = opening.fitZoom;
        theCurrentImage = opening.unadjusted.working;
        m_shownScale = opening.fitZoom;
    }
    if (opening.unadjusted)
        centerCurrentImage();
    if (opening.adjusted) {
        if (GlobalModule::gUndoMgr)
            GlobalModule::gUndoMgr->setUndo(
                QStringLiteral("autoAdjustImage"),
                std::vector<platform::PicturePtr>{theCurrentImage, theOriginalImage});
        theCurrentImage = opening.adjusted.working;
        theOriginalImage = opening.adjusted.base;
        setSelectionColors();
    }
    MainCanvas()->update();
}

QCoro::Task<> MainWindow::openImageFile(QString path) {
    if (path.isEmpty()) {
        path = platform::chooseFileToOpen(
            this, QStringLiteral("Select an Image File..."),
            platform::fileDialogFilter(FileTypes::acceptedFileTypes, QStringLiteral("Pictures")));
        if (path.isEmpty())
            co_return;
    }
    auto decoding = decodeAlone<DecodedPicture>(this, [this, path] { return decodeFile(this, path); });
    const std::optional<DecodedPicture> decoded = co_await decoding;
    if (!decoded) // refused, cancelled, or the page chooser closed without a choice
        co_return;
    if (!*decoded) {
        reportUnopenable(path, decoded->failure, decoded->kind);
        co_return;
    }
    // A run that began meanwhile is reading the open picture, which must not change under it.
    if (runIsAlive()) {
        platform::beep();
        co_return;
    }
    loadImage(decoded->opening);
    setWindowTitle(QStringLiteral("Glyphscout: ") + QFileInfo(path).fileName());
    setWindowFilePath(QFileInfo(path).absoluteFilePath());
}

QCoro::Task<> MainWindow::openPictureData(platform::PictureData data) {
    if (data.isEmpty())
        co_return;
    auto decoding = decodeAlone<DecodedPicture>(this, [this, data = std::move(data)] {
        return decodeOnWorker(this, [data] { return platform::decodePictureData(data, nullptr); });
    });
    const std::optional<DecodedPicture> decoded = co_await decoding;
    if (!decoded)
        co_return;
    if (!*decoded) {
        reportUnpastable(decoded->failure, decoded->kind);
        co_return;
    }
    if (runIsAlive()) {
        platform::beep();
        co_return;
    }
    loadImage(decoded->opening);
}

bool MainWindow::takePicture() {
    // The menu that chose the command has just closed: let the windows under it repaint, or
    // the still shows it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 120)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const platform::PicturePtr still = platform::screenshot();
    if (!still) {
        // Wayland gives programs no still of the screen: say so rather than do nothing.
        GlobalModule::doAlert(1, QStringLiteral("Screen Grab Unavailable"),
                              QStringLiteral("This desktop does not let programs read the screen. Take a "
                                             "screenshot with the desktop's own tool, then open it."));
        return false;
    }
    ScreenShotWindow* overlay = ScreenShotWindow::instance();
    overlay->pic = still;
    // Without a window manager a full-screen request alone keeps the designed size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        overlay->setGeometry(screen->geometry());
    overlay->showFullScreen();
    overlay->activateWindow();
    return false;
}

void MainWindow::resetImage() {
    if (!theResetImage)
        return;
    // The sliders record as their handlers would; the picture needs no making.
    for (platform::Slider* slider : {scaleSlider(), RotateSlider()}) {
        if (slider->value() == midpoint(slider))
            continue;
        const bool turn = slider == RotateSlider();
        int& last = turn ? rotateSliderLastValue : scaleSliderLastValue;
        if (GlobalModule::gUndoMgr)
            GlobalModule::gUndoMgr->setUndo(
                turn ? QStringLiteral("rotateImage") : QStringLiteral("scaleImage"), last, picturePlace());
        const QSignalBlocker quiet(slider);
        slider->setValue(midpoint(slider));
        last = slider->value();
    }
    m_shownScale = scaleSlider()->value();
    theCurrentImage = theResetImage->copy();
    theOriginalImage = theResetImage->copy();
    theCharColor = kBlack;
    setBevelButtonColorChip(backgroundBevelButton(), kWhite);
    setBevelButtonColorChip(foregroundBevelButton(), kBlack);
    lastRotate = 0; // before the measures: a letter found on the turned picture no longer lies on it
    setSelectionColors();
    centerCurrentImage();
    MainCanvas()->update();
}

void MainWindow::closeImage() {
    m_eraserStrokes.clear();
    // The picture, its base, the picture as loaded and the undo record can be a gigabyte: a
    // worker gives them back, and then the buffers kept idle for a next command on this picture.
    UndoManager::State record;
    if (GlobalModule::gUndoMgr) {
        record = GlobalModule::gUndoMgr->state();
        GlobalModule::gUndoMgr->clearUndo();
    }
    freeOnWorker(std::move(record),
                 {std::exchange(theCurrentImage, nullptr), std::exchange(theOriginalImage, nullptr),
                  std::exchange(theResetImage, nullptr)},
                 true);

    scaleSlider()->setValue(midpoint(scaleSlider()));
    scaleSlider()->setEnabled(false);
    RotateSlider()->setValue(midpoint(RotateSlider()));
    RotateSlider()->setEnabled(false);

    selectTool(0);
    drawMode = drawModeHand;

    foregroundBevelButton()->setEnabled(false);
    backgroundBevelButton()->setEnabled(false);
    theCharColor = kBlack;

    Listbox1()->clear();
    cellPic.clear();
    cellName.clear();
    selRects.clear();
    guides.clear();
    theRect = nullptr;
    theCurrentRect = -1;

    Listbox1()->setEnabled(false);
    StaticText1()->setEnabled(false);
    StaticText2()->setEnabled(false);
    autoSelectBtn()->setEnabled(false);

    IdentifyButton()->setText(QStringLiteral("Open Picture"));
    MainCanvas()->update();

    setWindowTitle(QStringLiteral("Glyphscout"));
    setWindowFilePath(QString());
}

platform::PicturePtr MainWindow::createPhotoshopBackground() {
    return PictureTransforms::checkerboard(MainCanvas()->width(), MainCanvas()->height());
}

void MainWindow::centerCurrentImage() {
    if (!theCurrentImage)
        return;
    // At a zoom of 0 there is no centre to find: the offsets stay.
    const std::optional<QPoint> offset = PictureTransforms::centredOffset(
        MainCanvas()->size(), theCurrentImage->image().size(), scaleSlider()->value());
    if (!offset)
        return;
    imageOffsetX = offset->x();
    imageOffsetY = offset->y();
    const int dx = imageOffsetX - imageOffsetLastX, dy = imageOffsetY - imageOffsetLastY;
    for (const selectionRectanglePtr& r : selRects) {
        r->selRectX += dx;
        r->selRectY += dy;
    }
    imageOffsetLastX = imageOffsetX;
    imageOffsetLastY = imageOffsetY;
    MainCanvas()->update();
}

void MainWindow::fitCurrentImage() {
    if (!theCurrentImage || !theOriginalImage)
        return;
    moveSlider(scaleSlider(), PictureTransforms::fitZoom(MainCanvas()->height(), theOriginalImage->height()),
               [this](bool done) {
                   if (done)
                       centerCurrentImage();
               });
}
