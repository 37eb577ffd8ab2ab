#include "platform/PictureIO.h"

#include "platform/ByteWindow.h"
#include "platform/GifWalk.h"
#include "platform/JobCancel.h"
#include "platform/OpenMPThreads.h"
#include "platform/PdfDocument.h"
#include "platform/PngWalk.h"
#include "platform/RegularFile.h"
#include "platform/SelectionTransfer.h"

#include <Magick++.h>
#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// "%PDF" may follow some junk; readers look this far for it.
constexpr int kHeadBytes = 1024;
// A PICT file starts with 512 bytes that belong to the Mac file system, not to the picture.
constexpr int kPictFileHeader = 512;

std::atomic<qint64> g_maxPixels = kMaxPicturePixels;

// Set when the decode on this thread was refused for its size or work, so that a caller can
// say why without a second look at the data.
thread_local bool t_refusedForSize = false;
// Set when the data to decode never came from the program that offered it.
thread_local bool t_unread = false;

bool fitsLimit(qint64 width, qint64 height) {
    const bool fits = width > 0 && height > 0 && width <= maxPicturePixels() / height;
    if (!fits && width > 0 && height > 0)
        t_refusedForSize = true;
    return fits;
}

// Every kind but PICT, which has no signature of its own.
PictureKind kindFromSignature(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureKind::JPEG;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureKind::PNG;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureKind::GIF;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return PictureKind::TIFF;
    if (head.startsWith("8BPS"))
        return PictureKind::PSD;
    if (head.left(kHeadBytes).contains("%PDF"))
        return PictureKind::PDF;
    return PictureKind::Unknown;
}

bool hasPictName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "pict" || suffix == "pct" || suffix == "pic";
}

// The first `size` bytes of another device, read through: never further, even should the
// device (a file) grow meanwhile, and not at all once the worker job that reads is cancelled,
// so that a decoder reading from it fails at its next read and gives its memory back. (Qt's
// JPEG reader pads the rest with grey instead and runs to the end without reading more.)
class JudgedBytes : public QIODevice {
  public:
    JudgedBytes(QIODevice& source, qint64 size) : m_source(source), m_size(size) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override {
        if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
            return false;
        m_at = pos;
        return true;
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (jobCancelled()) {
            setErrorString(QStringLiteral("Cancelled"));
            return -1;
        }
        const qint64 wanted = std::min(maxSize, m_size - m_at);
        if (wanted <= 0)
            return 0;
        if (m_source.pos() != m_at && !m_source.seek(m_at))
            return -1;
        const qint64 got = m_source.read(data, wanted);
        if (got > 0)
            m_at += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QIODevice& m_source;
    const qint64 m_size;
    qint64 m_at = 0;
};

// Every scan of a progressive JPEG makes libjpeg pass over the whole picture again, so a
// few kilobytes of empty scans can keep it busy for minutes. Judged by scans times pixels:
// a 100-megapixel photo with libjpeg's usual ten scans passes with room to spare.
constexpr qint64 kMaxJpegScans = 1000;
constexpr qint64 kMaxJpegScanFactor = 20;

struct JpegScans {
    int count = 0; // past kMaxJpegScans the walk stops counting; -1: a broken marker chain
    // A JPEG cut short still decodes (libjpeg pads it with grey): a whole one ends its last
    // scan with the end-of-image marker.
    bool whole = false;
};

bool isRestartOrStuffing(int marker) {
    return marker == 0 || (marker >= 0xD0 && marker <= 0xD7);
}

// The fewest bits a sequential (baseline) JPEG's scans can take, from its own frame and
// Huffman tables: every block codes at least a DC difference and its end (or the last of its
// 63 coefficients in four codes or more). Data shorter than that is a frame larger than its
// data (libjpeg pads the rest with grey): no coder can write less.
// A JPEG's frame header: its size and its components' sampling.
struct JpegFrame {
    bool sequential = false;
    int width = 0, height = 0, components = 0, hMax = 1, vMax = 1;
    int id[4] = {}, h[4] = {}, v[4] = {};

    void read(ByteWindow& bytes, qint64 at, bool isSequential) { // at: the marker
        sequential = isSequential;
        height = int(bytes.word(at + 5));
        width = int(bytes.word(at + 7));
        components = std::clamp(bytes.at(at + 9), 0, 4);
        hMax = vMax = 1;
        for (int i = 0; i < components; ++i) {
            id[i] = bytes.at(at + 10 + 3 * i);
            h[i] = std::max(1, bytes.at(at + 11 + 3 * i) >> 4);
            v[i] = std::max(1, bytes.at(at + 11 + 3 * i) & 15);
            hMax = std::max(hMax, h[i]);
            vMax = std::max(vMax, v[i]);
        }
    }
    bool walkable() const { return sequential && width > 0 && height > 0; }
    // The index of the component with that id, or `components` when there is none.
    int componentOf(int componentId) const {
        int c = 0;
        while (c < components && id[c] != componentId)
            ++c;
        return c;
    }
    // The 8x8 blocks of component c alone (a scan of that component only).
    qint64 blocksOf(int c) const {
        const qint64 columns = (qint64(width) * h[c] + hMax - 1) / hMax;
        const qint64 rows = (qint64(height) * v[c] + vMax - 1) / vMax;
        return (columns + 7) / 8 * ((rows + 7) / 8);
    }
    // The MCUs of a scan that interleaves several components.
    qint64 interleavedMcus() const {
        return (qint64(width) + 8 * hMax - 1) / (8 * hMax) * ((qint64(height) + 8 * vMax - 1) / (8 * vMax));
    }
};

class JpegLeastBits {
  public:
    void tables(ByteWindow& bytes, qint64 at, qint64 end) { // at: the first table
        while (at + 17 <= end) {
            const int which = bytes.at(at);
            int shortest = 0, endOfBlock = 0, symbols = 0;
            for (int bits = 1; bits <= 16; ++bits) {
                const int count = std::max(0, bytes.at(at + bits));
                for (int k = 0; k < count; ++k)
                    if (bytes.at(at + 17 + symbols + k) == 0 && !endOfBlock)
                        endOfBlock = bits;
                if (count && !shortest)
                    shortest = bits;
                symbols += count;
            }
            if (which < 0 || !shortest)
                return;
            const int slot = which & 3;
            if (which >> 4)
                m_ac[slot] = endOfBlock ? std::min(endOfBlock, 4 * shortest) : 4 * shortest;
            else
                m_dc[slot] = shortest;
            at += 17 + symbols;
        }
    }
    void scan(ByteWindow& bytes, qint64 at, const JpegFrame& frame) { // at: the marker
        if (!frame.walkable())
            return;
        m_sequential = true;
        const int count = bytes.at(at + 4);
        for (int i = 0; i < count; ++i) {
            const int id = bytes.at(at + 5 + 2 * i), tables = bytes.at(at + 6 + 2 * i);
            for (int c = 0; c < frame.components; ++c)
                if (frame.id[c] == id && tables >= 0)
                    m_least += frame.blocksOf(c) * (m_dc[(tables >> 4) & 3] + m_ac[tables & 3]);
        }
    }
    void data(qint64 bytes) { m_data += bytes; }
    bool enough() const { return !m_sequential || m_data * 8 >= m_least; }

