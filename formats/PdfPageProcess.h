#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QIODevice;

namespace platform {

// A PDF page is drawn in a process of its own: poppler looks at a cancel only between drawing
// operations, so one huge image or a page-sized fill would hold a thread and its memory long
// after the user cancelled. Ending the process stops it at once and gives its memory back.

// The bundle's page drawer, beside the executable; empty when the bundle has none (a fuzz
// run), and the page is then drawn in this process.
QString pdfPageHelper();

// Runs `helper` with `arguments`, hands it what `input` holds (from its start) on its standard
// input, and reads the picture's rows into `out`, which is sized as the picture. False when
// the helper fails, crashes or writes too little, and when the worker job this runs in is
// cancelled: the helper is then ended at once. The bundle's picture drawer draws this way too.
bool drawInHelper(const QString& helper, const QStringList& arguments, QImage& out,
                  QIODevice* input = nullptr);

// The helpers' side: writes all of `size` bytes to `fd`; false when the reader went away.
bool writeWhole(int fd, const uchar* data, qint64 size);

// Reads exactly `size` bytes from `fd`, across interrupted and partial reads; false when they
// do not all come.
bool readWhole(int fd, char* data, qint64 size);
// The helpers' side: an argument that is a whole decimal number and nothing else.
bool readWholeNumber(const char* text, long long& out);

// The helper's side: draws page INDEX of the document at RESOLUTION, WIDTH x HEIGHT pixels,
// and writes its ARGB32 rows to standard output. Arguments: INDEX RESOLUTION WIDTH HEIGHT PATH.
int servePdfPage(int argc, char** argv);

} // namespace platform
