#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent>
#include <functional>
#include <optional>

class QWidget;

namespace platform {

// Waits for a worker's job with the event loop running, so the window keeps painting. After
// a moment a busy dialog with Cancel (object name "workerBusyDialog") shows `text`. False
// when the user cancelled: the caller stops waiting at once and the job's result is dropped
// when the worker is done with it.
bool waitForWorker(QWidget* parent, const QString& text, QFutureWatcherBase& watcher);

// Runs before every worker job; tests use it to hold a job until they have acted.
void setWorkerGateForTesting(std::function<void()> gate);
void passWorkerGate();

// Runs `job` on a worker and waits for it as waitForWorker says; nullopt when cancelled.
// The job must own copies of what it reads and must never touch a widget.
template <class T>
std::optional<T> runOnWorker(QWidget* parent, const QString& text, std::function<T()> job) {
    QFutureWatcher<T> watcher;
    watcher.setFuture(QtConcurrent::run([job = std::move(job)] {
        passWorkerGate();
        return job();
    }));
    if (!waitForWorker(parent, text, watcher))
        return std::nullopt;
    return watcher.result();
}

} // namespace platform