  private:
    bool m_sequential = false;                          // a sequential scan was counted
    int m_dc[4] = {1, 1, 1, 1}, m_ac[4] = {1, 1, 1, 1}; // a table not yet seen: the fewest there are
    qint64 m_least = 0, m_data = 0;
};

// A sequential Huffman JPEG's scans walked symbol by symbol with the file's own tables, the
// coefficients' bits skipped, to count the blocks each scan really holds: a file cut short
// with an end marker glued on decodes (libjpeg pads it with grey) but is damaged. Like
// libjpeg it reads zeros past the data; an MCU that starts within a byte of that still counts.
class JpegHuffmanWalk {
  public:
    enum class Scan { Whole, Cut, Unknown };

    void restartInterval(ByteWindow& bytes, qint64 at) {
        m_interval = std::max<qint64>(0, bytes.word(at + 4));
    }
    void tables(ByteWindow& bytes, qint64 at, qint64 end) { // at: the first table
        while (at + 17 <= end) {
            const int which = bytes.at(at);
            if (which < 0 || (which >> 4) > 1)
                return;
            Table& table = m_tables[(which >> 4) * 4 + (which & 3)];
            table = Table();
            int symbols = 0;
            for (int bits = 1; bits <= 16; ++bits)
                symbols += std::max(0, bytes.at(at + bits));
            if (symbols > 256 || at + 17 + symbols > end)
                return;
            int code = 0, k = 0;
            bool fits = true;
            for (int bits = 1; bits <= 16; ++bits) {
                const int count = bytes.at(at + bits);
                table.offset[bits] = k - code;
                for (int i = 0; i < count && fits; ++i, ++k, ++code) {
                    fits = code < 1 << bits;
                    if (!fits)
                        break;
                    const int symbol = table.symbol[k] = uchar(bytes.at(at + 17 + k));
                    if (bits > kLook)
                        continue;
                    // A code and the bits it is followed by, taken at once where they fit.
                    const int extra = (which >> 4) ? symbol & 15 : symbol;
                    const int step = !(which >> 4) ? 1 : extra ? (symbol >> 4) + 1 : symbol == 0xF0 ? 16 : 64;
                    for (int fill = 0; fill < 1 << (kLook - bits); ++fill) {
                        table.look[code << (kLook - bits) | fill] = quint16(bits << 8 | symbol);
                        if (bits + extra <= kLook)
                            table.fast[code << (kLook - bits) | fill] = quint16((bits + extra) << 8 | step);
                    }
                }
                table.last[bits] = count ? code - 1 : -1;
                code <<= 1;
            }
            table.usable = fits && symbols > 0;
            at += 17 + symbols;
        }
    }

    // `data`: the first byte of the scan's data; `end` becomes where the walk stopped (a marker
    // or past the data), from where the caller looks for the marker ending the scan.
    Scan scan(ByteWindow& bytes, qint64 at, const JpegFrame& frame, qint64 data,
              qint64& end) { // at: the marker
        end = data;
        if (!frame.walkable())
            return Scan::Unknown;
        const int count = bytes.at(at + 4);
        if (count < 1 || count > 4)
            return Scan::Unknown;
        // Per block of an MCU: its DC and AC tables.
        const Table* dc[10];
        const Table* ac[10];
        int blocks = 0;
        qint64 mcus = 0;
        for (int i = 0; i < count; ++i) {
            const int id = bytes.at(at + 5 + 2 * i), which = bytes.at(at + 6 + 2 * i);
            const int c = frame.componentOf(id);
            if (c == frame.components || which < 0)
                return Scan::Unknown;
            const Table* d = &m_tables[(which >> 4) & 3];
            const Table* a = &m_tables[4 + (which & 3)];
            if (!d->usable || !a->usable)
                return Scan::Unknown;
            const int each = count == 1 ? 1 : frame.h[c] * frame.v[c];
            if (blocks + each > 10)
                return Scan::Unknown;
            for (int b = 0; b < each; ++b, ++blocks) {
                dc[blocks] = d;
                ac[blocks] = a;
            }
            if (count == 1) // the component's own blocks, one at a time
                mcus = frame.blocksOf(c);
        }
        if (count > 1)
            mcus = frame.interleavedMcus();

        Bits in(bytes, data);
        qint64 done = 0;
        while (done < mcus) {
            const qint64 quota = m_interval ? std::min(mcus - done, m_interval) : mcus - done;
            qint64 walked = 0;
            for (; walked < quota && in.padding() <= 8; ++walked)
                if (!in.mcu(dc, ac, blocks))
                    return Scan::Unknown; // a code no table holds: left to the decoder
            // The interval's data runs to the next marker.
            const qint64 marker = in.marker();
            end = marker;
            if (marker < 0)
                return Scan::Cut;
            int kind = bytes.at(marker + 1);
            for (qint64 p = marker + 1; kind == 0xFF; ++p)
                kind = bytes.at(p + 1);
            const bool restart = kind >= 0xD0 && kind <= 0xD7;
            if (walked < quota && !restart)
                return Scan::Cut;
            done += quota;
            if (!restart || done >= mcus)
                return done >= mcus ? Scan::Whole : Scan::Cut;
            if (!m_interval)
                return Scan::Unknown;
            in = Bits(bytes, marker + 2);
        }
        return Scan::Whole;
    }

