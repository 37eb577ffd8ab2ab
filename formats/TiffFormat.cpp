// TIFF through libtiff's own API: its RGBA interface converts planes, tiles, bit depths,
// palettes, CMYK, YCbCr, LogLuv and alpha, a band of strips or tiles at a time straight into
// the picture, with a look at the cancel between bands; floating-point samples, integers of
// other widths than 1, 2, 4, 8 and 16 bits, a palette with alpha and CMYK with its alpha in a
// plane, which it has no way for, are turned here in the same way. A TIFF whose strips or tiles
// are too large to decode here is read in the picture drawer.
#include "formats/Readers.h"

#include "formats/PictureDrawer.h"
#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "platform/JobCancel.h"

#include <QFloat16>
#include <QIODevice>
#include <QSysInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace platform {

namespace {

// A strip or tile libtiff decodes whole, in this process, without a look at a cancel: a few
// hundredths of a second of work.
constexpr qint64 kMaxPieceHere = qint64(16) << 20;
// Rows decoded between two looks at the cancel, rounded up to whole strips or tiles.
constexpr uint32_t kBandRows = 64;

struct TiffBytes {
    QIODevice* device;
    bool damaged = false;       // libtiff reported an error, or a decoder damaged data
    bool tablesDamaged = false; // libtiff found a strip or tile table short of the picture
    bool countsGuessed = false; // libtiff counted a lone strip's bytes itself
};

QIODevice& deviceOf(thandle_t handle) {
    return *static_cast<TiffBytes*>(handle)->device;
}
tmsize_t readTiffBytes(thandle_t handle, void* data, tmsize_t size) {
    return std::max<qint64>(0, deviceOf(handle).read(static_cast<char*>(data), size));
}
tmsize_t writeNothing(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekTiffBytes(thandle_t handle, toff_t offset, int whence) {
    QIODevice& bytes = deviceOf(handle);
    const qint64 to = whence == SEEK_SET   ? qint64(offset)
                      : whence == SEEK_CUR ? bytes.pos() + qint64(offset)
                                           : bytes.size() + qint64(offset);
    return bytes.seek(to) ? toff_t(to) : toff_t(-1);
}
int closeNothing(thandle_t) {
    return 0;
}
toff_t sizeOfTiffBytes(thandle_t handle) {
    return toff_t(deviceOf(handle).size());
}
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* bytes, const char*, const char*, va_list) {
    static_cast<TiffBytes*>(bytes)->damaged = true;
    return 1;
}
// Some damage libtiff reports only in a warning, going on with what it made of it: libjpeg
// within it fills what it finds missing or corrupt with grey, PackBits drops a run longer than
// its piece or stops short of one, and a strip or tile table too short for the picture is
// padded. A lone strip's byte count that says nothing it replaces with a count of its own.
int onWarning(TIFF*, void* handle, const char* module, const char* format, va_list arguments) {
    auto& bytes = *static_cast<TiffBytes*>(handle);
    const QByteArray from(module ? module : "");
    char text[200] = "";
    std::vsnprintf(text, sizeof text, format, arguments);
    const QByteArray said(text);
    if (from == "TIFFFetchStripThing")
        bytes.tablesDamaged = true;
    else if (from == "TIFFReadDirectory" && said.contains("calculating from imagelength"))
        bytes.countsGuessed = true;
    else if (from == "PackBitsDecode" ||
             (from == "JPEGLib" &&
              (said.startsWith("Corrupt JPEG data") || said.startsWith("Premature end of JPEG file"))))
        bytes.damaged = true;
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// The first picture of the bytes, read from their start.
TiffFile openTiff(TiffBytes& bytes) {
    if (!bytes.device->seek(0))
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &bytes);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &bytes);
    TiffFile tiff(TIFFClientOpenExt("tiff", "rm", &bytes, readTiffBytes, writeNothing, seekTiffBytes,
                                    closeNothing, sizeOfTiffBytes, mapNothing, unmapNothing, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

// LogLuv, whose samples libtiff's SGI Log codec turns into 8-bit RGB or grey for its RGBA
// interface, whatever their stored format (16-bit signed as tiffcp writes it, or floats).
bool isLogLuv(TIFF* tiff) {
    uint16_t photometric = 0;
    return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) &&
           (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV);
}

// False when the file's bytes cannot hold the picture's `stored` bytes of `rows` rows at its
// compression's largest ratio, so that a few bytes claiming 100 megapixels take no buffer of
// that size. Codecs whose ratio has no useful bound (LZMA's, and the rarer ones) pass.
bool fileCanHold(uint16_t compression, uint64_t fileBytes, uint64_t stored, uint64_t rows) {
    switch (compression) {
    case COMPRESSION_NONE:
        return stored <= fileBytes;
    case COMPRESSION_PACKBITS:
        return stored <= fileBytes * 64; // a run of 128 bytes in two
    case COMPRESSION_LZW:
        return stored <= fileBytes * 2731; // a code of 12 bits gives 4096 bytes at most
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return stored <= fileBytes * 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        // Huffman codes take a bit for each block of 64 samples at least. (Arithmetic coding
        // could take less, but no TIFF writer uses it.)
        return stored <= fileBytes * 1024;
    case COMPRESSION_ZSTD:
        return stored <= fileBytes * 32768; // a block of 128 KB in four bytes at best
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return rows <= fileBytes * 8; // a white Group 4 row takes one bit, however wide
    default:
        return true;
    }
}

// Where the file's header and its first directory lie: no piece of a picture lies over them.
struct Structure {
    uint64_t headerEnd = 8;
    uint64_t directory = 0, directoryEnd = 0;
};

Structure structureOf(TIFF* tiff, QIODevice& device) {
    const bool big = TIFFIsBigTIFF(tiff);
    Structure s{big ? 16u : 8u, TIFFCurrentDirOffset(tiff), 0};
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, nextBytes = big ? 8 : 4;
    unsigned char count[8] = {};
    if (!device.seek(qint64(s.directory)) ||
        device.read(reinterpret_cast<char*>(count), countBytes) != countBytes)
        return s;
    uint64_t entries = 0;
    for (int i = 0; i < countBytes; ++i)
        entries |= uint64_t(count[TIFFIsBigEndian(tiff) ? countBytes - 1 - i : i]) << (8 * i);
    s.directoryEnd = s.directory + countBytes + std::min<uint64_t>(entries, 0xFFFF) * entryBytes + nextBytes;
    return s;
}

// The bytes a piece of the picture takes, by its table.
struct Span {
    uint64_t from, to;
};

// True when two of the spans share a byte.
bool anyOverlap(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    uint64_t reached = 0;
    for (const Span& span : spans) {
        if (span.from < reached)
            return true;
        reached = std::max(reached, span.to);
    }
    return false;
}

// False when a strip or tile table fails the picture: libtiff warns of a table shorter than the
// picture's pieces, which it pads with pieces of no bytes; a piece of no bytes, or one over the
// file's header, its directory or another piece, is damaged, whatever the codec would make of
// those bytes (PackBits makes pixels of anything, uncompressed pieces are read without a look).
// A lone strip whose count libtiff made up (from the picture's size when uncompressed, else up
// to the file's end, over whatever follows) is judged by where it begins. Old-style JPEG's
// pieces are parts of one stream that its writers point into as they please, or not at all.
bool piecesWhole(TIFF* tiff, const TiffBytes& bytes, uint16_t compression) {
    if (bytes.tablesDamaged)
        return false;
    if (compression == COMPRESSION_OJPEG)
        return true;
    const Structure s = structureOf(tiff, *bytes.device);
    const bool guessedToTheEnd = bytes.countsGuessed && compression != COMPRESSION_NONE;
    const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const auto spanOf = [&](uint32_t i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i), count = TIFFGetStrileByteCount(tiff, i);
        if (count == 0 || offset > UINT64_MAX - count)
            return Span{0, 0};
        return Span{offset, offset + (guessedToTheEnd ? 1 : count)};
    };
    // Writers lay the pieces out in order: one pass then tells, and only others are sorted.
    bool inOrder = true;
    uint64_t reached = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        const Span span = spanOf(i);
        const auto over = [&](uint64_t from, uint64_t to) { return span.from < to && from < span.to; };
        if (span.to == 0 || over(0, s.headerEnd) || over(s.directory, s.directoryEnd))
            return false;
        inOrder = inOrder && span.from >= reached;
        reached = span.to;
    }
    if (inOrder)
        return true;
    std::vector<Span> spans(pieces);
    for (uint32_t i = 0; i < pieces; ++i)
        spans[i] = spanOf(i);
    return !anyOverlap(spans);
}

