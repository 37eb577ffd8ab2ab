#pragma once

#include <QImage>
#include <QString>
#include <vector>

// Writing the bundle's files in the formats their names promise, and reading them back.
namespace art {

// A PICT picture (opaque 32-bit); false with the library's message on failure.
bool writePict(const QImage& image, const QString& path, QString* error);
// The size ImageMagick reads back from a PICT file; empty when it cannot.
QSize pictSize(const QString& path, QString* error);

// A 16-bit mono AIFF sound.
bool writeAiff(const std::vector<float>& samples, int rate, const QString& path, QString* error);
// Frames and sample rate read back from a sound file; false when it is not one.
bool aiffInfo(const QString& path, long long* frames, int* rate, QString* error);

} // namespace art