  private:
    static constexpr int kLook = 10;
    struct Table {
        quint16 look[1 << kLook] = {}; // length << 8 | symbol of the codes up to kLook bits
        quint16 fast[1 << kLook] = {}; // bits taken << 8 | coefficients passed, code and value
        int last[17] = {};             // the last code of each length, -1 for none
        int offset[17] = {};           // a code of that length plus this: its symbol's index
        uchar symbol[256] = {};
        bool usable = false;
    };

    class Bits {
      public:
        Bits(ByteWindow& bytes, qint64 at) : m_bytes(&bytes), m_at(at) {}
        // Past the data libjpeg reads zeros: how many of those were taken.
        qint64 padding() const { return m_lost ? kNone : std::max<qint64>(0, m_padded - m_count); }
        // Where the data ends: the marker's first byte, or -1 at the end of the file.
        qint64 marker() {
            while (m_end == kNone) {
                const qint64 ff = m_bytes->find(0xFF, m_at);
                if (ff < 0 || m_bytes->at(ff + 1) < 0)
                    m_end = -1;
                else if (m_bytes->at(ff + 1) == 0)
                    m_at = ff + 2;
                else
                    m_end = ff;
            }
            return m_end;
        }
        // One MCU: its blocks' tables in order. False at a code no table holds.
        bool mcu(const Table* const* dc, const Table* const* ac, int blocks) {
            // Held in registers through the MCU.
            quint64 bits = m_bits;
            int count = m_count;
            const auto refill = [&] {
                m_bits = bits, m_count = count;
                fill();
                bits = m_bits, count = m_count;
            };
            const auto peek = [&](int n) { return int(bits >> (count - n)) & ((1 << n) - 1); };
            const auto slow = [&](const Table& table) {
                m_bits = bits, m_count = count;
                const int value = symbol(table);
                bits = m_bits, count = m_count;
                return value;
            };
            for (int b = 0; b < blocks; ++b) {
                if (count < 32)
                    refill();
                if (const int fast = dc[b]->fast[peek(kLook)]) {
                    count -= fast >> 8;
                } else {
                    const int size = slow(*dc[b]);
                    if (size < 0 || size > 16)
                        return false;
                    if (count < size)
                        refill();
                    count -= size;
                }
                const Table& table = *ac[b];
                for (int k = 1; k < 64;) {
                    if (count < 32)
                        refill();
                    if (const int fast = table.fast[peek(kLook)]) {
                        count -= fast >> 8;
                        k += fast & 0xFF;
                        continue;
                    }
                    const int rs = slow(table);
                    if (rs < 0)
                        return false;
                    if (rs & 15) {
                        k += (rs >> 4) + 1;
                        if (count < (rs & 15))
                            refill();
                        count -= rs & 15;
                    } else if (rs == 0xF0) {
                        k += 16;
                    } else {
                        break;
                    }
                }
            }
            m_bits = bits, m_count = count;
            return true;
        }

      private:
        static constexpr qint64 kNone = std::numeric_limits<qint64>::max();
        void fill() {
            while (m_count <= 56) {
                if (m_end == kNone && m_left < 2)
                    m_left = m_bytes->span(m_at, m_next);
                uint b = 0;
                if (m_end != kNone) {
                    m_padded += 8;
                } else if (m_left == 0) {
                    m_end = -1;
                    continue;
                } else if ((b = *m_next) != 0xFF) {
                    ++m_next, --m_left, ++m_at;
                } else { // stuffing, or the marker that ends the data
                    const int after = m_left >= 2 ? m_next[1] : m_bytes->at(m_at + 1);
                    if (after != 0) {
                        m_end = after < 0 ? -1 : m_at;
                        continue;
                    }
                    m_at += 2;
                    m_next += 2;
                    m_left = std::max<qint64>(0, m_left - 2);
                }
                m_bits = m_bits << 8 | b;
                m_count += 8;
            }
        }
        int peek(int n) const { return int(m_bits >> (m_count - n)) & ((1 << n) - 1); }
        int symbol(const Table& table) {
            if (m_count < 16)
                fill();
            const int look = table.look[peek(kLook)];
            if (look) {
                m_count -= look >> 8;
                return look & 0xFF;
            }
            for (int bits = kLook + 1; bits <= 16; ++bits) {
                const int code = peek(bits);
                if (code <= table.last[bits]) {
                    m_count -= bits;
                    return table.symbol[code + table.offset[bits]];
                }
            }
            // The last byte's padding of ones and the zeros past it need be no code: the data
            // ended there. Any other bad code is the decoder's to judge.
            if (m_count - m_padded >= 16)
                return -1;
            m_lost = true;
            return 0;
        }
        ByteWindow* m_bytes;
        qint64 m_at;                   // the next byte to read
        const uchar* m_next = nullptr; // it, in the window's bytes
        qint64 m_left = 0;             // bytes from it on in the window
        qint64 m_end = kNone;
        quint64 m_bits = 0;
        int m_count = 0;
        qint64 m_padded = 0;
        bool m_lost = false;
    };