// ---- Pixels

// Grey of 16 bits, and grey of 8 with alpha, which libtiff's RGBA interface (4.5) puts
// skewed in tiles clipped at the picture's edge: the grey through its own map (where black
// or white is 0, as the file says), the alpha as stored.
void putGrey(TIFFRGBAImage* image, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height,
             int32_t fromSkew, int32_t toSkew, unsigned char* from) {
    const int samples = image->samplesperpixel;
    const bool alpha = image->alpha != 0 && samples > 1;
    const auto put = [&](const auto* in) {
        constexpr int shift = sizeof(*in) == 2 ? 8 : 0;
        for (; height > 0; --height) {
            for (uint32_t x = 0; x < width; ++x, in += samples) {
                const uint32_t grey = image->BWmap[in[0] >> shift][0];
                *to++ = alpha ? (grey & 0x00FFFFFF) | uint32_t(in[1] >> shift) << 24 : grey;
            }
            to += toSkew;
            in += fromSkew * samples;
        }
    };
    if (image->bitspersample == 16)
        put(reinterpret_cast<const uint16_t*>(from));
    else
        put(from);
}

// CMYK as libtiff's RGBA interface turns 8 bits of it into RGB (ink times the paper that
// black leaves), for the 16 bits and the alpha it has no way for.
uint32_t cmykPixel(uint32_t c, uint32_t m, uint32_t y, uint32_t k, uint32_t alpha, uint32_t max) {
    const auto channel = [&](uint32_t ink) {
        return uint32_t(uint64_t(max - ink) * (max - k) * 255 / (uint64_t(max) * max));
    };
    return channel(c) | channel(m) << 8 | channel(y) << 16 | alpha << 24;
}

