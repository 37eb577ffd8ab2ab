/*
 * Builds and paints the results list. Each row keeps its reference and preview in its own item
 * data. The delegate draws that preview at the left of the name column and indents the name after
 * it, and a viewport filter carries the stripes on below the last row. The sort state lives in two
 * list properties, which nextSortOrder flips and forgetSort clears.
 */
#include "identify/ResultsList.h"

#include "app/GlobalModule.h"
#include "identify/ServerList.h"
#include "platform/System.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QUrl>

namespace ResultsList {

QTreeWidgetItem* addRow(QTreeWidget* list, const QString& name, const QString& foundry,
                        const QString& reference, const QImage& preview) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, name);
    row->setText(1, foundry);
    row->setData(0, kReferenceRole, reference);
    // A null preview is not stored, so preview() falls through to the decoration of column 2.
    if (!preview.isNull())
        row->setData(0, kPreviewRole, preview);
    return row;
}

QString reference(const QTreeWidgetItem* row) {
    return row ? row->data(0, kReferenceRole).toString() : QString();
}

QImage preview(const QTreeWidgetItem* row) {
    if (!row)
        return {};
    const QVariant own = row->data(0, kPreviewRole);
    // The item's own preview wins; a null image stored there counts as none.
    if (own.canConvert<QImage>() && !own.value<QImage>().isNull())
        return own.value<QImage>();
    // Rows written with the picture as the hidden column's decoration.
    const QVariant deco = row->data(2, Qt::DecorationRole);
    if (deco.canConvert<QPixmap>())
        return deco.value<QPixmap>().toImage();
    return {};
}

QString siteSearchURL(const QString& siteAddress, const QString& reference, const QString& name) {
    if (!ServerList::isWebAddress(siteAddress))
        return {};
    // Example: reference "A&B 1" and name "X#" give "?ref=A%26B%201&name=X%23" after the site
    // address.
    return siteAddress + QStringLiteral("?ref=") + QString::fromLatin1(QUrl::toPercentEncoding(reference)) +
           QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

int typeAheadMatch(const QStringList& names, const QString& typed) {
    if (typed.isEmpty())
        return -1;
    // Example: with names Arial and Avenir and "av" typed, the first name that starts with it is
    // Avenir, so the result is 1.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(typed, Qt::CaseInsensitive))
            return i;
    return -1;
}

PreviewPlace previewPlace(QSize picture, int rowHeight) {
    // The picture is centred vertically 5 pixels from the left, and the name starts 12 pixels past
    // the picture's right edge. Example: a 100 by 40 picture in a 64-pixel row stands at (5, 12),
    // and the text is indented 112.
    return {QPoint(5, platform::intOf(rowHeight / 2.0 - picture.height() / 2.0)), picture.width() + 12};
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (index.column() != 0) {
        RowHeightDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const auto* list = qobject_cast<const QTreeWidget*>(opt.widget);
    // No preview is drawn when the preference is off, or when the view is not a QTreeWidget, since
    // items are reached only through one.
    const QImage picture =
        GlobalModule::gPREF_doListSamples && list ? preview(list->itemFromIndex(index)) : QImage();
    int indent = 4;
    if (!picture.isNull()) {
        QStyle* style = opt.widget ? opt.widget->style() : nullptr;
        // The panel goes down first, so the selection highlight lies under the picture.
        if (style)
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        const PreviewPlace place = previewPlace(picture.size(), opt.rect.height());
        painter->save();
        painter->setClipRect(opt.rect);
        painter->drawImage(opt.rect.topLeft() + place.picture, picture);
        painter->restore();
        indent = place.textIndent;
    }
    // The text is painted from the untouched option with only its rect narrowed, by 4 pixels when
    // there is no picture.
    QStyleOptionViewItem text(option);
    text.rect.setLeft(option.rect.left() + indent);
    RowHeightDelegate::paint(painter, text, index);
}

namespace {
// The list's own sort state; Qt's heading has already turned its arrow when it reports a click.
constexpr const char* kSortedColumn = "sortedColumn";
constexpr const char* kSortedOrder = "sortedOrder";

// Qt stripes only the rows there are; the empty part below them goes on striping here, under
// what the list paints itself.
class EmptyRowStripes : public QObject {
  public:
    explicit EmptyRowStripes(QTreeWidget* list) : QObject(list), m_list(list) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returns false, so the viewport still gets the event and paints over these stripes.
        if (event->type() == QEvent::Paint)
            paint(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

  private:
    void paint(QRect exposed) const {
        const int rows = m_list->topLevelItemCount();
        // The height comes from the last row when there is one, else from a defaultRowHeight
        // property; with neither, nothing is drawn.
        int height = m_list->property("defaultRowHeight").toInt();
        int top = 0;
        if (rows > 0) {
            const QRect last = m_list->visualItemRect(m_list->topLevelItem(rows - 1));
            if (last.height() > 0)
                height = last.height();
            top = last.bottom() + 1;
        }
        if (height <= 0 || top > exposed.bottom())
            return;
        QPainter p(m_list->viewport());
        const int width = m_list->viewport()->width();
        // The colour follows the row number after the last real row, so the pattern runs on: after
        // three rows, row 3 is white and row 4 light blue. Rows above the exposed area are
        // skipped.
        for (int row = rows; top <= exposed.bottom(); ++row, top += height)
            if (top + height > exposed.top())
                p.fillRect(0, top, width, height, row % 2 == 0 ? kStripe : QColor(Qt::white));
    }

    QTreeWidget* m_list;
};
} // namespace

Qt::SortOrder nextSortOrder(QTreeWidget* list, int column) {
    const QVariant sorted = list->property(kSortedColumn);
    // Only a repeat click on a column sorted ascending gives descending; a third click returns to
    // ascending.
    const bool again = sorted.isValid() && sorted.toInt() == column &&
                       list->property(kSortedOrder).toInt() == Qt::AscendingOrder;
    const Qt::SortOrder order = again ? Qt::DescendingOrder : Qt::AscendingOrder;
    list->setProperty(kSortedColumn, column);
    list->setProperty(kSortedOrder, int(order));
    return order;
}

void forgetSort(QTreeWidget* list) {
    list->setProperty(kSortedColumn, QVariant());
    list->setProperty(kSortedOrder, QVariant());
    // With both properties cleared, the next heading click starts ascending.
    list->header()->setSortIndicatorShown(false);
}

void clearRows(QTreeWidget* list) {
    list->clear();
    forgetSort(list);
}

void setUp(QTreeWidget* list) {
    // Qt stripes the rows from the first with the base colour; the filter the empty part.
    list->setAlternatingRowColors(true);
    list->viewport()->installEventFilter(new EmptyRowStripes(list));
    QPalette p = list->palette();
    // Base is the stripe and AlternateBase is white, which matches the filter's even-row stripe
    // below the last row.
    p.setColor(QPalette::Base, kStripe);
    p.setColor(QPalette::AlternateBase, Qt::white);
    list->setPalette(p);
    list->setItemDelegate(new ResultsDelegate(list));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
}

} // namespace ResultsList
