#pragma once

#include "pixels/WorkerPriority.h"
#include "platform/JobCancel.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent>
#include <functional>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <type_traits>

class QThreadPool;

namespace platform {

// The pool of worker jobs that a user waits for (decodes, PDF pages). Quitting never waits
// for it: a job the user cancelled may still be running and its result goes nowhere.
QThreadPool* workerPool();

// Runs `job` on the worker pool, below the window's thread: every job there goes this way.
template <class Job> auto runOnWorkerPool(Job job) {
    return QtConcurrent::run(workerPool(), [job = std::move(job)]() mutable {
        workerPriorityOnThisThread();
        return job();
    });
}
// True while a job of that pool is still running (the program then ends without waiting).
bool workerJobsRunning();

// Runs before every worker job; tests use it to hold a job until they have acted.
void setWorkerGateForTesting(std::function<void()> gate);
void passWorkerGate();

// Whether a modal dialog other than the program's busy dialog is up (an alert).
bool anotherModalIsUp();
// Whether the window is a busy dialog: it goes, with its children, when its job ends.
bool isBusyDialog(const QWidget* window);

// How often the waits below look again.
constexpr int kModalPollMs = 50;

// (The two coroutines below live in this header: clang 14 cannot assemble a coroutine built
// with the fuzzers' coverage, and the fuzz targets compile this layer's sources.)

// Resolves once no modal dialog other than the program's busy dialog is up, so that a dialog
// the caller is about to show never covers an alert the user has not answered.
inline QCoro::Task<> untilNoModalDialog() {
    while (anotherModalIsUp())
        co_await QCoro::sleepFor(std::chrono::milliseconds(kModalPollMs));
}

// Resolves once the window is hidden or gone: a modal dialog opened with open() is awaited
// this way instead of holding the stack in its own loop.
inline QCoro::Task<> untilHidden(QPointer<QWidget> window) {
    while (window && window->isVisible())
        co_await QCoro::sleepFor(std::chrono::milliseconds(kModalPollMs / 2));
}

// One wait for one job: after a moment a busy dialog with Cancel (object name
// "workerBusyDialog") shows `text`, unless the job has ended; it waits while another modal
// dialog (an alert) is up or a mouse button is held, and never shows for work already done.
// `ended` is emitted once, when the job finishes or the user cancels; the window that asked
// going counts as a cancel.
class WorkerWait : public QObject {
    Q_OBJECT
  public:
    WorkerWait(QWidget* parent, const QString& text, QFutureWatcherBase& watcher);
    ~WorkerWait() override;
    bool isOver() const { return m_over; }
    bool cancelled() const { return m_cancelled; }

  Q_SIGNALS:
    void ended();

  private:
    void showWhenFree();
    void finish(bool cancelled);

    QPointer<QWidget> m_parent;
    QString m_text;
    QPointer<QDialog> m_dialog;
    QTimer m_appear;
    bool m_over = false;
    bool m_cancelled = false;
};

// Memory a stopped job freed goes back to the system at once, not at the next large free.
void giveBackFreedMemory();

// What a cancelled job made goes nowhere: dropped on the worker, its memory given back.
template <class T> void dropCancelledResult(T& result) {
    if constexpr (std::is_default_constructible_v<T> && std::is_move_assignable_v<T>)
        result = T();
    giveBackFreedMemory();
}

// Runs `job` on a worker and resolves with its result, or nullopt when the user cancelled or
// `parent` went meanwhile.
// The caller co_awaits it: nothing holds the stack meanwhile, so an alert that comes up during
// the wait and a job that ends during an alert both finish, in either order. The job must own
// copies of what it reads and must never touch a widget. A cancel also stops the job: the
// work it does sees jobCancelled() and gives up (decodes and page renders do).
// A caller that may want the job stopped for a reason of its own passes `cancel` and raises it:
// the job then stops the same way, and the wait resolves with what it gave (T() when dropped).
template <class T>
QCoro::Task<std::optional<T>> runOnWorker(QWidget* parent, QString text, std::function<T()> job,
                                          CancelFlag cancel = nullptr) {
    if (!cancel)
        cancel = std::make_shared<std::atomic<bool>>(false);
    QFutureWatcher<T> watcher;
    watcher.setFuture(runOnWorkerPool([job = std::move(job), cancel] {
        const JobCancelScope scope(cancel);
        passWorkerGate();
        T result = job();
        if (cancel->load())
            dropCancelledResult(result);
        return result;
    }));
    WorkerWait wait(parent, text, watcher);
    if (!wait.isOver()) {
        auto ended = qCoro(&wait, &WorkerWait::ended);
        co_await ended;
    }
    if (wait.cancelled()) {
        cancel->store(true);
        co_return std::nullopt;
    }
    // Taken, not copied: the future keeps no share of a result the caller lets go.
    co_return watcher.future().takeResult();
}

} // namespace platform
