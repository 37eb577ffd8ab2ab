#pragma once

#include "pixels/PixelBuffers.h"

namespace testsupport {

// Keeps the buffers that pictures let go of idle while it lives: whether one is reused is then a
// matter of order, however slowly a busy machine gets from one picture to the next.
class IdleBuffersKept {
  public:
    IdleBuffersKept() { platform::setIdleBufferMsForTesting(3'600'000); }
    ~IdleBuffersKept() { platform::setIdleBufferMsForTesting(platform::kIdleBufferMs); }
    IdleBuffersKept(const IdleBuffersKept&) = delete;
    IdleBuffersKept& operator=(const IdleBuffersKept&) = delete;
};

} // namespace testsupport
