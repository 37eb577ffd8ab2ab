/*
 * Makes pictures for tests in three ways: as synthetic QImages, as files encoded by outside tools,
 * and as byte streams assembled by hand. The outside tools are cjpeg, Pillow and tifffile under
 * python3, and ImageMagick's convert. Each tool gets a PPM of the image on standard input through
 * `run`, and its standard output becomes the result; a failure shows as an empty array, or in
 * `tifffiles` as an empty entry for that job. The hand-built streams are JPEG, PNG, TIFF, GIF,
 * PICT and PSD files, several of which claim far more data than they hold. JPEG edits find their
 * byte ranges with `scansOf`. PNG edits build chunks with `pngChunk` and splice them after the
 * header chunk or before the closing chunk.
 */
#include "tests/support/SamplePictures.h"
#include "tests/support/Patience.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <map>
#include <vector>
#include <zlib.h>

namespace testsupport {

// Each pixel advances a 32-bit linear congruential state, so the same seed always gives the same
// picture. Red ramps across the width, green down the height and blue with x+y, and a few state
// bits add up to 15 (31 for blue) of noise. For example, with width 100 and x 50, red is 127 plus
// 0 to 15. qRgb keeps only the low 8 bits, so a sum above 255 wraps.
QImage photoLike(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of a power-of-two linear congruential state repeat with short periods,
            // so they are dropped before taking noise from the state.
            const quint32 n = seed >> 8;
            line[x] = qRgb(x * 255 / width + int(n & 15), y * 255 / height + int((n >> 8) & 15),
                           (x + y) % 256 / 2 + int((n >> 16) & 31));
        }
    }
    return image;
}

// The seed is fixed, so every call of one size gives identical pixels. Each pixel is the top 24
// bits of the state, used directly as its RGB value.
QImage noisePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
    }
    return image;
}

namespace {

// Builds a binary PPM: the header "P6", the width, the height and the maximum value 255, then the
// rows. Rows are copied width*3 bytes at a time because QImage scan lines may be padded. The
// conversion to RGB888 drops any alpha.
QByteArray ppmOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out = QByteArray("P6\n") + QByteArray::number(rgb.width()) + ' ' +
                     QByteArray::number(rgb.height()) + "\n255\n";
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return out;
}

// Runs a tool with `input` on its standard input; its standard output, empty when it failed.
// ImageMagick works with one thread: a team of OpenMP threads spins for its turns on a busy
// machine, at many times the work of one.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The program is looked up on PATH unless a path is given, as for python3 below.
    process.start(program, arguments);
    if (!process.waitForStarted(kEventBoundMs))
        return {};
    // The whole input is written before any output is read. Closing the write channel sends end of
    // file, without which a tool that reads its standard input to the end would wait until the
    // timeout.
    process.write(input);
    process.closeWriteChannel();
    // However loaded the machine, an encoder ends long before.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Returns -1 outside the array, so the scanners below can look past either end without their own
// bounds checks.
int byteAt(const QByteArray& data, qsizetype i) {
    return i >= 0 && i < data.size() ? uchar(data[i]) : -1;
}

// Big-endian 16 bits, or -1 if either byte is missing; for example 0x01 0x2C gives 300.
int wordAt(const QByteArray& data, qsizetype i) {
    return byteAt(data, i) < 0 || byteAt(data, i + 1) < 0 ? -1 : byteAt(data, i) << 8 | byteAt(data, i + 1);
}

// When no ending marker follows the scan's data, end stays equal to data, so the scan counts as
// empty.
struct Scan {
    qsizetype data, end; // the entropy-coded bytes, up to the marker that ends them
};

// The scans of a JPEG, found by its markers; a restart marker belongs to its scan.
std::vector<Scan> scansOf(const QByteArray& jpeg) {
    // Starts at offset 2, just past the image's start marker.
    std::vector<Scan> scans;
    qsizetype at = 2;
    while (byteAt(jpeg, at) == 0xFF) {
        const int marker = byteAt(jpeg, at + 1);
        // A run of 0xFF bytes before a marker is fill, so it is skipped one byte at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Stops at the end-of-image marker, or where the bytes run out.
        if (marker == 0xD9 || marker < 0)
            break;
        // A segment's length counts its own two bytes but not the marker. For example, length 17
        // at offset 20 puts the next marker at 20 + 2 + 17 = 39.
        const int length = wordAt(jpeg, at + 2);
        if (length < 2)
            break;
        at += 2 + length;
        // Only a start-of-scan segment is followed by entropy-coded data; every other segment is
        // simply stepped over.
        if (marker != 0xDA)
            continue;
        Scan scan{at, at};
        // Looks for a 0xFF that is not a stuffed 0x00 and not a restart marker (0xD0 to 0xD7).
        // That 0xFF starts the marker which ends the scan.
        for (qsizetype p = at; p + 1 < jpeg.size(); ++p) {
            if (byteAt(jpeg, p) != 0xFF)
                continue;
            qsizetype q = p + 1;
            while (byteAt(jpeg, q) == 0xFF)
                ++q;
            const int next = byteAt(jpeg, q);
            if (next == 0 || (next >= 0xD0 && next <= 0xD7)) {
                // Jumps to the marker's second byte, so the loop's increment resumes after it.
                p = q;
                continue;
            }
            scan.end = p;
            break;
        }
        scans.push_back(scan);
        // Resuming at the ending marker lets the loop find a further scan, so every scan of a
        // multi-scan JPEG is listed.
        at = scan.end;
    }
    return scans;
}

