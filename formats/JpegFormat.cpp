// JPEG through libjpeg-turbo's own API: its warnings judge the data, its progress monitor
// bounds the work, and rows are decoded straight into the picture.
#include "formats/Readers.h"

#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "pixels/PixelMoves.h"
#include "platform/JobCancel.h"

#include <QIODevice>
#include <QSysInfo>
#include <csetjmp>
#include <cstdio> // jpeglib.h wants FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
// After jpeglib.h, whose configuration says which of its messages exist.
#include <jerror.h>
// The entropy decoder's decode_mcu, wrapped to learn in which MCU an arithmetic coder's data
// ended (its layout has not changed since libjpeg 6).
#include <jpegint.h>

namespace platform {

namespace {

// Each scan of a progressive file makes libjpeg pass over every block of its components, so a
// few kilobytes of empty scans (end-of-band runs) can keep it busy for minutes. TurboJPEG
// bounds an untrusted file's scans at 500 (TJFLAG_LIMITSCANS; djpeg -maxscans shows the same
// guard); the blocks all scans pass over are bounded too, so that a large frame's scans end
// sooner: a photo's usual ten scans pass over each block three to five times.
constexpr int kMaxScans = 500;
constexpr qint64 kMaxPasses = 100;

constexpr int kReadBytes = 64 * 1024;
constexpr int kRowsAtOnce = 16;

enum class Stop { None, Damaged, TooMuchWork, Cancelled, Failed };

// One decode's state. libjpeg leaves by longjmp, so nothing here needs a destructor to run
// but the picture, which belongs to this object and not to the frames jumped over.
struct JpegRead {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    QIODevice* device = nullptr;
    Stop stop = Stop::None;
    bool ended = false; // the bytes ran out before libjpeg met the end-of-image marker
    int scan = 0;       // the last scan seen to begin
    // The arithmetic decoder of a file's one scan: its own decode_mcu, the MCUs it decoded, the
    // MCU in which it met a marker that ends the scan's data (or the end of the bytes), -1 while
    // it has not, and the bytes of data before that marker. What follows is judged
    // (rowsPastTheData).
    boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*) = nullptr;
    qint64 mcus = 0, dataEndedIn = -1, dataBytes = -1;
    bool notOfOneColour = false; // a judged row was not
    qint64 blocksPassed = 0, blocksAllowed = 0;
    bool componentSeen[MAX_COMPONENTS] = {};
    int orientation = 0; // Exif's, 0 when the file says none
    bool exifSeen = false;
    QImage picture;
    JOCTET buffer[kReadBytes];
};

JpegRead& readOf(j_common_ptr info) {
    return *static_cast<JpegRead*>(info->client_data);
}

[[noreturn]] void stopWith(j_common_ptr info, Stop why) {
    JpegRead& read = readOf(info);
    read.stop = why;
    std::longjmp(read.jump, 1);
}

// A whole picture of a kind libjpeg-turbo (2.1) does not read is refused for its kind.
void errorExit(j_common_ptr info) {
    if (info->err->msg_code == JERR_BAD_PRECISION)
        noteKindNotRead(QStringLiteral("JPEG pictures of %1-bit samples").arg(info->err->msg_parm.i[0]));
    else if (info->err->msg_code == JERR_SOF_UNSUPPORTED)
        noteKindNotRead(QStringLiteral("lossless or hierarchical JPEG pictures"));
    stopWith(info, Stop::Failed);
}

// libjpeg goes on past data it finds missing or corrupt inside a scan, filling the rest with
// grey or zeros, and says so in a warning: the picture is damaged, and is refused at once.
void emitMessage(j_common_ptr info, int level) {
    if (level >= 0) // trace messages
        return;
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:        // the scan's data ended before its blocks did
    case JWRN_HUFF_BAD_CODE:     //
    case JWRN_ARITH_BAD_CODE:    //
    case JWRN_MUST_RESYNC:       // a restart marker missing or out of order
    case JWRN_BOGUS_PROGRESSION: // a refinement of data never sent
        stopWith(info, Stop::Damaged);
    case JWRN_EXTRANEOUS_DATA: // bytes a scan's blocks did not use
        if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > 0)
            stopWith(info, Stop::Damaged);
        break;
    default: // an unknown JFIF version or Adobe transform says nothing of the pixels
        break;
    }
}

