#include "formats/PictWalk.h"

#include <algorithm>

namespace platform {

// A PICT's own header: size word, frame, then the version opcode of version 1 or 2. It is
// the only mark the format has; the frame itself is judged when decoding, so that a picture
// with an absurd frame is reported rather than taken for a foreign file.
bool hasPictHeader(const QByteArray& data, qsizetype at) {
    const QByteArray version = data.mid(at + 10, 4);
    return version.startsWith("\x11\x01") || version == QByteArray("\x00\x11\x02\xFF", 4);
}

QSize pictFrameSize(const QByteArray& data) {
    const auto word = [&](qsizetype i) {
        return i + 1 < data.size() ? qint16(quint16(uchar(data[i])) << 8 | uchar(data[i + 1])) : qint16(0);
    };
    const int top = word(kPictFileHeader + 2), left = word(kPictFileHeader + 4);
    const int bottom = word(kPictFileHeader + 6), right = word(kPictFileHeader + 8);
    return QSize(right - left, bottom - top);
}

namespace {

// Walks a PICT's opcodes, skipping each one's data, to tell a whole drawing from a cut one:
// ImageMagick reads a PICT that ends early (or draws nothing it can show) as a blank canvas,
// without an error. Bounds-checked throughout: the data is untrusted.
class PictWalk {
  public:
    // `whole` carries the 512-byte file header; its picture header has been recognised and
    // gives the frame.
    PictWalk(const QByteArray& whole, QSize frame)
        : m_data(whole), m_frame(frame), m_version(whole.at(kPictFileHeader + 10) == 0x11 ? 1 : 2),
          m_pos(kPictFileHeader + (m_version == 1 ? 12 : 14)) {}

    // True when the opcodes reach the end of the picture within the data, having drawn pixels
    // (the only drawing ImageMagick shows) on the way, and ImageMagick would read each of them
    // as the walk does, onto a canvas the size of the frame.
    bool drawingIsWhole() {
        bool drawn = false;
        for (;;) {
            int code = 0;
            if (m_version == 1) {
                if (!byte(&code))
                    return false;
            } else if ((m_pos % 2 && !skip(1)) || !word(&code)) { // version 2 keeps opcodes word-aligned
                return false;
            }
            if (code == 0xFF)
                return drawn;
            if (isPixels(code))
                drawn = true;
            if (!skipData(code))
                return false;
        }
    }
    qint64 drawnPixels() const { return m_drawn; }

  private:
    static bool isPixels(int code) {
        return code == 0x90 || code == 0x91 || (code >= 0x98 && code <= 0x9B) ||
               code == 0x8200; // 0x8200: JPEG
    }

