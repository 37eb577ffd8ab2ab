/*
 * Keeps every row of a tree list at one height, read by the delegate from the list's
 * defaultRowHeight property.
 */
#include "app/ResultsRowHeight.h"

#include <QTreeWidget>

QSize RowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const QWidget* list = qobject_cast<const QWidget*>(parent()))
        if (const int height = list->property("defaultRowHeight").toInt(); height > 0)
            size.setHeight(height);
    return size;
}

void setDefaultRowHeight(QTreeWidget* list, int height) {
    if (!list)
        return;
    list->setProperty("defaultRowHeight", height);
    list->setUniformRowHeights(true);
    // A RowHeightDelegate or a class derived from it stays installed, so a drawing delegate is not
    // replaced.
    if (!dynamic_cast<RowHeightDelegate*>(list->itemDelegate()))
        list->setItemDelegate(new RowHeightDelegate(list));
    // Lays out the existing rows again so the new height shows at once.
    list->doItemsLayout();
}