// Most significant byte first; for example 13 gives 00 00 00 0D.
QByteArray bigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

// Produces a zlib stream at level 9, or an empty array when compress2 fails. compressBound sizes
// the buffer, and compress2 then lowers `size` to the bytes actually written.
QByteArray deflated(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

} // namespace

QByteArray cjpeg(const QImage& image, const QStringList& options) {
    return run(QStringLiteral("cjpeg"), options, ppmOf(image));
}

// The script reads the PPM from standard input, converts it to `mode` and saves it to an in-memory
// buffer. `saveArguments` is pasted into the call to Image.save as Python source. Because the
// target is a buffer with no file name, the arguments must tell Pillow the format.
QByteArray pillow(const QImage& image, const char* mode, const QString& saveArguments) {
    const QString script =
        QStringLiteral("import io, sys\nfrom PIL import Image\n"
                       "im = Image.open(io.BytesIO(sys.stdin.buffer.read())).convert('%1')\n"
                       "out = io.BytesIO()\nim.save(out, %2)\n"
                       "sys.stdout.buffer.write(out.getvalue())\n")
            .arg(QLatin1String(mode), saveArguments);
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, ppmOf(image));
}

// Nothing goes to standard input. Frame i is filled with (40i mod 256, 255 - 60i mod 256, 90); for
// example frame 2 is (80, 135, 90). Frame 0 also gets a white rectangle from (2, 2) to half the
// size.
QByteArray pillowAnimation(QSize size, int frames, const QString& saveArguments) {
    const QString script =
        QStringLiteral(
            "import io, sys\nfrom PIL import Image\n"
            "frames = [Image.new('RGB', (%1, %2), (40 * i % 256, 255 - 60 * i % 256, 90)) "
            "for i in range(%3)]\n"
            "frames[0].paste((255, 255, 255), (2, 2, %1 // 2, %2 // 2))\n"
            "out = io.BytesIO()\nframes[0].save(out, save_all=True, append_images=frames[1:], %4)\n"
            "sys.stdout.buffer.write(out.getvalue())\n")
            .arg(size.width())
            .arg(size.height())
            .arg(frames)
            .arg(saveArguments);
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, {});
}

// The options are split on spaces with no quoting, so no option value can contain a space. The
// input is read as "ppm:-" and the output written to standard output as "format:-". ppmOf still
// reduces the ARGB32 copy to RGB888, so no alpha reaches convert.
QByteArray magick(const QImage& image, const char* format, const char* options) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QStringList arguments = {QStringLiteral("ppm:-")};
    QStringList all = arguments;
    all += QString::fromLatin1(options).split(' ', Qt::SkipEmptyParts);
    all += QString::fromLatin1(format) + QStringLiteral(":-");
    return run(QStringLiteral("convert"), all, ppmOf(argb));
}