    bool skip(qint64 count) {
        if (count < 0 || count > m_data.size() - m_pos)
            return false;
        m_pos += count;
        return true;
    }
    bool byte(int* value) {
        if (m_pos >= m_data.size())
            return false;
        *value = uchar(m_data[m_pos++]);
        return true;
    }
    bool word(int* value) {
        int high = 0, low = 0;
        if (!byte(&high) || !byte(&low))
            return false;
        *value = high << 8 | low;
        return true;
    }
    bool longWord(qint64* value) {
        int high = 0, low = 0;
        if (!word(&high) || !word(&low))
            return false;
        *value = qint64(high) << 16 | low;
        return true;
    }
    // Data that says its own length in a word or a long before it.
    bool wordCounted() {
        int length = 0;
        return word(&length) && skip(length);
    }
    // A region or polygon: its size word counts itself.
    bool sized() {
        int size = 0;
        return word(&size) && size >= 2 && skip(size - 2);
    }
    // Text: a count byte, then that many characters.
    bool text(int before) {
        int count = 0;
        return skip(before) && byte(&count) && skip(count);
    }
    // A rectangle's width and height; false unless both are positive.
    bool rect(int* width, int* height) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (!word(&top) || !word(&left) || !word(&bottom) || !word(&right))
            return false;
        *width = int(qint16(right)) - int(qint16(left));
        *height = int(qint16(bottom)) - int(qint16(top));
        return *width > 0 && *height > 0;
    }
    // The fields of a PixMap after its row bytes and bounds; the pixel size and component count.
    bool pixMapFields(int* bitsPerPixel, int* components) {
        if (!skip(2 + 2 + 4 + 4 + 4 + 2) || !word(bitsPerPixel) || !word(components))
            return false; // version, pack type and size, resolutions, pixel type
        return *bitsPerPixel >= 1 && *bitsPerPixel <= 32 && skip(2 + 4 + 4 + 4); // component size to reserved
    }
    bool colorTable() {
        int last = 0;
        return skip(4 + 2) && word(&last) && skip((qint64(last) + 1) * 8); // seed, flags; entries of 8 bytes
    }
    // Pixel rows as ImageMagick reads them (it also writes them so): fewer than 8 bytes a row are
    // stored as they are; longer rows are packed, each after its byte count, which is a word
    // when the row takes more than 200 bytes. A direct pixel map's row is measured by its
    // pixels, 3 or 4 bytes each at 32 bits.
    bool pixelData(qint64 rowBytes, int bitsPerPixel, int components, int width, int height) {
        if (bitsPerPixel <= 8)
            rowBytes &= 0x7FFF;
        if (rowBytes == 0)
            rowBytes = qint64(width) * (bitsPerPixel == 16   ? 2
                                        : bitsPerPixel == 32 ? (components == 4 ? 4 : 3)
                                                             : 1);
        if (rowBytes < 8)
            return skip(rowBytes * height);
        for (int y = 0; y < height; ++y) {
            int count = 0;
            if (!(rowBytes > 200 ? word(&count) : byte(&count)) || count == 0 || !skip(count))
                return false;
        }
        return true;
    }
    // BitsRect, BitsRgn, PackBitsRect, PackBitsRgn: a bit map or an indexed pixel map.
    bool indexedPixels(bool withRegion) {
        int rowBytes = 0, width = 0, height = 0, bitsPerPixel = 1, components = 1;
        if (!word(&rowBytes) || !rect(&width, &height) || !withinFrame(width, height))
            return false;
        m_drawn += qint64(width) * height;
        if ((rowBytes & 0x8000) && (!pixMapFields(&bitsPerPixel, &components) || !colorTable()))
            return false;
        return drawing(withRegion) && pixelData(rowBytes, bitsPerPixel, components, width, height);
    }
    // DirectBitsRect, DirectBitsRgn: base address, row bytes, bounds and a pixel map, no colours.
    bool directPixels(bool withRegion) {
        int width = 0, height = 0, bitsPerPixel = 0, components = 0;
        if (!skip(4 + 2) || !rect(&width, &height) || !withinFrame(width, height) ||
            !pixMapFields(&bitsPerPixel, &components))
            return false;
        m_drawn += qint64(width) * height;
        return drawing(withRegion) && pixelData(0, bitsPerPixel, components, width, height);
    }
    // ImageMagick makes an image of each pixel map's bounds before drawing it onto the frame:
    // no pixel of a map larger than the frame could show, yet a 600-byte file could name a
    // map of 48 megapixels.
    bool withinFrame(int width, int height) const {
        return width <= m_frame.width() && height <= m_frame.height();
    }
    // ImageMagick makes the canvas the size of a rectangular clip region at or right of and
    // below the origin; a picture is whole only at its frame's size.
    bool clipRegion() {
        int size = 0;
        if (!word(&size))
            return false;
        if (size != 10)
            return size >= 2 && skip(size - 2);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (!word(&top) || !word(&left) || !word(&bottom) || !word(&right))
            return false;
        const QSize clip(int(qint16(right)) - int(qint16(left)), int(qint16(bottom)) - int(qint16(top)));
        return !clip.isEmpty() && ((top & 0x8000) || (left & 0x8000) || clip == m_frame);
    }
    // A QuickTime picture: a JPEG after 154 bytes of its own header, which ImageMagick draws
    // onto a canvas grown to the JPEG's size.
    bool quickTimeJpeg() {
        qint64 length = 0;
        if (!longWord(&length) || length < 0 || length > m_data.size() - m_pos)
            return false;
        const qsizetype end = m_pos + qsizetype(length);
        if (length > 154 && !jpegWithinFrame(m_pos + 154, end))
            return false;
        m_pos = end;
        return true;
    }
    // The JPEG's frame header, found by its markers, is no larger than the picture's frame.
    bool jpegWithinFrame(qsizetype at, qsizetype end) {
        const auto u8 = [&](qsizetype i) { return i < end ? int(uchar(m_data[i])) : -1; };
        const auto u16 = [&](qsizetype i) {
            return u8(i) < 0 || u8(i + 1) < 0 ? -1 : u8(i) << 8 | u8(i + 1);
        };
        if (u16(at) != 0xFFD8)
            return false;
        for (at += 2; u8(at) == 0xFF;) {
            const int marker = u8(at + 1), length = u16(at + 2);
            if (marker < 0 || length < 2)
                return false;
            const bool frame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                m_drawn += qint64(std::max(0, u16(at + 7))) * std::max(0, u16(at + 5));
                return u16(at + 5) > 0 && u16(at + 7) > 0 && withinFrame(u16(at + 7), u16(at + 5));
            }
            at += 2 + length;
        }
        return false;
    }
    // Source and destination rectangles, transfer mode, and the mask region of the Rgn kinds.
    bool drawing(bool withRegion) { return skip(8 + 8 + 2) && (!withRegion || sized()); }
    // A colour pattern: the bit pattern, then an RGB colour or a whole pixel map.
    bool pixelPattern() {
        int type = 0;
        if (!word(&type) || !skip(8))
            return false;
        if (type == 2)
            return skip(6);
        if (type != 1)
            return true;
        int rowBytes = 0, width = 0, height = 0, bitsPerPixel = 0, components = 0;
        if (!word(&rowBytes) || !rect(&width, &height))
            return false;
        m_drawn += qint64(width) * height;
        return pixMapFields(&bitsPerPixel, &components) && colorTable() &&
               pixelData(rowBytes, bitsPerPixel, components, width, height);
    }

