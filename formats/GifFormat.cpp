// GIF through giflib's low-level API. The program shows one picture: the first frame, on the
// logical screen as Qt's reader lays it out. Nothing after that frame is read, so the work is
// bounded by the frame and the screen, however many frames follow.
#include "formats/Readers.h"

#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"

#include <QIODevice>
#include <algorithm>
#include <gif_lib.h>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr int kRowsBetweenLooks = 16;
constexpr QRgb kClear = 0x00FFFFFF; // Qt's colour for an index past the table, and the transparent one

// LZW codes of 12 bits at most give a pixel or more each. Encoders start the table anew once
// it is full, a clear code in some four thousand, or, writing GIFs uncompressed, every 254
// codes of 9 bits: under 13 bits a pixel either way. Data beyond that is more than the frame
// can need, and is refused as soon as it is read: the rows decoded, with the one being decoded,
// may have taken this much and a few sub-blocks more.
constexpr qint64 kMostDataBitsPerPixel = 13;
constexpr qint64 kDataBytesSlack = 64 * 1024;
// giflib clears its whole table at each clear code, which gives no pixel: far more of them than
// encoders write is work the frame does not need. Encoders of uncompressed GIFs start the table
// anew whenever its codes would grow a bit wider, every 2^size - 2 codes: every 254 codes of an
// 8-bit table, every 2 of a 2-bit one (IJG's djpeg -gif). Half that, one in 64 at most, is far
// from the runs of clear codes that give no pixels at all.
constexpr qint64 kMostLeastCodesPerClear = 64;
constexpr qint64 kClearsSlack = 16;
// A code of 12 bits gives 4096 pixels at most, 2731 a byte: a frame of more pixels than the
// bytes left in the file could give is cut short or damaged.
constexpr qint64 kMostPixelsPerDataByte = 2731;

// The frame's LZW codes, followed as giflib reads them: sub-blocks of bytes, each code as wide
// as giflib's table then is (giflib widens it at every code read, a clear code too).
class CodeWatch {
  public:
    explicit CodeWatch(int codeSize) // 2 to 8, as giflib takes it
        : m_clear(1 << codeSize), m_firstWidth(codeSize + 1), m_width(m_firstWidth), m_next(m_clear + 2),
          m_leastCodesPerClear(std::clamp<qint64>((m_clear - 2) / 2, 1, kMostLeastCodesPerClear)) {}

    void take(const GifByteType* data, int length) {
        for (int i = 0; i < length && !m_ended; ++i) {
            if (m_blockLeft == 0) {
                m_blockLeft = data[i];
                m_ended = m_blockLeft == 0;
                continue;
            }
            --m_blockLeft;
            m_bits |= uint32_t(data[i]) << m_bitCount;
            for (m_bitCount += 8; m_bitCount >= m_width && !m_ended;)
                nextCode();
        }
    }
    // Clear codes far beyond what encoders write.
    bool wasteful() const { return m_clears > m_codes / m_leastCodesPerClear + kClearsSlack; }

  private:
    void nextCode() {
        const int code = int(m_bits & ((1u << m_width) - 1));
        m_bits >>= m_width;
        m_bitCount -= m_width;
        if (m_next < 4097 && ++m_next > 1 << m_width && m_width < 12)
            ++m_width;
        if (code == m_clear) {
            ++m_clears;
            m_width = m_firstWidth;
            m_next = m_clear + 2;
        } else if (code == m_clear + 1) {
            m_ended = true; // what follows is read to the frame's end, not decoded
        } else {
            ++m_codes;
        }
    }

    const int m_clear, m_firstWidth;
    int m_width, m_next;
    const qint64 m_leastCodesPerClear;
    int m_blockLeft = 0;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_ended = false;
    qint64 m_codes = 0, m_clears = 0;
};

struct Source {
    QIODevice* device;
    int lastByte = -1;                             // after the image descriptor: the LZW code size
    std::optional<CodeWatch> codes = std::nullopt; // while the frame's data is read
    qint64 frameBytes = 0;                         // of the frame's data, read so far
    qint64 pixelsBegun = 0;                        // of the rows decoded, with the one being decoded
};

int readBytes(GifFileType* gif, GifByteType* data, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (jobCancelled())
        return 0; // giflib fails on a short read
    if (source->codes) {
        source->frameBytes += length;
        if (source->frameBytes > source->pixelsBegun * kMostDataBitsPerPixel / 8 + kDataBytesSlack) {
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
    if (source->codes) {
        source->codes->take(data, done);
        if (source->codes->wasteful()) {
            noteRefusedForSize();
            return 0;
        }
    }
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
    source.codes.emplace(source.lastByte);
    std::vector<GifPixelType> line(size_t(std::max(frame.Width, 1)));
    for (int n = 0; hasPixels && n < frame.Height; ++n) {
        if (n % kRowsBetweenLooks == 0 && jobCancelled())
            return {};
        source.pixelsBegun = qint64(n + 1) * frame.Width;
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