namespace {

// Runs the jobs listed in the JSON file argv[1]; a job that fails leaves no file.
const char* const kTifffileJobs = R"(
import json, os, struct, subprocess, sys, traceback
from concurrent.futures import ThreadPoolExecutor
import numpy as np, tifffile
from PIL import Image

planes = lambda a: np.moveaxis(a, -1, 0)
deep = lambda a: a.astype(np.uint16) * 257

# A classic TIFF's strip or tile tables of its first directory, damaged as save(tables=...) says.
def damaged(data, tables, at):
    data = bytearray(data)
    order = '<' if data[:2] == b'II' else '>'
    ifd = struct.unpack_from(order + 'I', data, 4)[0]
    count = struct.unpack_from(order + 'H', data, ifd)[0]
    entries = [ifd + 2 + 12 * i for i in range(count)]
    # StripOffsets, StripByteCounts, TileOffsets, TileByteCounts
    for entry in [e for e in entries if struct.unpack_from(order + 'H', data, e)[0] in (273, 279, 324, 325)]:
        tag, kind, n, value = struct.unpack_from(order + 'HHII', data, entry)
        size = {3: 2, 4: 4}[kind]
        where = entry + 8 if n * size <= 4 else value
        form = order + ('H' if size == 2 else 'I')
        counts = tag in (279, 325)
        if tables == 'zero' and (counts or at is not None):
            for i in range(n):
                struct.pack_into(form, data, where + i * size, 0 if counts else at)
        elif tables in ('offsets', 'first', 'overlap') and not counts:
            first = struct.unpack_from(form, data, where)[0]
            for i in range(1 if tables == 'first' else n):
                struct.pack_into(form, data, where + i * size, first if tables == 'overlap' else at)
        elif tables == 'short':
            kept = max(1, n // 2)
            first = bytes(data[where:where + kept * size])
            struct.pack_into(order + 'I', data, entry + 4, kept)
            if kept * size <= 4:
                data[entry + 8:entry + 12] = (first + bytes(4))[:4]
    if tables == 'uncounted':
        kept = [bytes(data[e:e + 12]) for e in entries
                if struct.unpack_from(order + 'H', data, e)[0] not in (279, 325)]
        following = bytes(data[ifd + 2 + 12 * count:ifd + 6 + 12 * count])
        data[ifd:ifd + 6 + 12 * count] = (struct.pack(order + 'H', len(kept)) + b''.join(kept) + following +
                                          bytes(12 * (count - len(kept))))
    return bytes(data)

# What follows tifffile's write (tiffcp, damage) runs beside the next jobs: a process each.
def finish(out, compress, tables, at, magick=None):
    try:
        if magick is not None:
            subprocess.run(['convert', out + '.png', *magick.split(), 'tiff:' + out], check=True,
                           env=dict(os.environ, MAGICK_THREAD_LIMIT='1'))
        if compress:
            subprocess.run(['tiffcp', '-c', *compress.split(), out, out + '.2'], check=True)
            os.replace(out + '.2', out)
        if tables:
            with open(out, 'rb') as f:
                data = damaged(f.read(), tables, at)
            with open(out, 'wb') as f:
                f.write(data)
    except Exception:
        traceback.print_exc()
        if os.path.exists(out):
            os.remove(out)

with ThreadPoolExecutor(os.cpu_count()) as finishing:
    for job in json.load(open(sys.argv[1])):
        out, w, h = job['out'], job['width'], job['height']
        def save(array, compress=None, tables=None, at=0, **arguments):
            tifffile.imwrite(out, array, **arguments)
            finishing.submit(finish, out, compress, tables, at)
        def magick(array, options):
            Image.fromarray(array).save(out + '.png')
            finishing.submit(finish, out, None, None, 0, options)
        names = dict(np=np, planes=planes, deep=deep, save=save, magick=magick, w=w, h=h)
        if 'picture' in job:
            rgba = np.fromfile(job['picture'], np.uint8).reshape(h, w, 4)
            names.update(rgba=rgba, rgb=rgba[..., :3], grey=rgba[..., 0], alpha=rgba[..., 3])
        try:
            exec(job['code'], names)
        except Exception:
            traceback.print_exc()
            if os.path.exists(out):
                os.remove(out)
)";

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// All jobs run in one python3 process. Job i writes "i.tif" in a temporary directory, and the
// result always has one entry per job; an entry stays empty when its job fails or when any setup
// step fails.
std::vector<QByteArray> tifffiles(const std::vector<TiffJob>& jobs) {
    std::vector<QByteArray> files(jobs.size());
    QTemporaryDir dir;
    // Every early return hands back the all-empty vector, so callers can index it by job whatever
    // happened.
    if (!dir.isValid())
        return files;
    // Each picture once, however many jobs share it.
    std::map<qint64, QString> pictures;
    QJsonArray list;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QImage& picture = jobs[i].picture;
        QJsonObject job{{"width", jobs[i].size.width()},
                        {"height", jobs[i].size.height()},
                        {"code", jobs[i].code},
                        {"out", dir.filePath(QStringLiteral("%1.tif").arg(i))}};
        if (!picture.isNull()) {
            // operator[] inserts an empty path for an unseen cacheKey, so an empty path marks the
            // first job to use that picture. Since the map already holds the new key, the first
            // file written is picture1.rgba.
            QString& path = pictures[picture.cacheKey()];
            if (path.isEmpty()) {
                path = dir.filePath(QStringLiteral("picture%1.rgba").arg(pictures.size()));
                // RGBA8888 rows of width*4 bytes need no padding, so sizeInBytes is exactly
                // height*width*4, which the script reshapes to (h, w, 4).
                const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888); // rows unpadded
                // A picture whose size differs from its job's size aborts the whole batch, since
                // the script would reshape it with the job's width and height.
                if (picture.size() != jobs[i].size ||
                    !writeFile(path, QByteArray::fromRawData(reinterpret_cast<const char*>(rgba.constBits()),
                                                             rgba.sizeInBytes())))
                    return files;
            }
            job.insert("picture", path);
        }
        list.append(job);
    }
    const QString listed = dir.filePath(QStringLiteral("jobs.json"));
    if (!writeFile(listed, QJsonDocument(list).toJson()))
        return files;
    QProcess python;
    // The script's tracebacks on standard error reach the test's own standard error.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kTifffileJobs), listed});
    // However loaded the machine, a hundred small files take far less.
    if (!python.waitForFinished(600000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return files;
    // A missing file means that job failed, because the script deletes the output of any job that
    // raised.
    for (size_t i = 0; i < jobs.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("%1.tif").arg(i)));
        if (file.open(QIODevice::ReadOnly))
            files[i] = file.readAll();
    }
    return files;
}

// Encodes through Qt's own plugin for `format` into memory. Quality and progressive writing are
// only hints that a plugin may ignore, and a failed write returns an empty array.
QByteArray qtWriter(const QImage& image, const char* format, int quality, bool progressive) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? out : QByteArray();
}

QByteArray interlaced16BitPng(const QImage& deep) {
    // These are PNG colour types: 0 for grey, 2 for RGB without alpha, and 6 for RGBA, which is
    // used for any other format.
    const char* type = deep.format() == QImage::Format_Grayscale16 ? "0"
                       : deep.format() == QImage::Format_RGBX64    ? "2"
                                                                   : "6";
    // Deflated lightly both ways: how well it compresses is no concern of the pictures' tests.
    return run(QStringLiteral("convert"),
               {QStringLiteral("png:-"), QStringLiteral("-interlace"), QStringLiteral("PNG"),
                QStringLiteral("-define"), QStringLiteral("png:bit-depth=16"), QStringLiteral("-define"),
                QStringLiteral("png:color-type=") + QString::fromLatin1(type), QStringLiteral("-define"),
                QStringLiteral("png:compression-level=1"), QStringLiteral("png:-")},
               qtWriter(deep, "png", 80));
}

