// PNG through libpng's own API. Only the chunks that make the picture are read: text, Exif,
// colour profiles and every chunk libpng does not know (an animation's frames) are skipped
// unread, however large, and never inflated; what the picture's chunks hold libpng checks
// itself (lengths, CRCs, the compressed data), so no walk of the file comes first.
#include "formats/Readers.h"

#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"

#include <QIODevice>
#include <QSysInfo>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>

namespace platform {

namespace {

constexpr int kRowsBetweenLooks = 16;
// Once the rows are read, libpng inflates the rest of the image data to check its end: a
// stream's end takes a few bytes; past this much it is data the picture does not use, however
// many gigabytes it would inflate to, and is left unread.
constexpr qint64 kMostBytesAfterRows = 64 * 1024;

// One decode's state; libpng leaves by longjmp, past no frame that owns anything.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QIODevice* device = nullptr;
    QImage picture;
    bool readingRows = false;
    qint64 bytesAfterRows = 0;
    bool rowsWhole = false; // the rows were read whole before the image data was left unread
    bool ending = false;    // the picture's rows are read; libpng reads on to the end chunk
};

// True once libpng has read the last row of the last pass.
bool pastTheRows(png_structp png, png_uint_32 height) {
    return png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= height;
}

void readBytes(png_structp png, png_bytep data, size_t length) {
    PngRead& read = *static_cast<PngRead*>(png_get_io_ptr(png));
    QIODevice& device = *read.device;
    if (read.readingRows && pastTheRows(png, png_get_image_height(png, read.info))) {
        read.bytesAfterRows += qint64(length);
        if (read.bytesAfterRows > kMostBytesAfterRows) {
            read.rowsWhole = true;
            png_error(png, "image data goes on past the rows");
        }
    }
    if (read.ending && length == 4 && device.size() - device.pos() < 4) {
        // Some writers leave out the end chunk's CRC; Qt's reader, and viewers, open them.
        static const uchar kEndCrc[4] = {0xAE, 0x42, 0x60, 0x82};
        std::memcpy(data, kEndCrc, 4);
        device.seek(device.size());
        return;
    }
    while (length > 0) {
        const qint64 got = device.read(reinterpret_cast<char*>(data), qint64(length));
        if (got <= 0)
            png_error(png, "the file is cut short, or its read was cancelled");
        data += got;
        length -= size_t(got);
    }
}

void failed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// libpng goes on past what it can mend itself (a damaged text chunk, a few bytes too many).
void warned(png_structp, png_const_charp) {}

void lookForCancel(png_structp png, int y) {
    if (y % kRowsBetweenLooks == 0 && jobCancelled())
        png_error(png, "cancelled");
}

// The picture's pixels as bytes B, G, R, A in memory (ARGB32 on little-endian machines).
void toArgbBytes(png_structp png, int colourType, bool transparent) {
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparent)
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
}

// Each pass of an interlaced picture is combined into the rows it is given, which hold the
// passes before it: every pass goes over the picture's own rows.
void readRows(PngRead& read, int passes) {
    png_structp png = read.png;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < read.picture.height(); ++y) {
            lookForCancel(png, y);
            png_read_row(png, read.picture.scanLine(y), nullptr);
        }
}

// Deflate gives 1032 bytes a byte at most: rows that the rest of the file could not hold even
// so are refused before a buffer of their size is made. Each row of each pass starts with its
// filter byte, and the passes of an interlaced picture hold its pixels' bits once.
bool fileCanHoldRows(const PngRead& read, png_uint_32 width, png_uint_32 height) {
    const qint64 bitsPerPixel =
        qint64(png_get_bit_depth(read.png, read.info)) * png_get_channels(read.png, read.info);
    const qint64 leastData = qint64(height) + qint64(width) * height * bitsPerPixel / 8;
    return leastData <= (read.device->size() - read.device->pos()) * 1032;
}

// The decode proper, between setjmp and whatever longjmp comes.
void decode(PngRead& read) {
    png_structp png = read.png;
    png_infop info = read.info;
    png_set_read_fn(png, &read, readBytes);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped as it is met, its length
    // bounded by the file alone: nothing of it is kept, so libpng's limit on the size of a
    // chunk it allocates need not refuse a large one.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, 0);
    png_set_chunk_cache_max(png, 1); // and none is cached, should one be read after all
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!fitsPictureLimit(width, height))
        png_error(png, "too large"); // noted as such
    if (!fileCanHoldRows(read, width, height))
        png_error(png, "the file is too short for its picture");
    // 16 bits become 8 rounded to the nearest, as Qt rounds its own 16-bit pictures to 8, and
    // go straight into the picture's rows.
    if (depth == 16)
        png_set_scale_16(png);
    toArgbBytes(png, colourType, png_get_valid(png, info, PNG_INFO_tRNS));
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected row layout");
    read.picture = recycledImage(QSize(int(width), int(height)), QImage::Format_ARGB32);
    if (read.picture.isNull())
        png_error(png, "out of memory");
    read.readingRows = true;
    readRows(read, passes);
    read.readingRows = false;
    // The rest of the picture's data is checked to its end; what follows is skipped unread.
    read.ending = true;
    png_read_end(png, nullptr);
}

} // namespace

PicturePtr readPng(QIODevice& bytes) {
    auto read = std::make_unique<PngRead>();
    read->device = &bytes;
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read.get(), failed, warned);
    read->info = read->png ? png_create_info_struct(read->png) : nullptr;
    if (!read->info) {
        png_destroy_read_struct(&read->png, nullptr, nullptr);
        return nullptr;
    }
    if (setjmp(png_jmpbuf(read->png))) {
        png_destroy_read_struct(&read->png, &read->info, nullptr);
        if (!read->rowsWhole)
            return nullptr;
    } else {
        decode(*read);
        png_destroy_read_struct(&read->png, &read->info, nullptr);
    }
    QImage picture = std::move(read->picture);
    if (picture.isNull() || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(picture));
}

} // namespace platform
