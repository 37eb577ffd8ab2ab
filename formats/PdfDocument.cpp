#include "formats/PdfDocument.h"

#include "formats/PdfPageProcess.h"
#include "formats/PictureLimit.h"
#include "pixels/PixelBuffers.h"
#include "platform/JobCancel.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstring>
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
    if (!isRegularFile(path) || QFileInfo(path).size() > kMaxPdfFileBytes)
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
    auto result = make(std::move(doc), boxes.get());
    if (result)
        result->m_data = data;
    return result;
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

QSize PdfDocument::pictureSize(int index, double resolution) const {
    if (index < 0 || index >= pageCount() || !std::isfinite(resolution) || resolution <= 0)
        return {};
    const PageFrame& frame = m_frames[size_t(index)];
    // Whole pixels, cut toward zero, as the page's picture has always been sized.
    const double width = std::floor(frame.media.width() * resolution);
    const double height = std::floor(frame.media.height() * resolution);
    if (width < 1 || height < 1)
        return {};
    if (width * height > double(maxPicturePixels())) {
        noteRefusedForSize();
        return {};
    }
    return QSize(int(width), int(height));
}

PicturePtr PdfDocument::render(int index, double resolution) const {
    const QSize size = pictureSize(index, resolution);
    if (size.isEmpty())
        return nullptr;
    QImage out = recycledImage(size, QImage::Format_ARGB32);
    if (out.isNull())
        return nullptr;
    const QString helper = pdfPageHelper();
    const bool drawn =
        helper.isEmpty() ? drawHere(index, resolution, out) : drawElsewhere(helper, index, resolution, out);
    if (!drawn || jobCancelled())
        return nullptr;
    return std::make_shared<Picture>(std::move(out));
}

bool PdfDocument::drawHere(int index, double resolution, QImage& out) const {
    int y = 0;
    const auto bytes = size_t(out.width()) * 4;
    return drawRows(index, resolution, [&](const uchar* row) {
        std::memcpy(out.scanLine(y++), row, bytes);
        return true;
    });
}

bool PdfDocument::drawElsewhere(const QString& helper, int index, double resolution, QImage& out) const {
    QTemporaryFile copy;
    QString path = m_path;
    if (path.isEmpty()) {
        if (!copy.open() || copy.write(m_data) != m_data.size() || !copy.flush())
            return false;
        path = copy.fileName();
    }
    const QStringList arguments = {QString::number(index), QString::number(resolution, 'g', 17),
                                   QString::number(out.width()), QString::number(out.height()), path};
    return drawInHelper(helper, arguments, out);
}

bool PdfDocument::drawRows(int index, double resolution,
                           const std::function<bool(const uchar*)>& take) const {
    const QSize size = pictureSize(index, resolution);
    if (size.isEmpty())
        return false;
    QImage drawn;
    {
        const std::lock_guard lock(m_renderMutex);
        const auto page = m_doc->page(index);
        if (!page)
            return false;
        // A cancelled job's render stops at poppler's next look.
        drawn = page->renderToImage(72.0 * resolution, 72.0 * resolution, -1, -1, -1, -1,
                                    Poppler::Page::Rotate0, nullptr, nullptr, stopWhenCancelled, QVariant());
    }
    if (drawn.isNull() || jobCancelled())
        return false;
    drawn.convertTo(QImage::Format_ARGB32); // opaque on the white paper: relabelled in place
    // The drawn crop box lies at its place in the media box; white around it.
    const PageFrame& frame = m_frames[size_t(index)];
    const QPoint at(qRound(frame.crop.x() * resolution), qRound(frame.crop.y() * resolution));
    const int from = std::clamp(at.x(), 0, size.width());
    const int to = std::clamp(at.x() + drawn.width(), from, size.width());
    std::vector<QRgb> row(size_t(size.width()), qRgb(255, 255, 255));
    for (int y = 0; y < size.height(); ++y) {
        const int source = y - at.y();
        const auto* line = source >= 0 && source < drawn.height()
                               ? reinterpret_cast<const QRgb*>(drawn.constScanLine(source))
                               : nullptr;
        const uchar* out = reinterpret_cast<const uchar*>(row.data());
        if (line && at.x() == 0 && to == size.width()) {
            out = reinterpret_cast<const uchar*>(line); // the whole row as drawn
        } else {
            std::fill(row.begin(), row.end(), qRgb(255, 255, 255));
            if (line)
                std::copy(line + (from - at.x()), line + (to - at.x()), row.begin() + from);
        }
        if (!take(out))
            return false;
    }
    return true;
}

} // namespace platform
