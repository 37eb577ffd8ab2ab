#include "formats/PsdMergedImage.h"

#include "formats/PictureLimit.h"
#include "platform/JobCancel.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr qint64 kHeader = 26;
// Beyond these ImageMagick reads no document either.
constexpr int kMaxChannels = 56;
constexpr qint64 kMaxPsdSide = 30'000, kMaxPsbSide = 300'000;
// A band's decoded rows take about this much, however wide the picture.
constexpr qint64 kBandBytes = qint64(1) << 20;
constexpr qint64 kQuantum = 65535;

// Reads at a position of the device, every byte or none.
class Bytes {
  public:
    explicit Bytes(QIODevice& device) : m_device(device), m_size(device.size()) {}
    qint64 size() const { return m_size; }
    bool read(qint64 at, void* to, qint64 count) {
        if (at < 0 || count < 0 || at > m_size - count || !m_device.seek(at))
            return false;
        auto* out = static_cast<char*>(to);
        while (count > 0) {
            const qint64 got = m_device.read(out, count);
            if (got <= 0)
                return false;
            out += got;
            count -= got;
        }
        return true;
    }
    // The big-endian number of `size` bytes at `at` (past the file's size: one more than it);
    // -1 when the file ends first.
    qint64 number(qint64 at, int size) {
        uchar field[8];
        if (size > 8 || !read(at, field, size))
            return -1;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | field[i];
        return value > quint64(m_size) ? m_size + 1 : qint64(value);
    }
    quint32 header(qint64 at, int size) {
        uchar field[4];
        quint32 value = 0;
        if (size <= 4 && read(at, field, size))
            for (int i = 0; i < size; ++i)
                value = value << 8 | field[i];
        return value;
    }

  private:
    QIODevice& m_device;
    const qint64 m_size;
};

int colourChannels(PsdMode mode) {
    switch (mode) {
    case PsdMode::RGB:
    case PsdMode::Lab:
        return 3;
    case PsdMode::CMYK:
        return 4;
    default:
        return 1;
    }
}

bool knownMode(quint32 mode) {
    return mode <= 4 || (mode >= 7 && mode <= 9);
}

// The layers' section: its layer info and global mask, and the tagged blocks after them, each
// within the section (a length that runs past its end is damage). Its layer count says whether
// the merged picture has a transparency channel: a negative count does. In 16- and 32-bit
// documents the layers sit in a tagged block (Lr16, Lr32) after an empty layer info.
bool walkLayers(Bytes& bytes, qint64 at, qint64 end, bool large, bool* mergedAlpha) {
    const int lengthSize = large ? 8 : 4;
    if (at == end)
        return true;
    const qint64 info = bytes.number(at, lengthSize);
    if (info < 0 || info > end - at - lengthSize)
        return false;
    const auto countAt = [&](qint64 where) {
        uchar count[2];
        *mergedAlpha = bytes.read(where, count, 2) && count[0] >= 0x80; // a negative 16-bit count
    };
    if (info >= 2)
        countAt(at + lengthSize);
    at += lengthSize + info;
    if (end - at < 4) // the section ends with the layer info and its padding
        return true;
    const qint64 mask = bytes.number(at, 4);
    if (mask < 0 || mask > end - at - 4)
        return false;
    at += 4 + mask;
    while (end - at >= 12) {
        char head[8];
        if (!bytes.read(at, head, 8))
            return false;
        const QByteArray signature(head, 4), key(head + 4, 4);
        if (signature != "8BIM" && signature != "8B64")
            return true; // padding, or blocks of a kind not walked
        // PSB gives these keys 8-byte lengths.
        static const char* const kLongKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
        const bool longLength = large && std::any_of(std::begin(kLongKeys), std::end(kLongKeys),
                                                     [&](auto k) { return key == k; });
        const int size = longLength ? 8 : 4;
        const qint64 length = bytes.number(at + 8, size);
        if (length < 0 || length > end - at - 8 - size)
            return false;
        if (info == 0 && (key == "Lr16" || key == "Lr32") && length >= 2)
            countAt(at + 8 + size);
        at += 8 + size + length;
    }
    return true;
}