    qint64 m_interval = 0;
    Table m_tables[8];
};

// The scans of a JPEG, counted by walking its markers (a thumbnail inside an APP segment is
// skipped with it). Entropy-coded data never holds a marker other than a restart.
JpegScans jpegScans(ByteWindow& bytes) {
    JpegScans scans;
    JpegFrame frame;
    JpegLeastBits least;
    JpegHuffmanWalk walk;
    qint64 pos = 2;
    while (pos + 1 < bytes.size()) {
        if (bytes.at(pos) != 0xFF)
            return {-1, false};
        const int marker = bytes.at(pos + 1);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9) {
            scans.whole = scans.count > 0 && least.enough();
            return scans;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const int high = bytes.at(pos + 2), low = bytes.at(pos + 3);
        if (high < 0 || low < 0) // cut inside the marker
            return scans;
        const qint64 length = qint64(high) << 8 | low;
        if (length < 2)
            return {-1, false};
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            frame.read(bytes, pos, marker != 0xC2);
        } else if (marker == 0xC4) {
            least.tables(bytes, pos + 4, pos + 2 + length);
            walk.tables(bytes, pos + 4, pos + 2 + length);
        } else if (marker == 0xDD) {
            walk.restartInterval(bytes, pos);
        } else if (marker == 0xDA) {
            least.scan(bytes, pos, frame);
        }
        const qint64 header = pos;
        pos += 2 + length;
        if (marker != 0xDA)
            continue;
        if (++scans.count > kMaxJpegScans)
            return scans;
        const qint64 data = pos;
        if (walk.scan(bytes, header, frame, data, pos) == JpegHuffmanWalk::Scan::Cut)
            return scans;
        // The scan's data runs to the next marker that is neither stuffing nor a restart.
        for (pos = bytes.find(0xFF, pos); pos >= 0 && isRestartOrStuffing(bytes.at(pos + 1));)
            pos = bytes.find(0xFF, pos + 1);
        if (pos < 0 || bytes.at(pos + 1) < 0)
            return scans;
        least.data(pos - data);
    }
    return scans;
}

bool jpegWorkFitsLimit(JpegScans scans, QSize size) {
    const bool fits =
        scans.count >= 1 && scans.count <= kMaxJpegScans &&
        qint64(scans.count) * size.width() * size.height() <= kMaxJpegScanFactor * maxPicturePixels();
    if (!fits && scans.count >= 1) // a whole marker chain asking too much work
        t_refusedForSize = true;
    return fits;
}

// ---- Qt: JPEG, PNG, GIF, TIFF

const char* qtFormat(PictureKind kind) {
    switch (kind) {
    case PictureKind::JPEG:
        return "jpeg";
    case PictureKind::PNG:
        return "png";
    case PictureKind::GIF:
        return "gif";
    case PictureKind::TIFF:
        return "tiff";
    default:
        return "";
    }
}

void raiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Room for the largest accepted picture at 16 bits a channel; our own pixel limit,
        // checked before decoding, is the real bound.
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1);
    });
}

// The decoded picture as ARGB32. Qt turns the 32-bit formats and two of the 64-bit ones into
// ARGB32 in their own buffer at once; any other it converts into a new buffer, which for
// 100 megapixels of 16-bit RGBA takes seconds: that is done a band of rows at a time, so that
// a cancel stops it there. Null when cancelled.
QImage toArgb32(QImage image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return std::move(image).convertToFormat(QImage::Format_ARGB32);
    default:
        break;
    }
    QImage out(image.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    constexpr int kBandRows = 64;
    const size_t rowBytes = size_t(out.width()) * 4;
    for (int y = 0; y < image.height(); y += kBandRows) {
        if (jobCancelled())
            return QImage();
        const int rows = std::min(kBandRows, image.height() - y);
        QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        const QImage converted = band.convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < rows; ++row)
            std::memcpy(out.scanLine(y + row), converted.constScanLine(row), rowBytes);
    }
    return out;
}

// The reader's picture, its size judged before any pixel is allocated; `fitsWork` judges what
// the size alone cannot (a GIF's screen, a JPEG's scans).
PicturePtr readWithinLimit(QImageReader& reader, const std::function<bool(QSize)>& fitsWork = {}) {
    const QSize size = reader.size();
    if (!size.isValid() || !fitsLimit(size.width(), size.height()) || (fitsWork && !fitsWork(size)))
        return nullptr;
    QImage image;
    // A cancelled decode stops at its next read; what it made so far goes nowhere.
    if (!reader.read(&image) || image.isNull() || !fitsLimit(image.width(), image.height()) || jobCancelled())
        return nullptr;
    // Handed over, so that RGB32 (JPEG, opaque PNG) becomes ARGB32 in its own buffer.
    QImage argb = toArgb32(std::move(image));
    if (argb.isNull())
        return nullptr;
    return std::make_shared<Picture>(std::move(argb));
}

