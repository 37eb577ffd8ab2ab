#pragma once

#include "pixels/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// A font's preview picture as the matching server sends it, made ready for its results row on a
// worker: what a server sends is decoded under the picture limits, like a user's file, and no
// larger than a row shows it.
namespace PreviewPicture {

// The most pixels a preview may decode to: a larger one is dropped, as one that does not decode.
constexpr qint64 kMaxPixels = 4'000'000;
// What a row shows of a preview, at most: a larger one is scaled down into it, keeping its shape.
constexpr QSize kShownSize(2048, 64); // as high as a row with previews (ResultsList)

struct Preview {
    // With its mask: white parts see-through, darker parts more opaque. Null when there is none.
    platform::PicturePtr picture;
    // The picture as its row draws it.
    QImage shown;
};

// A GIF, PNG or JPEG preview decoded and scaled into kShownSize; no picture for any other data,
// a picture over kMaxPixels, or a cancelled worker job. Runs on a worker.
Preview decode(const QByteArray& data);

} // namespace PreviewPicture