// A row's length in the PackBits table: 2 bytes (PSD) or 4 (PSB).
qint64 rowLength(const uchar* e, int entry) {
    return entry == 2 ? qint64(e[0]) << 8 | e[1] : qint64(e[0]) << 24 | qint64(e[1]) << 16 | e[2] << 8 | e[3];
}

// One row of PackBits: true when `in` decodes to exactly `out`'s bytes and is used up.
bool unpackBits(const uchar* in, qint64 inSize, uchar* out, qint64 outSize) {
    const uchar* const inEnd = in + inSize;
    uchar* const outEnd = out + outSize;
    while (in < inEnd) {
        const int n = static_cast<signed char>(*in++);
        if (n >= 0) {
            const qint64 count = n + 1;
            if (inEnd - in < count || outEnd - out < count)
                return false;
            std::memcpy(out, in, size_t(count));
            in += count;
            out += count;
        } else if (n != -128) { // -128 is no operation
            const qint64 count = 1 - n;
            if (in == inEnd || outEnd - out < count)
                return false;
            std::memset(out, *in++, size_t(count));
            out += count;
        }
    }
    return out == outEnd;
}

// ImageMagick's reduction of its 16-bit samples to 8 bits.
inline uchar toByte(quint32 q) {
    return uchar(((q + 128) - ((q + 128) >> 8)) >> 8);
}

// The rows of a band, channel by channel, made into ARGB32 pixels as ImageMagick (Q16) gives
// them: 16-bit samples reduced as above, floats 0.0 to 1.0 as black to white, clamped, NaN
// black; bitmap's set bits black; CMYK's inverted inks turned to RGB by its formula; RGB with
// transparency unblended from the white Photoshop lays it on.
class Composer {
  public:
    explicit Composer(const PsdDocument& doc) : m_doc(doc) {
        const qint64 width = doc.width;
        m_samples.resize(size_t(width) * 5);
        const int n = doc.palette.size() / 3;
        m_palette.assign(256, qRgb(0, 0, 0));
        const auto* p = reinterpret_cast<const uchar*>(doc.palette.constData());
        for (int i = 0; i < std::min(n, 256); ++i)
            m_palette[size_t(i)] = qRgb(p[i], p[n + i], p[2 * n + i]);
    }

    // `rows[c]` is the row of channel c (the colours, then the alpha channel if any).
    void compose(const uchar* const* rows, QRgb* out) {
        const qint64 width = m_doc.width;
        const int colours = colourChannels(m_doc.mode);
        const bool alpha = m_doc.alphaChannel >= 0;
        if (m_doc.mode == PsdMode::Indexed) {
            for (qint64 x = 0; x < width; ++x)
                out[x] = m_palette[rows[0][x]] | 0xFF000000u;
            if (alpha) {
                quint16* a = m_samples.data();
                samples(rows[colours], a);
                for (qint64 x = 0; x < width; ++x)
                    out[x] = (out[x] & 0x00FFFFFFu) | quint32(toByte(a[x])) << 24;
            }
            return;
        }
        quint16* s[5];
        for (int c = 0; c < colours + int(alpha); ++c) {
            s[c] = m_samples.data() + size_t(c) * size_t(width);
            samples(rows[c], s[c]);
        }
        const quint16* a = alpha ? s[colours] : nullptr;
        for (qint64 x = 0; x < width; ++x) {
            const quint32 opacity = a ? a[x] : kQuantum;
            switch (m_doc.mode) {
            case PsdMode::RGB:
                out[x] = qRgba(toByte(unblend(s[0][x], opacity)), toByte(unblend(s[1][x], opacity)),
                               toByte(unblend(s[2][x], opacity)), toByte(opacity));
                break;
            case PsdMode::CMYK:
                out[x] = qRgba(toByte(fromInk(s[0][x], s[3][x])), toByte(fromInk(s[1][x], s[3][x])),
                               toByte(fromInk(s[2][x], s[3][x])), toByte(opacity));
                break;
            default: { // bitmap, grey, duotone
                const uchar grey = toByte(s[0][x]);
                out[x] = qRgba(grey, grey, grey, toByte(opacity));
            }
            }
        }
    }

