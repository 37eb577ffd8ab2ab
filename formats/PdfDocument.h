#pragma once

#include "pixels/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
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
    // decodeJudged tells); null too when the worker job it runs in is cancelled. The page is
    // drawn by the bundle's helper process, which a cancel ends at once; in this process
    // when there is none. Safe from any thread.
    PicturePtr render(int index, double resolution) const;

    // The size of a page's picture at `resolution`, in whole pixels cut toward zero; empty
    // for a page that does not exist or would exceed the pixel limit (noted as a refusal for
    // size).
    QSize pictureSize(int index, double resolution) const;
    // Draws a page in this process, as render does, and hands its ARGB32 rows to `take`, top
    // to bottom; false when the page cannot be drawn, the job is cancelled or `take` says
    // false. Draws of one document take turns.
    bool drawRows(int index, double resolution, const std::function<bool(const uchar*)>& take) const;

  private:
    // Where the crop box, the part that is drawn, lies in the media box of a page as shown.
    struct PageFrame {
        QSizeF media;
        QRectF crop;
    };

    PdfDocument() = default;
    // `boxes` is the same document read by poppler's C++ interface, which knows the media box.
    static PdfDocumentPtr make(std::unique_ptr<Poppler::Document> doc, const poppler::document* boxes);

    bool drawHere(int index, double resolution, QImage& out) const;
    bool drawElsewhere(const QString& helper, int index, double resolution, QImage& out) const;

    QString m_path;
    QByteArray m_data; // a document held in memory: the helper reads it from a file of its own
    std::unique_ptr<Poppler::Document> m_doc;
    std::vector<PageFrame> m_frames;
    mutable std::mutex m_renderMutex; // poppler renders one page of a document at a time
};

} // namespace platform
