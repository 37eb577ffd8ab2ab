#pragma once

#include "formats/PictureIO.h"
#include "pixels/Picture.h"

#include <QImage>

class QIODevice;
class QString;

// Each format's reader, behind the judge (PictureIO.cpp), which has told the kind and the
// file's size: a reader gets the bytes as judged (formats/JudgedBytes.h), decodes them with
// the library made for the format, and gives a picture within the pixel limit, or null.
namespace platform {

PicturePtr readJpeg(QIODevice& bytes);
PicturePtr readPng(QIODevice& bytes);
PicturePtr readGif(QIODevice& bytes);
PicturePtr readTiff(QIODevice& bytes);
// The TIFF reader in this process, however large the strips or tiles: the picture drawer's.
PicturePtr readTiffHere(QIODevice& bytes);
// PICT data with or without its 512-byte file header, and PSD: ImageMagick draws them.
PicturePtr readPict(QIODevice& bytes);
PicturePtr readPsd(QIODevice& bytes);
// A PDF's first page: a file by its path when it has one, else the bytes in memory.
PicturePtr readPdf(const QString& path, QIODevice* bytes);
// Any other format Qt reads (a pasted BMP, say), under the same limits.
PicturePtr readWithQt(QIODevice& bytes);

// The kind the data's first bytes say; never PICT, which has no signature of its own.
PictureKind kindFromSignature(const QByteArray& head);

// True when `data` starts with a PICT's picture header, at 0 or after the file header.
bool isPict(const QByteArray& data);

// A picture in ARGB32, made from what Qt's readers give (16-bit, indexed and grey formats
// included), a band of rows at a time so that a cancel stops it there. Null when cancelled.
QImage toArgb32(QImage image);

} // namespace platform
