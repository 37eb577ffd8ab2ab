#include "identify/MatchThread.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/AutoMargins.h"
#include "identify/AutoSelect.h"
#include "identify/CropComposite.h"
#include "identify/MatchReply.h"
#include "identify/PreviewPicture.h"
#include "identify/ResultsList.h"
#include "mainwindow/MainWindow.h"
#include "net/FTPTransfer.h"
#include "net/HTTPSocket.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/Sound.h"
#include "platform/WorkerWait.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <cmath>

namespace {
std::shared_ptr<MatchThread> gRunning;
std::vector<std::function<void()>> gWhenIdle;
// Deletions of uploads still on their way. A cancelled run leaves its deletion to go on by
// itself: the window is idle at once even when the server says nothing.
std::vector<QFuture<int>> gDeleting;

// How long a cancelled upload may take to stop before the run moves on to deleting it.
constexpr qint64 kCancelGraceMs = 300;

// One turn of a wait: the event loop runs a while before the run looks again.
QCoro::Task<> turn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

// Waits for a worker's future, turn by turn. With `cancellable` the wait gives up when the
// stop flag is set (false); the worker then finishes on its own over its copies.
template <class T> QCoro::Task<bool> waitFor(const QFuture<T>& future, bool cancellable = true) {
    while (!future.isFinished()) {
        if (cancellable && GlobalModule::gKillThread)
            co_return false;
        co_await turn();
    }
    co_return true;
}

// One HTTP reply: done false when the wait was cancelled before it came.
struct Page {
    bool done = false;
    int status = 0;
    int error = 0;
    QByteArray content;

    // The result code of a failed request: the socket's code or the HTTP status.
    int failure() const { return error ? error : (status < 200 || status > 299) ? status : 0; }
};

// deadlineMs: 0 keeps the socket's own deadline.
QCoro::Task<Page> fetchPage(const QString& url, int deadlineMs = 0) {
    platform::HTTPSocket socket;
    if (deadlineMs > 0)
        socket.timeoutMs = deadlineMs;
    auto page = std::make_shared<Page>();
    socket.pageReceived = [page](platform::HTTPSocket*, const QString&, int status,
                                 const platform::HTTPSocket::Headers&, const QByteArray& content) {
        page->done = true;
        page->status = status;
        page->content = content;
    };
    socket.error = [page](platform::HTTPSocket*, int code) {
        page->done = true;
        page->error = code;
    };
    socket.get(url);
    while (!page->done) {
        if (GlobalModule::gKillThread) {
            socket.disconnect();
            co_return Page{};
        }
        co_await turn();
    }
    co_return *page;
}

// What a server sent is read on a worker, whatever it holds: the window goes on meanwhile.
// Nothing when the run is stopped first; the work then stops too.
template <class T> QCoro::Task<std::optional<T>> onWorker(std::function<T()> job) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const QFuture<T> work = platform::runOnWorkerPool([job = std::move(job), cancel] {
        const platform::JobCancelScope scope(cancel);
        platform::passWorkerGate();
        return job();
    });
    auto waiting = waitFor(work);
    if (!co_await waiting) {
        cancel->store(true);
        co_return std::nullopt;
    }
    co_return work.result();
}

CropComposite::CropSource sourceOf(const platform::PicturePtr& pic) {
    if (!pic)
        return {};
    const auto& mask = pic->existingMask();
    return {pic->image(), mask ? mask->image() : QImage()};
}

void setProgress(MainWindow& w, const QString& text, int maximum, int value) {
    w.ProgressText()->setText(text);
    w.ProgressBar1()->setMaximum(maximum);
    w.ProgressBar1()->setValue(value);
}

// Byte counts shown in a bar that holds ints.
int barValue(qint64 bytes) {
    return int(std::min<qint64>(bytes, INT_MAX));
}
} // namespace

bool zoomUsable(double zoom) {
    return zoom > 0 && std::isfinite(zoom);
}

bool MatchThread::isAlive() {
    return gRunning != nullptr;
}

std::shared_ptr<MatchThread> MatchThread::current() {
    return gRunning;
}