void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    JpegRead& read = readOf(reinterpret_cast<j_common_ptr>(info));
    if (jobCancelled())
        stopWith(reinterpret_cast<j_common_ptr>(info), Stop::Cancelled);
    const qint64 got = read.device->read(reinterpret_cast<char*>(read.buffer), kReadBytes);
    read.source.next_input_byte = read.buffer;
    if (got > 0) {
        read.source.bytes_in_buffer = size_t(got);
        return TRUE;
    }
    // Past the bytes an end-of-image marker is made up, as libjpeg's own sources do; whether
    // the picture was whole before it is judged once the decode has seen it.
    read.ended = true;
    read.buffer[0] = 0xFF;
    read.buffer[1] = JPEG_EOI;
    read.source.bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > long(source.bytes_in_buffer)) {
        count -= long(source.bytes_in_buffer);
        source.bytes_in_buffer = 0;
        if (readOf(reinterpret_cast<j_common_ptr>(info)).ended)
            return;
        fillInput(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

int nextByte(j_decompress_ptr info) {
    if (info->src->bytes_in_buffer == 0)
        fillInput(info);
    --info->src->bytes_in_buffer;
    return *info->src->next_input_byte++;
}

// Exif's orientation (1 to 8) from the first IFDs of an APP1 segment, as Qt's reader takes it;
// 0 when the segment holds none or is damaged.
int exifOrientation(const uchar* data, qsizetype size) {
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 0;
    const uchar* tiff = data + 6;
    const qint64 length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    const auto word = [&](qint64 at) -> qint64 {
        if (at < 0 || at + 2 > length)
            return -1;
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    const auto longWord = [&](qint64 at) -> qint64 {
        const qint64 a = word(at), b = word(at + 2);
        return a < 0 || b < 0 ? -1 : little ? b << 16 | a : a << 16 | b;
    };
    if (word(2) != 0x2A)
        return 0;
    qint64 directory = longWord(4), from = 8;
    for (int n = 0; n < 10 && directory >= from && directory < length; ++n) { // never backwards
        const qint64 entries = word(directory);
        for (qint64 e = 0; e < entries; ++e) {
            const qint64 at = directory + 2 + 12 * e;
            if (word(at) < 0)
                return 0;
            if (word(at) != 0x0112)
                continue;
            const qint64 value = word(at + 8);
            return word(at + 2) == 3 && longWord(at + 4) == 1 && value >= 1 && value <= 8 ? int(value) : 0;
        }
        from = directory + 2 + 12 * entries + 4;
        directory = longWord(from - 4);
    }
    return 0;
}

// The first APP1 segment is read for its Exif orientation; every other is skipped unread,
// however many a file holds.
boolean readApp1(j_decompress_ptr info) {
    JpegRead& read = readOf(reinterpret_cast<j_common_ptr>(info));
    int length = nextByte(info) << 8;
    length = (length | nextByte(info)) - 2;
    if (length <= 0)
        return TRUE;
    if (read.exifSeen) {
        skipInput(info, length);
        return TRUE;
    }
    read.exifSeen = true;
    // Within libjpeg's own image pool: freed with the decode, whichever way it ends.
    auto* data = static_cast<uchar*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, size_t(length)));
    for (int i = 0; i < length; ++i)
        data[i] = uchar(nextByte(info));
    read.orientation = exifOrientation(data, length);
    return TRUE;
}

// Called by libjpeg between rows, and on every row of every scan while it takes in a file of
// several scans: the cancel is looked at, and each new scan's work counted.
void monitor(j_common_ptr common) {
    if (jobCancelled())
        stopWith(common, Stop::Cancelled);
    JpegRead& read = readOf(common);
    const jpeg_decompress_struct& info = read.info;
    if (info.input_scan_number != read.scan) {
        read.scan = info.input_scan_number;
        if (read.scan > kMaxScans)
            stopWith(common, Stop::TooMuchWork);
        for (int i = 0; i < info.comps_in_scan; ++i) {
            const jpeg_component_info& component = *info.cur_comp_info[i];
            read.blocksPassed += qint64(component.width_in_blocks) * component.height_in_blocks;
            read.componentSeen[component.component_index] = true;
        }
        if (read.blocksPassed > read.blocksAllowed)
            stopWith(common, Stop::TooMuchWork);
    }
    // The arithmetic decoder reads zeros past its data without a word, as T.81 lets a coder drop
    // its last zero bytes: bytes that end with rows of the scan still to come were cut short.
    if (read.ended && info.arith_code && info.input_iMCU_row < info.total_iMCU_rows)
        stopWith(common, Stop::Damaged);
}

// The arithmetic decoder of a file's one scan, counting its MCUs: where it meets a marker that
// is no restart, or the end of the bytes, its data ended.
boolean decodeMcuCounted(j_decompress_ptr info, JBLOCKROW* blocks) {
    JpegRead& read = readOf(reinterpret_cast<j_common_ptr>(info));
    const bool markerBefore = info->unread_marker != 0;
    const boolean decoded = read.decodeMcu(info, blocks);
    const int marker = info->unread_marker;
    if (!markerBefore && marker != 0 && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7) &&
        read.dataEndedIn < 0) {
        read.dataEndedIn = read.mcus;
        // The marker's two bytes were just taken from the buffer; an end made up is past them all.
        read.dataBytes =
            read.ended ? read.device->size() : read.device->pos() - qint64(read.source.bytes_in_buffer) - 2;
    }
    ++read.mcus;
    return decoded;
}

