#include "platform/WorkerWait.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <limits>
#include <mutex>

namespace platform {

namespace {
// The busy dialog waits this long, so a quick decode never flashes it.
constexpr int kBusyDelayMs = 400;

std::mutex g_gateMutex;
std::function<void()> g_gate;
} // namespace

void setWorkerGateForTesting(std::function<void()> gate) {
    const std::lock_guard lock(g_gateMutex);
    g_gate = std::move(gate);
}

void passWorkerGate() {
    std::function<void()> gate;
    {
        const std::lock_guard lock(g_gateMutex);
        gate = g_gate;
    }
    if (gate)
        gate();
}

bool waitForWorker(QWidget* parent, const QString& text, QFutureWatcherBase& watcher) {
    if (watcher.isFinished())
        return true;
    QProgressDialog busy(text, QStringLiteral("Cancel"), 0, 0, parent);
    busy.setObjectName(QStringLiteral("workerBusyDialog"));
    busy.setWindowModality(Qt::ApplicationModal); // no second command starts meanwhile
    busy.setAutoReset(false);
    busy.setAutoClose(false);
    // The dialog's own timer would show it after a while whatever happened: ours decides.
    busy.setMinimumDuration(std::numeric_limits<int>::max());
    QTimer appear;
    appear.setSingleShot(true);
    QObject::connect(&appear, &QTimer::timeout, &busy, [&] {
        if (!watcher.isFinished())
            busy.show();
    });
    appear.start(kBusyDelayMs);
    QEventLoop loop;
    bool cancelled = false;
    // Done is done at once, also while an alert's own loop runs inside this wait and keeps it
    // from returning: the busy dialog must not cover that alert for work already finished.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&] {
        appear.stop();
        busy.hide();
        loop.quit();
    });
    QObject::connect(&busy, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    if (!watcher.isFinished())
        loop.exec();
    watcher.disconnect(&loop);
    return !cancelled;
}

} // namespace platform