// Inserts `fill` extra 0xFF bytes before each restart marker inside a scan; for example fill 3
// turns FF D0 into FF FF FF FF D0. The test on the byte before leaves a marker that already has
// fill bytes unchanged. In that case the marker byte follows a 0xFF that itself follows a 0xFF, so
// neither position of the run matches. Positions are read from the unmodified `jpeg`.
QByteArray withFillBeforeRestarts(const QByteArray& jpeg, int fill) {
    QByteArray out = jpeg;
    const std::vector<Scan> scans = scansOf(jpeg);
    // From the end, so that earlier positions hold.
    for (auto scan = scans.rbegin(); scan != scans.rend(); ++scan)
        for (qsizetype p = scan->end - 1; p >= scan->data; --p)
            if (byteAt(jpeg, p) == 0xFF && byteAt(jpeg, p + 1) >= 0xD0 && byteAt(jpeg, p + 1) <= 0xD7 &&
                byteAt(jpeg, p - 1) != 0xFF)
                out.insert(p, QByteArray(fill, char(0xFF)));
    return out;
}

// Keeps the headers and a fraction of everything after the first scan's data, assuming the last
// two bytes are the end marker. For example, with data at 600 and a file of 10602 bytes, the
// length is 10000 and fraction 0.25 keeps 3100 bytes. A fraction of 1 keeps all but the final
// marker. Returns an empty array when no scan is found.
QByteArray cutJpeg(const QByteArray& jpeg, double fraction, bool end) {
    const std::vector<Scan> scans = scansOf(jpeg);
    if (scans.empty())
        return {};
    const qsizetype data = scans.front().data, length = jpeg.size() - 2 - data;
    QByteArray out = jpeg.left(data + qsizetype(double(length) * fraction));
    // A cut right after a byte 0xFF would glue a marker of its own.
    while (out.endsWith(char(0xFF)))
        out.chop(1);
    // With `end`, the end-of-image marker is put back after the cut data.
    return end ? out + QByteArray("\xFF\xD9", 2) : out;
}

// Overwrites `count` bytes centred in the scan with the most entropy-coded bytes. The values come
// from a generator seeded with `seed`, so they repeat from run to run. For example, data 1000, end
// 5000 and count 100 give from = 2950, changing bytes 2950 to 3049. Returns an empty array when no
// scan is found.
QByteArray withNoiseInScan(const QByteArray& jpeg, int count, quint32 seed) {
    const std::vector<Scan> scans = scansOf(jpeg);
    if (scans.empty())
        return {};
    const Scan largest = *std::max_element(scans.begin(), scans.end(), [](const Scan& a, const Scan& b) {
        return a.end - a.data < b.end - b.data;
    });
    QByteArray out = jpeg;
    QRandomGenerator random(seed);
    const qsizetype from = largest.data + (largest.end - largest.data - count) / 2;
    // When `count` exceeds the scan, `from` falls before the data, so the start is clamped to the
    // data and the end to the scan's end.
    for (qsizetype i = std::max(from, largest.data); i < from + count && i < largest.end; ++i)
        out[i] = char(random.bounded(256));
    return out;
}

// Rewrites the height and width of the first frame-header marker found. The markers are tried in
// the listed order, each searched through the whole file, not in file order. After the two marker
// bytes, the two length bytes and one precision byte, the height sits at +5 and the width at +7,
// both big-endian; width 300 becomes 0x01 0x2C. A file with none of the markers is returned
// unchanged.
QByteArray withFrameSize(const QByteArray& jpeg, QSize size) {
    QByteArray out = jpeg;
    for (const char* frame : {"\xFF\xC0", "\xFF\xC1", "\xFF\xC2", "\xFF\xC9", "\xFF\xCA"}) {
        const qsizetype at = out.indexOf(QByteArray(frame, 2));
        if (at < 0)
            continue;
        out[at + 5] = char(size.height() >> 8);
        out[at + 6] = char(size.height());
        out[at + 7] = char(size.width() >> 8);
        out[at + 8] = char(size.width());
        break;
    }
    return out;
}

// Builds one APP1 segment and places it directly after the start marker, ahead of every other
// segment. The payload is 32 bytes, so the length field, which counts its own two bytes, is 34.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray exif("Exif\0\0MM\0*", 10);
    QDataStream s(&exif, QIODevice::Append); // big-endian
    s << quint32(8) << quint16(1);           // the first directory, of one entry
    // Tag 0x0112 has type 3 (short) and count 1, and its value is left-aligned in the four-byte
    // field with a zero short after it.
    s << quint16(0x0112) << quint16(3) << quint32(1) << quint16(orientation) << quint16(0);
    s << quint32(0); // no next directory
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((exif.size() + 2) >> 8)).append(char(exif.size() + 2)).append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The CRC covers the type and the data but not the length, and the length is that of the data
// alone. An empty chunk is therefore 12 bytes.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    return bigEndian32(quint32(data.size())) + body + bigEndian32(crc);
}

// The 8-byte signature plus a 25-byte header chunk (12 bytes of framing and 13 of data), so the
// chunks land right after the header chunk, which PNG requires to come first.
QByteArray withChunksAfterHeader(const QByteArray& png, const QByteArray& chunks) {
    constexpr int kSignatureAndHeader = 8 + 25;
    return png.left(kSignatureAndHeader) + chunks + png.mid(kSignatureAndHeader);
}

// The final 12 bytes are taken to be the data-less end chunk, so the chunks go just before it.
QByteArray withChunksBeforeEnd(const QByteArray& png, const QByteArray& chunks) {
    return png.chopped(12) + chunks + png.right(12);
}

