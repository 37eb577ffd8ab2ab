#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Makes a named pipe at `path` and, while alive, frees whoever is stuck opening it: after the
// grace period the pipe's other end is opened and closed again, so a reader waiting in open()
// goes on and reads an empty file. A test asserts that it never had to, and so fails rather
// than hangs on code that waits on the pipe.
class PipeWatchdog {
  public:
    explicit PipeWatchdog(const QString& path, std::chrono::milliseconds grace = std::chrono::seconds(3))
        : m_path(QFile::encodeName(path)) {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this, grace] { watch(grace); });
    }
    ~PipeWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    bool made() const { return m_made; }
    bool hadToFree() const { return m_freed; }

  private:
    void watch(std::chrono::milliseconds grace) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_done; }))
            return;
        while (!m_done) {
            // Succeeds only while a reader has the pipe open, and lets that reader go on.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_freed = true;
                ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; });
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_freed = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace testsupport