// Decodes straight from the device, which holds the file's bytes as judged or the data in
// memory; the checks that need bytes read them through a small window beforehand.
PicturePtr decodeWithQt(QIODevice& device, PictureKind kind) {
    raiseAllocationLimit();
    // A JPEG or GIF cut short still decodes as far as it goes; libpng and libtiff fail on cut
    // data by themselves.
    JpegScans scans;
    QSize gifScreen;
    {
        ByteWindow bytes(device);
        if (kind == PictureKind::JPEG) {
            scans = jpegScans(bytes);
            if (!scans.whole && scans.count <= kMaxJpegScans)
                return nullptr;
        } else if (kind == PictureKind::GIF) {
            if (!gifIsComplete(bytes))
                return nullptr;
            gifScreen = gifCanvas(bytes);
        } else if (kind == PictureKind::PNG && !pngChunksFit(bytes)) {
            return nullptr; // libpng would allocate what a damaged length says
        }
    }
    if (!device.seek(0))
        return nullptr;
    QImageReader reader(&device, qtFormat(kind));
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false); // only the named decoder, as with ImageMagick
    reader.setAutoTransform(true);          // photos taken on their side come up the right way
    return readWithinLimit(reader, [&](QSize size) {
        return !(kind == PictureKind::GIF && !fitsLimit(gifScreen.width(), gifScreen.height())) &&
               !(kind == PictureKind::JPEG && !jpegWorkFitsLimit(scans, size));
    });
}

// ---- ImageMagick: PICT, PSD

// The widest side of any document ImageMagick reads for us (Photoshop's large format).
constexpr MagickCore::MagickSizeType kMaxMagickSide = 300'000;

// ImageMagick's limits are the process's own, set before its first decode (its OpenMP bound is
// the calling thread's, so it is set on every thread that decodes): no image it makes
// may have more pixels than a picture may, nor its pixels take more memory, mapped memory or
// disk than one such picture would. Its time limit is left alone: ImageMagick 6 counts it
// from the process's first decode and then ends the whole process.
void initMagick() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        const auto pixels = MagickCore::MagickSizeType(maxPicturePixels());
        const auto bytes = pixels * (sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket));
        Magick::ResourceLimits::area(pixels);
        Magick::ResourceLimits::memory(bytes);
        Magick::ResourceLimits::map(bytes);
        Magick::ResourceLimits::disk(bytes);
        Magick::ResourceLimits::width(kMaxMagickSide);
        Magick::ResourceLimits::height(kMaxMagickSide);
        // One picture at a time gains nothing from a team of threads spinning on a busy machine.
        Magick::ResourceLimits::thread(1);
    });
    oneOpenMPTeamOnThisThread();
}

// A user's ImageMagick decodes take turns, so that each has the process's limits to itself.
// The program's own pictures take none: no window ever waits on a user's file.
std::mutex g_magickTurn;
thread_local bool t_ownPicture = false;

std::unique_lock<std::mutex> magickTurn() {
    std::unique_lock<std::mutex> turn(g_magickTurn, std::defer_lock);
    if (!t_ownPicture)
        turn.lock();
    return turn;
}

// Runs one Magick++ call. Warnings are not failures, except the one that says the data is
// broken (a cut file); a failed call may leave an empty image behind, which callers check.
template <class Call> bool magickCall(Call&& call) {
    try {
        call();
        return true;
    } catch (const Magick::WarningCorruptImage&) {
        return false;
    } catch (const Magick::Warning&) {
        return true;
    } catch (const Magick::ErrorResourceLimit&) { // past the memory, area or disk it may take
        t_refusedForSize = true;
        return false;
    } catch (const std::exception&) { // Magick::Error, std::bad_alloc
        return false;
    }
}

// ImageMagick's coders report their progress now and then and stop when told to: a cancelled
// job's decode ends at the next report (PICT's before it composes the picture; PSD's only
// once its pixels are read). Called on whichever thread the coder runs, hence the flag itself.
MagickCore::MagickBooleanType goOnUnlessCancelled(const char*, MagickCore::MagickOffsetType,
                                                  MagickCore::MagickSizeType, void* flag) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load(std::memory_order_relaxed) ? MagickCore::MagickFalse
                                                             : MagickCore::MagickTrue;
}

void stopWhenCancelled(Magick::Image& image) {
    if (const std::atomic<bool>* cancel = jobCancelFlag())
        MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), goOnUnlessCancelled,
                                                const_cast<std::atomic<bool>*>(cancel));
}

// The coder is named, so bytes that look like another format never reach another coder.
bool pingAs(const Magick::Blob& blob, const char* format, QSize* size) {
    initMagick();
    const auto turn = magickTurn();
    Magick::Image image;
    stopWhenCancelled(image);
    const bool ok = magickCall([&] {
        image.magick(format);
        image.subImage(0);
        image.subRange(1);
        image.ping(blob);
    });
    if (!ok || !fitsLimit(qint64(image.columns()), qint64(image.rows())))
        return false;
    *size = QSize(int(image.columns()), int(image.rows()));
    return true;
}

QImage exportPixels(Magick::Image& image) {
    const int width = int(image.columns()), height = int(image.rows());
    QImage out;
    const bool ok = magickCall([&] {
        image.colorSpace(Magick::sRGBColorspace); // CMYK and grey documents
        // Straight into the picture's own format (bytes B, G, R, A in memory on little-endian
        // machines; rows of four-byte pixels have no padding), so no copy or conversion follows. Without an
        // alpha channel ImageMagick writes it opaque.
        out = QImage(width, height, QImage::Format_ARGB32);
        const char* order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
        if (!out.isNull())
            image.write(0, 0, width, height, order, Magick::CharPixel, out.bits());
    });
    return ok ? out : QImage();
}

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
    bool jpegWithinFrame(qsizetype at, qsizetype end) const {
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
            if (frame)
                return u16(at + 5) > 0 && u16(at + 7) > 0 && withinFrame(u16(at + 7), u16(at + 5));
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
        return word(&rowBytes) && rect(&width, &height) && pixMapFields(&bitsPerPixel, &components) &&
               colorTable() && pixelData(rowBytes, bitsPerPixel, components, width, height);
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
};

