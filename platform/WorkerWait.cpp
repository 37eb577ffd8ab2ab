#include "platform/WorkerWait.h"

#include "platform/Alert.h"
#include "platform/KeyText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {
// The busy dialog waits this long, so a quick decode never flashes it.
constexpr int kBusyDelayMs = 400;

std::mutex g_gateMutex;
std::function<void()> g_gate;

const char* const kBusyName = "workerBusyDialog";

// The busy dialog takes every key while it is up: one it has no use for (a command's shortcut,
// a letter) is refused with a beep, as the window refuses commands while a job runs.
class RefusedKeys : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape: // Cancel
        case Qt::Key_Space:  // the focused Cancel button
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            if (isModifierOnly(key))
                return false;
            beep();
            return true;
        }
    }
};

QDialog* makeBusyDialog(QWidget* parent, const QString& text) {
    auto* dialog = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(QLatin1String(kBusyName));
    dialog->setWindowTitle(QApplication::applicationDisplayName());
    dialog->setWindowModality(Qt::ApplicationModal); // no second command starts meanwhile
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(text, dialog));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* refused = new RefusedKeys(dialog);
    dialog->installEventFilter(refused);
    cancel->installEventFilter(refused);
    return dialog;
}

// What a closing busy dialog covered is drawn again at once: the waiting code goes on to take
// the job's result in, and until the window's thread is free again the place would stay black.
void repaintUnder(const QRect& covered) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->objectName() == QLatin1String(kBusyName))
            continue;
        const QRect area = QRect(window->mapFromGlobal(covered.topLeft()), covered.size()) & window->rect();
        if (!area.isEmpty())
            window->repaint(area);
    }
}
} // namespace

bool anotherModalIsUp() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && !isBusyDialog(modal);
}

bool isBusyDialog(const QWidget* window) {
    return window && window->objectName() == QLatin1String(kBusyName);
}

QThreadPool* workerPool() {
    // Never deleted: deleting a pool waits for its jobs, and a cancelled one may run on.
    static QThreadPool* pool = new QThreadPool;
    return pool;
}

void giveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool workerJobsRunning() {
    return workerPool()->activeThreadCount() > 0;
}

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

WorkerWait::WorkerWait(QWidget* parent, const QString& text, QFutureWatcherBase& watcher)
    : m_parent(parent), m_text(text) {
    if (watcher.isFinished()) {
        m_over = true;
        return;
    }
    // The watcher reports through the event loop, never before the caller has begun to wait.
    connect(&watcher, &QFutureWatcherBase::finished, this, [this] { finish(false); });
    m_appear.setSingleShot(true);
    connect(&m_appear, &QTimer::timeout, this, &WorkerWait::showWhenFree);
    m_appear.start(kBusyDelayMs);
    // Nobody waits once the window that asked has gone: no busy dialog appears for it, and
    // the job is cancelled as by the user (a chooser's thumbnail stops with the chooser).
    // Queued: the waiting code goes on once the window is wholly gone.
    if (parent) {
        connect(parent, &QObject::destroyed, &m_appear, &QTimer::stop);
        connect(
            parent, &QObject::destroyed, this, [this] { finish(true); }, Qt::QueuedConnection);
    }
}

WorkerWait::~WorkerWait() {
    delete m_dialog.data();
}

void WorkerWait::showWhenFree() {
    if (m_over)
        return;
    // An alert that came up meanwhile keeps its clicks: the busy dialog waits behind it. A
    // held mouse button waits too: a modal dialog shown mid-press takes the release from the
    // widget that has the press (a slider's knob would stay held, its later moves lost).
    if (anotherModalIsUp() || QApplication::mouseButtons() != Qt::NoButton) {
        m_appear.start(kModalPollMs);
        return;
    }
    m_dialog = makeBusyDialog(m_parent, m_text);
    connect(m_dialog, &QDialog::rejected, this, [this] { finish(true); });
    m_dialog->show();
}

void WorkerWait::finish(bool cancelled) {
    if (m_over)
        return;
    m_over = true;
    m_cancelled = cancelled;
    m_appear.stop();
    if (m_dialog) {
        const QRect covered = m_dialog->frameGeometry();
        m_dialog->hide();
        repaintUnder(covered);
    }
    Q_EMIT ended();
}

} // namespace platform