  private:
    // One channel's row as 16-bit samples.
    void samples(const uchar* row, quint16* out) const {
        const qint64 width = m_doc.width;
        switch (m_doc.depth) {
        case 1:
            for (qint64 x = 0; x < width; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : kQuantum;
            break;
        case 8:
            for (qint64 x = 0; x < width; ++x)
                out[x] = quint16(row[x] * 257);
            break;
        case 16:
            for (qint64 x = 0; x < width; ++x)
                out[x] = quint16(row[2 * x] << 8 | row[2 * x + 1]);
            break;
        default: // 32: floats
            for (qint64 x = 0; x < width; ++x) {
                const quint32 bits = quint32(row[4 * x]) << 24 | quint32(row[4 * x + 1]) << 16 |
                                     quint32(row[4 * x + 2]) << 8 | row[4 * x + 3];
                float f;
                std::memcpy(&f, &bits, 4);
                const double v = double(kQuantum) * f;
                out[x] = std::isnan(v) || v <= 0 ? 0 : v >= kQuantum ? kQuantum : quint16(v + 0.5);
            }
        }
    }

    // Photoshop lays a merged picture's see-through pixels on white; ImageMagick takes the white
    // out again (truncating, as it does).
    static quint32 unblend(quint32 colour, quint32 opacity) {
        if (opacity == 0 || opacity == kQuantum)
            return colour;
        const double gamma = double(opacity) / kQuantum;
        const double value = (double(colour) - (1.0 - gamma) * kQuantum) / gamma;
        return value <= 0 ? 0 : value >= kQuantum ? kQuantum : quint32(value);
    }

    // ImageMagick's CMYK to RGB, on Photoshop's inks stored inverted (0 is full ink).
    static quint32 fromInk(quint32 stored, quint32 storedBlack) {
        const double ink = double(kQuantum - stored), black = double(kQuantum - storedBlack);
        const double value = kQuantum - (ink * (kQuantum - black) / kQuantum + black);
        return value <= 0 ? 0 : value >= kQuantum ? kQuantum : quint32(value + 0.5);
    }

    const PsdDocument& m_doc;
    std::vector<quint16> m_samples;
    std::vector<QRgb> m_palette;
};

} // namespace

