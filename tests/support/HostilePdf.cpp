/*
 * Builds a one-page PDF in memory from numbered objects: catalog, page tree, page and content
 * stream, plus an image object when an image size is given. deflateRows compresses one repeated
 * row so a huge image stays small on disk, and stream wraps a dictionary and its data with their
 * exact /Length. hostilePdf records each object's byte offset as it appends, so the
 * cross-reference table and startxref point at the right bytes.
 */
#include "tests/support/HostilePdf.h"

#include <vector>
#include <zlib.h>

namespace testsupport {

namespace {
// `rows` rows of `row`, Flate-compressed a row at a time.
QByteArray deflateRows(const QByteArray& row, int rows) {
    // Value-initialising leaves the allocator fields null, which zlib takes as its defaults.
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    QByteArray out;
    std::vector<unsigned char> chunk(1 << 16);
    // A chunk filled to the end (avail_out 0) may mean more output is waiting, so it loops; a
    // partly filled chunk ends this flush.
    auto pump = [&](int flush) {
        do {
            z.next_out = chunk.data();
            z.avail_out = unsigned(chunk.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (int i = 0; i < rows; ++i) {
        // The same row buffer is fed again each pass; deflate only reads it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = unsigned(row.size());
        pump(Z_NO_FLUSH);
    }
    // Z_FINISH writes the stream's end, so zero rows still give a valid stream.
    pump(Z_FINISH);
    deflateEnd(&z);
    return out;
}

QByteArray stream(const QByteArray& dictionary, const QByteArray& data) {
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}
} // namespace

// An object's number is its place in the vector plus one, so the "2 0 R", "4 0 R" and "5 0 R"
// references depend on this push order.
QByteArray hostilePdf(QSizeF page, QSize image) {
    const QByteArray w = QByteArray::number(page.width()), h = QByteArray::number(page.height());
    std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    if (image.isEmpty()) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                          "] /Contents 4 0 R >>");
        objects.push_back(stream("", "0.5 g 0 0 " + w + " " + h + " re f"));
    } else {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                          "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
        // The cm matrix stretches the image's unit square to the page's width and height.
        objects.push_back(stream("", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q"));
        // A 1-bit row pads to whole bytes: a width of 10 takes (10+7)/8 = 2.
        const QByteArray row((image.width() + 7) / 8, char(0x5A));
        objects.push_back(stream("/Type /XObject /Subtype /Image /Width " +
                                     QByteArray::number(image.width()) + " /Height " +
                                     QByteArray::number(image.height()) +
                                     " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                                 deflateRows(row, image.height())));
    }
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the free list, so the count is the objects plus one.
    pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace testsupport