QByteArray apngWithLargeFrame(const QByteArray& png, qint64 frameBytes) {
    // The width and height are read from the header chunk's data at offset 16, which follows the
    // signature, the length and the type.
    const quint32 width = quint32(wordAt(png, 16) << 16 | wordAt(png, 18));
    const quint32 height = quint32(wordAt(png, 20) << 16 | wordAt(png, 22));
    // Sequence numbers are shared by frame-control and frame-data chunks and must rise in order,
    // which is why the frame controls get 0 and 1 and the frame data gets 2. Control 0 comes
    // before the image data chunks, so the PNG's own image is the first of the two frames.
    const auto frameControl = [&](quint32 sequence) {
        QByteArray fc = bigEndian32(sequence) + bigEndian32(width) + bigEndian32(height);
        fc += bigEndian32(0) + bigEndian32(0);   // at the origin
        fc += QByteArray("\x00\x01\x00\x0A", 4); // 1/10 s
        fc += QByteArray("\x00\x00", 2);         // no disposal, source blend
        return pngChunk("fcTL", fc);
    };
    // Stored deflate blocks of noise: a frame's data that no compressor could make smaller.
    QRandomGenerator random(3);
    QByteArray stream("\x78\x01", 2);
    uLong check = adler32(0, nullptr, 0);
    // Each stored block holds at most 65535 bytes; for example 70000 bytes become blocks of 65535
    // and 4465. The first header byte marks only the last block as final, and the length follows
    // little-endian together with its ones' complement.
    for (qint64 left = frameBytes; left > 0;) {
        const int block = int(std::min<qint64>(left, 65535));
        left -= block;
        stream.append(char(left == 0 ? 1 : 0)).append(char(block & 0xFF)).append(char(block >> 8));
        stream.append(char(~block & 0xFF)).append(char((~block >> 8) & 0xFF));
        QByteArray noise(block, '\0');
        for (char& c : noise)
            c = char(random.bounded(256));
        check = adler32(check, reinterpret_cast<const Bytef*>(noise.constData()), uInt(noise.size()));
        stream.append(noise);
    }
    // The Adler-32 of all the noise closes the zlib stream, big-endian.
    stream.append(bigEndian32(quint32(check)));
    // The animation control declares 2 frames and 0 plays.
    const QByteArray control = pngChunk("acTL", bigEndian32(2) + bigEndian32(0)) + frameControl(0);
    const QByteArray second = frameControl(1) + pngChunk("fdAT", bigEndian32(2) + stream);
    return withChunksBeforeEnd(withChunksAfterHeader(png, control), second);
}

// Each chunk holds the keyword "Comment", its terminator and the compression-method byte 0, then a
// zlib stream of `inflated` letters. The same chunk is repeated `count` times after the header
// chunk. The uncompressed text is built in memory first, so `inflated` is bounded by available
// memory.
QByteArray zTxtBomb(const QByteArray& png, int count, qint64 inflated) {
    const QByteArray text = QByteArray("Comment\0\0", 9) + deflated(QByteArray(qsizetype(inflated), 'a'));
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunks += pngChunk("zTXt", text);
    return withChunksAfterHeader(png, chunks);
}

