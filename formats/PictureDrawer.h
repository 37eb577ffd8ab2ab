#pragma once

#include "platform/Picture.h"

#include <Magick++.h>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// ImageMagick draws a PICT or a PSD from start to end, looking at a cancel seldom or never, in
// memory and threads of its own, and libtiff decodes a strip or a tile whole: a user's picture
// of these is drawn by the bundle's picture drawer (`bin/glyphscout-picture`), a process of its
// own that a cancel ends at once, giving its memory back, as the PDF page drawer does for PDF
// pages.
namespace platform {

// The drawer for a user's picture; empty when there is none (a fuzz run) or when this thread
// decodes the program's own pictures.
QString pictureDrawer();

// Draws the bytes (a "PICT", "PSD" or "TIFF" file, read from its start) in the drawer; the
// picture must come out at `size`. Null when the drawer fails, and when the job is cancelled:
// the drawer is then ended at once.
PicturePtr drawElsewhere(const QString& drawer, const char* format, QIODevice& bytes, QSize size);

// Draws the blob's first image, which must come out at `size`, with ImageMagick's coder of
// `format` ("PICT", "PSD"): in the drawer, or here when there is none. Null when it fails or
// the job is cancelled.
PicturePtr drawWithMagick(const Magick::Blob& blob, const char* format, QSize size);

// The drawer's side: reads the file from standard input, draws it and writes its ARGB32 rows
// to standard output. Arguments: FORMAT WIDTH HEIGHT BYTES.
int servePicture(int argc, char** argv);

} // namespace platform