void putCmyk(TIFFRGBAImage* image, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height,
             int32_t fromSkew, int32_t toSkew, unsigned char* from) {
    const int samples = image->samplesperpixel;
    const auto put = [&](const auto* in, uint32_t max) {
        for (; height > 0; --height) {
            for (uint32_t x = 0; x < width; ++x, in += samples)
                *to++ = cmykPixel(in[0], in[1], in[2], in[3], samples > 4 ? in[4] * 255 / max : 255, max);
            to += toSkew;
            in += fromSkew * samples;
        }
    };
    if (image->bitspersample == 16)
        put(reinterpret_cast<const uint16_t*>(from), 65535);
    else
        put(from, 255);
}

// 16-bit CMYK in planes, its black read in the plane of an RGB picture's alpha.
void putCmykPlanes(TIFFRGBAImage*, uint32_t* to, uint32_t, uint32_t, uint32_t width, uint32_t height,
                   int32_t fromSkew, int32_t toSkew, unsigned char* c, unsigned char* m, unsigned char* y,
                   unsigned char* k) {
    const auto* inC = reinterpret_cast<const uint16_t*>(c);
    const auto* inM = reinterpret_cast<const uint16_t*>(m);
    const auto* inY = reinterpret_cast<const uint16_t*>(y);
    const auto* inK = reinterpret_cast<const uint16_t*>(k);
    for (; height > 0; --height) {
        for (uint32_t x = 0; x < width; ++x)
            *to++ = cmykPixel(*inC++, *inM++, *inY++, *inK++, 255, 65535);
        inC += fromSkew, inM += fromSkew, inY += fromSkew, inK += fromSkew;
        to += toSkew;
    }
}

struct Conversion {
    bool ok = true;
    bool premultiplied = false; // the pixels come out with their colours times their alpha
};

// Before libtiff's RGBA interface begins: 16-bit CMYK, which it has no way for, is read as
// the samples of an RGB picture and turned by a put of our own.
bool readsCmykAsRgb(TIFF* tiff) {
    uint16_t photometric = 0, bits = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED)
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    return bits == 16 && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
}

// Once it has begun: our puts where its own would show the pixels wrong or not at all.
Conversion choosePuts(TIFF* tiff, TIFFRGBAImage& image, bool cmykAsRgb) {
    uint16_t inkSet = INKSET_CMYK, extras = 0, *kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    const bool grey =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    if (cmykAsRgb || (image.photometric == PHOTOMETRIC_SEPARATED && image.samplesperpixel > 4)) {
        // Its alpha, if any, as stored: unassociated, and only among the samples of a pixel.
        const bool alpha = image.samplesperpixel > 4;
        if (inkSet != INKSET_CMYK || image.samplesperpixel < 4 ||
            (alpha && (!image.isContig || extras == 0 || kinds[0] != EXTRASAMPLE_UNASSALPHA)))
            return {false};
        if (image.isContig) {
            image.put.contig = putCmyk;
        } else {
            image.put.separate = putCmykPlanes;
            image.alpha = EXTRASAMPLE_ASSOCALPHA; // so that the fourth plane, the black, is read
        }
        return {true, false};
    }
    if (grey && image.isContig && (image.bitspersample == 16 || (image.bitspersample == 8 && image.alpha))) {
        image.put.contig = putGrey;
        return {true, image.alpha == EXTRASAMPLE_ASSOCALPHA};
    }
    // Every other put of libtiff's multiplies unassociated alpha in.
    return {true, image.alpha != 0};
}