// Reads the first image of the blob, which must come out at the size promised beforehand.
PicturePtr readWithMagick(const Magick::Blob& blob, const char* format, QSize size) {
    initMagick();
    // Held until the pixels are out: converting them may make ImageMagick open a new cache.
    const auto turn = magickTurn();
    if (jobCancelled()) // while it waited for its turn
        return nullptr;
    Magick::Image image;
    stopWhenCancelled(image);
    const bool ok = magickCall([&] {
        image.magick(format);
        image.subImage(0); // the merged picture of a PSD, not its layers
        image.subRange(1);
        image.read(blob);
    });
    // A decode stopped by its cancel may still give an image of the promised size, half drawn.
    if (!ok || qint64(image.columns()) != size.width() || qint64(image.rows()) != size.height() ||
        jobCancelled())
        return nullptr;
    const QImage pixels = exportPixels(image);
    if (pixels.isNull())
        return nullptr;
    return std::make_shared<Picture>(pixels);
}

PicturePtr decodeBlobWithMagick(const Magick::Blob& blob, const char* format) {
    QSize size;
    if (!pingAs(blob, format, &size))
        return nullptr;
    return readWithMagick(blob, format, size);
}

// Photoshop's header gives the merged picture's size, judged before ImageMagick reads on: its
// own refusal of a size past its limits would read as a broken file.
bool psdFitsLimit(const QByteArray& head) {
    const auto u32 = [&](qsizetype i) {
        return qint64(uchar(head[i])) << 24 | uchar(head[i + 1]) << 16 | uchar(head[i + 2]) << 8 |
               uchar(head[i + 3]);
    };
    if (head.size() < 22)
        return true; // too short to say: ImageMagick finds it broken
    const qint64 height = u32(14), width = u32(18);
    return width == 0 || height == 0 || fitsLimit(width, height);
}

// The first `size` bytes of the device, after `lead` zero bytes, read once into a buffer that
// the blob then owns, so that ImageMagick reads them where they lie. Read a slice at a time:
// a cancel stops the read of a file padded to the size limit at the next slice.
bool readIntoBlob(QIODevice& device, qint64 size, qint64 lead, Magick::Blob* blob) {
    constexpr qint64 kSlice = qint64(4) << 20;
    if (size < 0 || !device.seek(0))
        return false;
    char* buffer = static_cast<char*>(std::malloc(size_t(lead + size)));
    if (!buffer)
        return false;
    std::memset(buffer, 0, size_t(lead));
    for (qint64 done = 0; done < size;) {
        const qint64 got =
            jobCancelled() ? -1 : device.read(buffer + lead + done, std::min(kSlice, size - done));
        if (got <= 0) {
            std::free(buffer);
            return false;
        }
        done += got;
    }
    blob->updateNoCopy(buffer, size_t(lead + size), Magick::Blob::MallocAllocator);
    return true;
}