// The IDAT data inflates to many MiB of zeros while only one MiB is ever compressed: the first
// flushed MiB carries the zlib header, and its headerless successor `again` is repeated. The
// stream holds max(1, inflated / kMiB) whole MiB, so the trailer matches the data only when
// `inflated` is a positive multiple of a MiB. The header declares a 1x1 grey picture with no
// interlacing unless asked.
QByteArray pngOfZeros(qint64 inflated, int depth, bool interlaced) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    const QByteArray zeros(kMiB, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    // After a full flush the compressor starts afresh, so each further MiB compresses alike.
    const auto compress = [&](int flush) {
        // Beyond deflateBound of one MiB, 64 bytes are added to leave room for the flush marker or
        // the final block and trailer.
        QByteArray out(qsizetype(deflateBound(&z, uLong(kMiB))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        // The finishing call passes no input, so it only closes the stream.
        z.avail_in = flush == Z_FINISH ? 0 : uInt(kMiB);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - qsizetype(z.avail_out));
        return out;
    };
    const QByteArray first = compress(Z_FULL_FLUSH), again = compress(Z_FULL_FLUSH);
    QByteArray end = compress(Z_FINISH);
    deflateEnd(&z);
    // The end's Adler-32 is of all the zeros: a stays 1, b counts the bytes.
    end.chop(4);
    // For example, inflated = 3 MiB = 3145728 gives b = 3145728 mod 65521 = 720, so the trailer is
    // 0x02D00001.
    end += bigEndian32(quint32((inflated % 65521) << 16 | 1));
    QByteArray data = first;
    for (qint64 n = 1; n < inflated / kMiB; ++n)
        data += again;
    data += end;
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    const char header[] = {char(depth), 0, 0, 0, char(interlaced ? 1 : 0)};
    png += pngChunk("IHDR", bigEndian32(1) + bigEndian32(1) + QByteArray(header, 5));
    // The data is cut into IDAT chunks of at most one MiB each.
    for (qsizetype at = 0; at < data.size(); at += kMiB)
        png += pngChunk("IDAT", data.mid(at, kMiB));
    return png + pngChunk("IEND", {});
}

// The header claims `size`, `depth`, `colourType` and interlacing, but the file is only about
// `fileBytes` long. The room left after the signature, the header chunk and 24 bytes of framing
// for IDAT and IEND is filled with the start of the deflated 4 MiB of zeros. For example,
// fileBytes 1000 leaves room 943, which with 12 + 12 bytes of framing gives exactly 1000. When the
// room exceeds the whole compressed stream, the file comes out shorter.
QByteArray pngClaiming(QSize size, int depth, int colourType, bool interlaced, qsizetype fileBytes) {
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    const char header[] = {char(depth), char(colourType), 0, 0, char(interlaced ? 1 : 0)};
    png += pngChunk("IHDR", bigEndian32(quint32(size.width())) + bigEndian32(quint32(size.height())) +
                                QByteArray(header, 5));
    const qsizetype room = fileBytes - png.size() - 2 * 12;
    png += pngChunk("IDAT", deflated(QByteArray(1 << 22, '\0')).left(room));
    return png + pngChunk("IEND", {});
}

QByteArray tiffClaiming(QSize size, int compression, int tile) {
    // Compression values 2 to 4 get 1 bit per sample and photometric 0; any other value gets 8-bit
    // samples and photometric 2.
    const bool fax = compression >= 2 && compression <= 4;
    // Tags in ascending order: (tag, type 3 short or 4 long, value).
    std::vector<std::array<quint32, 3>> tags = {{256, 4, quint32(size.width())},
                                                {257, 4, quint32(size.height())},
                                                {258, 3, fax ? 1u : 8u},
                                                {259, 3, quint32(compression)},
                                                {262, 3, fax ? 0u : 2u}};
    // The offset of the pixel data is the 8-byte header, the 2-byte count, 12 bytes per tag and
    // the 4-byte next-directory pointer. With strips that is 9 tags and offset 122; with tiles, 10
    // tags and offset 134.
    const quint32 data = 8 + 2 + 12 * (tile > 0 ? 10 : 9) + 4; // right after the directory
    if (tile > 0) {
        // The tags are pushed in ascending order, so the directory stays sorted.
        tags.push_back({277, 3, fax ? 1u : 3u});
        tags.push_back({322, 4, quint32(tile)});
        tags.push_back({323, 4, quint32(tile)});
        tags.push_back({324, 4, data});
        tags.push_back({325, 4, 8});
    } else {
        // With strips, the whole height is one strip: the strip offset points at the data, and the
        // strip byte count claims 8 bytes.
        tags.insert(tags.end(),
                    {{273, 4, data}, {277, 3, fax ? 1u : 3u}, {278, 4, quint32(size.height())}, {279, 4, 8}});
    }
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    QDataStream s(&tiff, QIODevice::Append);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint16(tags.size());
    // Every entry has count 1. A short value fills the first two bytes of the value field and a
    // zero short pads it.
    for (const auto& [tag, type, value] : tags) {
        s << quint16(tag) << quint16(type) << quint32(1);
        if (type == 3)
            s << quint16(value) << quint16(0);
        else
            s << value;
    }
    // A next-directory offset of 0 ends the chain. The 8 zero bytes appended are all the pixel
    // data there is.
    s << quint32(0);
    return tiff + QByteArray(8, '\0');
}

namespace {

// LZW codes of one width (the table is started anew before it would grow), least significant
// bit first, as a GIF frame holds them.
class GifCodes {
  public:
    // The code width is fixed at max(bits, 2) + 1, since GIF's LZW minimum code size is never
    // below 2.
    explicit GifCodes(int bits) : m_width(std::max(bits, 2) + 1) {}
    // Codes are packed least significant bit first, and every whole byte is emitted. For example,
    // with width 9, put(256) emits 0x00 and leaves one pending bit set.
    void put(int code) {
        m_pending |= quint32(code) << m_count;
        for (m_count += m_width; m_count >= 8; m_count -= 8, m_pending >>= 8)
            m_bytes.append(char(m_pending & 0xFF));
    }
    qsizetype size() const { return m_bytes.size(); }
    // A GIF of one frame of `size` over a global table of 2^bits greys, 0 to 255, and these
    // codes in sub-blocks.
    QByteArray gif(QSize size, int bits) const {
        // The partial last byte is added only to a copy, so the object is unchanged by this call.
        QByteArray codes = m_bytes;
        if (m_count > 0)
            codes.append(char(m_pending & 0xFF));
        QByteArray gif("GIF89a", 6);
        const auto word = [&](int v) { gif.append(char(v & 0xFF)).append(char(v >> 8)); };
        word(size.width());
        word(size.height());
        // Flag 0x80 with size field bits - 1 declares a global table of 2^bits entries, followed
        // by a background index and aspect ratio of 0.
        gif.append(char(0x80 | (bits - 1))).append('\0').append('\0');
        const int colours = 1 << bits;
        for (int i = 0; i < colours; ++i)
            gif.append(QByteArray(3, char(i * 255 / (colours - 1))));
        gif.append(',');
        word(0);
        word(0);
        word(size.width());
        word(size.height());
        // The byte after the flags is the LZW minimum code size, one less than the code width.
        gif.append('\0').append(char(m_width - 1)); // no local table
        // The codes go out in sub-blocks of at most 255 bytes, each after its length byte. A
        // zero-length block and the trailer ';' close the file.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        return gif.append('\0').append(';');
    }

  private:
    const int m_width;
    QByteArray m_bytes;
    quint32 m_pending = 0;
    int m_count = 0;
};

} // namespace

QByteArray uncompressedGif(QSize size, int bits) {
    // The clear code is 2^max(bits, 2) and the end code is one more. `next` tracks the table slot
    // the decoder would fill.
    const int colours = 1 << bits, clear = 1 << std::max(bits, 2);
    const int widest = (clear << 1) - 1; // the last code of the first width
    GifCodes codes(bits);
    codes.put(clear);
    int next = clear + 2;
    for (qint64 i = 0, n = qint64(size.width()) * size.height(); i < n; ++i) {
        // Each pixel is sent as a literal code with value (7i + row) mod colours, so no string is
        // ever reused.
        codes.put(int((7 * i + i / size.width()) % colours));
        // A clear code is sent before the decoder's table would reach a code needing a wider
        // width, which keeps every code at the width GifCodes writes.
        if (next < widest) {
            ++next;
        } else {
            codes.put(clear);
            next = clear + 2;
        }
    }
    codes.put(clear + 1);
    return codes.gif(size, bits);
}

QByteArray gifOfClearCodes(QSize size, qint64 bytes, int pixelsPerClear) {
    // Codes of 9 bits: clear codes (256), then a pixel code (0) each after a clear, so that the
    // code size never grows, then the end code (257).
    GifCodes codes(8);
    // Clear codes alone fill the stream to at least `bytes`, regardless of the picture's size.
    while (codes.size() < bytes)
        codes.put(256);
    // A `pixelsPerClear` of 0 or less writes no pixel codes at all. Otherwise a clear precedes
    // every `pixelsPerClear` pixels of colour 0.
    for (qint64 i = 0; pixelsPerClear > 0 && i < qint64(size.width()) * size.height(); ++i) {
        if (i % pixelsPerClear == 0)
            codes.put(256);
        codes.put(0);
    }
    codes.put(257);
    return codes.gif(size, 8);
}

// The logical screen takes `screen` as 16-bit little-endian values, so only the low 16 bits of
// each dimension count. Each of the `frames` frames is the same tiny image, so the file stays
// small while it claims a large screen.
QByteArray gifScreenBomb(QSize screen, int frames) {
    QByteArray gif("GIF89a", 6);
    gif.append(char(screen.width() & 0xFF)).append(char(screen.width() >> 8));
    gif.append(char(screen.height() & 0xFF)).append(char(screen.height() >> 8));
    gif.append("\x80\x00\x00", 3);                                         // a global table of two colours
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);                             // black, white
    const QByteArray frame(",\0\0\0\0\1\0\1\0\0\x02\x02\x44\x01\x00", 15); // 1x1 of colour 0
    for (int i = 0; i < frames; ++i)
        gif.append(frame);
    return gif.append(';');
}