// libtiff's pixels (R in the low byte up to A in the high) as Qt's ARGB32, whose colours are
// not multiplied by their alpha.
void toQtPixels(uint32_t* pixels, qsizetype count, bool premultiplied) {
    for (qsizetype i = 0; i < count; ++i) { // red and blue change places, many pixels at once
        const uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
    }
    if (!premultiplied)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        const QRgb p = pixels[i];
        const int a = qAlpha(p);
        if (a != 255) // a colour above its alpha is damage, held to the alpha
            pixels[i] =
                qUnpremultiply(qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a));
    }
}

// ---- Samples read here a strip or tile at a time, where libtiff's RGBA interface (4.5) has no
// way for them: floating-point grey and RGB, grey and RGB of integers of other widths than its
// own (12 bits, 32 bits), a palette with alpha, and CMYK whose alpha is a plane of its own (it
// reads four planes at most).

// How a piece's samples lie: channel c of the pixel in row r and column x starts at bit
// firstBit[c] + x * stepBits of the row, which starts at at[c] + r * rowBytes.
struct PieceSamples {
    const uint8_t* at[5] = {};
    size_t firstBit[5] = {};
    size_t stepBits = 8;
    size_t rowBytes = 0;
    int bits = 8;

    const uint8_t* byteOf(int channel, uint32_t row, uint32_t x) const {
        return at[channel] + size_t(row) * rowBytes + (firstBit[channel] + x * stepBits) / 8;
    }
    template <typename T> T sample(int channel, uint32_t row, uint32_t x) const {
        T value;
        std::memcpy(&value, byteOf(channel, row, x), sizeof value);
        return value;
    }
    // An unsigned integer of `bits`: those of 16, 24 and 32 bits libtiff has put in this
    // machine's byte order; narrower and odd widths are packed from the first byte's high bit.
    uint32_t integer(int channel, uint32_t row, uint32_t x) const {
        switch (bits) {
        case 8:
            return *byteOf(channel, row, x);
        case 16:
            return sample<uint16_t>(channel, row, x);
        case 32:
            return sample<uint32_t>(channel, row, x);
        case 24: {
            const uint8_t* b = byteOf(channel, row, x);
            return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? b[0] | b[1] << 8 | uint32_t(b[2]) << 16
                                                                 : uint32_t(b[0]) << 16 | b[1] << 8 | b[2];
        }
        default: {
            const uint8_t* b = byteOf(channel, row, x);
            const unsigned skip = unsigned((firstBit[channel] + x * stepBits) % 8);
            uint64_t window = 0;
            for (int i = 0; i < 5; ++i) // the padding after each piece keeps these within bounds
                window = window << 8 | b[i];
            return uint32_t(window >> (40 - skip - unsigned(bits))) & uint32_t((uint64_t(1) << bits) - 1);
        }
        }
    }
};

// A row of a piece's pixels, from its row `row`, into the picture's row `to`.
using PutRow = std::function<void(QRgb* to, const PieceSamples&, uint32_t row, uint32_t columns)>;

// The samples a put reads, in its order, and how they are stored.
struct SampleLayout {
    int samples = 1; // of a pixel
    int bits = 8;
    bool planes = false;
    std::vector<int> channels;
};

