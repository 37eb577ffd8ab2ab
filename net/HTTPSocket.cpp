#include "net/HTTPSocket.h"

#include "net/CurlMulti.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>

namespace platform {

namespace {
std::optional<QString> g_localAddressOverride;

// Requests wait on sockets for long spans: they get threads of their own, apart from the
// workers that users wait for. It lives to the end: a request may still be stopping at exit.
QThreadPool& transferPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

// What a worker needs of the request: copies, never the socket.
struct Request {
    QByteArray url;
    QList<QByteArray> headerLines;
    long timeoutMs = 0;
    qint64 maxBody = 0;
};

// The reply as it comes in, within its bounds; tooLarge once a bound was passed.
struct Reading {
    CURL* curl = nullptr;
    qint64 maxBody = 0;
    qint64 headBytes = 0;
    HTTPSocket::Headers headers;
    QByteArray body;
    bool tooLarge = false;
};

// curl hands over whole header lines, each at most 100 KB (it refuses a longer one itself).
size_t takeHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const size_t length = size * count;
    reading->headBytes += qint64(length);
    if (reading->headBytes > HTTPSocket::kMaxHeaderBytes) {
        reading->tooLarge = true;
        return 0;
    }
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        reading->headers.clear(); // an interim reply's lines (100 Continue) are not this one's
    } else if (line.isEmpty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(reading->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (reading->maxBody > 0 && announced > reading->maxBody) {
            reading->tooLarge = true;
            return 0;
        }
    } else if ((line[0] == ' ' || line[0] == '\t') && !reading->headers.isEmpty()) {
        reading->headers.last().second += ' ' + line.trimmed(); // a folded line goes on
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        reading->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return length;
}

// Every byte of the body is counted as curl hands it over: past the cap the transfer ends here,
// on its worker, however far behind the socket's own thread is.
size_t takeBody(char* data, size_t size, size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const size_t length = size * count;
    if (reading->maxBody > 0 && reading->body.size() + qint64(length) > reading->maxBody) {
        reading->tooLarge = true;
        return 0;
    }
    reading->body.append(data, qsizetype(length));
    return length;
}

int transportCode(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HTTPSocket::ErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return HTTPSocket::ErrorLost;
    default: // a header line over curl's own bound (out of memory) among them
        return HTTPSocket::ErrorOther;
    }
}

} // namespace

// Shared by the socket and the worker: the worker's transfer runs in its own multi handle,
// whose wait a drop wakes at once. The last of the two to let go frees it, with no connection
// left in it (each is closed at its transfer's end, on the worker).
struct HTTPTransfer {
    CURLM* multi = curl_multi_init();
    std::atomic<bool> dropped{false};

    HTTPTransfer() = default;
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;
    ~HTTPTransfer() {
        if (multi)
            curl_multi_cleanup(multi);
    }
    void drop() {
        dropped = true;
        if (multi)
            curl_multi_wakeup(multi);
    }

    // Runs curl until the transfer ends or is dropped (CURLE_ABORTED_BY_CALLBACK).
    CURLcode perform(CURL* curl) {
        return performInMulti(
            multi, curl, [this] { return dropped.load(); }, CURLE_GOT_NOTHING);
    }
};

namespace {

HTTPSocket::Outcome fetch(const Request& request, const std::shared_ptr<HTTPTransfer>& transfer) {
    HTTPSocket::Outcome outcome;
    CurlEasy easy;
    if (!easy.handle) {
        outcome.error = HTTPSocket::ErrorOther;
        return outcome;
    }
    CURL* curl = easy.handle;
    Reading reading;
    reading.curl = curl;
    reading.maxBody = request.maxBody;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // straight to the address, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    for (const QByteArray& line : request.headerLines)
        easy.lines = curl_slist_append(easy.lines, line.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.lines);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reading);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
    const CURLcode result = transfer->perform(curl);
    if (reading.tooLarge) {
        outcome.error = HTTPSocket::ErrorOther;
    } else if (result != CURLE_OK) {
        outcome.error = transportCode(result);
    } else {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        outcome.status = int(status);
        outcome.headers = std::move(reading.headers);
        outcome.content = std::move(reading.body);
    }
    return outcome;
}

} // namespace

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent) {
    initCurlOnce();
}

HTTPSocket::~HTTPSocket() {
    disconnect();
}

void HTTPSocket::clearRequestHeaders() {
    m_headers.clear();
}

void HTTPSocket::setRequestHeader(const QByteArray& name, const QByteArray& value) {
    m_headers.append({name, value});
}

void HTTPSocket::get(const QString& url) {
    disconnect();
    Request request;
    // Tolerant parsing keeps the address as given; the reply reports the string requested.
    request.url = QUrl(url, QUrl::TolerantMode).toEncoded();
    for (const auto& [name, value] : m_headers) // "Name;" is curl's way to send an empty value
        request.headerLines.append(name + (value.isEmpty() ? QByteArray(";") : ": " + value));
    request.timeoutMs = std::max(timeoutMs, 0);
    request.maxBody = maxReplyBytes;
    auto transfer = std::make_shared<HTTPTransfer>();
    m_transfer = transfer;
    auto* watcher = new QFutureWatcher<Outcome>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] { onFinished(watcher, url); });
    watcher->setFuture(
        QtConcurrent::run(&transferPool(), [request, transfer] { return fetch(request, transfer); }));
}

void HTTPSocket::disconnect() {
    if (m_transfer)
        m_transfer->drop();
    m_transfer.reset();
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

void HTTPSocket::onFinished(QFutureWatcher<Outcome>* watcher, const QString& url) {
    if (watcher != m_watcher)
        return;
    // Taken before anyone is told: a handler may send the next request from here.
    const Outcome outcome = watcher->future().takeResult();
    m_watcher = nullptr;
    m_transfer.reset();
    watcher->deleteLater();
    if (outcome.error) {
        if (error)
            error(this, outcome.error);
    } else if (pageReceived) {
        pageReceived(this, url, outcome.status, outcome.headers, outcome.content);
    }
    Q_EMIT finished();
}

QString HTTPSocket::localAddress() const {
    if (g_localAddressOverride)
        return *g_localAddressOverride;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return {};
}

void HTTPSocket::setLocalAddressForTesting(std::optional<QString> address) {
    g_localAddressOverride = address;
}

bool httpTransfersRunning() {
    return transferPool().activeThreadCount() > 0;
}

} // namespace platform
