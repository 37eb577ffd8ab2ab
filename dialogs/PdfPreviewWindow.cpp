/*
 * Shows a PDF document one page at a time in a floating tool window, fitting each page to the view
 * and rendering it on a worker. showPage clamps the index, updates the arrows and status line,
 * then calls render, which starts renderLatest only when none is running. renderLatest loops until
 * the picture it gets matches what wanted() asks for, so paging or resizing during a render is
 * picked up when that render ends. display stores each picture with its Drawing, so an unchanged
 * request is not drawn again. The window opens beside the thumbnail of the chooser that exists at
 * the time.
 */
#include "dialogs/PdfPreviewWindow.h"

#include "dialogs/ChoosePDFpageWindow.h"
#include "platform/Canvas.h"
#include "platform/WindowPlacement.h"
#include "platform/WorkerWait.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

PdfPreviewWindow::PdfPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("PdfPreviewWindow"));
    // Closing deletes the window, and the chooser's QLpanel then reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new QLabel(this);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(200, 200);
    // The Ignored policy stops the pixmap from resizing the window; the label takes the room the
    // layout gives it, and wanted() measures that room.
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->setAutoFillBackground(true);
    QPalette p = m_view->palette();
    p.setColor(QPalette::Window, QColor(96, 96, 96));
    m_view->setPalette(p);

    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setToolTip(QStringLiteral("Previous Page"));
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(QStringLiteral("Next Page"));
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    // Both buttons go through showPage, which clamps the index.
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_status, 1);
    bar->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_view, 1);
    layout->addLayout(bar);
    resize(480, 640);
}

platform::PdfDocumentPtr PdfPreviewWindow::openItem(const QString& file) {
    return file.isEmpty() ? nullptr : platform::PdfDocument::open(file);
}

QString PdfPreviewWindow::Event_previewItemAtIndex(int index) const {
    // Any index out of range gives an empty string.
    return index >= 0 && index < int(files.size()) ? files[size_t(index)] : QString();
}

QRect PdfPreviewWindow::Event_sourceFrameOnScreenForPreviewItem(const QString&) const {
    // Once the chooser has gone, the result is an empty rect.
    const ChoosePDFpageWindow* chooser = ChoosePDFpageWindow::existing();
    if (!chooser)
        return {};
    const platform::Canvas* thumbnail = chooser->PDFpreview();
    return QRect(thumbnail->mapToGlobal(QPoint(0, 0)), thumbnail->size());
}

void PdfPreviewWindow::Show(platform::PdfDocumentPtr doc) {
    if (files.empty())
        return;
    const QString item = Event_previewItemAtIndex(0);
    m_doc = std::move(doc);
    setWindowTitle(QFileInfo(item).fileName());
    // Beside the chooser it was opened from, level with the thumbnail and never over the
    // chooser (its close box included), kept whole on the screen, title bar included.
    const QRect source = Event_sourceFrameOnScreenForPreviewItem(item);
    // With no valid source rect, the window keeps its default place.
    if (source.isValid() && parentWidget())
        platform::placeBeside(this, parentWidget()->window()->frameGeometry(), source.top(), 12);
    show();
    raise();
    activateWindow();
    // The page is shown only after show(), so wanted() measures the view at its real size.
    showPage(0);
}

void PdfPreviewWindow::showPage(int index) {
    const int count = pageCount();
    // With 5 pages, index 7 becomes 4 and -1 becomes 0; with no pages, every index becomes 0.
    m_page = std::clamp(index, 0, std::max(0, count - 1));
    m_previous->setEnabled(m_page > 0);
    // With no pages, both arrows are disabled, since 0 < -1 is false.
    m_next->setEnabled(m_page < count - 1);
    m_status->setText(count > 0 ? QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(count) : QString());
    render();
}

PdfPreviewWindow::Drawing PdfPreviewWindow::wanted() const {
    const QSizeF page = m_doc ? m_doc->pageSize(m_page) : QSizeF();
    const QSize room = m_view->contentsRect().size();
    if (page.isEmpty() || room.isEmpty())
        return {};
    // The smaller ratio fits the whole page: room 480 × 600 and page 612 × 792 give min(0.784,
    // 0.758) = 0.758, doubled on a screen with device pixel ratio 2.
    const double factor = std::min(room.width() / page.width(), room.height() / page.height());
    return {m_page, factor * devicePixelRatioF()};
}

void PdfPreviewWindow::render() {
    if (!m_doc) {
        m_view->setText(QStringLiteral("This document cannot be shown."));
        return;
    }
    // A render under way takes the latest request when it ends: paging or resizing never
    // piles up renders.
    if (!m_rendering)
        renderLatest();
}

QCoro::Task<> PdfPreviewWindow::renderLatest() {
    const QPointer<PdfPreviewWindow> alive(this);
    m_rendering = true;
    // Each round asks wanted() afresh; the loop ends when there is nothing to draw or the picture
    // shown is already the one wanted.
    for (Drawing drawing = wanted(); drawing.page >= 0 && drawing != m_drawn; drawing = wanted()) {
        auto rendering = platform::runOnWorker<platform::PicturePtr>(
            this, QStringLiteral("Rendering the page..."),
            [doc = m_doc, drawing] { return doc->render(drawing.page, drawing.resolution); });
        const std::optional<platform::PicturePtr> drawn = co_await rendering;
        if (!alive)
            co_return;
        if (!drawn) // cancelled: the last picture stays
            break;
        // A continue makes the next round render the newer request, without showing the outdated
        // picture.
        if (wanted() != drawing) // paged or resized meanwhile: only the latest is shown
            continue;
        display(drawing, *drawn);
        break;
    }
    // Clearing the flag lets the next render() start a new loop; after a co_return, the window is
    // already gone.
    m_rendering = false;
}

void PdfPreviewWindow::display(const Drawing& drawing, const platform::PicturePtr& drawn) {
    // A page that cannot be drawn leaves the last picture.
    if (!drawn)
        return;
    m_shown = drawn;
    m_drawn = drawing;
    QPixmap pixmap = QPixmap::fromImage(drawn->image());
    // The ratio makes the label show the pixmap at its logical size.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_view->setPixmap(pixmap);
}

void PdfPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        showPage(m_page + 1);
        break;
    case Qt::Key_Home:
        showPage(0);
        break;
    case Qt::Key_End:
        // With no pages, this is -1, which showPage clamps to 0.
        showPage(pageCount() - 1);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PdfPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden window skips this; Show renders once it has shown itself.
    if (isVisible())
        render();
}
