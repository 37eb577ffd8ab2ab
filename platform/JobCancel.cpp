/*
 * Keeps the current job's cancel flag per thread; each scope installs its flag and restores the
 * outer one when it ends, so scopes nest.
 */
#include "platform/JobCancel.h"

namespace platform {

namespace {
thread_local const std::atomic<bool>* t_cancel = nullptr;
} // namespace

bool jobCancelled() {
    return t_cancel && t_cancel->load(std::memory_order_relaxed);
}

const std::atomic<bool>* jobCancelFlag() {
    return t_cancel;
}

JobCancelScope::JobCancelScope(CancelFlag flag) : m_flag(std::move(flag)), m_outer(t_cancel) {
    t_cancel = m_flag.get();
}

JobCancelScope::~JobCancelScope() {
    t_cancel = m_outer;
}

} // namespace platform
