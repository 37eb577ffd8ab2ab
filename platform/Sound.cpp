/*
 * Decodes a sound file with libsndfile into interleaved 16-bit PCM kept in memory. play() gives
 * that data to a new audio sink on each call, or passes the sound to a recorder installed for
 * tests.
 */
#include "platform/Sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <sndfile.h>

namespace platform {

namespace {
std::function<void(const Sound&)> g_recorder;
}

SoundPtr Sound::open(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    SoundPtr sound;
    // A header that promises more than a few minutes of audio is not a sound we shipped.
    const bool sane = info.channels > 0 && info.channels <= 8 && info.samplerate > 0 && info.frames > 0 &&
                      info.frames <= qint64(info.samplerate) * 600;
    // Accepts 1 to 8 channels, a positive rate, and at most 600 seconds of frames; at 44100 Hz
    // that is up to 26,460,000 frames.
    if (sane) {
        QByteArray pcm(qsizetype(info.frames * info.channels * sizeof(qint16)), Qt::Uninitialized);
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short*>(pcm.data()), info.frames);
        if (got > 0) {
            // A file that yields fewer frames than its header promised keeps only what was read.
            pcm.truncate(qsizetype(got * info.channels * sizeof(qint16)));
            sound.reset(new Sound);
            sound->m_path = path;
            sound->m_channels = info.channels;
            sound->m_rate = info.samplerate;
            sound->m_pcm = pcm;
        }
    }
    sf_close(file);
    return sound;
}

void Sound::play() {
    if (g_recorder) {
        g_recorder(*this);
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(m_rate);
    format.setChannelCount(m_channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // A format the device cannot take plays nothing; no conversion is tried.
    if (!device.isFormatSupported(format))
        return;
    // Each call makes its own buffer and sink under qApp, so plays can overlap. The buffer becomes
    // the sink's child, and the sink stops and deletes itself when it goes idle at the end of the
    // data or is stopped, taking the buffer with it.
    auto* buffer = new QBuffer;
    buffer->setData(m_pcm);
    buffer->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, format, qApp);
    buffer->setParent(sink);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            sink->stop();
            sink->deleteLater();
        }
    });
    sink->start(buffer);
}

void setSoundPlayRecorder(std::function<void(const Sound&)> recorder) {
    g_recorder = std::move(recorder);
}

} // namespace platform
