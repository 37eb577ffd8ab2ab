#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class Sound;
using SoundPtr = std::shared_ptr<Sound>;

// A decoded sound (AIFF and the other formats libsndfile reads), played on the default
// audio output; silent where the machine has none.
class Sound {
  public:
    // Null when the file is missing or not a sound.
    static SoundPtr open(const QString& path);

    QString path() const { return m_path; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    qint64 frames() const { return m_pcm.size() / qint64(sizeof(qint16) * qMax(1, m_channels)); }
    void play();

  private:
    QString m_path;
    int m_channels = 0;
    int m_rate = 0;
    QByteArray m_pcm; // interleaved signed 16-bit
};

// Test seam: receives every sound played instead of the audio device.
void setSoundPlayRecorder(std::function<void(const Sound&)> recorder);

} // namespace platform
