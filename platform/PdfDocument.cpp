#include "platform/PdfDocument.h"

#include "platform/JobCancel.h"
#include "platform/PictureIO.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler-qt6.h>

namespace platform {

namespace {
// Asked by poppler on the thread that renders.
bool stopWhenCancelled(const QVariant&) {
    return jobCancelled();
}
} // namespace

PdfDocument::~PdfDocument() = default;

PdfDocumentPtr PdfDocument::open(const QString& path) {
    // Poppler opens the file itself: a pipe would hold it for ever, and a huge file for long.
    if (!isRegularFile(path) || QFileInfo(path).size() > maxFileBytes(PictureKind::PDF))
        return nullptr;
    auto doc = Poppler::Document::load(path);
    if (!doc || doc->isLocked())
        return nullptr;
    const std::unique_ptr<poppler::document> boxes(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    auto result = make(std::move(doc), boxes.get());
    if (result)
        result->m_path = path;
    return result;
}

PdfDocumentPtr PdfDocument::fromData(const QByteArray& data) {
    auto doc = Poppler::Document::loadFromData(data);
    if (!doc || doc->isLocked())
        return nullptr;
    // Reads from `data`, which outlives it.
    const std::unique_ptr<poppler::document> boxes(
        poppler::document::load_from_raw_data(data.constData(), int(data.size())));
    return make(std::move(doc), boxes.get());
}

PdfDocumentPtr PdfDocument::make(std::unique_ptr<Poppler::Document> doc, const poppler::document* boxes) {
    // Both interfaces read the file with the same parser, so they agree on the pages.
    if (!boxes || boxes->is_locked() || doc->numPages() < 1 || boxes->pages() != doc->numPages())
        return nullptr;
    PdfDocumentPtr result(new PdfDocument);
    for (int i = 0; i < boxes->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(boxes->create_page(i));
        if (!page)
            return nullptr;
        // The crop box lies inside the media box; its margins in PDF space, y upwards.
        const poppler::rectf m = page->page_rect(poppler::media_box);
        const poppler::rectf c = page->page_rect(poppler::crop_box);
        const double left = c.x() - m.x(), bottom = c.y() - m.y();
        const double right = m.width() - c.width() - left, top = m.height() - c.height() - bottom;
        const QSizeF media(m.width(), m.height()), crop(c.width(), c.height());
        PageFrame frame{media, QRectF(QPointF(left, top), crop)};
        switch (page->orientation()) { // the page's own turn, clockwise
        case poppler::page::landscape: // 90: the left margin goes to the top, the bottom one to the left
            frame = {media.transposed(), QRectF(QPointF(bottom, left), crop.transposed())};
            break;
        case poppler::page::upside_down:
            frame = {media, QRectF(QPointF(right, bottom), crop)};
            break;
        case poppler::page::seascape: // 270: the top margin goes to the left, the right one to the top
            frame = {media.transposed(), QRectF(QPointF(top, right), crop.transposed())};
            break;
        case poppler::page::portrait:
            break;
        }
        result->m_frames.push_back(frame);
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    doc->setPaperColor(Qt::white);
    result->m_doc = std::move(doc);
    return result;
}

int PdfDocument::pageCount() const {
    return int(m_frames.size());
}

QSizeF PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount())
        return {};
    return m_frames[size_t(index)].media;
}

PicturePtr PdfDocument::render(int index, double resolution) const {
    if (index < 0 || index >= pageCount() || !std::isfinite(resolution) || resolution <= 0)
        return nullptr;
    const std::lock_guard lock(m_renderMutex);
    const PageFrame& frame = m_frames[size_t(index)];
    // Whole pixels, cut toward zero, as the page's picture has always been sized.
    const double width = std::floor(frame.media.width() * resolution);
    const double height = std::floor(frame.media.height() * resolution);
    if (width < 1 || height < 1)
        return nullptr;
    if (width * height > double(maxPicturePixels())) {
        noteRefusedForSize();
        return nullptr;
    }
    const auto page = m_doc->page(index);
    if (!page)
        return nullptr;
    // A cancelled job's render stops at poppler's next look and gives what it drew so far,
    // which goes nowhere.
    const QImage drawn =
        page->renderToImage(72.0 * resolution, 72.0 * resolution, -1, -1, -1, -1, Poppler::Page::Rotate0,
                            nullptr, nullptr, stopWhenCancelled, QVariant());
    if (drawn.isNull() || jobCancelled())
        return nullptr;
    QImage out(int(width), int(height), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QPoint(qRound(frame.crop.x() * resolution), qRound(frame.crop.y() * resolution)),
                      drawn);
    painter.end();
    return std::make_shared<Picture>(out);
}

} // namespace platform