std::optional<PsdDocument> walkPsd(QIODevice& device) {
    Bytes bytes(device);
    char signature[4];
    if (!bytes.read(0, signature, 4) || std::memcmp(signature, "8BPS", 4) != 0)
        return std::nullopt;
    PsdDocument doc;
    const quint32 version = bytes.header(4, 2);
    doc.large = version == 2;
    doc.channels = int(bytes.header(12, 2));
    doc.height = bytes.header(14, 4);
    doc.width = bytes.header(18, 4);
    doc.depth = int(bytes.header(22, 2));
    const quint32 mode = bytes.header(24, 2);
    const qint64 maxSide = doc.large ? kMaxPsbSide : kMaxPsdSide;
    if ((version != 1 && version != 2) || doc.channels < 1 || doc.channels > kMaxChannels || doc.width < 1 ||
        doc.height < 1 || doc.width > maxSide || doc.height > maxSide || !knownMode(mode) ||
        (doc.depth != 1 && doc.depth != 8 && doc.depth != 16 && doc.depth != 32))
        return std::nullopt;
    doc.mode = PsdMode(mode);
    const bool greyish =
        doc.mode == PsdMode::Bitmap || doc.mode == PsdMode::Grey || doc.mode == PsdMode::Duotone;
    if ((doc.depth == 1 && !greyish) || (doc.mode == PsdMode::Bitmap && doc.depth != 1) ||
        (doc.mode == PsdMode::Indexed && doc.depth != 8) || doc.channels < colourChannels(doc.mode))
        return std::nullopt;

    // Colour mode data (an indexed document's palette), image resources, layers and masks.
    qint64 at = kHeader;
    const qint64 colourData = bytes.number(at, 4);
    if (colourData < 0 || colourData > bytes.size() - at - 4 ||
        (doc.mode == PsdMode::Indexed && colourData < 3))
        return std::nullopt;
    if (doc.mode == PsdMode::Indexed) {
        doc.palette.resize(std::min<qint64>(colourData, 768));
        if (!bytes.read(at + 4, doc.palette.data(), doc.palette.size()))
            return std::nullopt;
    }
    at += 4 + colourData;
    const qint64 resources = bytes.number(at, 4);
    if (resources < 0 || resources > bytes.size() - at - 4)
        return std::nullopt;
    if (resources > 0) { // ImageMagick reads none whose first block is not one
        char block[4];
        if (resources < 4 || !bytes.read(at + 4, block, 4) || std::memcmp(block, "8BIM", 4) != 0)
            return std::nullopt;
    }
    at += 4 + resources;
    const int lengthSize = doc.large ? 8 : 4;
    const qint64 layers = bytes.number(at, lengthSize);
    if (layers < 0 || layers > bytes.size() - at - lengthSize)
        return std::nullopt;
    bool mergedAlpha = false;
    if (!walkLayers(bytes, at + lengthSize, at + lengthSize + layers, doc.large, &mergedAlpha))
        return std::nullopt;
    at += lengthSize + layers;
    doc.compression = int(bytes.number(at, 2));
    unsigned char zlib[2];
    if ((doc.compression == 2 || doc.compression == 3) && bytes.read(at + 2, zlib, 2) &&
        (zlib[0] & 0x0f) == 8 && (zlib[0] << 8 | zlib[1]) % 31 == 0) // a zlib stream does begin there
        noteKindNotRead(
            QStringLiteral("Photoshop documents whose merged picture is compressed with deflate"));
    if (doc.compression != 0 && doc.compression != 1)
        return std::nullopt;
    doc.dataAt = at + 2;

    // The first channel past the colours holds the merged picture's transparency when the layer
    // count is negative, or when a one-colour document has two channels (as ImageMagick takes it).
    const int colours = colourChannels(doc.mode);
    if (doc.channels > colours && (mergedAlpha || doc.channels == 2))
        doc.alphaChannel = colours;
    return doc;
}

bool psdColoursReadHere(const PsdDocument& doc) {
    return doc.mode != PsdMode::Lab && doc.mode != PsdMode::Multichannel;
}

