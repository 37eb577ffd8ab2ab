/*
 * Decodes a JPEG with libjpeg or a PNG with libpng straight into a fresh anonymous mapping,
 * aligned to 2 MB and advised to use huge pages, then frees it; each function returns true only
 * once the whole picture has been read. Errors from either library come back by longjmp to a
 * setjmp in the decoding function, which deletes the buffer and destroys the library's state,
 * while the File closes the stream. Rows are four bytes per pixel, one row after another with no
 * padding.
 */
#include "bench/LibraryDecodes.h"

#include <QFile>
#include <QSysInfo>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h wants FILE and size_t declared first
#include <memory>
#include <png.h>
#include <sys/mman.h>

#include <jpeglib.h>

namespace bench {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// A fresh mapping of at least `bytes`, aligned to a huge page and advised to use them.
class HugeBuffer {
  public:
    // Rounds up to whole huge pages and adds one more, so aligning the start upward still leaves
    // the rounded size: 5 MB asks for 6 MB plus 2 MB, so 8 MB is mapped.
    explicit HugeBuffer(size_t bytes)
        : m_length((bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage) {
        void* mapped = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_mapped = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
        if (!m_mapped)
            return;
        // Adding 2 MB - 1 and clearing the low bits moves the start to the next 2 MB boundary,
        // skipping at most 2 MB - 1 bytes, which the extra page covers.
        m_data = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_mapped) + kHugePage - 1) &
                                         ~uintptr_t(kHugePage - 1));
        // The advice runs from the aligned start to the end of the mapping.
        madvise(m_data, m_length - size_t(m_data - m_mapped), MADV_HUGEPAGE);
    }
    ~HugeBuffer() {
        if (m_mapped)
            munmap(m_mapped, m_length);
    }
    HugeBuffer(const HugeBuffer&) = delete;
    HugeBuffer& operator=(const HugeBuffer&) = delete;
    unsigned char* data() const { return reinterpret_cast<unsigned char*>(m_data); }

  private:
    size_t m_length;
    char* m_mapped = nullptr;
    char* m_data = nullptr;
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File openForReading(const QString& path) {
    return File(std::fopen(QFile::encodeName(path).constData(), "rb"));
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Set as libjpeg's error_exit, so a decoding error returns to the setjmp in jpegIntoHugePages
// instead of ending the process.
[[noreturn]] void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void pngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

} // namespace

bool jpegIntoHugePages(const QString& path) {
    const File file = openForReading(path);
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    HugeBuffer* volatile buffer = nullptr; // volatile: read again after a longjmp
    // Before the buffer exists it is null, so this cleanup serves errors at any step.
    if (setjmp(errors.jump)) {
        delete buffer;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // Four bytes per pixel, in the byte order of a 32-bit ARGB word on this host, so each row is
    // exactly `line` bytes.
    info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    const size_t line = size_t(info.output_width) * 4;
    buffer = new HugeBuffer(line * info.output_height);
    if (!buffer->data())
        jpegFailed(reinterpret_cast<j_common_ptr>(&info));
    // Up to 16 rows are handed to libjpeg per call, each pointing into the buffer; the last batch
    // is shortened to the rows left.
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - y);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = buffer->data() + (y + i) * line;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete buffer;
    return true;
}

bool pngIntoHugePages(const QString& path) {
    const File file = openForReading(path);
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    HugeBuffer* volatile buffer = nullptr; // volatile: read again after a longjmp
    if (!info || setjmp(png_jmpbuf(png))) {
        delete buffer;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // These transforms bring every colour type to 8-bit RGB, then BGR order and a 0xFF filler or
    // the alpha byte after it give four bytes per pixel.
    if (depth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // An interlaced picture needs every row read once per pass; otherwise passes is 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t line = size_t(width) * 4;
    buffer = new HugeBuffer(line * height);
    // png_error jumps to the cleanup above; the row-size check catches transforms that did not
    // give four bytes per pixel.
    if (!buffer->data() || png_get_rowbytes(png, info) != line)
        png_error(png, "no room, or another row layout");
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, buffer->data() + y * line, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete buffer;
    return true;
}

} // namespace bench
