#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <array>
#include <utility>
#include <vector>

struct selectionRectangle;

// The crops an identification sends and the margins run measures, as plain functions over
// QImage so that they run on a worker over copies and are testable without a window.
namespace CropComposite {

// The gap after every crop of the composite, the last one too.
constexpr int kCompositeGap = 20;

// What one crop takes: a rectangle of the working picture (it may reach past its edges)
// and the colour that stands wherever the picture does not cover it.
struct CropRequest {
    CropRequest(QRect source = {}, QColor fill = Qt::white, QImage cover = {})
        : source(source), fill(fill), cover(std::move(cover)) {}
    QRect source;
    QColor fill;
    // Where an auto-selected letter's crop holds a neighbour's ink (Grayscale8 of the source's
    // size, non-zero there; null for none): painted with the fill, so the crop shows one letter.
    QImage cover;
};

// The working picture as a run sees it: its pixels and its mask (grey, white transparent;
// null when it has none). Both are shallow copies: the window's later edits detach.
struct CropSource {
    QImage image;
    QImage mask;
};

// A selection (unscaled canvas units) on its measured background, at zoom s, with the
// picture's origin offset in unscaled units, over the picture turned by `angle`; an
// auto-selected letter's neighbours' ink covered while its own ink applies.
CropRequest selectionCrop(const selectionRectangle& r, double zoom, int offsetX, int offsetY, double angle);
// The rubber band (canvas pixels, no zoom on its own numbers) on white.
CropRequest bandCrop(const selectionRectangle& band, double zoom, int offsetX, int offsetY);

// The pixels of the request, or a null image when the crop cannot be made (empty, or
// larger than any effect may make).
QImage cropPicture(const CropSource& src, const CropRequest& request);
// Grey, darker, more contrast, then levels stretched to the full range, in place, the darker
// and contrast steps taken on the crop's own range from ink to paper: ink comes out black and
// paper white (light ink on dark paper stays light on dark) whatever the paper's grey and
// exposure, its grain white too. Returns what it made of each grey.
std::array<uchar, 256> cropCleanup(QImage& picture);
// A cleaned crop, or null as cropPicture; `tones`, when given, gets what the clean-up made of
// each grey.
QImage cropImage(const CropSource& src, const CropRequest& request, std::array<uchar, 256>* tones = nullptr);

// The cleaned crops side by side in request order, bottoms on the bottom edge, each followed
// by the gap, on white. A crop that cannot be made leaves its slot white. Null when the
// composite itself cannot be made (no crops, nothing wide or high, too large).
QImage makeCompositeImage(const CropSource& src, const std::vector<CropRequest>& crops);
// The composite's size for these requests (what makeCompositeImage lays out).
QSize compositeSize(const std::vector<CropRequest>& crops);

// JPEG bytes at the encoder's default quality; empty when there is no picture.
QByteArray encodeJpeg(const QImage& picture);

} // namespace CropComposite