bool readPsdMergedImage(QIODevice& device, const PsdDocument& doc, QImage* out) {
    Bytes bytes(device);
    const qint64 rowBytes = (doc.width * doc.depth + 7) / 8;
    const qint64 rows = qint64(doc.channels) * doc.height; // every channel's rows, one plane after another
    if (out &&
        (out->size() != QSize(int(doc.width), int(doc.height)) || out->format() != QImage::Format_ARGB32))
        return false;
    // The channels drawn: the colours, then the transparency.
    std::vector<int> drawn;
    for (int c = 0; c < colourChannels(doc.mode); ++c)
        drawn.push_back(c);
    if (doc.alphaChannel >= 0)
        drawn.push_back(doc.alphaChannel);

    // A row of PackBits takes at most a byte more for every 128, and a little for coders that run
    // less tightly; anything longer is no row of this picture.
    const qint64 longest = rowBytes * 2 + 2048;
    // Raw planes fill the file to its end; PackBits rows follow their lengths and do the same.
    const int entry = doc.large ? 4 : 2;
    std::vector<qint64> cursor(size_t(doc.channels), 0); // where each channel's next row starts
    if (doc.compression == 0) {
        if (rows * rowBytes != bytes.size() - doc.dataAt)
            return false;
        for (int c = 0; c < doc.channels; ++c)
            cursor[size_t(c)] = doc.dataAt + c * doc.height * rowBytes;
    } else {
        const qint64 lengths = rows * entry;
        if (lengths > bytes.size() - doc.dataAt)
            return false;
        // Each channel's rows start where the rows before them end: one pass over the lengths.
        std::vector<uchar> chunk(size_t(64) << 10);
        qint64 next = doc.dataAt + lengths;
        for (qint64 done = 0; done < rows;) {
            if (jobCancelled())
                return false;
            const qint64 count = std::min<qint64>(rows - done, qint64(chunk.size()) / entry);
            if (!bytes.read(doc.dataAt + done * entry, chunk.data(), count * entry))
                return false;
            for (qint64 i = 0; i < count; ++i, ++done) {
                if (done % doc.height == 0)
                    cursor[size_t(done / doc.height)] = next;
                const qint64 length = rowLength(chunk.data() + i * entry, entry);
                if (length > longest)
                    return false;
                next += length;
            }
        }
        if (next != bytes.size())
            return false;
    }

    // A band of rows at a time: every channel's rows of the band decoded (the drawn ones kept),
    // then composed into the picture's rows.
    const qint64 band = std::clamp<qint64>(kBandBytes / (rowBytes * doc.channels), 1, 256);
    std::vector<std::vector<uchar>> planes(drawn.size(), std::vector<uchar>(size_t(band * rowBytes)));
    std::vector<uchar> scratch(size_t(rowBytes), 0);
    std::vector<uchar> lengths(size_t(band * entry), 0);
    std::vector<uchar> packed;
    std::optional<Composer> composer;
    if (out)
        composer.emplace(doc);
    std::vector<const uchar*> row(drawn.size());
    for (qint64 y0 = 0; y0 < doc.height; y0 += band) {
        if (jobCancelled())
            return false;
        const qint64 count = std::min(band, doc.height - y0);
        for (int c = 0; c < doc.channels; ++c) {
            const auto kept = std::find(drawn.begin(), drawn.end(), c);
            uchar* plane = kept == drawn.end() ? nullptr : planes[size_t(kept - drawn.begin())].data();
            qint64& from = cursor[size_t(c)];
            if (doc.compression == 0) { // raw: only what is drawn is read
                if (plane && !bytes.read(from, plane, count * rowBytes))
                    return false;
                from += count * rowBytes;
                continue;
            }
            if (!bytes.read(doc.dataAt + (c * doc.height + y0) * entry, lengths.data(), count * entry))
                return false;
            qint64 total = 0;
            for (qint64 i = 0; i < count; ++i)
                total += rowLength(lengths.data() + i * entry, entry);
            if (total > count * longest) // the lengths are read again: the file may have changed
                return false;
            packed.resize(size_t(total));
            if (!bytes.read(from, packed.data(), total))
                return false;
            const uchar* in = packed.data();
            for (qint64 i = 0; i < count; ++i) {
                const qint64 length = rowLength(lengths.data() + i * entry, entry);
                if (!unpackBits(in, length, plane ? plane + i * rowBytes : scratch.data(), rowBytes))
                    return false;
                in += length;
            }
            from += total;
        }
        if (!composer)
            continue;
        for (qint64 i = 0; i < count; ++i) {
            for (size_t c = 0; c < drawn.size(); ++c)
                row[c] = planes[c].data() + i * rowBytes;
            composer->compose(row.data(), reinterpret_cast<QRgb*>(out->scanLine(int(y0 + i))));
        }
    }
    return true;
}

} // namespace platform
