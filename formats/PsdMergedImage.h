#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

class QIODevice;

// A Photoshop document's merged picture (PSD or PSB), read from its image data section by plain
// bounds-checked code: ImageMagick holds a document at 16 bits a channel and, when the merged
// data is damaged, quietly draws the layers in its place. Here the sections before the data are
// walked by their lengths, every row of every channel is decoded and checked against its
// compression, and the rows go a band at a time into the picture's own buffer.
namespace platform {

enum class PsdMode {
    Bitmap = 0,
    Grey = 1,
    Indexed = 2,
    RGB = 3,
    CMYK = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9
};

struct PsdDocument {
    bool large = false; // PSB: 8-byte section lengths, 4-byte row lengths
    int channels = 0;
    qint64 width = 0, height = 0;
    int depth = 0;
    PsdMode mode = PsdMode::RGB;
    QByteArray palette; // an indexed document's colour mode data
    // The channel past the colours that holds the merged picture's transparency; -1: none.
    int alphaChannel = -1;
    int compression = 0; // 0 raw, 1 PackBits
    qint64 dataAt = 0;   // the first byte after the compression field
};

// The document's layout; nothing when its header names what no reader takes, a section's length
// (or one inside the layers' section) runs past its end, or the merged data's compression is
// neither raw nor PackBits.
std::optional<PsdDocument> walkPsd(QIODevice& bytes);

// True when readPsdMergedImage draws the document's colours: bitmap, grey, duotone (as its grey),
// indexed, RGB and CMYK. Lab and multichannel documents are left to ImageMagick.
bool psdColoursReadHere(const PsdDocument& doc);

// Reads the merged picture into `out` (ARGB32 of the document's size, colours as ImageMagick
// gives them); with `out` null it only decodes and checks the data. False when the data does
// not fit its compression or the file (a row that decodes to more or fewer bytes than the
// picture's width, lengths that end before the file or run past it), and when the job is
// cancelled.
bool readPsdMergedImage(QIODevice& bytes, const PsdDocument& doc, QImage* out);

} // namespace platform
