// A PDF's first page, at 72 dpi, drawn by poppler (platform/PdfDocument.h).
#include "formats/Readers.h"

#include "platform/PdfDocument.h"

#include <QIODevice>

namespace platform {

PicturePtr readPdf(const QString& path, QIODevice* bytes) {
    PdfDocumentPtr doc;
    if (!path.isEmpty())
        doc = PdfDocument::open(path);
    else if (bytes && bytes->seek(0))
        doc = PdfDocument::fromData(bytes->readAll()); // poppler reads from memory
    return doc ? doc->render(0, 1.0) : nullptr;
}

} // namespace platform