// The first picture as its rows are stored, a row of strips or tiles between two looks at the
// cancel.
QImage decodePieces(TIFF* tiff, const TiffBytes& bytes, QSize size, const SampleLayout& l,
                    const PutRow& put) {
    const uint32_t width = uint32_t(size.width()), height = uint32_t(size.height());
    const bool tiled = TIFFIsTiled(tiff);
    uint32_t pieceWidth = width, pieceRows = 0;
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &pieceWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceRows);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceRows);
        pieceRows = std::clamp<uint32_t>(pieceRows, 1, height);
    }
    if (pieceWidth == 0 || pieceRows == 0 || l.channels.empty() || l.channels.size() > 5 || l.bits < 1 ||
        l.bits > 32)
        return {};
    PieceSamples samples;
    samples.bits = l.bits;
    samples.stepBits = size_t(l.planes ? 1 : l.samples) * size_t(l.bits);
    samples.rowBytes = size_t(tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff));
    const uint64_t pieceBytes = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (uint64_t(samples.rowBytes) * 8 < uint64_t(pieceWidth) * samples.stepBits ||
        pieceBytes / pieceRows < samples.rowBytes)
        return {};
    // One plane's piece at (x, y), with at least its first `needed` bytes.
    const auto read = [&](uint16_t plane, uint32_t x, uint32_t y, size_t needed, std::vector<uint8_t>& to) {
        to.resize(size_t(pieceBytes) + 8);
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane),
                                                         to.data(), tmsize_t(pieceBytes))
                                   : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane), to.data(),
                                                          tmsize_t(pieceBytes));
        return got >= 0 && size_t(got) >= needed && !bytes.damaged;
    };
    QImage picture = recycledImage(size, QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    std::vector<uint8_t> pieces[5];
    for (uint32_t y = 0; y < height; y += pieceRows) {
        if (jobCancelled())
            return {};
        const uint32_t rows = std::min(pieceRows, height - y);
        const size_t needed = size_t(rows) * samples.rowBytes;
        for (uint32_t x = 0; x < width; x += pieceWidth) {
            for (size_t c = 0; c < l.channels.size(); ++c) {
                const int sample = l.channels[c];
                if (l.planes) {
                    if (!read(uint16_t(sample), x, y, needed, pieces[c]))
                        return {};
                    samples.at[c] = pieces[c].data();
                } else {
                    if (c == 0 && !read(0, x, y, needed, pieces[0]))
                        return {};
                    samples.at[c] = pieces[0].data();
                    samples.firstBit[c] = size_t(sample) * size_t(l.bits);
                }
            }
            for (uint32_t r = 0; r < rows; ++r)
                put(reinterpret_cast<QRgb*>(picture.scanLine(int(y + r))) + x, samples, r,
                    std::min(pieceWidth, width - x));
        }
    }
    return picture;
}

// Grey or RGB, with or without alpha, of floats of 16 or 32 bits or of unsigned integers.
struct Channels {
    int colours = 1;         // 1 grey or index, 3 RGB
    int alpha = -1;          // the sample that is alpha, if any
    bool associated = false; // colours times alpha
    bool whiteIsZero = false;
    bool floats = false;
    std::vector<QRgb> palette; // each index's colour, opaque
};

// A palette's colours of 16 bits a channel, or of 8 as some old writers stored them where
// every entry is below 256, cut to 8 bits as libtiff's RGBA interface cuts them.
bool paletteOf(TIFF* tiff, int bits, std::vector<QRgb>* palette) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (bits > 16 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        return false;
    const size_t entries = size_t(1) << bits;
    bool wide = false;
    for (size_t i = 0; i < entries; ++i)
        wide = wide || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    const int shift = wide ? 8 : 0;
    palette->resize(entries);
    for (size_t i = 0; i < entries; ++i)
        (*palette)[i] = qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift);
    return true;
}