// The blob's bytes, seen without a copy.
QByteArray viewOf(const Magick::Blob& blob) {
    return QByteArray::fromRawData(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

// PICT data with or without its 512-byte file header.
PicturePtr decodePict(QIODevice& device, qint64 size) {
    constexpr int kHead = kPictFileHeader + 14;
    const QByteArray head = device.seek(0) ? device.read(kHead) : QByteArray();
    const qint64 lead = hasPictHeader(head, kPictFileHeader) ? 0
                        : hasPictHeader(head, 0)             ? kPictFileHeader
                                                             : -1;
    if (lead < 0)
        return nullptr;
    // The frame in the header is the picture's size; ImageMagick's ping would decode the
    // pixel maps as a full read does, so the header alone is judged.
    const QSize frame = pictFrameSize(QByteArray(int(lead), '\0') + head);
    Magick::Blob blob;
    if (!fitsLimit(frame.width(), frame.height()) || !readIntoBlob(device, size, lead, &blob) ||
        !PictWalk(viewOf(blob), frame).drawingIsWhole())
        return nullptr;
    return readWithMagick(blob, "PICT", frame);
}

PicturePtr decodePsd(QIODevice& device, qint64 size) {
    Magick::Blob blob;
    if (!device.seek(0) || !psdFitsLimit(device.read(26)) || !readIntoBlob(device, size, 0, &blob))
        return nullptr;
    return decodeBlobWithMagick(blob, "PSD");
}

bool isPict(const QByteArray& data) {
    return hasPictHeader(data, kPictFileHeader) || hasPictHeader(data, 0);
}

PicturePtr decodeData(const QByteArray& data, PictureKind kind) {
    switch (kind) {
    case PictureKind::JPEG:
    case PictureKind::PNG:
    case PictureKind::GIF:
    case PictureKind::TIFF: {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        JudgedBytes bytes(buffer, data.size());
        return decodeWithQt(bytes, kind);
    }
    case PictureKind::PICT:
    case PictureKind::PSD: {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        return kind == PictureKind::PICT ? decodePict(buffer, data.size()) : decodePsd(buffer, data.size());
    }
    case PictureKind::PDF: {
        const auto doc = PdfDocument::fromData(data);
        return doc ? doc->render(0, 1.0) : nullptr;
    }
    case PictureKind::Unknown:
        break;
    }
    return nullptr;
}

// The kind by the first bytes of a file; a PICT, which has no signature, also by its name.
PictureKind kindOf(const QByteArray& head, const QString& path) {
    if (head.isEmpty())
        return PictureKind::Unknown;
    const PictureKind kind = kindFromSignature(head);
    if (kind != PictureKind::Unknown)
        return kind;
    if (hasPictName(path) && isPict(head))
        return PictureKind::PICT;
    return PictureKind::Unknown;
}

} // namespace

qint64 maxPicturePixels() {
    return g_maxPixels;
}

void noteRefusedForSize() {
    t_refusedForSize = true;
}

Decoded decodeJudged(const std::function<PicturePtr()>& decode) {
    t_refusedForSize = false;
    t_unread = false;
    Decoded out;
    out.picture = decode();
    out.failure = out.picture        ? DecodeFailure::None
                  : t_unread         ? DecodeFailure::Unread
                  : t_refusedForSize ? DecodeFailure::TooLarge
                                     : DecodeFailure::NotAPicture;
    return out;
}

void setMaxPicturePixelsForFuzzing(qint64 pixels) {
    g_maxPixels = pixels;
}

qint64 maxFileBytes(PictureKind kind) {
    // Bytes a pixel takes at the deepest the kind stores it, uncompressed; a quarter more
    // covers what a file holds besides its pixels (tags, colour profiles, a thumbnail).
    qint64 bytesPerPixel = 0;
    switch (kind) {
    case PictureKind::JPEG:
        bytesPerPixel = 8; // CMYK at 8 bits, twice over: coded noise at top quality outgrows its pixels
        break;
    case PictureKind::PNG:
        bytesPerPixel = 8; // RGBA at 16 bits
        break;
    case PictureKind::GIF:
        bytesPerPixel = 2; // one byte a pixel, in LZW codes of up to 12 bits
        break;
    case PictureKind::TIFF:
    case PictureKind::PSD:
        bytesPerPixel = 10; // CMYK and alpha at 16 bits
        break;
    case PictureKind::PICT:
        bytesPerPixel = 4; // 32-bit direct pixels are the deepest it has
        break;
    case PictureKind::PDF:
        return kMaxPdfFileBytes;
    case PictureKind::Unknown:
        return 0;
    }
    return maxPicturePixels() * bytesPerPixel / 4 * 5;
}

PictureKind pictureKindOf(const QString& path) {
    QFile file;
    if (!openRegularFile(file, path))
        return PictureKind::Unknown;
    return kindOf(file.read(kHeadBytes), path);
}

bool isPictureFile(const QString& path) {
    return pictureKindOf(path) != PictureKind::Unknown;
}

PicturePtr openPicture(const QString& path) {
    QFile file;
    if (!openRegularFile(file, path))
        return nullptr;
    // Judged by its head and its size before anything more is read.
    const PictureKind kind = kindOf(file.read(kHeadBytes), path);
    const qint64 size = file.size();
    if (kind == PictureKind::Unknown)
        return nullptr;
    if (size > maxFileBytes(kind)) {
        t_refusedForSize = true;
        return nullptr;
    }
    if (kind == PictureKind::PDF) {
        file.close();
        const auto doc = PdfDocument::open(path);
        return doc ? doc->render(0, 1.0) : nullptr;
    }
    return decodePictureFile(file, kind, size);
}

PicturePtr openOwnPicture(const QString& path) {
    t_ownPicture = true;
    PicturePtr picture = openPicture(path);
    t_ownPicture = false;
    return picture;
}

void holdUsersDecodeTurnForTesting(const std::function<void()>& whileHeld) {
    const std::lock_guard turn(g_magickTurn);
    whileHeld();
}

PicturePtr decodePictureFile(QIODevice& file, PictureKind kind, qint64 size) {
    switch (kind) {
    case PictureKind::JPEG:
    case PictureKind::PNG:
    case PictureKind::GIF:
    case PictureKind::TIFF: {
        // Read by its decoder from the file itself: no copy of the file beside the pixels.
        JudgedBytes bytes(file, size);
        return decodeWithQt(bytes, kind);
    }
    case PictureKind::PICT:
    case PictureKind::PSD: {
        // ImageMagick reads from memory: the file is read once, as far as it was judged.
        JudgedBytes bytes(file, size);
        return kind == PictureKind::PICT ? decodePict(bytes, size) : decodePsd(bytes, size);
    }
    case PictureKind::PDF:
        // poppler reads from memory.
        return file.seek(0) ? decodeData(file.read(size), kind) : nullptr;
    case PictureKind::Unknown:
        break;
    }
    return nullptr;
}

PicturePtr pictureFromData(const QByteArray& data) {
    return decodeData(data, kindFromSignature(data.left(kHeadBytes)));
}

PicturePtr pictureFromData(const QByteArray& data, PictureKind kind) {
    return decodeData(data, kind);
}

namespace {
// Formats a paste or drop may carry, in the order they are taken: the kinds decoded with
// every check of a file first.
const char* const kPreferredMimeTypes[] = {"image/png", "image/jpeg", "image/gif", "image/tiff"};

QString pictureMimeType(const QStringList& formats) {
    for (const char* type : kPreferredMimeTypes)
        if (formats.contains(QLatin1String(type)))
            return QLatin1String(type);
    for (const QString& format : formats)
        if (format.startsWith(QLatin1String("image/")))
            return format;
    return {};
}

// The most bytes a picture within the limits takes, of whichever kind.
qint64 maxPictureBytes() {
    qint64 most = 0;
    for (PictureKind kind : {PictureKind::JPEG, PictureKind::PNG, PictureKind::GIF, PictureKind::TIFF,
                             PictureKind::PICT, PictureKind::PSD})
        most = std::max(most, maxFileBytes(kind));
    return most;
}

// The kind a MIME type names; Unknown for other picture formats.
PictureKind kindOfMimeType(const QString& type) {
    static const std::pair<const char*, PictureKind> kinds[] = {
        {"image/png", PictureKind::PNG},
        {"image/jpeg", PictureKind::JPEG},
        {"image/gif", PictureKind::GIF},
        {"image/tiff", PictureKind::TIFF},
        {"image/x-pict", PictureKind::PICT},
        {"image/pict", PictureKind::PICT},
        {"image/vnd.adobe.photoshop", PictureKind::PSD}};
    for (const auto& [name, kind] : kinds)
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return kind;
    return PictureKind::Unknown;
}

// Another program's clipboard or drop on X11, asked for its bytes over a connection of our
// own: Qt would read them here, on the window's thread, in a wait that holds it until the
// last byte or the owner's failure. Null for data already in this program.
std::shared_ptr<SelectionTransfer> transferFromElsewhere(DataRoad road, const QString& type) {
    if (!onX11())
        return nullptr;
    if (road == DataRoad::Clipboard && !QGuiApplication::clipboard()->ownsClipboard())
        return SelectionTransfer::request("CLIPBOARD", type.toLatin1(), 0);
    if (road == DataRoad::Drop)
        if (const std::optional<quint32> time = takeForeignDropTime())
            return SelectionTransfer::request("XdndSelection", type.toLatin1(), *time);
    return nullptr;
}

// Reads a transfer's bytes, no more than a picture of the offered kind can take. False, with
// the reason noted, when they did not all come.
bool readTransfer(SelectionTransfer& transfer, PictureKind offeredAs, QByteArray* bytes) {
    const qint64 limit = offeredAs != PictureKind::Unknown ? maxFileBytes(offeredAs) : maxPictureBytes();
    switch (transfer.read(bytes, limit)) {
    case SelectionTransfer::Status::Done:
        return true;
    case SelectionTransfer::Status::TooLarge:
        t_refusedForSize = true;
        return false;
    case SelectionTransfer::Status::Failed:
        t_unread = true;
        return false;
    case SelectionTransfer::Status::Cancelled:
        break;
    }
    return false;
}

// Another program's X selection, asked for its types and then for its picture's bytes, both
// over connections of our own. False, with the reason noted, when no picture came.
bool readSelection(const QByteArray& selection, QString* type, QByteArray* bytes) {
    const std::shared_ptr<SelectionTransfer> asking = SelectionTransfer::request(selection, "TARGETS", 0);
    QList<QByteArray> types;
    const SelectionTransfer::Status told =
        asking ? asking->readTypes(&types) : SelectionTransfer::Status::Failed;
    if (told != SelectionTransfer::Status::Done) {
        t_unread = told == SelectionTransfer::Status::Failed;
        return false;
    }
    QStringList formats;
    for (const QByteArray& name : types)
        formats.push_back(QString::fromLatin1(name));
    *type = pictureMimeType(formats);
    if (type->isEmpty())
        return false; // no picture offered (any more)
    const std::shared_ptr<SelectionTransfer> transfer = SelectionTransfer::request(selection, type->toLatin1(), 0);
    if (!transfer) {
        t_unread = true;
        return false;
    }
    return readTransfer(*transfer, kindOfMimeType(*type), bytes);
}

// Another format Qt reads (BMP, say), under the same limits.
PicturePtr decodeOtherWithQt(const QByteArray& data) {
    raiseAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    JudgedBytes bytes(buffer, data.size()); // stops at a cancel as a file's decode does
    QImageReader reader(&bytes);
    return readWithinLimit(reader);
}
} // namespace

bool offersPicture(const QMimeData* data) {
    return data && (data->hasImage() || !pictureMimeType(data->formats()).isEmpty());
}

PictureData pictureDataOf(const QMimeData* data, DataRoad road) {
    PictureData out;
    if (!data)
        return out;
    // File bytes first: asking another program's data for an image would decode it here, on
    // the window's thread, with no limit.
    const QString type = pictureMimeType(data->formats());
    if (!type.isEmpty()) {
        out.mimeType = type;
        out.transfer = transferFromElsewhere(road, type);
        if (!out.transfer)
            out.bytes = data->data(type);
        return out;
    }
    if (data->hasImage())
        out.image = qvariant_cast<QImage>(data->imageData());
    return out;
}

PicturePtr decodePictureData(const PictureData& data, DecodeFailure* failure) {
    const Decoded decoded = decodeJudged([&]() -> PicturePtr {
        if (!data.image.isNull())
            return fitsLimit(data.image.width(), data.image.height()) ? std::make_shared<Picture>(data.image)
                                                                      : nullptr;
        QString mimeType = data.mimeType;
        QByteArray bytes = data.bytes;
        if (!data.selection.isEmpty() && !readSelection(data.selection, &mimeType, &bytes))
            return nullptr;
        const PictureKind offeredAs = kindOfMimeType(mimeType);
        if (data.transfer && !readTransfer(*data.transfer, offeredAs, &bytes))
            return nullptr;
        if (bytes.isEmpty())
            return nullptr;
        PictureKind kind = kindFromSignature(bytes.left(kHeadBytes));
        if (kind == PictureKind::Unknown && offeredAs == PictureKind::PICT)
            kind = PictureKind::PICT; // the only kind without a signature: known by its type
        // More bytes than any picture within the limits takes, as for a file.
        if (bytes.size() > (kind != PictureKind::Unknown ? maxFileBytes(kind) : maxPictureBytes())) {
            t_refusedForSize = true;
            return nullptr;
        }
        return kind != PictureKind::Unknown ? decodeData(bytes, kind) : decodeOtherWithQt(bytes);
    });
    if (failure)
        *failure = decoded.failure;
    return decoded.picture;
}

} // namespace platform
