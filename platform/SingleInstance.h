#pragma once

#include <QPointer>

namespace platform {

// A window with one implicit instance: the first reference builds it, a closed window
// (deleted on close) is built afresh at the next reference. The instance is reachable
// while it is being built: a window with a buildWindow() has it called after the
// constructor, so its open handlers may refer to the instance.
template <class W> class SingleInstance {
  public:
    static W* instance() {
        if (!s_instance) {
            W* w = new W();
            s_instance = w;
            if constexpr (requires { w->buildWindow(); })
                w->buildWindow();
        }
        return s_instance;
    }
    // The open instance, or null; never builds one.
    static W* existing() { return s_instance; }

  private:
    static inline QPointer<W> s_instance;
};

} // namespace platform
