#pragma once

#include "app/ResultsRowHeight.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The rows of the results list: the font's name, its foundry, its preview and the
// reference the matching server gave it. Each row carries its own preview, so sorting and
// fonts of the same name never mix pictures up.
namespace ResultsList {

enum { kReferenceRole = Qt::UserRole, kPreviewRole = Qt::UserRole + 1 };
// A row's height with the previews shown and without them.
enum { kRowHeightWithPreviews = 64, kRowHeightWithoutPreviews = 22 };
// Light blue of the even rows (counting from 0) that are not selected.
inline const QColor kStripe(236, 243, 254);

// The preview as the row draws it (PreviewPicture's `shown`); null for none.
QTreeWidgetItem* addRow(QTreeWidget* list, const QString& name, const QString& foundry,
                        const QString& reference, const QImage& preview);
QString reference(const QTreeWidgetItem* row);
// The row's preview; null when it has none.
QImage preview(const QTreeWidgetItem* row);

// The font site's page about one result: the reference and the name percent-encoded so that
// blanks, "&" and "#" stay inside their values. Empty unless the site is an http or https
// address.
QString siteSearchURL(const QString& siteAddress, const QString& reference, const QString& name);

// The first of the names that begins with the typed keys, letters compared without case;
// -1 when none does.
int typeAheadMatch(const QStringList& names, const QString& typed);

// Where a row's preview stands in its cell and how far the name is indented after it.
struct PreviewPlace {
    QPoint picture;
    int textIndent;
};
PreviewPlace previewPlace(QSize picture, int rowHeight);

// Stripes, previews and the name's indent; the row height of RowHeightDelegate.
class ResultsDelegate : public RowHeightDelegate {
  public:
    using RowHeightDelegate::RowHeightDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Dresses the list: stripes down to its bottom, our delegate, sorting by a heading click.
void setUp(QTreeWidget* list);

// The order a click on a heading sorts by: the heading sorted last reverses its order, any
// other starts from A to Z. Remembers the choice.
Qt::SortOrder nextSortOrder(QTreeWidget* list, int column);
// The rows go back to the order they arrived in: no heading is sorted and no arrow shows.
void forgetSort(QTreeWidget* list);
// Empties the list for the rows of a new reply.
void clearRows(QTreeWidget* list);

} // namespace ResultsList