QByteArray pictOfBitmaps(QSize frame, int bitmaps) {
    // A PICT file begins with 512 bytes that its picture data does not use, left as zeros here.
    // QDataStream writes big-endian by default.
    QByteArray pict(512, '\0');
    QDataStream s(&pict, QIODevice::Append);
    // Rectangles are written as top, left, bottom, right.
    const auto rect = [&] { s << qint16(0) << qint16(0) << qint16(frame.height()) << qint16(frame.width()); };
    s << quint16(0);
    rect();
    s << quint16(0x0011) << quint16(0x02FF) << quint16(0x0C00); // version 2, then its header
    s << qint16(-2) << qint16(0) << quint32(0x480000) << quint32(0x480000);
    rect();
    s << quint32(0);
    // Row bytes are the width in bits rounded up to a multiple of 16, in bytes; for example width
    // 20 gives 4.
    const int rowBytes = (frame.width() + 15) / 16 * 2;
    for (int i = 0; i < bitmaps; ++i) {
        s << quint16(0x0098) << quint16(rowBytes); // PackBitsRect of a bit map
        rect();                                    // bounds
        rect();                                    // source
        rect();                                    // destination
        s << quint16(0);                           // copy
        for (int y = 0; y < frame.height(); ++y) {
            // Each row one run of its bytes, all set or all clear by turns.
            QByteArray packed;
            // Each row is PackBits runs of at most 128 bytes, each coded as 1 - n followed by the
            // value. For example, 200 row bytes become runs of 128 and 72.
            for (int left = rowBytes; left > 0; left -= 128)
                packed.append(char(1 - std::min(left, 128))).append(char((y + i) % 2 ? 0xFF : 0x00));
            s << quint8(packed.size());
            s.writeRawData(packed.constData(), int(packed.size()));
        }
        // Pads to an even length so that the next opcode starts on a word boundary.
        if (pict.size() % 2)
            s << quint8(0);
    }
    // The closing opcode.
    s << quint16(0x00FF);
    return pict;
}

// The header is the signature, the version, six reserved zero bytes, 3 channels, height, width,
// depth 8 and colour mode 3. A negative compression returns these 26 bytes alone.
QByteArray psdClaiming(QSize size, int compression, qsizetype dataBytes, int version) {
    QByteArray psd("8BPS", 4);
    QDataStream s(&psd, QIODevice::Append); // big-endian
    s << quint16(version) << quint32(0) << quint16(0) << quint16(3) << quint32(size.height())
      << quint32(size.width()) << quint16(8) << quint16(3);
    if (compression < 0)
        return psd;
    s << quint32(0) << quint32(0); // colour mode data, image resources
    // In version 2, the layer and mask section's length field is 8 bytes wide instead of 4.
    if (version == 2)
        s << quint64(0); // layers and masks
    else
        s << quint32(0);
    s << quint16(compression);
    // The zero data bytes follow the compression field directly; no table of row lengths is
    // written.
    return psd + QByteArray(dataBytes, '\0');
}