bool MatchThread::start(MainWindow& w, int mode) {
    // A run reads the picture as it starts: never one about to be replaced by a job.
    if (gRunning || w.pictureBusy()) {
        platform::beep();
        return false;
    }
    auto run = std::make_shared<MatchThread>();
    run->mode = mode;
    run->zoom = w.scaleSlider()->value() / 100.0;
    if (w.theCurrentRect >= 0 && w.theCurrentRect < int(w.selRects.size()))
        run->target = w.selRects[size_t(w.theCurrentRect)];
    if (w.theRect)
        run->band = std::make_shared<selectionRectangle>(*w.theRect);
    run->shownBand = w.theRect;
    gRunning = run;
    // The task goes on by itself; the run keeps itself alive through gRunning.
    run->Event_Run(w);
    return true;
}

bool MatchThread::deletionsPending() {
    return !gDeleting.empty();
}

void MatchThread::whenIdle(std::function<void()> done) {
    if (!gRunning && gDeleting.empty()) {
        done();
        return;
    }
    gWhenIdle.push_back(std::move(done));
}

void MatchThread::callIdleWaiters() {
    if (gRunning || !gDeleting.empty())
        return;
    // Outside the coroutine's frame: a waiter may close the window or quit.
    auto waiting = std::move(gWhenIdle);
    gWhenIdle.clear();
    for (auto& done : waiting)
        QTimer::singleShot(0, std::move(done));
}

void MatchThread::finished() {
    if (gRunning.get() != this)
        return;
    gRunning.reset();
    callIdleWaiters();
}

QString MatchThread::getErrorMessage(int code) {
    return code == resultNoConnection ? QStringLiteral("could not establish an internet connection")
                                      : QString();
}

bool MatchThread::uploadMayHaveLanded(int code) {
    switch (code) {
    case 0:  // done
    case 18: // partial file
    case 26: // read error
    case 28: // timed out
    case 42: // stopped
    case 55: // send error
    case 56: // receive error
        return true;
    default: // refused before any byte of the file was stored
        return false;
    }
}