    bool skipData(int code) {
        // Lengths of the opcodes below 0x30 that have a fixed one.
        static constexpr signed char kFixed[0x30] = {
            0, -1, 8,  2,  1,  2,  4,  4,  2,  8,  8,  4,  4,  2,  4,  4,   // 0x00
            8, 1,  -1, -1, -1, 2,  2,  0,  0,  0,  6,  6,  0,  6,  0,  6,   // 0x10
            8, 4,  6,  2,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // 0x20
        if (code < 0x30 && kFixed[code] >= 0)
            return skip(kFixed[code]);
        switch (code) {
        case 0x01:
            return clipRegion();
        case 0x12:
        case 0x13:
        case 0x14:
            return pixelPattern();
        case 0x28:
            return text(4); // LongText: a point first
        case 0x29:
        case 0x2A:
            return text(1);
        case 0x2B:
            return text(2);
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99:
            return indexedPixels(code & 1);
        case 0x9A:
        case 0x9B:
            return directPixels(code & 1);
        case 0xA0:
            return skip(2); // ShortComment
        case 0xA1:
            return skip(2) && wordCounted(); // LongComment: kind, then counted data
        default:
            break;
        }
        // ImageMagick reads only the length word of these (reserved, or font name,
        // justification, glyph state) and of 0xA2-0xAF not even that, then takes their data for
        // opcodes: a black picture may come out of a damaged one. Likewise it counts the data
        // of 0xD0-0xFE and 0x8100 on in a word where Apple counts it in a long, and takes one
        // byte more than Apple for the two-byte opcodes whose bit 7 is set.
        if ((code >= 0x24 && code <= 0x27) || (code >= 0x2C && code <= 0x2F) ||
            (code >= 0x92 && code <= 0x97) || (code >= 0x9C && code <= 0x9F) ||
            (code >= 0xA2 && code <= 0xAF) || (code >= 0xD0 && code < 0x100) ||
            (code >= 0x100 && code < 0x8000 && (code & 0x80)) || (code >= 0x8100 && code != 0x8200))
            return false;
        // Shapes: each kind's "same" opcodes (low nibble 8 to F) reuse the last shape's data.
        if (code < 0x60)
            return skip(code & 0x08 ? 0 : 8); // rectangles, rounded ones, ovals
        if (code < 0x70)
            return skip(code & 0x08 ? 4 : 12); // arcs: rectangle and angles, or the angles alone
        if (code < 0x90)
            return (code & 0x08) || sized(); // polygons and regions
        if (code < 0xD0)
            return true; // 0xB0-0xCF: no data
        if (code == 0x8200)
            return quickTimeJpeg();
        if (code < 0x8000)
            return skip(qint64(code >> 8) * 2); // 0x0C00, the header, takes 24 bytes
        return true;                            // 0x8000-0x80FF: no data
    }

    const QByteArray& m_data;
    const QSize m_frame;
    const int m_version;
    qsizetype m_pos;
    qint64 m_drawn = 0; // pixels of every map, pattern and JPEG drawn so far
};

} // namespace

PictDrawing walkPict(const QByteArray& data, QSize frame) {
    PictWalk walk(data, frame);
    PictDrawing drawing;
    drawing.whole = walk.drawingIsWhole();
    drawing.drawnPixels = walk.drawnPixels();
    return drawing;
}

} // namespace platform
