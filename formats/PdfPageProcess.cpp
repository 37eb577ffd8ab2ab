#include "formats/PdfPageProcess.h"

#include "formats/PdfDocument.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {
// How often a wait for the helper's rows looks at the cancel.
constexpr int kCancelLookMs = 20;

void endHelper(QProcess& process) {
    process.kill();
    process.waitForFinished(-1);
}

// Writes `input` to the helper a slice at a time, so that no copy of it gathers in either
// process's buffers and a cancel is looked at between slices; then closes its input.
bool feed(QProcess& process, QIODevice& input) {
    QByteArray slice(qsizetype(1) << 20, Qt::Uninitialized);
    if (!input.seek(0))
        return false;
    for (;;) {
        const qint64 got = jobCancelled() ? -1 : input.read(slice.data(), slice.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (process.write(slice.constData(), got) != got)
            return false;
        while (process.bytesToWrite() > 0)
            if (!process.waitForBytesWritten(kCancelLookMs) &&
                (jobCancelled() || process.state() == QProcess::NotRunning))
                return false;
    }
    process.closeWriteChannel();
    return true;
}

// Moves all `size` bytes through `step` (a read or a write), past interruptions and short counts.
template <typename Byte, typename Step> bool whole(Byte* data, qint64 size, Step step) {
    while (size > 0) {
        const ssize_t n = step(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

bool writeWhole(int fd, const uchar* data, qint64 size) {
    return whole(data, size, [fd](const uchar* at, qint64 left) { return ::write(fd, at, size_t(left)); });
}

bool readWhole(int fd, char* data, qint64 size) {
    return whole(data, size, [fd](char* at, qint64 left) {
        return ::read(fd, at, size_t(std::min<qint64>(left, qint64(1) << 20)));
    });
}

bool readWholeNumber(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == 0;
}

QString pdfPageHelper() {
    const QString helper = QFileInfo(executableFile()).dir().filePath(QStringLiteral("glyphscout-pdfpage"));
    return QFileInfo(helper).isExecutable() ? helper : QString();
}

bool drawInHelper(const QString& helper, const QStringList& arguments, QImage& out, QIODevice* input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Goes with this thread if the program itself goes.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(helper, arguments, input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return false;
    if (input && !feed(process, *input)) {
        endHelper(process);
        return false;
    }
    auto* at = reinterpret_cast<char*>(out.bits());
    qint64 left = out.sizeInBytes();
    while (left > 0 && !jobCancelled()) {
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(kCancelLookMs)) {
            if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
                break;
            continue;
        }
        const qint64 n = process.read(at, left);
        if (n < 0)
            break;
        at += n;
        left -= n;
    }
    if (left > 0) {
        endHelper(process);
        return false;
    }
    while (!process.waitForFinished(kCancelLookMs))
        if (jobCancelled()) {
            endHelper(process);
            return false;
        }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int servePdfPage(int argc, char** argv) {
    long long index = 0, width = 0, height = 0;
    if (argc != 6 || !readWholeNumber(argv[1], index) || !readWholeNumber(argv[3], width) ||
        !readWholeNumber(argv[4], height))
        return 2;
    char* end = nullptr;
    const double resolution = std::strtod(argv[2], &end);
    if (end == argv[2] || *end != 0)
        return 2;
    const PdfDocumentPtr doc = PdfDocument::open(QFile::decodeName(argv[5]));
    // Judged as the program judged it, or the rows would not fit its picture.
    if (!doc || doc->pictureSize(int(index), resolution) != QSize(int(width), int(height)))
        return 1;
    // Larger pipe buffers: fewer wake-ups for the reader of a hundred million pixels.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    const qint64 rowBytes = width * 4;
    return doc->drawRows(int(index), resolution,
                         [rowBytes](const uchar* row) { return writeWhole(STDOUT_FILENO, row, rowBytes); })
               ? 0
               : 1;
}

} // namespace platform
