#pragma once

#include <atomic>
#include <memory>

namespace platform {

// Raised by the side that waits for a worker job when the user cancels the wait; read by the
// job, which then stops rather than run on with memory nobody will use.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// True when the worker job running on this thread has been cancelled: work that can stop
// midway (a decode, a page render) stops and gives nothing. False outside such a job.
bool jobCancelled();

// The flag of the job on this thread, for library callbacks that may run on threads of their
// own; null outside a job.
const std::atomic<bool>* jobCancelFlag();

// Makes `flag` the cancel of the work done on this thread while the scope lives.
class JobCancelScope {
  public:
    explicit JobCancelScope(CancelFlag flag);
    ~JobCancelScope();
    JobCancelScope(const JobCancelScope&) = delete;
    JobCancelScope& operator=(const JobCancelScope&) = delete;

  private:
    CancelFlag m_flag;
    const std::atomic<bool>* m_outer;
};

} // namespace platform