// Integer widths libtiff's RGBA interface reads itself, for grey and for RGB.
bool rgbaReadsIntegers(bool rgb, int bits) {
    return rgb ? bits == 8 || bits == 16 : bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Floats, integers of the widths that libtiff's RGBA interface has no way for, and a palette
// with alpha, which it shows opaque, or not at all under 8 bits; false for any other picture.
bool channelsOf(TIFF* tiff, Channels* f, SampleLayout* l) {
    uint16_t photometric = 0, samples = 1, bits = 0, planar = PLANARCONFIG_CONTIG, extras = 0,
             *kinds = nullptr, format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const int colourSamples = int(samples) - int(extras);
    const bool alpha =
        extras > 0 && (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA);
    const bool palette = photometric == PHOTOMETRIC_PALETTE && alpha;
    const bool integers = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
    f->colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    f->floats = format == SAMPLEFORMAT_IEEEFP;
    if ((photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
         photometric != PHOTOMETRIC_RGB && !palette) ||
        colourSamples < f->colours)
        return false;
    if (palette     ? !integers || !paletteOf(tiff, bits, &f->palette)
        : f->floats ? bits != 16 && bits != 32
                    : !integers || bits < 1 || bits > 32 || rgbaReadsIntegers(f->colours == 3, bits))
        return false;
    if (alpha) {
        f->alpha = colourSamples;
        f->associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA && !palette;
    }
    f->whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    l->samples = samples;
    l->bits = bits;
    l->planes = planar == PLANARCONFIG_SEPARATE;
    for (int c = 0; c < f->colours; ++c)
        l->channels.push_back(c);
    if (f->alpha >= 0)
        l->channels.push_back(f->alpha);
    return true;
}

// 0 to 1 as black to white, clamped, as ImageMagick shows floats; NaN, which no comparison
// holds for, black.
int levelOf(float v) {
    return v > 0 ? (v < 1 ? int(v * 255 + 0.5f) : 255) : 0;
}

// Like ImageMagick, SMinSampleValue and SMaxSampleValue change nothing.
PutRow floatPut(const Channels& f, int bits) {
    return [f, half = bits == 16](QRgb* to, const PieceSamples& s, uint32_t row, uint32_t columns) {
        for (uint32_t x = 0; x < columns; ++x) {
            const auto value = [&](int channel) {
                return half ? float(s.sample<qfloat16>(channel, row, x)) : s.sample<float>(channel, row, x);
            };
            const float a = f.alpha >= 0 ? value(f.colours) : 1.0f;
            const auto level = [&](int channel) {
                float v = value(channel);
                if (f.associated)
                    v = a > 0 ? v / a : 0.0f;
                return levelOf(f.whiteIsZero ? 1 - v : v);
            };
            const int red = level(0);
            to[x] = f.colours == 1 ? qRgba(red, red, red, levelOf(a))
                                   : qRgba(red, level(1), level(2), levelOf(a));
        }
    };
}

// Integers scaled to 8 bits, rounded, as libtiff's RGBA interface scales those of 16 bits; a
// palette's indexes through its colours.
PutRow integerPut(const Channels& f, int bits) {
    return [f, max = (uint64_t(1) << bits) - 1](QRgb* to, const PieceSamples& s, uint32_t row,
                                                uint32_t columns) {
        const auto level = [max](uint64_t v) { return int((v * 255 + max / 2) / max); };
        for (uint32_t x = 0; x < columns; ++x) {
            const uint64_t a = f.alpha >= 0 ? s.integer(f.colours, row, x) : max;
            const auto colour = [&](int channel) {
                uint64_t v = s.integer(channel, row, x);
                if (f.associated)
                    v = a > 0 ? std::min(max, (v * max + a / 2) / a) : 0;
                return level(f.whiteIsZero ? max - v : v);
            };
            if (!f.palette.empty()) {
                to[x] = (f.palette[s.integer(0, row, x)] & 0x00FFFFFF) | uint32_t(level(a)) << 24;
                continue;
            }
            const int red = colour(0);
            to[x] =
                f.colours == 1 ? qRgba(red, red, red, level(a)) : qRgba(red, colour(1), colour(2), level(a));
        }
    };
}

// CMYK of 8 or 16 bits with unassociated alpha, all in planes; false for any other layout.
bool cmykAlphaPlanesOf(TIFF* tiff, SampleLayout* l) {
    uint16_t photometric = 0, samples = 1, bits = 0, planar = PLANARCONFIG_CONTIG, inkSet = INKSET_CMYK,
             extras = 0, *kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED)
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    if (planar != PLANARCONFIG_SEPARATE || inkSet != INKSET_CMYK || samples < 5 || extras == 0 ||
        int(samples) - int(extras) != 4 || kinds[0] != EXTRASAMPLE_UNASSALPHA || (bits != 8 && bits != 16))
        return false;
    *l = {samples, bits, true, {0, 1, 2, 3, 4}};
    return true;
}

PutRow cmykAlphaPut(int bits) {
    return [max = (1u << bits) - 1](QRgb* to, const PieceSamples& s, uint32_t row, uint32_t columns) {
        for (uint32_t x = 0; x < columns; ++x) {
            const auto value = [&](int channel) { return s.integer(channel, row, x); };
            const uint32_t p = cmykPixel(value(0), value(1), value(2), value(3), value(4) * 255 / max, max);
            to[x] = (p & 0xFF00FF00) | (p & 0xFF) << 16 | (p >> 16 & 0xFF); // red and blue change places
        }
    };
}

// ---- The judge

// How the first picture's samples are read.
enum class Road { Rgba, Channels, CmykAlphaPlanes };

// What is known of the first picture before any pixel is decoded.
struct Layout {
    QSize stored;        // as its rows are stored
    int orientation = 1; // Exif's numbers, which TIFF's are
    bool largePieces = false;
    Road road = Road::Rgba;
    bool cmykAsRgb = false; // 16-bit CMYK, read by libtiff as RGB and turned by our put
    Channels channels;      // read here
    SampleLayout samples;   // read here
};

// Exif's orientations 5 to 8 put the stored rows in columns.
QSize shownSize(const Layout& layout) {
    return layout.orientation >= 5 ? layout.stored.transposed() : layout.stored;
}

