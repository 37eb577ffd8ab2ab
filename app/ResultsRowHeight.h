#pragma once

#include <QStyledItemDelegate>

class QTreeWidget;

// Sizes every row from the list's "defaultRowHeight", so no style sheet is needed for it.
// Delegates that draw the rows themselves derive from it to keep that height.
class RowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Gives every row of the results list, present and future, the same height and keeps it
// in the list's "defaultRowHeight" property for whoever draws the rows.
void setDefaultRowHeight(QTreeWidget* list, int height);