namespace {

// PackBits of one row, as Photoshop codes it: runs of 2 or more, literals between.
QByteArray packBits(const QByteArray& row) {
    // Runs of 2 to 128 equal bytes become (1 - n, byte), and anything else becomes a literal of up
    // to 128 bytes that stops before the next equal pair. For example, "AAABC" becomes 0xFE 'A'
    // 0x01 'B' 'C'.
    QByteArray out;
    qsizetype i = 0;
    while (i < row.size()) {
        qsizetype run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.append(char(1 - run)).append(row[i]);
            i += run;
            continue;
        }
        qsizetype literal = 1; // up to the next run of 2
        while (i + literal < row.size() && literal < 128 &&
               !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.append(char(literal - 1)).append(row.mid(i, literal));
        i += literal;
    }
    return out;
}

} // namespace

// Writes `psd` stretched to exactly `bytes`. It raises the image-resources length by the
// difference, writes everything up to the end of that section, then seeks so the rest of the file
// ends at `bytes`. The file system fills the gap between with zeros. For example, a 1000-byte psd
// with 40 resource bytes, padded to 1048576, gets a resource length of 1047616.
bool writePaddedPsd(const QString& path, const QByteArray& psd, qint64 bytes) {
    const auto u32 = [&](qsizetype at) {
        return quint32(uchar(psd[at])) << 24 | uchar(psd[at + 1]) << 16 | uchar(psd[at + 2]) << 8 |
               uchar(psd[at + 3]);
    };
    // At least 34 bytes are needed: the 26-byte header and the colour-data and resource length
    // fields.
    if (psd.size() < 34)
        return false;
    // The colour-data length sits at offset 26, and the resources length follows the colour data.
    const qsizetype resourcesAt = 26 + 4 + qsizetype(u32(26));
    const quint32 resources = u32(resourcesAt);
    const qsizetype restAt = resourcesAt + 4 + resources;
    const qint64 grown = resources + (bytes - psd.size());
    // Returns false without writing when there is no resource section, when it runs past the data,
    // when the grown length overflows 32 bits, or when `bytes` is shorter than `psd`.
    if (resources == 0 || restAt > psd.size() || grown > 0xFFFFFFFFLL || bytes < psd.size())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head = psd.left(restAt);
    for (int i = 0; i < 4; ++i)
        head[resourcesAt + i] = char(quint32(grown) >> (24 - 8 * i));
    const QByteArray rest = psd.mid(restAt);
    return file.write(head) == head.size() && file.seek(bytes - rest.size()) &&
           file.write(rest) == rest.size();
}

// Each pixel's red, green and blue go into three separate planes through QImage::pixel, so any
// format works and alpha is dropped. The planes go to psdOfPlanes with the layout shown.
QByteArray labPsd(const QImage& image) {
    std::vector<QByteArray> planes(3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            planes[0] += char(qRed(p));
            planes[1] += char(qGreen(p));
            planes[2] += char(qBlue(p));
        }
    return psdOfPlanes(image.size(), planes, {1, 8, 9, 1});
}

// Writes the header, the colour data and resources from `layout`, and an empty or count-only layer
// section. The planes are then written raw when compression is 0; any other value writes PackBits
// rows. Each plane is expected to hold height * rowBytes bytes.
QByteArray psdOfPlanes(QSize size, const std::vector<QByteArray>& planes, const PsdLayout& layout) {
    const bool large = layout.version == 2;
    // Bits per row are rounded up to bytes; for example width 10 gives 2 bytes at depth 1 and 20
    // at depth 16.
    const qsizetype rowBytes = (qsizetype(size.width()) * layout.depth + 7) / 8;
    QByteArray psd("8BPS", 4);
    QDataStream s(&psd, QIODevice::Append); // big-endian
    s << quint16(layout.version) << quint32(0) << quint16(0) << quint16(planes.size())
      << quint32(size.height()) << quint32(size.width()) << quint16(layout.depth) << quint16(layout.mode);
    s << quint32(layout.colourData.size());
    s.writeRawData(layout.colourData.constData(), int(layout.colourData.size()));
    s << quint32(layout.resources.size());
    s.writeRawData(layout.resources.constData(), int(layout.resources.size()));
    if (layout.layerCount == 0) {
        large ? s << quint64(0) : s << quint32(0);
    } else { // layer info of a count alone, then an empty global mask
        // The section length counts the layer-info length field (8 or 4 bytes), the 2-byte layer
        // count and the 4-byte empty global mask length.
        const quint32 section = (large ? 8 : 4) + 2 + 4;
        large ? s << quint64(section) << quint64(2) : s << section << quint32(2);
        s << qint16(layout.layerCount) << quint32(0);
    }
    s << quint16(layout.compression);
    if (layout.compression == 0) {
        for (const QByteArray& plane : planes)
            s.writeRawData(plane.constData(), int(plane.size()));
        return psd;
    }
    QByteArray rows;
    // The byte counts of every row of every plane, in plane order, are written first: 16-bit, or
    // 32-bit in version 2. The packed rows follow after the whole table.
    for (const QByteArray& plane : planes)
        for (int y = 0; y < size.height(); ++y) {
            const QByteArray packed = packBits(plane.mid(y * rowBytes, rowBytes));
            large ? s << quint32(packed.size()) : s << quint16(packed.size());
            rows += packed;
        }
    s.writeRawData(rows.constData(), int(rows.size()));
    return psd;
}

} // namespace testsupport
