#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <atomic>
#include <memory>

namespace platform {

// Shared between the transfer's worker and the GUI thread.
class FTPProgress {
  public:
    FTPProgress();
    ~FTPProgress();
    FTPProgress(const FTPProgress&) = delete;
    FTPProgress& operator=(const FTPProgress&) = delete;

    std::atomic<qint64> sent{0}, total{0}; // bytes handed to the transfer, bytes in all
    // The server was asked to store the file (STOR sent): from then on part of it may be there.
    std::atomic<bool> storeAsked{false};
    // The server confirmed the whole file (a 2xx reply to STOR after the last byte). All that is
    // left is the farewell (QUIT), whose reply changes nothing: the caller may go on at once.
    std::atomic<bool> stored{false};
    // The deletion is over: the server answered DELE, either way, or the wait for its answer ran
    // out. Here too only the farewell is left.
    std::atomic<bool> deletionOver{false};

    // Called from any thread: the transfer stops at once, also while it waits on a server
    // that says nothing.
    void cancel();
    bool isCancelled() const { return m_cancel; }
    // The transfer's own multi handle (a CURLM*), which cancel() wakes.
    void* multiHandle() const { return m_multi; }

  private:
    std::atomic<bool> m_cancel{false};
    void* m_multi = nullptr;
};

// Uploads data as fileName into the ftp:// folder address (its user info holds the account
// and password, percent-encoded). The greeting is awaited at most 15 s, each reply after it
// 30 s. Resolves to 0 on success, else the libcurl code:
// cancel gives CURLE_ABORTED_BY_CALLBACK (42), an address that is not ftp with a host
// CURLE_URL_MALFORMAT (3) without touching the network. The address never reaches a log.
QFuture<int> ftpUpload(const QString& folderAddress, const QString& fileName, QByteArray data,
                       std::shared_ptr<FTPProgress> progress);

// Sends "DELE fileName" in the folder address. 0 on success, else the libcurl code
// (a refused deletion gives CURLE_QUOTE_ERROR, 21). The greeting and each reply are awaited as
// long as an upload's, however long the login takes as a whole.
QFuture<int> ftpDelete(const QString& folderAddress, const QString& fileName,
                       std::shared_ptr<FTPProgress> progress = {});

// Whether an upload or a deletion is still on its worker (perhaps only saying goodbye).
bool ftpTransfersRunning();

} // namespace platform
