/*
 * Turns the bytes of a preview into a picture for a results row. The kind is read from the
 * signature, and the file size and pixel count are bounded. The image is then shrunk to the row
 * and a grey copy of it becomes the mask.
 */
#include "identify/PreviewPicture.h"

#include "formats/PictureIO.h"
#include "formats/PictureLimit.h"
#include "formats/Readers.h"

namespace PreviewPicture {

Preview decode(const QByteArray& data) {
    using platform::PictureKind;
    // The web's picture kinds, each read by its own bounded reader.
    const PictureKind kind = platform::kindFromSignature(data.left(16));
    if (kind != PictureKind::GIF && kind != PictureKind::PNG && kind != PictureKind::JPEG)
        return {};
    // This check comes before decoding, so an oversized reply is never read.
    if (data.size() > platform::maxFileBytes(kind))
        return {};
    platform::PicturePtr decoded;
    {
        // The pixel cap holds only inside this block, while decoding; the scaling below runs
        // outside it.
        const platform::PixelLimitScope previewSized(kMaxPixels);
        decoded = platform::pictureFromData(data, kind);
    }
    if (!decoded)
        return {};
    QImage image = std::move(decoded->image());
    decoded.reset();
    if (image.width() > kShownSize.width() || image.height() > kShownSize.height())
        image = image.scaled(kShownSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Preview preview;
    // The grey copy is taken after scaling, so the mask matches the picture's size.
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    preview.picture = std::make_shared<platform::Picture>(std::move(image));
    preview.picture->setMask(platform::Picture::greyMask(std::move(grey)));
    preview.shown = preview.picture->composed();
    return preview;
}

} // namespace PreviewPicture
