#pragma once

#include <Magick++.h>
#include <QSize>

#include "platform/Picture.h"

// ImageMagick draws a PICT or a PSD from start to end, looking at a cancel seldom or never, in
// memory and threads of its own: a user's picture is drawn by the bundle's picture drawer
// (`bin/glyphscout-picture`), a process of its own that a cancel ends at once, giving its
// memory back, as the PDF page drawer does for PDF pages.
namespace platform {

// Draws the blob's first image, which must come out at `size`, with ImageMagick's coder of
// `format` ("PICT", "PSD"): in the drawer, or here when there is none (a fuzz run) or the
// picture is the program's own. Null when it fails or the job is cancelled.
PicturePtr drawWithMagick(const Magick::Blob& blob, const char* format, QSize size);

// The drawer's side: reads the blob from standard input, draws it and writes its ARGB32 rows
// to standard output. Arguments: FORMAT WIDTH HEIGHT BYTES.
int servePicture(int argc, char** argv);

} // namespace platform
