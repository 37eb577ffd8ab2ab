#include "formats/QuickPng.h"

#include "pixels/RowBands.h"
#include "platform/JobCancel.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <png.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace platform {

namespace {

// One band's rows, filtered and deflated as a piece of the whole stream.
struct Band {
    std::unique_ptr<Bytef[]> deflated;
    size_t deflatedSize = 0;
    uLong adler = adler32(0, nullptr, 0);
    uLong rawSize = 0;
    bool ok = false;
};

// A row as PNG bytes: R, G, B and, when kept, A.
void rowBytes(const QImage& image, int y, bool alpha, Bytef* out) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0, w = image.width(); x < w; ++x) {
        *out++ = Bytef(qRed(line[x]));
        *out++ = Bytef(qGreen(line[x]));
        *out++ = Bytef(qBlue(line[x]));
        if (alpha)
            *out++ = Bytef(qAlpha(line[x]));
    }
}

// Rows y0..y1 with the Up filter (each byte less the one above: flat paper and photos'
// smooth areas become runs that deflate well even at the lightest level), deflated without
// a zlib header. A band before the last ends byte-aligned, the last ends the stream.
Band deflateBand(const QImage& image, int y0, int y1, bool alpha, bool last,
                 const std::atomic<bool>* cancel) {
    Band band;
    const size_t rowSize = size_t(image.width()) * (alpha ? 4 : 3);
    std::vector<Bytef> above(rowSize, 0), row(rowSize), filtered(rowSize + 1);
    if (y0 > 0)
        rowBytes(image, y0 - 1, alpha, above.data());
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;
    // Room for the worst case: pages never written are never taken from the system.
    const uLong bound = deflateBound(&z, uLong((rowSize + 1) * size_t(y1 - y0))) + 64;
    band.deflated.reset(new (std::nothrow) Bytef[bound]);
    if (!band.deflated) {
        deflateEnd(&z);
        return band;
    }
    z.next_out = band.deflated.get();
    z.avail_out = uInt(bound);
    filtered[0] = 2; // Up
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        rowBytes(image, y, alpha, row.data());
        for (size_t i = 0; i < rowSize; ++i)
            filtered[i + 1] = Bytef(row[i] - above[i]);
        std::swap(row, above);
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        band.rawSize += uLong(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int result = deflate(&z, flush);
        ok = z.avail_in == 0 && (flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK);
    }
    band.deflatedSize = size_t(bound - z.avail_out);
    band.ok = ok && y0 < y1;
    deflateEnd(&z);
    return band;
}

bool anyTranslucent(const QImage& image) {
    std::atomic<bool> found = false;
    forRowBands(image, [&](int y0, int y1) {
        for (int y = y0; y < y1 && !found.load(std::memory_order_relaxed); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb all = 0xff000000u;
            for (int x = 0, w = image.width(); x < w; ++x)
                all &= line[x];
            if (qAlpha(all) != 255)
                found = true;
        }
    });
    return found;
}

void appendTo(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void noFlush(png_structp) {}

// The signature and header by libpng, then the joined stream as IDAT chunks and the end.
QByteArray framed(const QImage& image, bool alpha, const std::vector<Band>& bands) {
    uLong adler = adler32(0, nullptr, 0);
    size_t total = 0;
    for (const Band& band : bands) {
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
        total += band.deflatedSize + 12;
    }
    QByteArray out;
    out.reserve(qsizetype(total + 128));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendTo, noFlush);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Deflate, 32 KB window, fastest: the two header bytes of the stream.
    const png_byte header[2] = {0x78, 0x01};
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), header, 2);
    for (const Band& band : bands)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), band.deflated.get(),
                        band.deflatedSize);
    const png_byte check[4] = {png_byte(adler >> 24), png_byte(adler >> 16), png_byte(adler >> 8),
                               png_byte(adler)};
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), check, 4);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

QByteArray quickPng(const QImage& image) {
    if (image.isNull())
        return {};
    QImage pixels = image;
    if (pixels.format() != QImage::Format_ARGB32 && pixels.format() != QImage::Format_RGB32)
        pixels =
            pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (pixels.isNull())
        return {};
    const bool alpha = pixels.format() == QImage::Format_ARGB32 && anyTranslucent(pixels);
    // The band threads are not the job's: they look at its flag themselves.
    const std::atomic<bool>* cancel = jobCancelFlag();
    const int count = rowBandCount(pixels);
    std::vector<Band> bands(static_cast<size_t>(count));
    const std::thread::id caller = std::this_thread::get_id();
    forRowBands(pixels, [&](int y0, int y1) {
        // The band threads yield the cores to the window's thread on a busy machine.
        if (std::this_thread::get_id() != caller)
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
        int i = 0;
        while (i + 1 < count && qint64(pixels.height()) * (i + 1) / count <= y0)
            ++i;
        bands[size_t(i)] = deflateBand(pixels, y0, y1, alpha, i + 1 == count, cancel);
    });
    if (jobCancelled())
        return {};
    for (const Band& band : bands)
        if (!band.ok)
            return {};
    return framed(pixels, alpha, bands);
}

} // namespace platform