void countMcusOfOneArithmeticScan(JpegRead& read) {
    jpeg_decompress_struct& info = read.info;
    if (!info.arith_code || info.progressive_mode || info.comps_in_scan != info.num_components)
        return;
    read.decodeMcu = info.entropy->decode_mcu;
    info.entropy->decode_mcu = decodeMcuCounted;
}

// Where an MCU lies: MCUs in rows of `perRow`, each `width` x `height` pixels; and whether
// chroma upsampling blends each MCU's first and last pixel row, or column, with the next MCU's.
struct McuGrid {
    qint64 perRow = 1;
    int width = DCTSIZE, height = DCTSIZE;
    bool blendsRows = false, blendsColumns = false;
};

McuGrid mcuGridOf(const jpeg_decompress_struct& info) {
    McuGrid grid{qMax<qint64>(1, info.MCUs_per_row), info.max_h_samp_factor * DCTSIZE,
                 info.max_v_samp_factor * DCTSIZE};
    if (info.comps_in_scan == 1) { // an MCU of one block of that component
        grid.width = DCTSIZE * info.max_h_samp_factor / info.cur_comp_info[0]->h_samp_factor;
        grid.height = DCTSIZE * info.max_v_samp_factor / info.cur_comp_info[0]->v_samp_factor;
    }
    for (int c = 0; c < info.num_components; ++c) {
        grid.blendsRows = grid.blendsRows || info.comp_info[c].v_samp_factor < info.max_v_samp_factor;
        grid.blendsColumns = grid.blendsColumns || info.comp_info[c].h_samp_factor < info.max_h_samp_factor;
    }
    return grid;
}

// Pixel row y's columns from the returned one on lie in MCUs from `first` on (scan order), as do
// the neighbours above and to the left that chroma upsampling blends in across one pixel; the
// picture's width when none does.
int judgedFrom(const McuGrid& grid, qint64 first, int y, int width) {
    const qint64 row = y / grid.height;
    qint64 column = std::max<qint64>(0, first - row * grid.perRow);
    if (grid.blendsRows && y % grid.height == 0)
        column = std::max(column, first - (row - 1) * grid.perRow);
    if (column >= grid.perRow)
        return width;
    return int(std::min<qint64>(width, column * grid.width + (column > 0 && grid.blendsColumns ? 1 : 0)));
}

