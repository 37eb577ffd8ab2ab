#include "net/FTPTransfer.h"

#include "net/CurlMulti.h"

#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// A server that stops answering must not hold a run for ever: give up after these. The connect
// bound covers reaching the server and its greeting; each reply after that has a bound of its own.
// A deletion waits as long as the upload did: a server slow enough to take the file is slow
// enough to delete it. Closing the window ends the program a while after, whatever it waits for.
constexpr long kConnectSeconds = 15;
constexpr long kResponseSeconds = 30;
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 30;
// curl's connect bound covers the whole login (greeting, USER, PASS, PWD, at most SYST and SITE
// too), which would cut a slow server that answers each reply in time. It is raised to the sum
// of the login's bounds, and the wait for the greeting is watched here instead.
constexpr long kLoginReplies = 5;
// Nothing rides on the reply to QUIT. While curl waits for it, it looks at the progress
// callback about once a second: past this the next look ends the wait, within 2 s of QUIT.
constexpr std::chrono::milliseconds kQuitPatience(1500);

// Transfers wait on sockets for long spans; they get threads of their own so that they never
// hold back the global pool's workers (OCR) or wait behind them.
QThreadPool& transferPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives to the end: a transfer may still be ending at exit
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// The folder with one trailing "/", so that the file lands in it and DELE runs in it;
// empty when the address is not an ftp folder with a host.
QByteArray folderURL(const QString& folderAddress) {
    const QUrl url(folderAddress, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("ftp") || url.host().isEmpty())
        return {};
    QByteArray encoded = url.toEncoded();
    if (!encoded.endsWith('/'))
        encoded += '/';
    return encoded;
}

// What the control connection has carried so far, as far as the transfer's end needs it.
struct Session {
    std::shared_ptr<FTPProgress> progress;
    QByteArray lastCommand; // the verb of the last command sent
    std::optional<std::chrono::steady_clock::time_point> quitSent;
    // Name lookup, connection and greeting must end by this; the server has spoken once heard.
    std::chrono::steady_clock::time_point greetingDue = std::chrono::steady_clock::time_point::max();
    bool heard = false;
    bool greetingLate = false;
};

// The commands and replies reach this callback only; nothing is written anywhere, and of a
// command only its verb is kept (PASS carries the password).
int watchCommands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* session = static_cast<Session*>(user);
    FTPProgress& progress = *session->progress;
    const QByteArray text = QByteArray::fromRawData(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        qsizetype end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray verb = text.left(end).toUpper();
        // The server makes the file when STOR reaches it; until then a stopped upload left nothing.
        if (verb == "STOR")
            progress.storeAsked = true;
        if (verb == "QUIT") {
            session->quitSent = std::chrono::steady_clock::now();
            // Straight after DELE: its answer never came, and curl gave up waiting for it.
            if (session->lastCommand == "DELE")
                progress.deletionOver = true;
        }
        session->lastCommand = verb;
    } else if (type == CURLINFO_HEADER_IN) {
        session->heard = true;
        for (const QByteArray& line : text.split('\n')) {
            // A reply's last line: three digits and a blank ("226-" lines go on).
            const bool last = line.size() >= 4 && std::isdigit(uchar(line[0])) &&
                              std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2])) && line[3] == ' ';
            if (!last)
                continue;
            if (session->lastCommand == "STOR" && line[0] == '2' && progress.sent == progress.total)
                progress.stored = true;
            else if (session->lastCommand == "DELE")
                progress.deletionOver = true;
        }
    }
    return 0;
}

// Called by curl while it works and, about once a second, while it waits on the server.
int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* session = static_cast<Session*>(user);
    if (session->progress->isCancelled())
        return 1;
    if (!session->heard && std::chrono::steady_clock::now() > session->greetingDue) {
        session->greetingLate = true;
        return 1;
    }
    // Everything asked for is done: a server that keeps its goodbye back does not hold the worker.
    if (session->quitSent && std::chrono::steady_clock::now() - *session->quitSent > kQuitPatience)
        return 1;
    return 0;
}

// Settings every transfer shares: FTP only, bounded waits, no signals (threads), commands
// watched, and the connection closed (QUIT) at the end of the transfer, on its worker: kept in
// a pool, it would be closed, and its reply waited for, by whoever lets go of the pool last.
// curl bounds each reply from the moment its command went (the greeting from the connection).
void commonOptions(CURL* curl, const QByteArray& url, Session& session) {
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds + kLoginReplies * kResponseSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseSeconds);
    session.greetingDue = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &session);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchCommands);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // the commands go to watchCommands only
}

