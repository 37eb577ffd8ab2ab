/*
 * Records a symbolised stack when a RuntimeException is built, so a log can show where an error
 * arose. Failing that, stackOf takes the stack at the point of logging.
 */
#include "platform/RuntimeException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>

namespace platform {

RuntimeException::RuntimeException(const std::string& message)
    : std::runtime_error(message), m_stack(currentStack(1)) {}

QStringList currentStack(int skipFrames) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
    QStringList out;
    // Index 0 is currentStack itself, so with skipFrames 1 the listing starts at index 2, the
    // constructor's caller.
    for (int i = 1 + skipFrames; i < n && symbols; ++i) {
        QString line = QString::fromLocal8Bit(symbols.get()[i]);
        // "binary(_ZN3Foo3barEv+0x12) [0x...]": show the readable name.
        const int open = line.indexOf('('), plus = line.indexOf('+', open);
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
            // Status 0 means the name was demangled. The whole line becomes that name, dropping
            // the binary and the offset.
            if (status == 0 && name)
                line = QString::fromLatin1(name.get());
        }
        out << line;
    }
    return out;
}

QStringList stackOf(const std::exception* error) {
    // Only a RuntimeException holds the stack of where it was thrown.
    if (auto* rt = dynamic_cast<const RuntimeException*>(error))
        return rt->stack();
    // Only frames: the log carries neither the error's kind nor its message.
    return currentStack(1);
}

} // namespace platform