// True when each pixel row's part from `first` on (judgedFrom) is of one colour, give or take the
// 2 levels by which chroma upsampling's rounding, alternately up and down along a row, moves one.
bool ofOneColourFrom(const QImage& picture, const McuGrid& grid, qint64 first, int fromRow, int toRow) {
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    for (int y = fromRow; y < toRow; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const int x0 = judgedFrom(grid, first, y, picture.width());
        for (int x = x0 + 1; x < picture.width(); ++x)
            if (!near(line[x], line[x0]))
                return false;
    }
    return true;
}

// A coder drops its final zero bytes only where what they code is each decision's likelier
// outcome, block after block: a stretch of one colour, or of colours that change only down the
// picture by steps the coder has learnt, as a shading's rows do. Past the MCU in which a scan's
// data ended (which the bits in hand still decide) such a picture goes on in rows of one colour;
// a cut shows its coder's last guesses repeated, stripes. The rows are judged as they come; one
// that fails is judged again once the picture is whole, against what the data decided.
void rowsPastTheData(JpegRead& read, int first, int end) {
    if (read.dataEndedIn < 0 || read.notOfOneColour)
        return;
    read.notOfOneColour =
        !ofOneColourFrom(read.picture, mcuGridOf(read.info), read.dataEndedIn + 1, first, end);
}

// A file whose bytes ended before its end-of-image marker is whole when its scans sent
// everything: every component, and in a progressive file every bit of every coefficient.
// (A whole file may send less, with a scan script of its own, but no encoder does unasked.)
bool sentEverything(const JpegRead& read) {
    const jpeg_decompress_struct& info = read.info;
    for (int c = 0; c < info.num_components; ++c) {
        if (!read.componentSeen[c])
            return false;
        if (info.progressive_mode)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0)
                    return false;
    }
    return true;
}

// Adobe's CMYK, stored inverted, as Qt's reader turns it into RGB.
void cmykToArgb(const JSAMPLE* in, QRgb* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

void setUp(JpegRead& read, QIODevice& device) {
    jpeg_decompress_struct& info = read.info;
    info.err = jpeg_std_error(&read.errors);
    read.errors.error_exit = errorExit;
    read.errors.emit_message = emitMessage;
    read.errors.output_message = outputMessage;
    info.client_data = &read; // kept by jpeg_create_decompress, for an error inside it
    jpeg_create_decompress(&info);
    read.device = &device;
    read.source.init_source = initSource;
    read.source.fill_input_buffer = fillInput;
    read.source.skip_input_data = skipInput;
    read.source.resync_to_restart = jpeg_resync_to_restart;
    read.source.term_source = termSource;
    info.src = &read.source;
    read.progress.progress_monitor = monitor;
    info.progress = &read.progress;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
}

// The colours libjpeg-turbo writes straight into the picture's rows; CMYK is turned by hand.
bool chooseOutput(jpeg_decompress_struct& info) {
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        return true;
    default:
        return false;
    }
}

void readRows(JpegRead& read) {
    jpeg_decompress_struct& info = read.info;
    if (info.out_color_space == JCS_CMYK) {
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * 4, 1);
        while (info.output_scanline < info.output_height) {
            const JDIMENSION y = info.output_scanline;
            jpeg_read_scanlines(&info, row, 1);
            cmykToArgb(row[0], reinterpret_cast<QRgb*>(read.picture.scanLine(int(y))), info.output_width);
            rowsPastTheData(read, int(y), int(info.output_scanline));
        }
        return;
    }
    JSAMPROW rows[kRowsAtOnce];
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        const int count = std::min<int>(kRowsAtOnce, int(info.output_height) - y);
        for (int i = 0; i < count; ++i)
            rows[i] = read.picture.scanLine(y + i);
        jpeg_read_scanlines(&info, rows, JDIMENSION(count));
        rowsPastTheData(read, y, int(info.output_scanline));
    }
}

