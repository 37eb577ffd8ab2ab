#pragma once

#include "platform/Picture.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace Poppler {
class Document;
}
namespace poppler {
class document;
}

namespace platform {

class PdfDocument;
using PdfDocumentPtr = std::shared_ptr<PdfDocument>;

// An open PDF document. Page indexes start at 0.
class PdfDocument {
  public:
    // Null when the file is not a readable, unlocked PDF with at least one page.
    static PdfDocumentPtr open(const QString& path);
    // The same for a document held in memory (a download, a drop).
    static PdfDocumentPtr fromData(const QByteArray& data);
    ~PdfDocument();

    QString path() const { return m_path; }
    int pageCount() const;
    // The page's media box in points (1/72 inch), as the page is shown (width and height
    // swapped on a page turned a quarter); empty for a page that does not exist.
    QSizeF pageSize(int index) const;
    // Renders a page at `resolution` pixels per point, on white. Null for a page that does
    // not exist, fails to render, or would exceed kMaxPicturePixels (a refusal for size, as
    // decodeJudged tells); null too when the worker job it runs in is cancelled (the render
    // stops). Safe from any thread: renders of one document take turns.
    PicturePtr render(int index, double resolution) const;

  private:
    // Where the crop box, the part that is drawn, lies in the media box of a page as shown.
    struct PageFrame {
        QSizeF media;
        QRectF crop;
    };

    PdfDocument() = default;
    // `boxes` is the same document read by poppler's C++ interface, which knows the media box.
    static PdfDocumentPtr make(std::unique_ptr<Poppler::Document> doc, const poppler::document* boxes);

    QString m_path;
    std::unique_ptr<Poppler::Document> m_doc;
    std::vector<PageFrame> m_frames;
    mutable std::mutex m_renderMutex; // poppler renders one page of a document at a time
};

} // namespace platform