// The kind of picture, as a refusal names it: "TIFF pictures of 12-bit palette colour, 1 sample
// a pixel".
QString kindOf(TIFF* tiff) {
    uint16_t photometric = 0xFFFF, bits = 1, format = SAMPLEFORMAT_UINT, samples = 1;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    QString colour;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        colour = QStringLiteral("grey");
        break;
    case PHOTOMETRIC_RGB:
        colour = QStringLiteral("RGB");
        break;
    case PHOTOMETRIC_PALETTE:
        colour = QStringLiteral("palette colour");
        break;
    case PHOTOMETRIC_SEPARATED:
        colour = QStringLiteral("CMYK");
        break;
    case PHOTOMETRIC_YCBCR:
        colour = QStringLiteral("YCbCr");
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        colour = QStringLiteral("L*a*b*");
        break;
    case PHOTOMETRIC_CFA:
    case 34892: // LinearRaw, as DNG names it
        colour = QStringLiteral("camera raw");
        break;
    default:
        colour = QStringLiteral("colour kind %1").arg(photometric);
        break;
    }
    const QString sampled = format == SAMPLEFORMAT_INT      ? QStringLiteral("signed ")
                            : format == SAMPLEFORMAT_IEEEFP ? QStringLiteral("floating-point ")
                            : format == SAMPLEFORMAT_COMPLEXINT || format == SAMPLEFORMAT_COMPLEXIEEEFP
                                ? QStringLiteral("complex ")
                                : QString();
    return QStringLiteral("TIFF pictures of %1-bit %2%3, %4 a pixel")
        .arg(bits)
        .arg(sampled, colour,
             samples == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(samples));
}

// The road that reads the picture's samples as what they are; false, with the kind noted as
// one the program does not read, when none does. Signed samples (but LogLuv's, which its codec
// turns into 8-bit RGB) would be shown as something else.
bool roadOf(TIFF* tiff, Layout* layout) {
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const QString kind = kindOf(tiff); // before 16-bit CMYK is taken for RGB
    const bool logLuv = isLogLuv(tiff);
    const bool unsignedOrLogLuv = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID || logLuv;
    if (!logLuv && channelsOf(tiff, &layout->channels, &layout->samples)) {
        layout->road = Road::Channels;
        return true;
    }
    if (cmykAlphaPlanesOf(tiff, &layout->samples)) {
        layout->road = Road::CmykAlphaPlanes;
        return true;
    }
    bool read = false, kindRefused = !unsignedOrLogLuv;
    if (unsignedOrLogLuv) {
        layout->cmykAsRgb = readsCmykAsRgb(tiff);
        char message[1024] = "";
        TIFFRGBAImage rgba{};
        if (TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&rgba, tiff, 1, message)) {
            read = choosePuts(tiff, rgba, layout->cmykAsRgb).ok;
            kindRefused = !read;
            TIFFRGBAImageEnd(&rgba);
        } else { // not for a palette's missing colours, which are damage
            const QByteArray said(message);
            kindRefused = said.startsWith("Sorry") || said.startsWith("Can not handle");
        }
    }
    if (kindRefused)
        noteKindNotRead(kind);
    layout->road = Road::Rgba;
    return read;
}

// The picture's size within the limit and within what the file's bytes can hold, samples that
// are read as what they are, whole strip and tile tables, and strips or tiles whose decode the
// picture bounds. False when the file is refused; a picture too large, tiles far larger than
// it, or a kind of picture that is not read, are noted as such.
bool judge(TIFF* tiff, const TiffBytes& bytes, Layout* layout) {
    const uint64_t fileBytes = uint64_t(bytes.device->size());
    uint32_t width = 0, height = 0;
    uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!fitsPictureLimit(width, height) || !roadOf(tiff, layout))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    layout->stored = QSize(int(width), int(height));
    layout->orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    const bool tiled = TIFFIsTiled(tiff);
    const uint64_t piece = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (piece == 0)
        return false;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const uint64_t stored = TIFFScanlineSize64(tiff) * height * planes;
    if (!fileCanHold(compression, fileBytes, stored, uint64_t(height) * planes))
        return false; // damaged or cut short, as libtiff would find it only once the buffer is made
    if (!piecesWhole(tiff, bytes, compression))
        return false;
    layout->largePieces = compression != COMPRESSION_NONE && piece > uint64_t(kMaxPieceHere);
    if (tiled) {
        // A tile may outgrow a small picture, but its decode is bounded by the picture's
        // stored bytes, not by what a few bytes of a file can claim.
        const uint64_t tiles = TIFFNumberOfTiles(tiff);
        if (tiles == 0 || piece > std::max<uint64_t>(4 * stored, kMaxPieceHere) / tiles) {
            noteRefusedForSize();
            return false;
        }
    }
    return true;
}

