#include "platform/ClipboardPicture.h"

#include "platform/JobCancel.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace platform {

namespace {

// Refuses further bytes once the job is cancelled, so the PNG writer gives up midway.
class CancellableBuffer : public QBuffer {
  public:
    using QBuffer::QBuffer;

  protected:
    qint64 writeData(const char* data, qint64 length) override {
        return jobCancelled() ? -1 : QBuffer::writeData(data, length);
    }
};

} // namespace

ClipboardPicture clipboardPictureOf(QImage image) {
    if (image.isNull())
        return {};
    QByteArray png;
    CancellableBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&out, "png");
    if (!writer.write(image) || jobCancelled())
        return {};
    out.close();
    return {std::move(image), std::move(png)};
}

void putOnClipboard(const ClipboardPicture& picture) {
    auto* data = new QMimeData;
    data->setImageData(picture.image);
    // Served as it is: Qt encodes only the types nobody made ready.
    data->setData(QStringLiteral("image/png"), picture.png);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace platform
