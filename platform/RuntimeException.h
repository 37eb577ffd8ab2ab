#pragma once

#include <QStringList>
#include <exception>
#include <stdexcept>

namespace platform {

// An error that carries the call stack of the place that raised it.
class RuntimeException : public std::runtime_error {
  public:
    explicit RuntimeException(const std::string& message);
    const QStringList& stack() const { return m_stack; }

  private:
    QStringList m_stack;
};

// The call stack as text, one frame a line, innermost first.
QStringList currentStack(int skipFrames = 0);
// The stack of any exception: its own when it carries one, else the stack where it was caught.
QStringList stackOf(const std::exception* error);

} // namespace platform
