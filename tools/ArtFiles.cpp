#include "ArtFiles.h"

#include <Magick++.h>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>

namespace art {

bool writePict(const QImage& image, const QString& path, QString* error) {
    // PICT stores no transparency here: shapes travel in separate mask files.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    try {
        // Rows of a QImage are padded; hand ImageMagick a packed copy.
        std::vector<unsigned char> packed(size_t(rgb.width()) * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(packed.data() + size_t(y) * rgb.width() * 3, rgb.constScanLine(y),
                        size_t(rgb.width()) * 3);
        Magick::Image out(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel, packed.data());
        out.matte(false);
        out.depth(8);
        out.write(("PICT:" + QFile::encodeName(path)).toStdString());
    } catch (const Magick::Exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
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
