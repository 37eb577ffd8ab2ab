#include "ArtFiles.h"

#include <Magick++.h>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>

namespace art {

namespace {

// PackBits, as QuickDraw packs each row: runs of 2..128 equal bytes as (1 - n, byte),
// everything else as literal groups of up to 128 (n - 1, bytes...).
QByteArray packBits(const uchar* data, int length) {
    QByteArray out;
    int i = 0;
    while (i < length) {
        int run = 1;
        while (i + run < length && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            out.append(char(1 - run)).append(char(data[i]));
            i += run;
            continue;
        }
        int literal = 1;
        while (i + literal < length && literal < 128 &&
               !(i + literal + 1 < length && data[i + literal] == data[i + literal + 1]))
            ++literal;
        out.append(char(literal - 1)).append(reinterpret_cast<const char*>(data + i), literal);
        i += literal;
    }
    return out;
}

void putWord(QByteArray& out, int v) {
    out.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

void putLong(QByteArray& out, quint32 v) {
    putWord(out, int(v >> 16));
    putWord(out, int(v & 0xFFFF));
}

void putRect(QByteArray& out, int top, int left, int bottom, int right) {
    putWord(out, top);
    putWord(out, left);
    putWord(out, bottom);
    putWord(out, right);
}

// Rows per DirectBitsRect. ImageMagick's reader sets aside (4 x width | 0x8000) bytes for
// every row of a pixel map and clears them; for one map the size of a 555-pixel-wide window
// that is 12 MB of fresh memory per read. Bands of a few rows keep that buffer small and
// reused, so each read costs a few milliseconds.
constexpr int kBandRows = 4;

} // namespace

bool writePict(const QImage& image, const QString& path, QString* error) {
    // PICT stores no transparency here: shapes travel in separate mask files.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    if (width < 1 || height < 1 || width > 0x1FFF || height > 0x7FFF) {
        if (error)
            *error = QStringLiteral("no PICT of that size");
        return false;
    }
    QByteArray out(512, '\0'); // the Mac file system's header
    putWord(out, 0);           // picture size: unused in version 2
    putRect(out, 0, 0, height, width);
    putWord(out, 0x0011); // version 2
    putWord(out, 0x02FF);
    putWord(out, 0x0C00); // extended header: 72 dpi, the source rectangle
    putWord(out, -2);
    putWord(out, 0);
    putLong(out, 0x00480000);
    putLong(out, 0x00480000);
    putRect(out, 0, 0, height, width);
    putLong(out, 0);
    putWord(out, 0x0001); // clip region: the frame
    putWord(out, 10);
    putRect(out, 0, 0, height, width);
    std::vector<uchar> planes(size_t(width) * 3);
    for (int top = 0; top < height; top += kBandRows) {
        const int bottom = std::min(height, top + kBandRows);
        putWord(out, 0x009A); // DirectBitsRect
        putLong(out, 0x000000FF);
        putWord(out, 0x8000 | (width * 4)); // row bytes, pixel map flag
        putRect(out, top, 0, bottom, width);
        putWord(out, 0); // version
        putWord(out, 4); // pack type: rows packed plane by plane
        putLong(out, 0); // pack size
        putLong(out, 0x00480000);
        putLong(out, 0x00480000);
        putWord(out, 16);                    // direct pixels
        putWord(out, 32);                    // pixel size
        putWord(out, 3);                     // components
        putWord(out, 8);                     // bits a component
        putLong(out, 0);                     // plane bytes
        putLong(out, 0);                     // colour table
        putLong(out, 0);                     // reserved
        putRect(out, top, 0, bottom, width); // source
        putRect(out, top, 0, bottom, width); // destination
        putWord(out, 0);                     // copy
        const qsizetype dataStart = out.size();
        for (int y = top; y < bottom; ++y) {
            const uchar* row = rgb.constScanLine(y);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    planes[size_t(c) * width + x] = row[x * 3 + c];
            const QByteArray packed = packBits(planes.data(), int(planes.size()));
            // The count is a word for rows of over 200 bytes, a byte below (ImageMagick's rule).
            if (planes.size() > 200)
                putWord(out, int(packed.size()));
            else
                out.append(char(packed.size()));
            out.append(packed);
        }
        if ((out.size() - dataStart) % 2)
            out.append('\0'); // opcodes start on even bytes
    }
    putWord(out, 0x00FF); // end of picture
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QSize pictSize(const QString& path, QString* error) {
    try {
        Magick::Image in;
        in.read(("PICT:" + QFile::encodeName(path)).toStdString());
        return QSize(int(in.columns()), int(in.rows()));
    } catch (const Magick::Exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

bool writeAiff(const std::vector<float>& samples, int rate, const QString& path, QString* error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        if (error)
            *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return false;
    }
    std::vector<short> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = short(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    const sf_count_t written = sf_write_short(file, pcm.data(), sf_count_t(pcm.size()));
    const int closed = sf_close(file);
    if (written != sf_count_t(pcm.size()) || closed != 0) {
        if (error)
            *error = QStringLiteral("short write");
        return false;
    }
    return true;
}

bool aiffInfo(const QString& path, long long* frames, int* rate, QString* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        if (error)
            *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return false;
    }
    sf_close(file);
    *frames = info.frames;
    *rate = info.samplerate;
    const bool aiff16 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF &&
                        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (!aiff16 && error)
        *error = QStringLiteral("not a 16-bit AIFF");
    return aiff16;
}

} // namespace art