// ---- What the data decided

// The same scan decoded again with its data going on, past where it ended, in stuffed bytes of
// ones rather than the zeros the decoder makes up: the pixels that differ are those that bits
// past the data decide.
struct Shadow {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    QIODevice* device = nullptr;
    qint64 dataLeft = 0;
    JOCTET buffer[kReadBytes];
};

Shadow& shadowOf(j_common_ptr info) {
    return *static_cast<Shadow*>(info->client_data);
}

[[noreturn]] void shadowFails(j_common_ptr info) {
    std::longjmp(shadowOf(info).jump, 1);
}

void shadowMonitor(j_common_ptr info) {
    if (jobCancelled())
        shadowFails(info);
}

void ignoreMessage(j_common_ptr, int) {}

boolean fillShadow(j_decompress_ptr info) {
    Shadow& shadow = shadowOf(reinterpret_cast<j_common_ptr>(info));
    shadow.source.next_input_byte = shadow.buffer;
    const qint64 got = shadow.dataLeft > 0
                           ? shadow.device->read(reinterpret_cast<char*>(shadow.buffer),
                                                 std::min<qint64>(kReadBytes, shadow.dataLeft))
                           : 0;
    if (got > 0) {
        shadow.dataLeft -= got;
        shadow.source.bytes_in_buffer = size_t(got);
        return TRUE;
    }
    shadow.dataLeft = 0;
    size_t n = 0;
    while (n < 128) { // 0xFF stuffed with a zero is a byte of ones
        shadow.buffer[n++] = 0xFF;
        shadow.buffer[n++] = 0x00;
    }
    shadow.buffer[n++] = 0xFF;
    shadow.buffer[n++] = JPEG_EOI;
    shadow.source.bytes_in_buffer = n;
    return TRUE;
}

void skipShadow(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > long(source.bytes_in_buffer)) {
        count -= long(source.bytes_in_buffer);
        fillShadow(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= size_t(count);
    }
}

// The first MCU (scan order) that bits past the data decide, judged by the pixels of the two
// decodes: a pixel on an MCU's last row or column counts for the next one, whose chroma it
// blends in. -1 when the data decided every pixel; -2 when the second decode failed.
qint64 firstUndecidedMcu(const JpegRead& read, const McuGrid& grid) {
    auto shadow = std::make_unique<Shadow>();
    jpeg_decompress_struct& info = shadow->info;
    if (setjmp(shadow->jump)) {
        jpeg_destroy_decompress(&info);
        return -2;
    }
    info.err = jpeg_std_error(&shadow->errors);
    shadow->errors.error_exit = shadowFails;
    shadow->errors.emit_message = ignoreMessage;
    info.client_data = shadow.get();
    jpeg_create_decompress(&info);
    shadow->device = read.device;
    shadow->dataLeft = read.dataBytes;
    if (!read.device->seek(0))
        shadowFails(reinterpret_cast<j_common_ptr>(&info));
    shadow->source.init_source = initSource;
    shadow->source.fill_input_buffer = fillShadow;
    shadow->source.skip_input_data = skipShadow;
    shadow->source.resync_to_restart = jpeg_resync_to_restart;
    shadow->source.term_source = termSource;
    info.src = &shadow->source;
    shadow->progress.progress_monitor = shadowMonitor;
    info.progress = &shadow->progress;
    jpeg_read_header(&info, TRUE);
    chooseOutput(info);
    jpeg_start_decompress(&info);
    const QImage& picture = read.picture;
    const int width = picture.width(), height = picture.height();
    if (int(info.output_width) != width || int(info.output_height) != height)
        shadowFails(reinterpret_cast<j_common_ptr>(&info));
    // Both within libjpeg's image pool, which no longjmp leaks.
    JSAMPARRAY samples = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * 4, 2);
    auto* row = reinterpret_cast<QRgb*>(samples[1]);
    // Nothing before the MCU row above the one in which the data ended can differ.
    const int from = int(std::max<qint64>(0, read.dataEndedIn / grid.perRow - 1) * grid.height);
    qint64 first = -1;
    while (int(info.output_scanline) < height) {
        const int y = int(info.output_scanline);
        if (y % grid.height == 0 && first >= 0)
            break; // no later MCU row comes before it
        jpeg_read_scanlines(&info, samples, 1);
        if (y < from)
            continue;
        if (info.out_color_space == JCS_CMYK)
            cmykToArgb(samples[0], row, info.output_width);
        else
            std::memcpy(row, samples[0], size_t(width) * sizeof(QRgb));
        const auto* shown = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const bool lastOfItsMcus = grid.blendsRows && y % grid.height == grid.height - 1 && y != height - 1;
        for (int x = 0; x < width; ++x) {
            if (row[x] == shown[x] || lastOfItsMcus ||
                (grid.blendsColumns && x % grid.width == grid.width - 1 && x != width - 1))
                continue;
            const qint64 mcu = qint64(y / grid.height) * grid.perRow + x / grid.width;
            first = first < 0 ? mcu : std::min(first, mcu);
        }
    }
    jpeg_destroy_decompress(&info);
    return first;
}

