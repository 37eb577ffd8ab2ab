#pragma once

#include "formats/PdfDocument.h"
#include "pixels/Picture.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QToolButton;

// A floating preview of a PDF document, opened from the page chooser's thumbnail: the
// document's pages one at a time, fitted to the window. It belongs to the chooser, takes
// input while the chooser runs modally and goes when the chooser goes.
class PdfPreviewWindow : public QWidget {
    Q_OBJECT
  public:
    explicit PdfPreviewWindow(QWidget* parent);

    // The items previewed, in order, and the chooser's thumbnail when the preview opened.
    std::vector<QString> files;
    platform::PicturePtr pic;

    // The document of a file that can be previewed here, else null: the caller then hands the
    // file to the desktop's own viewer. It reads the file, so the caller runs it on a worker.
    static platform::PdfDocumentPtr openItem(const QString& file);

    int Event_numberOfPreviewItems() const { return int(files.size()); }
    QString Event_previewItemAtIndex(int index) const;
    // The chooser's thumbnail in global screen coordinates (y downwards), worked out afresh at
    // every call: the place the preview opens beside. Empty once the chooser has gone.
    QRect Event_sourceFrameOnScreenForPreviewItem(const QString& item) const;

    // Shows `doc`, the first item's document from openItem, at its first page beside the
    // source frame. Pages are rendered on a worker; the last picture stays until the next arrives.
    void Show(platform::PdfDocumentPtr doc);

    // The page shown, from 0, and the open document's page count (0 when none opened).
    int currentPage() const { return m_page; }
    int pageCount() const { return m_doc ? m_doc->pageCount() : 0; }
    void showPage(int index);
    // The page as drawn now; null before the first page is drawn.
    platform::PicturePtr shownPage() const { return m_shown; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // A picture of a page: which page, at how many pixels per point.
    struct Drawing {
        int page = -1;
        double resolution = 0;
        bool operator==(const Drawing&) const = default;
    };
    // The picture the window wants now: the current page fitted to the view; page -1 when
    // there is nothing to draw.
    Drawing wanted() const;
    void render();
    QCoro::Task<> renderLatest();
    void display(const Drawing& drawing, const platform::PicturePtr& drawn);

    platform::PdfDocumentPtr m_doc;
    platform::PicturePtr m_shown;
    Drawing m_drawn; // what m_shown is
    bool m_rendering = false;
    int m_page = 0;
    QLabel* m_view = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
};