// ---- Decoding

struct RgbaEnder {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Rows decoded at once: whole strips or rows of tiles, so that none is decoded twice.
uint32_t bandRows(TIFF* tiff, uint32_t height) {
    uint32_t unit = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, height);
    return unit * std::max<uint32_t>(1, kBandRows / unit);
}

// The first picture as its rows are stored, in ARGB32, through libtiff's RGBA interface; null
// when libtiff cannot convert it, finds it damaged, or the job is cancelled.
QImage decodeRgba(TIFF* tiff, const TiffBytes& bytes, const Layout& layout) {
    char message[1024] = "";
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return {};
    const std::unique_ptr<TIFFRGBAImage, RgbaEnder> ending(&rgba);
    // Rows as stored: the picture is turned afterwards, as Qt's reader turned it.
    rgba.req_orientation = rgba.orientation;
    const Conversion conversion = choosePuts(tiff, rgba, layout.cmykAsRgb);
    if (!conversion.ok)
        return {};
    // libtiff (4.5) refuses an uncompressed tile once its own read buffer, which it rounds up
    // to whole kilobytes, is not the tile's size: a buffer of exactly that size is used as given.
    std::vector<uint8_t> tileBuffer;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(tiff) && compression == COMPRESSION_NONE) {
        tileBuffer.resize(size_t(TIFFTileSize64(tiff)));
        TIFFReadBufferSetup(tiff, tileBuffer.data(), tmsize_t(tileBuffer.size()));
    }
    QImage picture = recycledImage(layout.stored, QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    const uint32_t width = uint32_t(layout.stored.width()), height = uint32_t(layout.stored.height());
    const uint32_t band = bandRows(tiff, height);
    for (uint32_t y = 0; y < height; y += band) {
        if (jobCancelled())
            return {};
        const uint32_t rows = std::min(band, height - y);
        auto* raster = reinterpret_cast<uint32_t*>(picture.scanLine(int(y)));
        rgba.row_offset = int(y);
        if (!TIFFRGBAImageGet(&rgba, raster, width, rows) || bytes.damaged)
            return {};
        toQtPixels(raster, qsizetype(width) * rows, conversion.premultiplied);
    }
    return picture;
}

QImage decodeStored(TIFF* tiff, const TiffBytes& bytes, const Layout& layout) {
    switch (layout.road) {
    case Road::Channels: {
        const int bits = layout.samples.bits;
        return decodePieces(tiff, bytes, layout.stored, layout.samples,
                            layout.channels.floats ? floatPut(layout.channels, bits)
                                                   : integerPut(layout.channels, bits));
    }
    case Road::CmykAlphaPlanes:
        return decodePieces(tiff, bytes, layout.stored, layout.samples, cmykAlphaPut(layout.samples.bits));
    case Road::Rgba:
        break;
    }
    return decodeRgba(tiff, bytes, layout);
}

PicturePtr decodeHere(TIFF* tiff, TiffBytes& bytes, const Layout& layout) {
    bytes.damaged = false; // what libtiff mended in the tags; the pixels are judged from here
    QImage picture = orientedImage(decodeStored(tiff, bytes, layout), layout.orientation);
    if (picture.isNull() || bytes.damaged || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(picture));
}

} // namespace

PicturePtr readTiffHere(QIODevice& device) {
    TiffBytes bytes{&device};
    const TiffFile tiff = openTiff(bytes);
    Layout layout;
    if (!tiff || !judge(tiff.get(), bytes, &layout))
        return nullptr;
    return decodeHere(tiff.get(), bytes, layout);
}

PicturePtr readTiff(QIODevice& device) {
    TiffBytes bytes{&device};
    TiffFile tiff = openTiff(bytes);
    Layout layout;
    if (!tiff || !judge(tiff.get(), bytes, &layout))
        return nullptr;
    const QString drawer = layout.largePieces ? pictureDrawer() : QString();
    if (drawer.isEmpty())
        return decodeHere(tiff.get(), bytes, layout);
    // libtiff would decode a strip or tile of many megabytes at once, looking at no cancel
    // meanwhile: in this process that could hold a core for seconds after a Cancel.
    tiff.reset();
    if (!device.seek(0))
        return nullptr;
    return drawElsewhere(drawer, "TIFF", device, shownSize(layout));
}

} // namespace platform
