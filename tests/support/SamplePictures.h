#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// Pictures written at test time by real encoders (cjpeg, Pillow, ImageMagick, Qt), and damaged
// or hostile ones made from them, for the tests and the benchmarks.
namespace testsupport {

// Smooth shading under fine noise, as in a photo: every JPEG block codes a run of AC terms.
QImage photoLike(int width, int height, quint32 seed = 12345);

// Noise, so that no decoder takes its file in one read.
QImage noisePicture(int width, int height);

// The encoders; each gives the file's bytes, or empty when the tool failed.
QByteArray cjpeg(const QImage& image, const QStringList& options);
// Pillow's Image.save, of the image converted to `mode` ("RGB", "P", "LA", "I" for 16-bit grey),
// with these keyword arguments (Python: "format='JPEG', quality=80").
QByteArray pillow(const QImage& image, const char* mode, const QString& saveArguments);
// Pillow's save of several frames, each a different colour: an animated GIF.
QByteArray pillowAnimation(QSize size, int frames, const QString& saveArguments);
// ImageMagick's convert to `format` (its own name: "JPEG", "PNG", "GIF") with `options`.
QByteArray magick(const QImage& image, const char* format, const char* options = "");
QByteArray qtWriter(const QImage& image, const char* format, int quality = -1, bool progressive = false);
// A PNG of 16 bits a sample (`deep`: RGBA64, RGBX64 or Grayscale16) interlaced by ImageMagick
// (Adam7), its samples and colour type as Qt writes them.
QByteArray interlaced16BitPng(const QImage& deep);
// TIFFs written by tifffile, all in one Python process (its start costs more than most files).
// A job's `code` is Python that calls save(array, **tifffile's arguments) on numpy arrays made
// from its picture: `rgba`, `rgb`, `grey` (the red channel) and `alpha` (uint8, rows first,
// colours not multiplied by alpha), with planes(a) (samples first, for planarconfig='separate')
// and deep(a) (16 bits); `w` and `h` are its size (all a job without a picture has).
// save(..., compress='lzw') also passes the file through libtiff's tiffcp -c (other options of
// tiffcp may follow: 'zstd -r 3000'); save(..., tables=...) then damages the strip or tile
// tables of its first directory: 'zero' sets every byte count to 0 and every offset to `at`
// (0 unless given; None leaves them), 'offsets' every offset to `at`, 'first' the first piece's
// offset to `at`, 'overlap' every offset to the first piece's (byte counts kept), 'short' keeps
// half of each table's entries, 'uncounted' leaves the byte counts out. magick(array, options)
// writes the file with ImageMagick's convert instead, from a PNG of the array (alpha kept). The
// files in the jobs' order, each empty where its job failed.
struct TiffJob {
    QSize size;
    QImage picture; // of that size, or null
    QString code;
};
std::vector<QByteArray> tifffiles(const std::vector<TiffJob>& jobs);

// ---- JPEG surgery

// 0xFF fill bytes before every restart marker of the scans, as T.81 allows before any marker.
QByteArray withFillBeforeRestarts(const QByteArray& jpeg, int fill);
// The first `fraction` of the entropy-coded data and what precedes it; `end`: the end-of-image
// marker glued on.
QByteArray cutJpeg(const QByteArray& jpeg, double fraction, bool end);
// `count` random bytes written over the middle of the largest scan's data.
QByteArray withNoiseInScan(const QByteArray& jpeg, int count, quint32 seed = 7);
// The frame header says `size` whatever the data holds.
QByteArray withFrameSize(const QByteArray& jpeg, QSize size);
// An APP1 Exif segment carrying `orientation` (1..8) after the start-of-image marker.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

// ---- PNG surgery

QByteArray pngChunk(const char* type, const QByteArray& data);
// `chunks` after the header chunk, or before the end chunk.
QByteArray withChunksAfterHeader(const QByteArray& png, const QByteArray& chunks);
QByteArray withChunksBeforeEnd(const QByteArray& png, const QByteArray& chunks);
// An animated PNG whose default picture is `png` and whose one more frame is an fdAT chunk of
// `frameBytes` (valid deflate data of a frame that large).
QByteArray apngWithLargeFrame(const QByteArray& png, qint64 frameBytes);
// `count` zTXt chunks, each inflating to `inflated` bytes, before the picture data.
QByteArray zTxtBomb(const QByteArray& png, int count, qint64 inflated);
// A 1x1 black grey PNG of `depth` bits (8 or 16), interlaced or not, whose image data inflates
// to `inflated` zero bytes (a whole number of MiB): its one row, then zeros it does not use.
// zlib compresses a MiB once; the rest repeats it.
QByteArray pngOfZeros(qint64 inflated, int depth = 8, bool interlaced = false);

// A PNG of `fileBytes` whose header claims `size` at `depth` bits and `colourType`, its image
// data deflated zeros, cut to fit.
QByteArray pngClaiming(QSize size, int depth, int colourType, bool interlaced, qsizetype fileBytes);
// A TIFF of 8-bit RGB (1-bit white-is-zero for the CCITT codes) whose header claims `size`, in
// one strip or in tiles of `tile`, with `compression` over 8 bytes of zeros.
QByteArray tiffClaiming(QSize size, int compression, int tile = 0);

// ---- Photoshop

// A Photoshop document of 8-bit RGB (`version` 2: a PSB) whose header claims `size`: its header
// alone when `compression` < 0, else with empty sections and `dataBytes` zero bytes of image data
// compressed so (0 raw, 1 PackBits, 2 deflate).
QByteArray psdClaiming(QSize size, int compression = -1, qsizetype dataBytes = 0, int version = 1);

// How psdOfPlanes lays a document out.
struct PsdLayout {
    int version = 1;     // 2: a PSB
    int depth = 8;       // 1, 8, 16 or 32 (floats)
    int mode = 3;        // 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK, 8 duotone, 9 Lab
    int compression = 1; // 0 raw, 1 PackBits
    // Non-zero: a layers' section whose layer info holds only this count (negative: the first
    // channel past the colours is the merged picture's transparency) and no layer records.
    int layerCount = 0;
    QByteArray colourData = {}; // an indexed document's palette: 256 reds, greens, blues
    QByteArray resources = {};  // the image resources section's content
};
// A Photoshop document written byte by byte: `planes` holds each channel's rows of `size`, as
// the file stores them uncompressed (a row of (width x depth + 7) / 8 bytes).
QByteArray psdOfPlanes(QSize size, const std::vector<QByteArray>& planes, const PsdLayout& layout);
// Writes `psd` (with image resources) to `path`, its image resources section grown (by a hole, nothing
// written) so that the file is `bytes` long: a valid document of that size. False when it could not be.
bool writePaddedPsd(const QString& path, const QByteArray& psd, qint64 bytes);
// A Lab document (8 bits, PackBits) whose L, a and b are the picture's red, green and blue: a
// kind ImageMagick draws (its own writer turns Lab into RGB).
QByteArray labPsd(const QImage& image);

// ---- GIF and PICT

// A GIF89a screen of `screen` around `frames` frames of 1x1.
QByteArray gifScreenBomb(QSize screen, int frames);
// A GIF of `size` whose frame's data is `bytes` of LZW clear codes, then its pixels (all of
// colour 0), a clear code before each `pixelsPerClear` of them (at most 254, so that every code
// is of 9 bits, as encoders of uncompressed GIFs write them; 0: no pixels), and the end code.
QByteArray gifOfClearCodes(QSize size, qint64 bytes, int pixelsPerClear = 1);
// A GIF of `size` written uncompressed, as IJG's djpeg -gif writes it: a table of 2^`bits` greys
// (0 to 255), every code a pixel, and a clear code whenever the codes would grow a bit wider.
// Pixel i (row by row) is colour (7 i + i / width) mod 2^bits.
QByteArray uncompressedGif(QSize size, int bits);
// A PICT (version 2, with the 512-byte file header) of `frame` drawing `bitmaps` packed 1-bit
// bitmaps, each the whole frame.
QByteArray pictOfBitmaps(QSize frame, int bitmaps);

} // namespace testsupport
