// GIF through giflib's low-level API. The program shows one picture: the first frame, on the
// logical screen as Qt's reader lays it out. Nothing after that frame is read, so the work is
// bounded by the frame and the screen, however many frames follow.
#include "formats/Readers.h"

#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"

#include <QIODevice>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr int kRowsBetweenLooks = 16;
constexpr QRgb kClear = 0x00FFFFFF; // Qt's colour for an index past the table, and the transparent one

// LZW codes of 12 bits at most give a pixel or more each; the most wasteful encoder, a clear
// code after every pixel, takes under two and a half bytes a pixel. Data beyond this many bytes
// a pixel (runs of clear codes, which give none) is more than the frame can need.
constexpr qint64 kMostDataBytesPerPixel = 3;
constexpr qint64 kDataBytesSlack = 64 * 1024;
// A code of 12 bits gives 4096 pixels at most, 2731 a byte: a frame of more pixels than the
// bytes left in the file could give is cut short or damaged.
constexpr qint64 kMostPixelsPerDataByte = 2731;

struct Source {
    QIODevice* device;
    int lastByte = -1;         // after the image descriptor: the LZW code size
    qint64 dataBytesLeft = -1; // while the frame's data is read: what its pixels can need
};

int readBytes(GifFileType* gif, GifByteType* data, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (jobCancelled())
        return 0; // giflib fails on a short read
    if (source->dataBytesLeft >= 0) {
        source->dataBytesLeft -= length;
        if (source->dataBytesLeft < 0) {
            noteRefusedForSize();
            return 0;
        }
    }
    int done = 0;
    while (done < length) {
        const qint64 got = source->device->read(reinterpret_cast<char*>(data) + done, length - done);
        if (got <= 0)
            break;
        done += int(got);
    }
    if (done > 0)
        source->lastByte = data[done - 1];
    return done;
}

struct Closer {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifFile = std::unique_ptr<GifFileType, Closer>;

// Skips the extensions before the first image, keeping the transparent index of its
// graphic control; false when the data ends or breaks first.
bool reachFirstImage(GifFileType* gif, int* transparent) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || jobCancelled())
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return true;
        if (type != EXTENSION_RECORD_TYPE)
            return false; // the trailer, with no image before it
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        GraphicsControlBlock control{};
        if (code == GRAPHICS_EXT_FUNC_CODE && block &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            *transparent = control.TransparentColor;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
    }
}

// The frame's colours as Qt's reader gives them: an index the table lacks, and the transparent
// one, are see-through; without transparency every colour is opaque.
std::vector<QRgb> paletteOf(const ColorMapObject* map, int transparent) {
    std::vector<QRgb> colours(256, kClear);
    for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i)
        colours[size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    if (transparent >= 0 && transparent < 256)
        colours[size_t(transparent)] &= kClear;
    if (transparent < 0)
        for (QRgb& colour : colours)
            colour |= 0xFF000000;
    return colours;
}

// The row of the frame that the n-th line in the file fills, interlaced or not.
int rowOf(int line, int height, bool interlaced) {
    if (!interlaced)
        return line;
    const int firstPass = (height + 7) / 8, secondPass = (height + 3) / 8, thirdPass = (height + 1) / 4;
    if (line < firstPass)
        return line * 8;
    line -= firstPass;
    if (line < secondPass)
        return 4 + line * 8;
    line -= secondPass;
    if (line < thirdPass)
        return 2 + line * 4;
    return 1 + (line - thirdPass) * 2;
}

QImage drawFirstFrame(GifFileType* gif, int transparent) {
    const GifImageDesc& frame = gif->Image;
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    const bool hasPixels = frame.Width > 0 && frame.Height > 0;
    // The canvas and the frame's own decode, which runs over every pixel of it, on screen or not.
    if (!fitsPictureLimit(width, height) || (hasPixels && !fitsPictureLimit(frame.Width, frame.Height)))
        return {};
    auto& source = *static_cast<Source*>(gif->UserData);
    const qint64 bytesLeft = source.device->size() - source.device->pos();
    if (hasPixels && qint64(frame.Width) * frame.Height > (bytesLeft + 2) * kMostPixelsPerDataByte)
        return {}; // cut short or damaged: no canvas of its size is made for it
    const std::vector<QRgb> colours =
        paletteOf(frame.ColorMap ? frame.ColorMap : gif->SColorMap, transparent);
    QImage canvas = recycledImage(QSize(width, height), QImage::Format_ARGB32);
    if (canvas.isNull())
        return {};
    // A frame smaller than the screen leaves the rest transparent, or in the background colour.
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
    QRgb around = transparent >= 0 ? 0 : 0xFF000000;
    if (!covers && transparent >= 0)
        around = colours[size_t(transparent) & 0xFF];
    else if (!covers && gif->SColorMap)
        around = colours[size_t(gif->SBackGroundColor) & 0xFF];
    canvas.fill(around);
    source.dataBytesLeft = qint64(frame.Width) * frame.Height * kMostDataBytesPerPixel + kDataBytesSlack;
    std::vector<GifPixelType> line(size_t(std::max(frame.Width, 1)));
    for (int n = 0; hasPixels && n < frame.Height; ++n) {
        if (n % kRowsBetweenLooks == 0 && jobCancelled())
            return {};
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            return {}; // cut short, or codes that end before the frame is filled
        const int y = frame.Top + rowOf(n, frame.Height, frame.Interlace);
        if (y >= height)
            continue;
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < frame.Width && frame.Left + x < width; ++x)
            row[frame.Left + x] = colours[line[size_t(x)]];
    }
    return canvas;
}

} // namespace

PicturePtr readGif(QIODevice& bytes) {
    Source source{&bytes};
    int error = 0;
    const GifFile gif(DGifOpen(&source, readBytes, &error));
    int transparent = -1;
    if (!gif || !reachFirstImage(gif.get(), &transparent) || DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return nullptr;
    // The format's smallest code size is 2; giflib would take a smaller one for data.
    if (source.lastByte < 2)
        return nullptr;
    QImage canvas = drawFirstFrame(gif.get(), transparent);
    if (canvas.isNull() || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(canvas));
}

} // namespace platform