struct UploadState {
    QByteArray data;
    Session session;
    qint64 sent = 0;
};

size_t readData(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<UploadState*>(user);
    FTPProgress& progress = *state->session.progress;
    if (progress.isCancelled())
        return CURL_READFUNC_ABORT;
    const qint64 n = std::min<qint64>(qint64(size * count), state->data.size() - state->sent);
    memcpy(buffer, state->data.constData() + state->sent, size_t(n));
    state->sent += n;
    progress.sent = state->sent;
    return size_t(n);
}

// A resend (after a redirect or an authentication round) starts from the first byte again.
int seekData(void* user, curl_off_t offset, int origin) {
    auto* state = static_cast<UploadState*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > state->data.size())
        return CURL_SEEKFUNC_CANTSEEK;
    state->sent = qint64(offset);
    state->session.progress->sent = state->sent;
    return CURL_SEEKFUNC_OK;
}

// While a server keeps silent (no greeting, no reply), curl_easy_perform calls the progress
// callback about once a second, so a cancel waited up to that long. Driven through a multi
// handle, the wait is one that cancel() wakes at once.
int performCancellable(CURL* curl, FTPProgress& progress) {
    // Ended without a word: not a success.
    return performInMulti(
        static_cast<CURLM*>(progress.multiHandle()), curl, [&progress] { return progress.isCancelled(); },
        CURLE_RECV_ERROR);
}

// A greeting that never came is a timeout like any other, not a cancel.
int outcome(int result, const Session& session) {
    return result == CURLE_ABORTED_BY_CALLBACK && session.greetingLate ? int(CURLE_OPERATION_TIMEDOUT)
                                                                       : result;
}

int uploadNow(const QString& folderAddress, const QString& fileName, QByteArray data,
              std::shared_ptr<FTPProgress> progress) {
    progress->sent = 0;
    progress->total = data.size();
    progress->storeAsked = false;
    progress->stored = false;
    const QByteArray folder = folderURL(folderAddress);
    if (folder.isEmpty())
        return CURLE_URL_MALFORMAT;
    if (progress->isCancelled())
        return CURLE_ABORTED_BY_CALLBACK;
    CurlEasy easy;
    if (!easy.handle)
        return CURLE_FAILED_INIT;
    UploadState state{std::move(data), {progress, {}, {}}};
    CURL* curl = easy.handle;
    commonOptions(curl, folder + QUrl::toPercentEncoding(fileName), state.session);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(state.data.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readData);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seekData);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &state);
    return outcome(performCancellable(curl, *progress), state.session);
}

int deleteNow(const QString& folderAddress, const QString& fileName, std::shared_ptr<FTPProgress> progress) {
    progress->deletionOver = false;
    const QByteArray folder = folderURL(folderAddress);
    if (folder.isEmpty())
        return CURLE_URL_MALFORMAT;
    // A name with a line end would smuggle a second command onto the control connection.
    if (fileName.isEmpty() || fileName.contains('\r') || fileName.contains('\n'))
        return CURLE_BAD_FUNCTION_ARGUMENT;
    CurlEasy easy;
    if (!easy.handle)
        return CURLE_FAILED_INIT;
    CURL* curl = easy.handle;
    Session session{std::move(progress), {}, {}};
    commonOptions(curl, folder, session);
    // No listing: log in, change into the folder, then DELE.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    easy.lines = curl_slist_append(nullptr, ("DELE " + fileName.toUtf8()).constData());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, easy.lines);
    return outcome(curl_easy_perform(curl), session);
}

} // namespace

FTPProgress::FTPProgress() {
    initCurlOnce();
    m_multi = curl_multi_init();
}

FTPProgress::~FTPProgress() {
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void FTPProgress::cancel() {
    m_cancel = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

QFuture<int> ftpUpload(const QString& folderAddress, const QString& fileName, QByteArray data,
                       std::shared_ptr<FTPProgress> progress) {
    if (!progress) // the progress's constructor sets curl up
        progress = std::make_shared<FTPProgress>();
    return QtConcurrent::run(&transferPool(), uploadNow, folderAddress, fileName, std::move(data),
                             std::move(progress));
}

QFuture<int> ftpDelete(const QString& folderAddress, const QString& fileName,
                       std::shared_ptr<FTPProgress> progress) {
    if (!progress)
        progress = std::make_shared<FTPProgress>();
    return QtConcurrent::run(&transferPool(), deleteNow, folderAddress, fileName, std::move(progress));
}

bool ftpTransfersRunning() {
    return transferPool().activeThreadCount() > 0;
}

} // namespace platform