// The decode proper, between setjmp and whatever longjmp comes: every object it touches lives
// in `read`.
void decode(JpegRead& read) {
    jpeg_decompress_struct& info = read.info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Failed);
    if (!chooseOutput(info)) {
        noteKindNotRead(QStringLiteral("JPEG pictures of %1 colour components").arg(info.num_components));
        stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Failed);
    }
    jpeg_calc_output_dimensions(&info);
    if (!fitsPictureLimit(info.output_width, info.output_height))
        stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Failed); // noted as too large
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += qint64(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    read.blocksAllowed = kMaxPasses * blocks;
    // A file of several scans is taken in whole here, before the picture is made.
    jpeg_start_decompress(&info);
    countMcusOfOneArithmeticScan(read);
    const McuGrid grid = read.decodeMcu ? mcuGridOf(info) : McuGrid{};
    read.picture =
        recycledImage(QSize(int(info.output_width), int(info.output_height)), QImage::Format_ARGB32);
    if (read.picture.isNull())
        stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Failed);
    readRows(read);
    // Judged before libjpeg frees what it knows of the scans; a file of one scan may meet the
    // end of its bytes only now, looking for its end marker. An arithmetic-coded file that
    // sent less is taken for a cut one even with its end marker: its decoder cannot tell.
    const bool sentAll = sentEverything(read);
    jpeg_finish_decompress(&info);
    if ((read.ended || info.arith_code) && !sentAll)
        stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Damaged);
    // Rows past the data that are not of one colour are damage only where the data did not
    // decide them: a picture whose last MCUs are cheap but not flat (a shading's edge) is whole.
    if (read.notOfOneColour) {
        const qint64 undecided = firstUndecidedMcu(read, grid);
        if (undecided == -2 ||
            (undecided >= 0 && !ofOneColourFrom(read.picture, grid, std::max(read.dataEndedIn, undecided) + 1,
                                                0, read.picture.height())))
            stopWith(reinterpret_cast<j_common_ptr>(&info), Stop::Damaged);
    }
}

} // namespace

PicturePtr readJpeg(QIODevice& bytes) {
    auto read = std::make_unique<JpegRead>();
    if (setjmp(read->jump)) {
        if (read->stop == Stop::TooMuchWork)
            noteRefusedForSize();
        jpeg_destroy_decompress(&read->info);
        return nullptr;
    }
    setUp(*read, bytes);
    decode(*read);
    jpeg_destroy_decompress(&read->info);
    // Exif's orientation applied as Qt's reader applies it.
    QImage picture = orientedImage(std::move(read->picture), read->orientation);
    if (picture.isNull() || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(picture));
}

} // namespace platform