QCoro::Task<> MatchThread::Event_Run(MainWindow& w) {
    const auto self = shared_from_this();
    GlobalModule::gKillThread = false;
    std::exception_ptr failure;
    try {
        switch (mode) {
        case matchModeIdentify:
            resultCode = co_await findMatchOnServer(w);
            reportResult();
            break;
        case matchModeAutoMargins:
            co_await autoSetMargins(w);
            break;
        case matchModeAutoSelect:
            co_await guessCharacter(w);
            break;
        default:
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The run ends where it was; the exception reaches the application's handler from
        // the event loop, as any other that nothing caught.
        finished();
        QTimer::singleShot(0, [failure] { std::rethrow_exception(failure); });
        co_return;
    }
    endMatchThread(w);
    finished();
}

void MatchThread::reportResult() {
    if (quietEnd)
        return;
    if (resultCode == resultNoMatches) {
        GlobalModule::doAlert(
            GlobalModule::alertStop, QStringLiteral("No Matches Found"),
            QStringLiteral("Sorry, no matching fonts were found in the font image database. You "
                           "may want to try another image or clean up the selected image using "
                           "the image tools for better results."),
            false, {}, false, {}, true, QStringLiteral("OK"));
    } else if (resultCode != resultOK) {
        GlobalModule::doAlert(
            GlobalModule::alertStop, QStringLiteral("Image Processing Error"),
            QStringLiteral("Sorry, the image could not be processed because an unexpected error "
                           "occurred. (%1: %2)")
                .arg(resultCode)
                .arg(getErrorMessage(resultCode)),
            false, {}, false, {}, true, QStringLiteral("OK"));
    }
}

void MatchThread::endMatchThread(MainWindow& w) {
    // A run ended behind closed windows tells nobody anything.
    if (mode == matchModeAutoSelect && resultCode == resultEmpty && !quietEnd) {
        platform::beep();
        w.MainCanvas()->update();
        GlobalModule::doAlert(
            GlobalModule::alertStop, QStringLiteral("Auto Select Problem"),
            QStringLiteral("Glyphscout could not identify a character in the selection using Auto Select.") +
                QStringLiteral("\r\r") +
                QStringLiteral(
                    "You may want to uncheck the \"Auto Select\" option in the main window and try "
                    "selecting individual characters or a word using the selection tool, or use the "
                    "Image tools to adjust the picture before proceeding."),
            false, {}, false, {}, true, QStringLiteral("OK"));
        w.showAutoSelectDisableMsg = false;
    }
    setProgress(w, QString(), 100, 0);
    w.update();
}

QCoro::Task<int> MatchThread::findMatchOnServer(MainWindow& w) {
    w.isWorking = true;
    w.setInterface(false);
    QStringList characters;
    for (const auto& r : w.selRects)
        characters << r->character;
    const QString word = queryWord(characters);

    int code = co_await FTPupload(w);
    if (code == resultOK && GlobalModule::gKillThread)
        code = resultEmpty; // the reply was never awaited: it reads as empty
    else if (code == resultOK) {
        setProgress(w, QStringLiteral("Collecting results..."), 0, 0);
        const QUrl query = matchQueryURL(GlobalModule::gPREF_MATCHaddress, word, tempFileName);
        const Page page = co_await fetchPage(query.toString(QUrl::FullyEncoded), matchQueryDeadlineMs);
        setProgress(w, QString(), 100, 0);
        if (!page.done)
            code = resultEmpty;
        else if (page.failure())
            code = page.failure();
        else {
            const QByteArray content = page.content;
            auto parsing = onWorker<MatchReply>([content] { return parseMatchReply(content); });
            const std::optional<MatchReply> reply = co_await parsing;
            code = !reply ? int(resultEmpty) : reply->result; // stopped: the reply reads as empty
            if (code == resultOK)
                code = co_await parseResults(w, reply->records);
        }
    }
    // No user's picture stays on the server, whatever happened after it went up.
    if (m_uploadLanded)
        co_await FTPdelete();

    setProgress(w, QString(), 1, 0);
    w.isWorking = false;
    w.update();
    w.setInterface(true);
    if (const auto tink = Resources::Tink(); tink && !quietEnd)
        tink->play();
    co_return code;
}

QCoro::Task<int> MatchThread::FTPupload(MainWindow& w) {
    // The name is the moment the upload began.
    const QString name = uploadFileName();
    const CropComposite::CropSource source = sourceOf(w.theCurrentImage);
    std::vector<CropComposite::CropRequest> crops;
    for (const auto& r : w.selRects)
        crops.push_back(CropComposite::selectionCrop(*r, zoom, w.imageOffsetX, w.imageOffsetY, w.lastRotate));

    const QFuture<QByteArray> encoding = QtConcurrent::run([source, crops] {
        return CropComposite::encodeJpeg(CropComposite::makeCompositeImage(source, crops));
    });
    if (!co_await waitFor(encoding))
        co_return resultEmpty;
    const QByteArray jpeg = encoding.result();
    if (jpeg.isEmpty())
        co_return resultEmpty; // nothing to send: no upload attempted

    tempFileName = name; // never one a pending deletion still has: names do not repeat
    auto progress = std::make_shared<platform::FTPProgress>();
    progress->total = jpeg.size();
    setProgress(w, QStringLiteral("Analyzing image data..."), barValue(jpeg.size()), 0);
    const QFuture<int> transfer = platform::ftpUpload(GlobalModule::gPREF_FTPaddress, name, jpeg, progress);
    bool cancelled = false;
    QElapsedTimer sinceCancel;
    // Once the server has the whole file the query may go: the transfer's farewell (QUIT)
    // ends on its worker, and its reply changes nothing.
    while (!transfer.isFinished() && !progress->stored) {
        if (GlobalModule::gKillThread && !cancelled) {
            // The transfer stops at once; part of the file may be there.
            progress->cancel();
            cancelled = true;
            sinceCancel.start();
        }
        // Should the transfer still be busy, the deletion need not wait for it: the server
        // unlinks the file the transfer is still writing.
        if (cancelled && sinceCancel.elapsed() > kCancelGraceMs)
            break;
        w.ProgressBar1()->setValue(barValue(progress->sent));
        co_await turn();
    }
    const bool stored = !cancelled && progress->stored;
    int result = cancelled ? int(resultEmpty) : stored ? int(resultOK) : transfer.result();
    // Nothing is on the server before it was asked to store the file: a server that never
    // answered the greeting or the login is not sent a deletion, which would only wait on it.
    const bool storeAsked = progress->storeAsked || !transfer.isFinished();
    m_uploadLanded = storeAsked && (cancelled || stored || uploadMayHaveLanded(result));
    setProgress(w, QString(), 100, 0);
    co_return result;
}

QCoro::Task<> MatchThread::FTPdelete() {
    // The deletion is sent whatever happens next and runs to its end on its own, bounded by
    // the transfer's deadlines. A run awaits the server's answer to DELE, but a cancelled run
    // does not: what a user cancels must not wait on a server that keeps silent. Quitting waits
    // for the deletion's end, a little while.
    auto progress = std::make_shared<platform::FTPProgress>();
    QFuture<int> deletion = platform::ftpDelete(GlobalModule::gPREF_FTPaddress, tempFileName, progress);
    gDeleting.push_back(deletion);
    deletion.then(qApp, [](int) {
        std::erase_if(gDeleting, [](const QFuture<int>& d) { return d.isFinished(); });
        callIdleWaiters();
    });
    while (!deletion.isFinished() && !progress->deletionOver && !GlobalModule::gKillThread)
        co_await turn();
}

QCoro::Task<int> MatchThread::parseResults(MainWindow& w, const std::vector<matchRecord>& records) {
    int kept = resultOK;
    std::vector<PreviewPicture::Preview> previews;
    for (size_t i = 0; i < records.size(); ++i) {
        const matchRecord& record = records[i];
        setProgress(w, record.fontName, int(records.size()), int(i));
        PreviewPicture::Preview preview;
        // Only web addresses are fetched; after a cancel nothing more is asked for.
        if (!GlobalModule::gKillThread && isPreviewAddressAllowed(record.previewAddress)) {
            const Page page = co_await fetchPage(record.previewAddress);
            if (page.done && page.failure()) {
                kept = page.failure();
            } else if (page.done) {
                const QByteArray data = page.content;
                auto decoding =
                    onWorker<PreviewPicture::Preview>([data] { return PreviewPicture::decode(data); });
                std::optional<PreviewPicture::Preview> decoded = co_await decoding;
                if (decoded)
                    preview = std::move(*decoded);
            }
        }
        previews.push_back(preview);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // Each row keeps its own preview: sorting and fonts of one name never mix them up.
        ResultsList::addRow(w.Listbox1(), records[i].fontName, records[i].foundry, records[i].reference,
                            previews[i].shown);
        w.cellName.push_back(records[i].fontName);
        w.cellPic.push_back(previews[i].picture);
    }
    setProgress(w, QString(), 1, 0);
    co_return kept;
}

QCoro::Task<> MatchThread::autoSetMargins(MainWindow& w) {
    const auto selection = target;
    if (!selection)
        co_return; // no current selection when the run began
    if (!w.theCurrentImage) {
        platform::beep();
        co_return;
    }
    struct Outcome {
        bool cropped = false;
        bool measured = false;
        CharMargins margins;
    };
    const CropComposite::CropSource source = sourceOf(w.theCurrentImage);
    const CropComposite::CropRequest request =
        CropComposite::selectionCrop(*selection, zoom, w.imageOffsetX, w.imageOffsetY, w.lastRotate);
    const QFuture<Outcome> work = QtConcurrent::run([source, request] {
        Outcome o;
        const QImage crop = CropComposite::cropImage(source, request);
        if (crop.isNull())
            return o;
        o.cropped = true;
        const QImage bitmap = AutoMargins::convertToBitmap(crop);
        if (!bitmap.isNull()) {
            o.measured = true;
            o.margins = AutoMargins::measureMargins(bitmap);
        }
        return o;
    });
    // Margins are not cancellable: the stop flag belongs to identifications.
    co_await waitFor(work, false);
    const Outcome o = work.result();
    if (!o.cropped) {
        // No crop (a zoom of 0 included): the problem code, and only the beep shows it.
        resultCode = resultEmpty;
        platform::beep();
        co_return;
    }
    if (o.measured) {
        selection->topMargin = o.margins.top;
        selection->bottomMargin = o.margins.bottom;
        selection->leftMargin = o.margins.left;
        selection->rightMargin = o.margins.right;
    }
    w.MainCanvas()->update();
}

QCoro::Task<> MatchThread::guessCharacter(MainWindow& w) {
    // The band and the zoom as they were when the run started; the picture shared, not copied.
    AutoSelect::Input in = AutoSelect::inputOf(w);
    in.band = band;
    in.shownBand = shownBand;
    in.zoom = zoom;
    resultCode = co_await AutoSelect::run(w, std::move(in));
}
